// What a user feels at start, measured on a real window: run it under xvfb-run, release build.
//   startup [--rounds N] [--products N] [--large N] [--start-only]
// The driver runs the fake back office in a process of its own, seeded with N products (20,000
// by default), and starts itself again for each figure, N rounds (5 by default), printing medians:
//  - process start to the first frame of the sign-in screen (splash skipped), beside a bare
//    QQuickWindow program with the same QML imports; and to the first frame of the window with the
//    real splash;
//  - Sign in pressed to the shell being usable: shell shown, bill open and the N products written;
//  - resident memory of the signed-in till, splash played, with the N products and with none,
//    with the default and with the software scene graph, and what holds most of it;
//  - opening the Products screen with the N products and with --large products (50,000 by
//    default), beside none: to the frame with its first rows, the longest the GUI thread was
//    held meanwhile, and resident memory with the screen open.
#include "fakes/fake_back_office.h"

#include "data/local/app_database.h"
#include "platform/preferences.h"
#include "platform/qt_connectivity.h"
#include "platform/secret_store.h"
#include "printing/dialog_print_service.h"
#include "ui/account/sign_in_controller.h"
#include "ui/context/app_context.h"
#include "ui/shell/root_controller.h"
#include "ui/shell/shell_controller.h"
#include "ui/shell/splash_controller.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>

namespace {

// Steady-clock nanoseconds. Each child prints these readings and the driver subtracts its own
// reading taken just before it started the child, so a figure is meaningful only as a difference
// between two readings on the same machine.
qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// One "key value" line for the driver.
void report(const char *key, const QString &value)
{
    // Flushed at once, so lines printed before a kill or a crash have still reached the driver's
    // pipe.
    std::printf("%s %s\n", key, qPrintable(value));
    std::fflush(stdout);
}

void reportTime(const char *key, qint64 ns)
{
    report(key, QString::number(ns));
}

// Resident memory and the largest holders of it, from the kernel's own accounts.
void reportMemory()
{
    // Passes on only four status fields, each under its own field name as the key, e.g. "VmRSS
    // 123456 kB".
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:") || line.startsWith("VmHWM:") || line.startsWith("RssAnon:")
                || line.startsWith("RssFile:"))
                report(line.left(line.indexOf(':')).constData(), QString::fromLatin1(line.mid(line.indexOf(':') + 1).trimmed()));
        }
    }
    // Each mapping in smaps starts with a header line, followed by field lines whose sizes are
    // added to that header's name.
    QFile maps(QStringLiteral("/proc/self/smaps"));
    if (!maps.open(QIODevice::ReadOnly))
        return;
    std::map<QString, qint64> byName;
    QString current;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        // A header starts with a hex address range such as "7f3a...-7f3b...". The '-' test stops
        // field lines that begin with a hex letter, like "Anonymous:" or "AnonHugePages:", from
        // being taken as headers.
        if (std::isxdigit(static_cast<unsigned char>(line.at(0))) && line.contains('-')) {
            const QList<QByteArray> parts = line.simplified().split(' ');
            // The sixth field is the mapped path or a tag such as "[heap]". A mapping with only
            // five fields has no name and is counted as "[anonymous]".
            current = parts.size() >= 6 ? QString::fromLocal8Bit(parts.at(5)) : QStringLiteral("[anonymous]");
            // Only the part after the last '/' is kept, so files with the same base name in
            // different folders are added together.
            current = current.mid(current.lastIndexOf(QLatin1Char('/')) + 1);
        } else if (line.startsWith("Rss:")) {
            // The Rss value is in kB, e.g. "Rss:   1024 kB" adds 1024 to the current name. Lines
            // before the first header go under an empty name.
            byName[current] += line.mid(4).trimmed().split(' ').value(0).toLongLong();
        }
    }
    std::vector<std::pair<qint64, QString>> largest;
    for (const auto &[name, kb] : byName)
        largest.emplace_back(kb, name);
    // Sorting through reverse iterators gives descending order. Pairs compare by kB first and by
    // name only on ties.
    std::sort(largest.rbegin(), largest.rend());
    // At most the 12 largest names are reported, each as an "holder" line with its kB
    // right-aligned in 8 columns.
    for (size_t i = 0; i < std::min<size_t>(largest.size(), 12); ++i)
        report("holder", QStringLiteral("%1 %2").arg(largest[i].first, 8).arg(largest[i].second));
}

// One "VmRSS"-style line of /proc/self/status, as "123456 kB"; empty when unreadable.
QString statusLine(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray &line : status.readAll().split('\n')) {
        // Requires ':' straight after the field name, so asking for "VmRSS" cannot match a longer
        // field that merely starts with those letters.
        if (line.startsWith(field) && line.size() > qsizetype(qstrlen(field)) && line.at(qstrlen(field)) == ':')
            return QString::fromLatin1(line.mid(line.indexOf(':') + 1).trimmed());
    }
    return {};
}

