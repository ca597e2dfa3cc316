#pragma once

#include "core/errors.h"

// A call to the card provider that got no answer (time-out, refused or lost connection); the
// message is the transport's own text.
class DojoTransportError : public TillError
{
public:
    using TillError::TillError;
};
