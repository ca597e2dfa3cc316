#pragma once

#include "config/server_environment.h"

#include <QString>

// The one back-office environment built into this till; nothing at run time selects another.
class Api
{
public:
    Api() = delete;

    static const ServerEnvironment &environment();
    static QString base() { return environment().apiBase(); }
    static QString ws() { return environment().wsUrl(); }
    static QString resolvedBase() { return base(); }
    static QString resolvedWs() { return ws(); }
};
