/*
 * Pixel tests of the shell's QML window, run on the ShellPageTest fixture. The icon test changes
 * the sync badge or the section while its bar is hidden by a width change, then shows the bar
 * again. It compares the drawn icon with a new PosIcon built from the same properties in a
 * separate window. The badge test counts badge-text pixels near the state's colour. The dim test
 * compares the average lightness of one small patch before and after a dialog or drawer opens. The
 * network is switched through m_network, which the fixture sets when the till creates its
 * connectivity monitor.
 */
#include "shell_page_test.h"

#include "support/qml_leak_suppressions.h"
#include "ui/theme/pos_colors.h"

#include <QApplication>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <cmath>
#include <cstdlib>
#include <memory>

using qmltest::findNamed;

namespace {

// How light the window draws a small patch around a point, from 0 (black) to 1 (white).
double lightnessAround(const QImage &frame, QPoint at)
{
    // The patch runs from two pixels before to two after the point on each axis, so 25 pixels are
    // averaged.
    double sum = 0;
    int count = 0;
    for (int y = at.y() - 2; y <= at.y() + 2; ++y) {
        for (int x = at.x() - 2; x <= at.x() + 2; ++x) {
            sum += Pos::relativeLuminance(frame.pixelColor(x, y));
            ++count;
        }
    }
    return sum / count;
}

// Pixels of two pictures of one size that differ by more than a little in any channel.
int differingPixels(const QImage &a, const QImage &b)
{
    // Pictures of different sizes count every pixel of both as differing; for example, 10x10
    // against 12x12 gives 100 + 144 = 244, above any fraction of either.
    if (a.size() != b.size())
        return a.width() * a.height() + b.width() * b.height();
    int differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            // A pixel counts only when some channel moves by more than 24 of 255.
            if (std::abs(qRed(p) - qRed(q)) > 24 || std::abs(qGreen(p) - qGreen(q)) > 24
                || std::abs(qBlue(p) - qBlue(q)) > 24)
                ++differing;
        }
    }
    return differing;
}

} // namespace

