#pragma once

#include "core/errors.h"

// The failure of a commerce call; its error text is shown to staff unchanged.
class CommerceException : public TillError
{
public:
    explicit CommerceException(const QString &error) : TillError(error) {}
    QString error() const { return message(); }
};
