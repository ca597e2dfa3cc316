#pragma once

#include "core/errors.h"

// A failed sign-in; error() is shown on the sign-in screen unchanged.
class SignInFailed : public TillError
{
public:
    explicit SignInFailed(const QString &error) : TillError(error) {}
    QString error() const { return message(); }
};