// The window's own children hold the screens (an item's object parent is the one it is declared in).
template<typename T> T *findIn(QQuickWindow *window)
{
    // findChild searches recursively by default and returns the first match. The screens are
    // reached through the window's object tree rather than the QML root item.
    return window->findChild<T *>();
}

// ---- the fake back office, in a process of its own ----

Json productList(int count)
{
    // Products are numbered from 1, so product 1 falls in "Cold drinks" and product 5 in "Hot
    // drinks". The names cycle through the five departments and 40 groups.
    static const char *const departments[] = {"Hot drinks", "Cold drinks", "Food", "Bar", "Retail"};
    Json list = Json::array();
    for (int i = 1; i <= count; ++i) {
        Json p = Json::object();
        p["pluid"] = i;
        p["product_name"] = "Product " + std::to_string(i);
        p["department_name"] = departments[i % 5];
        p["group_name"] = "Group " + std::to_string(i % 40);
        // Prices run from 1.05 to 10.04. For example, product 1 gives 101 / 100 + 0.05 = 1.06,
        // product 899 gives 10.04, and product 900 wraps back to 1.05.
        p["price"] = double(100 + i % 900) / 100.0 + 0.05;
        // Every third product is zero-rated; the rest carry 20 percent.
        p["tax_percentage"] = i % 3 == 0 ? 0.0 : 20.0;
        p["stock_quantity"] = double(i % 250);
        p["button_position"] = i % 60;
        // The suffix is always two decimal digits (10 to 98), so every colour string has seven
        // characters, e.g. "#33AA11" for product 1.
        p["button_color"] = "#33AA" + std::to_string(10 + i % 89);
        p["image_url"] = nullptr;
        list.push_back(std::move(p));
    }
    return list;
}

// Runs as the "--serve" child. Its only stdout line is "port N", which Server reads. Returning 1
// prints no port, and the driver then reports that the back office did not start.
int serve(int argc, char **argv, int products)
{
    QCoreApplication app(argc, argv);
    FakeBackOffice server;
    // The product list is set before start(), so the server holds all count products from its
    // first request.
    server.products() = productList(products);
    if (!server.start())
        return 1;
    report("port", QString::number(server.port()));
    return app.exec();
}

// ---- a bare window with the till's QML imports ----

int bareWindow(int argc, char **argv)
{
    // Stamped before QApplication is built, so "main" measures only process start-up up to main()
    // and matches the till's own "main".
    reportTime("main", nowNs());
    QApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QQmlApplicationEngine engine;
    // Loads the same QtQuick, Controls, Material, Layouts and Shapes imports as the till, behind a
    // sign-in-like form. The figure is therefore the floor of any window using those modules.
    engine.loadData(R"(
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import QtQuick.Shapes
ApplicationWindow {
    width: 1280
    height: 720
    visible: true
    ColumnLayout {
        anchors.centerIn: parent
        Label { text: "Sign in to this terminal" }
        TextField { placeholderText: "Email" }
        Button { text: "Sign in" }
    }
})");
    reportTime("loaded", nowNs());
    // A load that failed or produced no window exits with 1. The driver then records "exit 1" and
    // drops this run's figures.
    auto *window = engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    if (!window)
        return 1;
    // frameSwapped is emitted on the render thread, so the direct connection stamps the time
    // there. The exit is queued back to the GUI thread through qApp rather than run on the render
    // thread.
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [] {
            reportTime("first-frame", nowNs());
            QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
        },
        Qt::DirectConnection);
    return app.exec();
}

// ---- the till ----

struct TillOptions
{
    QString apiBase;
    QString wsUrl;
    bool splash = false;
    int products = 0;
    bool memory = false;
    bool openProducts = false;
};

