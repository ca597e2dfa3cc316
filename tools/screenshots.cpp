// Renders the sign-in screen and the shell at phone, tablet and desktop widths, in the light and
// the dark theme, into PNG files, offscreen and against the fake back office on 127.0.0.1. The
// shell opens on the sale screen, shot empty, then with lines, with its basket sheet, the line
// editor and the void dialog.
//   screenshots [output folder]   (default: "screenshots")
#include "fakes/await_task.h"
#include "fakes/fake_back_office.h"
#include "support/qml_test_support.h"

#include "platform/connectivity.h"
#include "data/account/session_controller.h"
#include "data/catalogue/catalogue_store.h"
#include "platform/preferences.h"
#include "platform/secret_store.h"
#include "ui/context/app_context.h"
#include "data/orders/order_repository.h"
#include "ui/sale/sale_controller.h"
#include "ui/shell/shell_controller.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

struct Size
{
    const char *name;
    int width;
    int height;
};

constexpr Size kSizes[] = {{"phone", 390, 844}, {"tablet", 1024, 768}, {"desktop", 1440, 900}};

class WiredConnectivity : public Connectivity
{
public:
    QStringList current() const override { return {QStringLiteral("ethernet")}; }
};

// Runs the event loop until the condition holds or the time is up.
bool waitFor(const std::function<bool()> &condition, int timeoutMs = 10000)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool save(QQuickWindow *window, const QString &path)
{
    const QImage image = window->grabWindow();
    if (image.isNull() || !image.save(path))
        return false;
    std::printf("%s\n", qPrintable(path));
    return true;
}

// Opens a popup of the sale screen (open() does it; close() puts it away again), shoots it and
// closes it.
bool shootPopup(QQuickWindow *window, const QString &name, const std::function<void()> &open,
                const QString &path)
{
    QObject *popup = qmltest::findNamed(window, name);
    if (!popup)
        popup = qmltest::findNamed(window->contentItem(), name);
    if (!popup)
        return false;
    open();
    if (!waitFor([popup] { return popup->property("opened").toBool(); }))
        return false;
    settle(500);
    const bool saved = save(window, path);
    QMetaObject::invokeMethod(popup, "close");
    waitFor([popup] { return !popup->property("visible").toBool(); });
    settle(200);
    return saved;
}

bool grab(QQuickWindow *window, const Size &size, const QString &path)
{
    window->resize(size.width, size.height);
    settle(400);
    const QImage image = window->grabWindow();
    if (image.isNull() || !image.save(path))
        return false;
    std::printf("%s\n", qPrintable(path));
    return true;
}

bool shoot(FakeBackOffice &server, const QString &theme, const QDir &out)
{
    QTemporaryDir folder;
    if (!folder.isValid())
        return false;
    auto preferences = std::make_shared<MemoryPreferences>();
    preferences->setString(QStringLiteral("theme_mode"), theme);

    AppPlatform platform;
    platform.preferences = preferences;
    platform.secrets = std::make_shared<MemorySecretStore>();
    const QString path = folder.path();
    platform.databaseFolder = [path] { return path; };
    platform.connectivity = [] { return std::make_unique<WiredConnectivity>(); };
    platform.apiBase = server.apiBase();
    platform.wsUrl = server.wsUrl();
    platform.splashClip = QUrl();
    platform.splashDurationMs = 0;
    AppContext context(std::move(platform));

    QQmlApplicationEngine engine;
    context.attachTo(engine);
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/TilomaEPOS/ui/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return false;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    if (!window || !waitFor([&context] { return context.sessionState() == AppContext::SessionState::Ready; }))
        return false;

    for (const Size &size : kSizes) {
        if (!grab(window, size, out.filePath(QStringLiteral("signin-%1-%2.png").arg(size.name, theme))))
            return false;
    }

    try {
        awaitTask(context.sessionController()->signIn(server.apiBase(), FakeBackOffice::demoEmail,
                                                      FakeBackOffice::demoPassword));
    } catch (const std::exception &error) {
        std::fprintf(stderr, "Sign-in failed: %s\n", error.what());
        return false;
    }
    if (!waitFor([window] {
            ShellController *shell = qmltest::findInItems<ShellController>(window->contentItem());
            return shell && shell->hasOrder() && shell->badge()->online();
        }))
        return false;

    QObject *salePage = qmltest::findNamed(window->contentItem(), QStringLiteral("salePage"));
    auto *sale = salePage ? salePage->property("controller").value<SaleController *>() : nullptr;
    if (!sale || !waitFor([sale] { return !sale->isGridEmpty(); }))
        return false;
    for (const Size &size : kSizes) {
        if (!grab(window, size, out.filePath(QStringLiteral("shell-%1-%2.png").arg(size.name, theme))))
            return false;
    }

    // A bill with a few lines, one with a note and a discount.
    ShellController *shell = qmltest::findInItems<ShellController>(window->contentItem());
    const QString orderId = shell->currentOrderId();
    OrderRepository &orders = context.orderRepository();
    const std::vector<Product> products = context.catalogueStore().products();
    for (size_t i = 0; i < products.size() && i < 6; ++i) {
        orders.addLine(orderId, products[i]).waitForFinished();
        if (i % 2 == 0)
            orders.addLine(orderId, products[i]).waitForFinished();
    }
    if (!waitFor([sale] { return sale->hasLines() && sale->receipt()->lineRows().size() >= 6; }))
        return false;
    const QString firstLine = sale->snapshot().lines.front().id;
    orders.setLineNote(firstLine, QStringLiteral("oat milk, extra hot")).waitForFinished();
    orders.setLineDiscount(orderId, firstLine, 50).waitForFinished();
    orders.setCovers(orderId, 2).waitForFinished();
    settle(300);

    for (const Size &size : kSizes) {
        const QString suffix = QStringLiteral("%1-%2.png").arg(size.name, theme);
        if (!grab(window, size, out.filePath(QStringLiteral("sale-lines-") + suffix)))
            return false;
        if (!shootPopup(window, QStringLiteral("basketSheet"),
                        [window] { QMetaObject::invokeMethod(qmltest::findNamed(window, QStringLiteral("basketSheet")), "open"); },
                        out.filePath(QStringLiteral("sale-basket-") + suffix)))
            return false;
        if (!shootPopup(window, QStringLiteral("lineEditor"), [sale, firstLine] { sale->openLine(firstLine); },
                        out.filePath(QStringLiteral("sale-line-editor-") + suffix)))
            return false;
        if (!shootPopup(window, QStringLiteral("voidDialog"), [sale] { sale->runAction(QStringLiteral("void")); },
                        out.filePath(QStringLiteral("sale-void-") + suffix)))
            return false;
        waitFor([sale] { return !sale->voidAction()->isBusy(); });
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));

    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots"));
    if (!QDir().mkpath(out.path())) {
        std::fprintf(stderr, "Cannot create %s\n", qPrintable(out.path()));
        return 1;
    }
    FakeBackOffice server;
    if (!server.start()) {
        std::fprintf(stderr, "The fake back office could not listen on 127.0.0.1\n");
        return 1;
    }
    for (const QString &theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
        if (!shoot(server, theme, out)) {
            std::fprintf(stderr, "Could not render the %s screens\n", qPrintable(theme));
            return 1;
        }
    }
    return 0;
}
