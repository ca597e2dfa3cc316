/*
 * Checks runPlatformRegistrations, which runs named registration callbacks in list order, reports
 * each callback that throws as one printed line naming the registration and the error, and returns
 * how many failed. A throw does not stop the callbacks after it, errors of any type still print,
 * and nothing is printed when every callback succeeds.
 */
#include "core/errors.h"
#include "ui/context/platform_registrations.h"

#include <QStringList>
#include <QTest>
#include <stdexcept>

class TestPlatformRegistrations : public QObject
{
    Q_OBJECT

private slots:
    void eachRunsOnItsOwnInOrder()
    {
        QStringList ran;
        QStringList printed;
        const int failures = runPlatformRegistrations(
            {
                {QStringLiteral("AppDataFolder"), [&ran] { ran << "folder"; }},
                {QStringLiteral("SettingsPreferences"),
                 [&ran] {
                     ran << "preferences";
                     // A PlainError's text is printed after an "Exception: " prefix.
                     throw PlainError(QStringLiteral("The settings file cannot be written"));
                 }},
                {QStringLiteral("DesktopUrlLauncher"), [&ran] { ran << "launcher"; }},
            },
            [&printed](const QString &line) { printed << line; });
        QCOMPARE(failures, 1);
        // The launcher still ran after the preferences registration threw.
        QCOMPARE(ran, QStringList({"folder", "preferences", "launcher"}));
        QCOMPARE(printed.size(), 1);
        QCOMPARE(printed.first(),
                 QStringLiteral("`SettingsPreferences` threw an error: Exception: The settings file cannot be written. "
                                "The application may not function as expected until this registration is removed "
                                "from the application's package manifest."));
    }

    void anyFailureIsOneLine()
    {
        QStringList printed;
        const int failures = runPlatformRegistrations(
            {
                {QStringLiteral("First"), [] { throw std::runtime_error("out of handles"); }},
                {QStringLiteral("Second"), [] { throw 7; }},
            },
            [&printed](const QString &line) { printed << line; });
        QCOMPARE(failures, 2);
        QCOMPARE(printed.size(), 2);
        QVERIFY(printed.at(0).startsWith(QLatin1String("`First` threw an error: out of handles.")));
        QVERIFY(printed.at(1).startsWith(QLatin1String("`Second` threw an error: ")));
        // Each failure stays on a single line.
        for (const QString &line : printed)
            QVERIFY(!line.contains(QLatin1Char('\n')));
    }

    void nothingPrintedWhenAllSucceed()
    {
        int lines = 0;
        // One succeeding registration: zero failures and the printer never called.
        QCOMPARE(runPlatformRegistrations({{QStringLiteral("A"), [] {}}}, [&lines](const QString &) { ++lines; }), 0);
        QCOMPARE(lines, 0);
    }
};

QTEST_GUILESS_MAIN(TestPlatformRegistrations)
#include "tst_platform_registrations.moc"
