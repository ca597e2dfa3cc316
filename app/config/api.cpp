/*
 * Builds the till's single back-office environment from the scheme, host and port the build must
 * define. The static_assert stops a build whose scheme and host fail isAllowed, so plain http can
 * only point at a loopback host. The environment is built on the first call and is shared after
 * that.
 */
#include "config/api.h"

#ifndef TILOMA_BACKOFFICE_SCHEME
#error "TILOMA_BACKOFFICE_SCHEME must be set by the build"
#endif
#ifndef TILOMA_BACKOFFICE_HOST
#error "TILOMA_BACKOFFICE_HOST must be set by the build"
#endif
#ifndef TILOMA_BACKOFFICE_PORT
#error "TILOMA_BACKOFFICE_PORT must be set by the build"
#endif

// A till built to talk plain http to anything but itself would send its token in clear.
static_assert(ServerEnvironment::isAllowed(TILOMA_BACKOFFICE_SCHEME, TILOMA_BACKOFFICE_HOST,
                                           TILOMA_BACKOFFICE_PORT),
              "The back office must use https; plain http is only allowed for a loopback host.");

const ServerEnvironment &Api::environment()
{
    // This function-local static is built once on first use, and every later base() and ws() call
    // reads this same object.
    static const ServerEnvironment live(QStringLiteral("Live"),
                                        QStringLiteral(TILOMA_BACKOFFICE_SCHEME),
                                        QStringLiteral(TILOMA_BACKOFFICE_HOST),
                                        TILOMA_BACKOFFICE_PORT);
    return live;
}
