#pragma once

#include "core/errors.h"

// A call to the card provider that was answered with a refusal (or could not be made); the
// message is shown to staff as it is.
class DojoException : public TillError
{
public:
    using TillError::TillError;
};

// A request the provider answered with a status outside 200-299: that request started nothing.
class DojoRefusal : public DojoException
{
public:
    using DojoException::DojoException;
};