// What the shell draws: icons that changed while hidden, and the dim behind a dialog or drawer.
class TestShellLook : public ShellPageTest
{
    Q_OBJECT

private:
    // The icon as a fresh one with its present artwork, colour and size draws it, on the colour
    // found at its corner and at the same fraction of a pixel.
    QImage freshlyDrawn(QQuickItem *icon)
    {
        // The top-left pixel of the shown grab gives the colour behind the icon, which becomes the
        // fresh window's colour.
        const QImage shown = qmltest::grabbedArea(icon);
        const QPointF at = icon->mapToScene(QPointF(0, 0));
        const auto text = [icon](const char *property) {
            // Property values become Latin-1 with double quotes escaped so they fit inside QML
            // string literals; oddEven goes in without quotes.
            return icon->property(property).toString().toLatin1().replace('"', "\\\"");
        };
        const QByteArray qml = "import QtQuick\nimport QtQuick.Window\nimport TilomaEPOS\n"
                               "Window { width: 80; height: 80; visible: true; color: \""
            + shown.pixelColor(0, 0).name().toLatin1() + "\"\n PosIcon { objectName: \"freshIcon\"; x: "
            + QByteArray::number(8 + at.x() - std::floor(at.x())) + "; y: " + QByteArray::number(8 + at.y() - std::floor(at.y()))
            + "; size: " + QByteArray::number(icon->property("size").toReal()) + "; color: \""
            + icon->property("color").value<QColor>().name(QColor::HexArgb).toLatin1() + "\"; name: \"" + text("name")
            + "\"; path: \"" + text("path") + "\"; oddEven: " + text("oddEven") + " } }\n";
        // host owns the created window, which is destroyed when this function returns, after the
        // grab.
        std::unique_ptr<QObject> host(
            qmltest::createFromQml(engine(), qml, QUrl(QStringLiteral("qrc:/qt/qml/TilomaEPOS/ui/Fresh.qml"))));
        auto *window = qobject_cast<QQuickWindow *>(host.get());
        // An empty image is returned when the window cannot be built or shown, and the caller's
        // isNull check fails on it.
        if (!window || !QTest::qWaitForWindowExposed(window))
            return {};
        qmltest::waitForFrame(window);
        QTest::qWait(50);
        return qmltest::grabbedArea(qobject_cast<QQuickItem *>(findNamed(window->contentItem(), QStringLiteral("freshIcon"))));
    }

private slots:
    // What changes while the top bar or the title strip is hidden is what they draw once a change
    // of width shows them.
    void iconsDrawTheirStateAfterAWidthChange_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("bar");
        QTest::addColumn<QString>("icon");
        QTest::newRow("offline badge, desktop to tablet")
            << 1280 << 900 << QStringLiteral("offline") << QStringLiteral("shellTopBar") << QStringLiteral("syncBadgeIcon");
        QTest::newRow("offline badge, tablet to desktop")
            << 900 << 1280 << QStringLiteral("offline") << QStringLiteral("shellTitleBar") << QStringLiteral("syncBadgeIcon");
        QTest::newRow("online badge, desktop to tablet")
            << 1280 << 900 << QStringLiteral("online") << QStringLiteral("shellTopBar") << QStringLiteral("syncBadgeIcon");
        QTest::newRow("online badge, tablet to desktop")
            << 900 << 1280 << QStringLiteral("online") << QStringLiteral("shellTitleBar") << QStringLiteral("syncBadgeIcon");
        QTest::newRow("section icon, desktop to tablet")
            << 1280 << 900 << QStringLiteral("Settings") << QStringLiteral("shellTopBar") << QStringLiteral("shellSectionIcon");
        QTest::newRow("section icon, desktop to phone")
            << 1280 << 390 << QStringLiteral("Functions") << QStringLiteral("shellTopBar") << QStringLiteral("shellSectionIcon");
    }

    void iconsDrawTheirStateAfterAWidthChange()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QString, change);
        QFETCH(QString, bar);
        QFETCH(QString, icon);
        // Drawn once at the width it is shown at, then hidden by the other width.
        QVERIFY(openSignedIn(to));
        QTRY_VERIFY(shell()->badge()->online());
        QTRY_VERIFY(m_network);
        QTRY_VERIFY(qmltest::shownOnScreen(named(bar)));
        QVERIFY(qmltest::waitForFrame(window()));
        if (change == QLatin1String("online")) {
            // Offline while shown first, so that coming back online is the change made while hidden.
            m_network->set({QStringLiteral("none")});
            QTRY_VERIFY(!shell()->badge()->online());
            QVERIFY(qmltest::waitForFrame(window()));
        }
        // Resizing to the other width hides the bar; the top bar shows at 900 and 390 and the
        // title strip at 1280.
        window()->resize(from, 800);
        QTRY_VERIFY(!qmltest::shownOnScreen(named(bar)));
        QVERIFY(qmltest::waitForFrame(window()));

        if (change == QLatin1String("offline")) {
            m_network->set({QStringLiteral("none")});
            QTRY_VERIFY(!shell()->badge()->online());
        } else if (change == QLatin1String("online")) {
            m_network->set({QStringLiteral("ethernet")});
            QTRY_VERIFY(shell()->badge()->online());
        } else {
            // goTo changes the section label and so the section icon.
            shell()->goTo(change);
            QCOMPARE(shell()->sectionLabel(), change);
        }
        QVERIFY(qmltest::waitForFrame(window()));

        window()->resize(to, 800);
        QTRY_VERIFY(qmltest::shownOnScreen(named(bar)));
        // The tree is polished and a frame awaited so the re-shown bar has laid out and rendered
        // before the grab.
        qmltest::polishTree(topItem());
        QVERIFY(qmltest::waitForFrame(window()));
        QTest::qWait(50);
        auto *drawnIcon = qobject_cast<QQuickItem *>(findNamed(named(bar), icon));
        QVERIFY(drawnIcon);
        screenshot(QStringLiteral("icon after width change ") + QString::fromLatin1(QTest::currentDataTag()));
        const QImage shown = qmltest::grabbedArea(drawnIcon);
        const QImage fresh = freshlyDrawn(drawnIcon);
        QVERIFY(!shown.isNull() && !fresh.isNull());
        const int differing = differingPixels(shown, fresh);
        // At most one pixel in fifty may differ; a 24x24 icon of 576 pixels allows 11.
        QVERIFY2(differing <= shown.width() * shown.height() / 50, qPrintable(QString::number(differing)));
    }

    // The small badge of the desktop title strip wears its state's colour as the large one does:
    // offline reads at a glance.
    void theCompactBadgeWearsItsStatesColour_data()
    {
        QTest::addColumn<bool>("offline");
        QTest::newRow("online") << false;
        QTest::newRow("offline") << true;
    }
    void theCompactBadgeWearsItsStatesColour()
    {
        QFETCH(bool, offline);
        QVERIFY(openSignedIn(1280));
        QTRY_VERIFY(shell()->badge()->online());
        QTRY_VERIFY(m_network);
        if (offline) {
            m_network->set({QStringLiteral("none")});
            QTRY_VERIFY(!shell()->badge()->online());
        }
        QTRY_VERIFY(qmltest::shownOnScreen(named(QStringLiteral("shellTitleBar"))));
        qmltest::polishTree(topItem());
        QVERIFY(qmltest::waitForFrame(window()));
        QTest::qWait(50);
        // The small badge's text lives inside the title strip.
        auto *text = qobject_cast<QQuickItem *>(findNamed(named(QStringLiteral("shellTitleBar")), QStringLiteral("syncBadgeText")));
        QVERIFY(text);
        const QColor state = shell()->badge()->color();
        const QImage drawn = qmltest::grabbedArea(text);
        QVERIFY(!drawn.isNull());
        int inState = 0;
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
                const QColor pixel = drawn.pixelColor(x, y);
                // A pixel counts as the state colour when its three channel differences sum to
                // less than 60.
                if (std::abs(pixel.red() - state.red()) + std::abs(pixel.green() - state.green())
                        + std::abs(pixel.blue() - state.blue())
                    < 60)
                    ++inState;
            }
        }
        screenshot(QStringLiteral("compact badge ") + QString::fromLatin1(QTest::currentDataTag()));
        // At least 10 such pixels must be drawn.
        QVERIFY2(inState >= 10, qPrintable(QString::number(inState)));
    }

    // A dialog or the drawer darkens the screen behind it, in both themes.
    void theDimDarkensWhatIsBehind_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("drawer");
        for (const bool dark : {true, false}) {
            const char *theme = dark ? "dark" : "light";
            QTest::addRow("sign-out dialog over the rail, %s", theme) << dark << false;
            QTest::addRow("drawer over the sale screen, %s", theme) << dark << true;
        }
    }

    void theDimDarkensWhatIsBehind()
    {
        QFETCH(bool, dark);
        QFETCH(bool, drawer);
        // The preference is set before the till opens, so the window starts light; with nothing
        // set it is expected to be dark.
        if (!dark)
            till().preferences->setString(QStringLiteral("theme_mode"), QStringLiteral("light"));
        // The drawer opens from the menu button at 900, and the rail with its Logout item shows at
        // 1280.
        QVERIFY(openSignedIn(drawer ? 900 : 1280));
        QTRY_COMPARE(window()->property("dark").toBool(), dark);
        QTRY_VERIFY(qmltest::shownOpaque(named(QStringLiteral("salePage"))));
        QVERIFY(qmltest::waitForFrame(window()));
        QTest::qWait(100);
        // Beside the dialog on the rail's empty foot; beside the drawer on the sale screen.
        const QPoint at = drawer ? QPoint(window()->width() - 40, window()->height() / 2) : QPoint(190, 600);
        QImage frame = window()->grabWindow();
        // The point is scaled by the frame's device pixel ratio because the grab is in device
        // pixels.
        const double before = lightnessAround(frame, at * frame.devicePixelRatio());

        QObject *popup = nullptr;
        if (drawer) {
            click(QStringLiteral("shellMenuButton"));
            popup = named(QStringLiteral("shellDrawer"));
            // Position 1.0 means the drawer has finished opening.
            QTRY_COMPARE(popup->property("position").toReal(), 1.0);
        } else {
            click(QStringLiteral("navItem_Logout"));
            popup = named(QStringLiteral("logoutDialog"));
            QTRY_VERIFY(popup->property("opened").toBool());
        }
        QTest::qWait(300);
        frame = window()->grabWindow();
        screenshot(QStringLiteral("dim ") + QString::fromLatin1(QTest::currentDataTag()));
        const double after = lightnessAround(frame, at * frame.devicePixelRatio());
        // The patch must lose over a quarter of its lightness; 0.8 before must be under 0.6 after.
        QVERIFY2(after < before * 0.75, qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(after)));
    }
};

// QTEST_MAIN builds a GUI application, which these windows need, unlike the GUI-less controller
// tests.
QTEST_MAIN(TestShellLook)
#include "tst_shell_look.moc"