// Runs as the "--till" child: the real application against the fake back office. A timer walks it
// through the steps below and prints one key line per figure.
int till(int argc, char **argv, const TillOptions &options)
{
    reportTime("main", nowNs());
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Tiloma"));
    QApplication::setApplicationName(QStringLiteral("TilomaEPOS"));
    QQuickStyle::setStyle(QStringLiteral("Material"));
    // The database folder is a temporary directory made for this run and removed when till
    // returns. Failing to create it exits with 1.
    QTemporaryDir folder;
    if (!folder.isValid())
        return 1;

    AppPlatform platform;
    platform.preferences = std::make_shared<MemoryPreferences>();
    platform.secrets = std::make_shared<MemorySecretStore>();
    platform.printService = std::make_shared<DialogPrintService>();
    const QString path = folder.path();
    platform.databaseFolder = [path] { return path; };
    platform.connectivity = [] { return std::make_unique<QtConnectivity>(); };
    platform.apiBase = options.apiBase;
    platform.wsUrl = options.wsUrl;
    // With splash, only the player is set. Without it, the clip is emptied and the duration set to
    // zero so that the splash is skipped.
    if (options.splash) {
        platform.splashPlayer = QStringLiteral(TILOMA_CLIP_PLAYER);
    } else {
        platform.splashClip = QUrl();
        platform.splashDurationMs = 0;
    }
    AppContext context(std::move(platform));

    QQmlApplicationEngine engine;
    // The context is attached before Main.qml loads, so the QML can reach it from its first
    // evaluation.
    context.attachTo(engine);
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/TilomaEPOS/ui/Main.qml")));
    reportTime("loaded", nowNs());
    // Without a window none of the steps can run, so the run ends with 1.
    auto *window = engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    if (!window)
        return 1;

    // Frames are swapped on the render thread; the rest of the tool reads them on this one.
    std::atomic<qint64> lastFrame{0};
    std::atomic<int> frames{0};
    // The first frame whose scene held the sign-in screen: a scene is synchronised while the GUI
    // thread waits, so what the root screen shows can be read then.
    RootController *const shownRoot = findIn<RootController>(window);
    std::atomic<bool> signInSynced{false};
    std::atomic<qint64> signInFrame{0};
    QObject::connect(
        window, &QQuickWindow::beforeSynchronizing, window,
        [&] {
            // Runs on the render thread while the GUI thread is blocked for synchronisation, so
            // reading contentKey here does not race the GUI thread. The flag only ever goes from
            // false to true.
            if (!signInSynced && shownRoot && shownRoot->contentKey() == QLatin1String("signin"))
                signInSynced = true;
        },
        Qt::DirectConnection);
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [&] {
            // Every swapped frame updates lastFrame. Only the first frame after the sign-in scene
            // was synchronised sets signInFrame, which is then never overwritten because of the
            // zero test.
            lastFrame = nowNs();
            if (signInSynced && signInFrame == 0)
                signInFrame = lastFrame.load();
            ++frames;
        },
        Qt::DirectConnection);

    // QPointer, so the connection is skipped when no splash controller exists. Any change of
    // clipStarted counts as the clip having played.
    QPointer<SplashController> splash = findIn<SplashController>(window);
    bool clipPlayed = false;
    if (splash)
        QObject::connect(splash, &SplashController::clipStartedChanged, [&] { clipPlayed = true; });

    // The steps, each waiting on the one before; polled, so no step depends on signal order.
    enum class Step { FirstFrame, SignIn, SignInFrame, Press, Usable, UsableFrame, Settle, Products, ProductsFrame,
                      ProductsSettle, Done };
    // Steps advance strictly in enum order. Settle leads to Products only with --open-products,
    // and UsableFrame goes straight to Done when neither --memory nor --open-products is given.
    Step step = Step::FirstFrame;
    int framesAtMark = 0;
    qint64 mark = 0;
    qint64 pressedAt = 0;
    std::atomic<qint64> productsWritten{0};
    LiveSubscription products;
    QTimer poll;
    // A 2 ms interval keeps polling latency small against figures measured in tens or hundreds of
    // milliseconds. It also makes the gap between runs a measure of how long the GUI thread was
    // busy elsewhere.
    poll.setInterval(2);
    // The longest the GUI thread went without running this timer while the Products screen opened.
    qint64 lastPoll = 0;
    qint64 longestHeld = 0;
    int rowsAtFrame = -1;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const qint64 now = nowNs();
        // The gap is taken before lastPoll moves on. It therefore covers everything the GUI thread
        // did between two runs of this timer, including layout and model work for the Products
        // screen.
        if (step == Step::ProductsFrame || step == Step::ProductsSettle)
            longestHeld = std::max(longestHeld, now - lastPoll);
        lastPoll = now;
        auto *root = findIn<RootController>(window);
        switch (step) {
        case Step::FirstFrame:
            if (frames > 0) {
                // Reports the first frame ever swapped, whatever it shows, which with the splash
                // played is the splash's own frame.
                reportTime("first-frame", lastFrame);
                step = Step::SignIn;
            }
            break;
        case Step::SignIn:
            // Waiting for the sign-in screen on the GUI thread as well means signInFrame, set from
            // the render thread, belongs to this start-up.
            if (root && root->contentKey() == QLatin1String("signin"))
                step = Step::SignInFrame;
            break;
        case Step::SignInFrame:
            if (signInFrame > 0) {
                reportTime("signin-frame", signInFrame);
                // Printed as "1" or "0" so the driver can average it as a number.
                report("clip-played", clipPlayed ? QStringLiteral("1") : QStringLiteral("0"));
                mark = nowNs();
                step = Step::Press;
            }
            break;
        case Step::Press:
            // A moment on the screen, as a person would take, so its own loads are done.
            if (nowNs() - mark > 500'000'000) {
                auto *signIn = findIn<SignInController>(window);
                if (!signIn)
                    break;
                // The product count is watched before the sign-in is submitted, so productsWritten
                // follows the table from the moment signing in can start writing to it.
                products = context.database().watch<qint64>(
                    {AppDatabase::products().name()}, [](Connection &c) { return c.count(AppDatabase::products()); },
                    &app, [&](qint64 n) { productsWritten = n; });
                pressedAt = nowNs();
                // Uses the fake back office's demo credentials. pressedAt is stamped just before,
                // so usable-ms includes the submit call itself.
                signIn->submit(FakeBackOffice::demoEmail, FakeBackOffice::demoPassword);
                step = Step::Usable;
            }
            break;
        case Step::Usable: {
            auto *shell = findIn<ShellController>(window);
            // With no products, productsWritten >= 0 is true at once, so being online stands in as
            // the sign that the back office has answered. With products, the full count written is
            // required.
            if (root && root->contentKey().startsWith(QLatin1String("shell")) && shell && shell->hasOrder()
                && productsWritten >= options.products && (options.products > 0 || shell->badge()->online())) {
                // The next frame shows the shell as it is now; nothing may have changed on screen
                // since the last one, so ask for it.
                framesAtMark = frames;
                window->update();
                step = Step::UsableFrame;
            }
            break;
        }
        case Step::UsableFrame:
            if (frames > framesAtMark) {
                // Milliseconds with one decimal from the press to the frame after the shell met
                // every condition, e.g. 1234567890 ns prints "1234.6".
                report("usable-ms", QString::number(double(lastFrame - pressedAt) / 1e6, 'f', 1));
                mark = nowNs();
                // The 3 s settle before measuring memory lets start-up work that follows the
                // usable frame finish.
                step = options.memory || options.openProducts ? Step::Settle : Step::Done;
            }
            break;
        case Step::Settle:
            if (nowNs() - mark > 3'000'000'000) {
                // With --open-products the memory report is left to ProductsSettle, so each run
                // prints one set of holders, taken with the screen open.
                if (options.openProducts) {
                    step = Step::Products;
                    break;
                }
                reportMemory();
                step = Step::Done;
            }
            break;
        case Step::Products: {
            // As the rail's "Product" does; the next polls wait for its first rows on screen.
            auto *shell = findIn<ShellController>(window);
            if (!shell)
                break;
            // Resident memory just before switching sections, as the baseline for the memory with
            // Products open.
            report("products-rss-before", statusLine("VmRSS"));
            pressedAt = nowNs();
            shell->goTo(QStringLiteral("Product"));
            lastPoll = nowNs();
            // The first held interval is the goTo call itself, since the GUI thread ran nothing
            // else while it returned.
            longestHeld = lastPoll - pressedAt;
            step = Step::ProductsFrame;
            break;
        }
        case Step::ProductsFrame: {
            if (rowsAtFrame < 0) {
                // The rows, or with no products the empty panel.
                auto *list = window->findChild<QQuickItem *>(QStringLiteral("productsList"));
                auto *none = window->findChild<QQuickItem *>(QStringLiteral("productsEmpty"));
                // Both items are found by objectName. With products, the list must be visible with
                // at least one row; with none, the empty panel must be visible.
                const bool shown = options.products > 0 ? list && list->isVisible() && list->property("count").toInt() > 0
                                                        : none && none->isVisible();
                if (shown) {
                    // They are there; the next frame shows them.
                    rowsAtFrame = frames;
                    // rowsAtFrame holds the frame count at the moment the rows were seen. The next
                    // swapped frame after it is the one reported.
                    window->update();
                }
            } else if (frames > rowsAtFrame) {
                // Measured from the press of "Product" to that frame, in milliseconds with one
                // decimal.
                report("products-rows-ms", QString::number(double(lastFrame - pressedAt) / 1e6, 'f', 1));
                mark = nowNs();
                step = Step::ProductsSettle;
            }
            break;
        }
        case Step::ProductsSettle:
            if (nowNs() - mark > 3'000'000'000) {
                // longestHeld covers the whole span from the press through the 3 s settle, not
                // only until the rows appeared.
                report("products-held-ms", QString::number(double(longestHeld) / 1e6, 'f', 1));
                report("products-rss", statusLine("VmRSS"));
                report("products-hwm", statusLine("VmHWM"));
                reportMemory();
                step = Step::Done;
            }
            break;
        case Step::Done:
            // The timer is stopped before exiting so no further step runs while the event loop
            // unwinds.
            poll.stop();
            QCoreApplication::exit(0);
            break;
        }
    });
    poll.start();
    // A watchdog of 60 s, below the driver's 90 s wait. A stuck run thus reports where it stopped,
    // e.g. "step 4" for Usable, and exits with 2, which the driver records as an error.
    QTimer::singleShot(60000, [&] {
        auto *root = findIn<RootController>(window);
        auto *shell = findIn<ShellController>(window);
        report("error", QStringLiteral("timed out at step %1: screen %2, bill %3, %4 products written, online %5")
                            .arg(int(step))
                            .arg(root ? root->contentKey() : QStringLiteral("none"))
                            .arg(shell && shell->hasOrder() ? QStringLiteral("open") : QStringLiteral("none"))
                            .arg(productsWritten.load())
                            .arg(shell && shell->badge()->online() ? QStringLiteral("yes") : QStringLiteral("no")));
        QCoreApplication::exit(2);
    });
    return app.exec();
}

