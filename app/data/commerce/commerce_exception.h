#pragma once

#include "core/errors.h"

// The failure of a commerce call; its error text is shown to staff unchanged.
class CommerceException : public TillError
{
public:
    explicit CommerceException(const QString &error) : TillError(error) {}
    QString error() const { return message(); }
};

// The back office knows no loyalty member with the number looked up (it answered 404). Every
// other refusal of a look-up (loyalty switched off, a lapsed session) is a plain CommerceException.
class UnknownMemberError : public CommerceException
{
public:
    using CommerceException::CommerceException;
};
