#pragma once

#include <QList>
#include <QString>
#include <functional>

// One platform service that works inside the application, registered before the root screen
// starts (the per-user folder locator, the preference store, the URL opener).
struct PlatformRegistration
{
    QString name;
    std::function<void()> run; // throws when the service cannot be registered
};

// Runs every registration in order, each on its own: one that throws has its console line
// written through print and the next one runs. Returns how many failed.
int runPlatformRegistrations(const QList<PlatformRegistration> &registrations,
                             const std::function<void(const QString &)> &print);

// The console line of a failed registration.
QString registrationFailureLine(const QString &name, const QString &error);

// Writes a line to standard output at once (the till's only console output).
void printConsoleLine(const QString &line);
