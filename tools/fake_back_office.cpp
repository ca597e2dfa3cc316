// The fake back office on 127.0.0.1:8765 for trying the till by hand. Each line typed on
// standard input is pushed to the connected tills as a WebSocket event type
// (for example "catalogue.updated" or "branding").
#include "fakes/fake_back_office.h"

#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

#ifdef Q_OS_UNIX
#include <QSocketNotifier>
#include <unistd.h>
#endif

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    FakeBackOffice server;
    QTextStream out(stdout);
    if (!server.start(8765)) {
        QTextStream(stderr) << "Port 8765 on 127.0.0.1 is in use.\n";
        return 1;
    }
    out << "Fake back office at " << server.apiBase() << " (WebSocket " << server.wsUrl() << ")\n"
        << "Demo sign-in:\n"
        << "  email:    " << FakeBackOffice::demoEmail << "\n"
        << "  password: " << FakeBackOffice::demoPassword << "\n"
        << "Type an event type and Enter to push it to connected tills.\n";
    out.flush();

#ifdef Q_OS_UNIX
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &server, [&server, &input, &out] {
        char line[512];
        if (!std::fgets(line, sizeof line, stdin)) {
            input.setEnabled(false);
            return;
        }
        const QString type = QString::fromUtf8(line).trimmed();
        if (type.isEmpty())
            return;
        server.pushEvent(type);
        out << "pushed \"" << type << "\" to " << server.openSocketCount() << " till(s)\n";
        out.flush();
    });
#endif
    return app.exec();
}