// ---- the driver ----

struct Run
{
    // The parent's steady-clock reading taken just before the child started. It is subtracted from
    // the child's time stamps.
    qint64 startedAt = 0;
    // Each key keeps its values in the order printed. Most keys appear once, but "holder" appears
    // once for each of the largest names.
    std::map<QString, QStringList> values;

    // The first value under key, minus startedAt, in milliseconds. It returns -1 when the run
    // never printed it, and median drops such values.
    double msAfterStart(const char *key) const
    {
        const auto it = values.find(QString::fromLatin1(key));
        if (it == values.end() || it->second.isEmpty())
            return -1;
        return double(it->second.first().toLongLong() - startedAt) / 1e6;
    }
    QString value(const char *key) const
    {
        const auto it = values.find(QString::fromLatin1(key));
        return it == values.end() || it->second.isEmpty() ? QString() : it->second.first();
    }
    // kB of a /proc/self/status line ("123456 kB"); -1 when the run did not get that far.
    double mb(const char *key) const
    {
        const QString text = value(key);
        // Takes the number before the space and converts it from kB, e.g. "123456 kB" gives about
        // 120.6 MB.
        return text.isEmpty() ? -1 : text.split(QLatin1Char(' ')).value(0).toDouble() / 1024.0;
    }
};

