/*
 * Runs start-up registrations one at a time and turns any exception from one into a counted
 * failure. Each failure also gets a console line made by registrationFailureLine().
 * printConsoleLine() writes such a line straight to standard output.
 */
#include "ui/context/platform_registrations.h"

#include "core/errors.h"

#include <cstdio>
#include <exception>

QString registrationFailureLine(const QString &name, const QString &error)
{
    return QStringLiteral("`") + name + QStringLiteral("` threw an error: ") + error
        + QStringLiteral(". The application may not function as expected until this registration is removed "
                         "from the application's package manifest.");
}

int runPlatformRegistrations(const QList<PlatformRegistration> &registrations,
                             const std::function<void(const QString &)> &print)
{
    int failures = 0;
    for (const PlatformRegistration &registration : registrations) {
        try {
            // A registration with no function counts as a success.
            if (registration.run)
                registration.run();
        } catch (...) {
            // Any failure at all is one line, and the next registration runs.
            ++failures;
            // Without a print function, failures are still counted, just not reported.
            if (print)
                print(registrationFailureLine(registration.name, failureText(std::current_exception())));
        }
    }
    return failures;
}

void printConsoleLine(const QString &line)
{
    // Written as raw UTF-8 bytes and flushed at once, so nothing waits in the stdio buffer.
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}
