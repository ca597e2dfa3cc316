#pragma once

// The till's own window for the shell's screen tests: the program on the fake back office,
// signed in, with a network monitor the test unplugs and plugs back in.

#include "support/qml_screen_test.h"

#include "fakes/switched_connectivity.h"
#include "ui/shell/shell_controller.h"

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSize>
#include <QTest>
#include <memory>

class ShellPageTest : public QmlScreenTest
{
public:
    // The media stack's own complaints about a machine without sound, and missing brand images,
    // are not ours.
    ShellPageTest() : QmlScreenTest({.till = Till::Harness, .ignoredWarnings = qmltest::notOursInTheProgram}) {}

protected:
    // The present sync service's network monitor.
    QPointer<SwitchedConnectivity> m_network;

    bool load(int width = 1280, int height = 800)
    {
        return loadProgram(QSize(width, height));
    }

    ShellController *shell() const
    {
        return window() ? qmltest::findInItems<ShellController>(window()->contentItem()) : nullptr;
    }

    bool openSignedIn(int width = 1280)
    {
        if (!startTill([this](AppPlatform &platform) {
                platform.connectivity = [this] {
                    auto network = std::make_unique<SwitchedConnectivity>(QStringList{QStringLiteral("ethernet")});
                    m_network = network.get();
                    return network;
                };
            }))
            return false;
        till().storeSignedInSession();
        if (!load(width))
            return false;
        return QTest::qWaitFor([this] { return shell() && shell()->hasOrder(); });
    }
};