Run runChild(const QStringList &arguments, const QProcessEnvironment &environment)
{
    QProcess child;
    child.setProcessEnvironment(environment);
    // The child's stderr goes straight to the driver's terminal. Only stdout carries the key lines
    // parsed below.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    Run run;
    run.startedAt = nowNs();
    child.start(QCoreApplication::applicationFilePath(), arguments);
    child.waitForFinished(90000);
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        const qsizetype space = line.indexOf(' ');
        // A line splits at its first space into key and value. Padding after that space is kept,
        // so "holder" values keep their aligned kB column.
        if (space > 0)
            run.values[QString::fromLatin1(line.left(space))] << QString::fromUtf8(line.mid(space + 1));
    }
    // A crash or any non-zero exit adds an "error" entry. Figures the child printed before that
    // are still kept.
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        run.values[QStringLiteral("error")] << QStringLiteral("exit %1").arg(child.exitCode());
    return run;
}

double median(std::vector<double> values)
{
    // Negative values mark figures a run did not reach and are dropped before taking the middle.
    // When none remain the result is -1.
    values.erase(std::remove_if(values.begin(), values.end(), [](double v) { return v < 0; }), values.end());
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    // An odd count takes the middle value, e.g. {1, 2, 3} gives 2. An even count averages the two
    // middle ones, e.g. {1, 2, 3, 4} gives 2.5.
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void line(const char *figure, double value, const char *unit, double baseline, const char *baselineName, const char *goal,
          bool met)
{
    // A negative baseline prints blank baseline columns. An empty goal prints no verdict, so the
    // met argument matters only when a goal is given.
    if (baseline >= 0)
        std::printf("%-58s %9.1f %-3s %9.1f %-3s %-26s %s%s\n", figure, value, unit, baseline, unit, baselineName, goal,
                    *goal ? (met ? ": met" : ": NOT met") : "");
    else
        std::printf("%-58s %9.1f %-3s %9s %-3s %-26s %s%s\n", figure, value, unit, "", "", "", goal,
                    *goal ? (met ? ": met" : ": NOT met") : "");
}

// A fake back office with count products in a process of its own; its address, or none.
struct Server
{
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    QString apiBase;
    QString wsUrl;

    // Starts this same program as "--serve count" and reads its stdout until a full line arrives.
    // It gives up when 30 s pass with nothing to read.
    explicit Server(int count)
    {
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--serve"), QString::number(count)});
        QByteArray portLine;
        while (!portLine.contains('\n') && process->waitForReadyRead(30000))
            portLine += process->readAllStandardOutput();
        // "port 41234" yields "41234" as the second space-separated section. No port leaves
        // apiBase and wsUrl empty, which drive treats as a failed start.
        const QString port = QString::fromLatin1(portLine.trimmed()).section(QLatin1Char(' '), 1);
        if (port.isEmpty())
            return;
        apiBase = QStringLiteral("http://127.0.0.1:") + port;
        wsUrl = QStringLiteral("ws://127.0.0.1:") + port + QStringLiteral("/ws");
    }
    ~Server()
    {
        // Killed rather than asked to stop, since the serve child only leaves its event loop when
        // killed.
        process->kill();
        process->waitForFinished();
    }
    QStringList tillArguments(int count) const
    {
        return {QStringLiteral("--till"), apiBase, wsUrl, QStringLiteral("--products"), QString::number(count)};
    }
};

// startOnly: the start-up figures alone, without the memory and Products runs.
int drive(int rounds, int products, int large, bool startOnly)
{
    // The three back offices run for the whole drive and are killed when drive returns.
    const Server full(products);
    const Server empty(0);
    const Server many(large);
    if (full.apiBase.isEmpty() || empty.apiBase.isEmpty() || many.apiBase.isEmpty()) {
        std::fprintf(stderr, "The fake back office did not start\n");
        return 1;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM")); // a real window, on the display xvfb-run gives
    QProcessEnvironment software = environment;
    // The software variant differs from the default environment only in QT_QUICK_BACKEND.
    software.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));

    std::map<QString, std::vector<double>> figures;
    std::map<QString, QStringList> holders;
    auto collect = [&](const QString &name, double value) { figures[name].push_back(value); };
    for (int round = 0; round < rounds; ++round) {
        // Interleaved, so the machine's other load falls on the till and its baselines alike.
        const Run bare = runChild({QStringLiteral("--bare")}, environment);
        collect(QStringLiteral("bare-frame"), bare.msAfterStart("first-frame"));
        collect(QStringLiteral("bare-main"), bare.msAfterStart("main"));
        collect(QStringLiteral("bare-loaded"), bare.msAfterStart("loaded"));

        const Run quick = runChild(full.tillArguments(products), environment);
        collect(QStringLiteral("signin-frame"), quick.msAfterStart("signin-frame"));
        collect(QStringLiteral("till-main"), quick.msAfterStart("main"));
        collect(QStringLiteral("till-loaded"), quick.msAfterStart("loaded"));
        collect(QStringLiteral("usable"), quick.value("usable-ms").isEmpty() ? -1 : quick.value("usable-ms").toDouble());

        // With --start-only this list is empty, so every memory run is skipped.
        for (const auto &[name, env] : startOnly ? std::vector<std::pair<QString, QProcessEnvironment>>{}
                                                 : std::vector<std::pair<QString, QProcessEnvironment>>{
                                                       std::make_pair(QStringLiteral("default"), environment),
                                                       std::make_pair(QStringLiteral("software"), software)}) {
            // With the products, with none, and with none and the splash skipped (what the splash
            // leaves behind).
            for (const int variant : {0, 1, 2}) {
                // Variant 0 is the products with the splash, variant 1 none with the splash, and
                // variant 2 none with the splash skipped.
                const int count = variant == 0 ? products : 0;
                const Server &server = count > 0 ? full : empty;
                QStringList arguments = server.tillArguments(count) + QStringList{QStringLiteral("--memory")};
                if (variant < 2)
                    arguments << QStringLiteral("--splash");
                const Run memory = runChild(arguments, env);
                // Keys look like "default-20000", "default-0" or "software-nosplash". The summary
                // below rebuilds these same strings to look the figures up.
                const QString key = name + QStringLiteral("-") + (variant == 2 ? QStringLiteral("nosplash") : QString::number(count));
                collect(QStringLiteral("rss-") + key, memory.mb("VmRSS"));
                collect(QStringLiteral("anon-") + key, memory.mb("RssAnon"));
                collect(QStringLiteral("hwm-") + key, memory.mb("VmHWM"));
                if (count == products)
                    collect(QStringLiteral("splash-frame-") + name, memory.msAfterStart("first-frame"));
                collect(QStringLiteral("clip-") + name, memory.value("clip-played").toDouble());
                // Overwritten each round, so the summary shows the holders of the last round only.
                holders[key] = memory.values.count(QStringLiteral("holder")) ? memory.values.at(QStringLiteral("holder"))
                                                                             : QStringList();
                if (memory.values.count(QStringLiteral("error")))
                    std::fprintf(stderr, "memory run %s: %s\n", qPrintable(key),
                                 qPrintable(memory.values.at(QStringLiteral("error")).join(QLatin1Char(' '))));
            }
        }
        // The Products screen opened on a signed-in till, with the products and with many more.
        for (const Server *server : startOnly ? std::vector<const Server *>{}
                                              : std::vector<const Server *>{&empty, &full, &many}) {
            // Empty first, so the baseline with no products is measured in the same round as the
            // two counts it is compared against.
            const int count = server == &full ? products : server == &many ? large : 0;
            const Run opened = runChild(server->tillArguments(count) + QStringList{QStringLiteral("--open-products")},
                                        environment);
            const QString n = QString::number(count);
            collect(QStringLiteral("products-rows-") + n,
                    opened.value("products-rows-ms").isEmpty() ? -1 : opened.value("products-rows-ms").toDouble());
            collect(QStringLiteral("products-held-") + n,
                    opened.value("products-held-ms").isEmpty() ? -1 : opened.value("products-held-ms").toDouble());
            collect(QStringLiteral("products-rss-before-") + n, opened.mb("products-rss-before"));
            collect(QStringLiteral("products-rss-") + n, opened.mb("products-rss"));
            collect(QStringLiteral("products-hwm-") + n, opened.mb("products-hwm"));
            holders[QStringLiteral("products-") + n] =
                opened.values.count(QStringLiteral("holder")) ? opened.values.at(QStringLiteral("holder")) : QStringList();
            if (opened.values.count(QStringLiteral("error")))
                std::fprintf(stderr, "products run %s: %s\n", qPrintable(n),
                             qPrintable(opened.values.at(QStringLiteral("error")).join(QLatin1Char(' '))));
        }
        // Errors of the memory and Products runs are printed as they happen. These two are left to
        // the end of the round.
        for (const Run *run : {&bare, &quick}) {
            if (run->values.count(QStringLiteral("error")))
                std::fprintf(stderr, "round %d: %s\n", round, qPrintable(run->values.at(QStringLiteral("error")).join(QLatin1Char(' '))));
        }
        std::fprintf(stderr, "round %d of %d done\n", round + 1, rounds);
    }

    // median drops the negative entries of runs that failed, so one failed round does not move a
    // figure.
    auto m = [&](const char *name) { return median(figures[QString::fromLatin1(name)]); };
    std::printf("\nStart-up of the till, medians of %d rounds (%d products on the fake back office)\n", rounds, products);
    std::printf("%-58s %13s %13s %-26s %s\n", "figure", "value", "baseline", "", "goal");
    // The ratio is left at -1 when the bare figure is missing, and the goal then counts as not
    // met. For example, 420 ms against 360 ms gives 1.17x, within 1.25x.
    const double frameRatio = m("bare-frame") > 0 ? m("signin-frame") / m("bare-frame") : -1;
    line("first frame of the sign-in screen (splash skipped)", m("signin-frame"), "ms", m("bare-frame"),
         "bare QQuickWindow", "within 1.25x", m("signin-frame") >= 0 && frameRatio > 0 && frameRatio <= 1.25);
    std::printf("  against the bare window: %.2fx\n", frameRatio);
    line("  of which: process start to main()", m("till-main"), "ms", m("bare-main"), "bare QQuickWindow", "", true);
    // The three lines beneath break the sign-in frame into segments between the "main", "loaded"
    // and frame stamps, each beside the bare window's matching segment.
    line("  of which: main() to Main.qml loaded", m("till-loaded") - m("till-main"), "ms",
         m("bare-loaded") - m("bare-main"), "bare: main() to loaded", "", true);
    line("  of which: Main.qml loaded to the frame", m("signin-frame") - m("till-loaded"), "ms",
         m("bare-frame") - m("bare-loaded"), "bare: loaded to its frame", "", true);
    if (!startOnly)
        line("first frame of the window, real splash (default)", m("splash-frame-default"), "ms", m("bare-frame"),
             "bare QQuickWindow", "", true);
    line("Sign in pressed to the shell usable", m("usable"), "ms", -1, "", "under 2000 ms",
         m("usable") >= 0 && m("usable") < 2000);
    if (startOnly)
        return 0;
    const QString n = QString::number(products);
    for (const char *graph : {"default", "software"}) {
        const QString with = QStringLiteral("rss-%1-%2").arg(QLatin1String(graph), n);
        const QString without = QStringLiteral("rss-%1-0").arg(QLatin1String(graph));
        const double a = median(figures[with]);
        const double b = median(figures[without]);
        const QByteArray label = QStringLiteral("resident memory signed in, %1 scene graph").arg(QLatin1String(graph)).toUtf8();
        // The goal needs a positive value, so a run with no figure (-1) is never counted as met.
        line(label.constData(), a, "MB", b, "the same with no products", "under 150 MB", a > 0 && a < 150);
        const double anonA = median(figures[QStringLiteral("anon-%1-%2").arg(QLatin1String(graph), n)]);
        const double anonB = median(figures[QStringLiteral("anon-%1-0").arg(QLatin1String(graph))]);
        line("  of which anonymous (heap, caches)", anonA, "MB", anonB, "the same with no products", "", true);
        const double hwm = median(figures[QStringLiteral("hwm-%1-%2").arg(QLatin1String(graph), n)]);
        line("  peak", hwm, "MB", median(figures[QStringLiteral("hwm-%1-0").arg(QLatin1String(graph))]),
             "the same with no products", "", true);
        line("  with no products and the splash skipped", median(figures[QStringLiteral("rss-%1-nosplash").arg(QLatin1String(graph))]),
             "MB", -1, "", "", true);
        std::printf("  clip played in the splash: %s\n",
                    median(figures[QStringLiteral("clip-%1").arg(QLatin1String(graph))]) > 0 ? "yes" : "no");
        for (const QString &variant : {n, QStringLiteral("0"), QStringLiteral("nosplash")}) {
            std::printf("  largest holders in kB (last round, %s):\n", qPrintable(variant));
            for (const QString &holder : holders[QStringLiteral("%1-%2").arg(QLatin1String(graph), variant)])
                std::printf("    %s\n", qPrintable(holder));
        }
    }
    const QString l = QString::number(large);
    std::printf("\nThe Products screen opened on the signed-in till (default scene graph)\n");
    // With no products the screen shows its empty panel: the cost of switching sections alone.
    const double emptyShown = median(figures[QStringLiteral("products-rows-0")]);
    const double emptyHeld = median(figures[QStringLiteral("products-held-0")]);
    for (const QString &count : {n, l}) {
        const QByteArray rows = QStringLiteral("\"Product\" pressed to the frame with its rows, %1 products").arg(count).toUtf8();
        const double shown = median(figures[QStringLiteral("products-rows-") + count]);
        line(rows.constData(), shown, "ms", emptyShown, "the same with no products", "", true);
        const QByteArray held = QStringLiteral("  longest the GUI thread was held meanwhile, %1 products").arg(count).toUtf8();
        const double longest = median(figures[QStringLiteral("products-held-") + count]);
        // Judged against the empty screen's own figure, e.g. 70 ms with products against 30 ms
        // with none is 40 ms over, within 50 ms.
        line(held.constData(), longest, "ms", emptyHeld, "the same with no products", "within 50 ms of it",
             longest >= 0 && emptyHeld >= 0 && longest - emptyHeld < 50);
        const QByteArray rss = QStringLiteral("resident memory with Products open, %1 products").arg(count).toUtf8();
        line(rss.constData(), median(figures[QStringLiteral("products-rss-") + count]), "MB",
             median(figures[QStringLiteral("products-rss-before-") + count]), "the same before it opened", "", true);
        line("  peak", median(figures[QStringLiteral("products-hwm-") + count]), "MB", -1, "", "", true);
    }
    const double small = median(figures[QStringLiteral("products-rss-") + n]);
    const double big = median(figures[QStringLiteral("products-rss-") + l]);
    const QByteArray ratio = QStringLiteral("memory with Products open, %1 against %2 products").arg(l, n).toUtf8();
    // The large count's resident memory over the normal count's, e.g. 180 MB against 120 MB gives
    // 1.5x, within 2x.
    line(ratio.constData(), small > 0 ? big / small : -1, "x", -1, "", "within 2x", small > 0 && big / small <= 2);
    for (const QString &count : {n, l}) {
        std::printf("  largest holders in kB with Products open (last round, %s products):\n", qPrintable(count));
        for (const QString &holder : holders[QStringLiteral("products-") + count])
            std::printf("    %s\n", qPrintable(holder));
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    const QStringList arguments = [&] {
        QStringList list;
        for (int i = 1; i < argc; ++i)
            list << QString::fromLocal8Bit(argv[i]);
        return list;
    }();
    // A child mode is chosen only by the first argument. The driver starts its children this way,
    // so these branches never reach QCommandLineParser.
    if (arguments.value(0) == QLatin1String("--serve"))
        return serve(argc, argv, arguments.value(1).toInt());
    if (arguments.value(0) == QLatin1String("--bare"))
        return bareWindow(argc, argv);
    if (arguments.value(0) == QLatin1String("--till")) {
        TillOptions options;
        options.apiBase = arguments.value(1);
        options.wsUrl = arguments.value(2);
        // Without "--products" indexOf gives -1, the value read is then "--till" itself, and toInt
        // makes that 0 products.
        options.products = arguments.value(arguments.indexOf(QStringLiteral("--products")) + 1).toInt();
        options.splash = arguments.contains(QStringLiteral("--splash"));
        options.memory = arguments.contains(QStringLiteral("--memory"));
        options.openProducts = arguments.contains(QStringLiteral("--open-products"));
        return till(argc, argv, options);
    }

    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Start-up figures of the till; run under xvfb-run."));
    parser.addHelpOption();
    QCommandLineOption rounds(QStringLiteral("rounds"), QStringLiteral("Rounds per figure (5)."), QStringLiteral("n"),
                              QStringLiteral("5"));
    QCommandLineOption products(QStringLiteral("products"), QStringLiteral("Products on the back office (20000)."),
                                QStringLiteral("n"), QStringLiteral("20000"));
    QCommandLineOption large(QStringLiteral("large"),
                             QStringLiteral("Products of the second Products-screen figure (50000)."),
                             QStringLiteral("n"), QStringLiteral("50000"));
    parser.addOption(rounds);
    parser.addOption(products);
    QCommandLineOption startOnly(QStringLiteral("start-only"),
                                 QStringLiteral("The start-up figures alone, without the memory and Products runs."));
    parser.addOption(large);
    parser.addOption(startOnly);
    parser.process(app);
    // Values are clamped: rounds and large to at least 1, products to at least 0. A value that is
    // not a number parses as 0 first.
    return drive(std::max(1, parser.value(rounds).toInt()), std::max(0, parser.value(products).toInt()),
                 std::max(1, parser.value(large).toInt()), parser.isSet(startOnly));
}
