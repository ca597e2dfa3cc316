// Tap to pixels on the sale screen: from the press on a product tile to the first frame that
// shows the new line, in sight, and the new total, with 200 lines on the order (or --lines=N;
// --tables=N parks N bills of ten lines beside it; --drawer puts a closed drawer in the window),
// beside the bare work of the tap (the store's transaction) and a bare window measured in the
// same run. Run the release build in a real window, for instance under xvfb-run.
#include "bench_support.h"

#include "core/money.h"
#include "data/local/app_database.h"
#include "data/orders/order_repository.h"
#include "data/orders/table_repository.h"
#include "platform/preferences.h"
#include "platform/secret_store.h"
#include "ui/context/app_context.h"
#include "ui/sale/sale_controller.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QEventLoop>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtQml/qqmldebug.h>

#include <cstdlib>
#include <cstring>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Lines on the order (--lines=N); the catalogue is the same whatever the number.
int kLines = 200;
// Bills of ten lines parked on tables beside it (--tables=N), each with its open-orders chip.
int kTables = 0;
// A closed drawer in the window beside the screen (--drawer): what one costs every press.
bool kDrawer = false;
constexpr int kProducts = 400;
constexpr int kTaps = 200;
constexpr qint64 kTappedPlu = 9999;
constexpr qint64 kTappedPrice = 275;

Product product(qint64 plu, qint64 position)
{
    Product p;
    p.pluId = plu;
    p.name = QStringLiteral("Product %1").arg(plu);
    p.departmentName = QStringLiteral("Bench");
    p.groupName = QStringLiteral("Group %1").arg(plu % 7);
    p.priceMinor = 100 + plu % 400;
    p.taxPercentage = 20.0;
    p.buttonPosition = position;
    return p;
}

Product tapped()
{
    Product p = product(kTappedPlu, 0);
    p.name = QStringLiteral("Tapped");
    p.priceMinor = kTappedPrice;
    return p;
}

ProductsCompanion rowOf(const Product &p)
{
    auto row = ProductsCompanion::insert(p.name, p.priceMinor);
    row.pluId = p.pluId;
    row.departmentName = p.departmentName;
    row.groupName = p.groupName;
    row.buttonPosition = p.buttonPosition;
    row.taxPercentage = p.taxPercentage;
    return row;
}

// The CPU time the calling thread has used, in milliseconds: the work itself, whatever else the
// machine is doing meanwhile.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Runs the event loop until done() holds, sleeping while there is nothing to do (a busy loop
// would take a core from the store's worker and the render thread). Whoever makes done() true
// from another thread must wake the loop (wake()).
bool spinUntil(const std::function<bool()> &done, int timeoutMs = 10000)
{
    QElapsedTimer timer;
    timer.start();
    // Wakes the loop now and then, so the time-out is seen.
    QTimer tick;
    tick.start(50);
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Wakes the GUI thread's event loop from any thread.
void wake()
{
    QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(QEvent::User));
}

// Whether the list view shows the row with this object name whole. Read while the GUI thread
// waits for the scene to be synchronised, as the renderer reads it.
bool inSight(QQuickItem *list, const QString &rowName)
{
    if (!list)
        return false;
    const auto *content = list->property("contentItem").value<QQuickItem *>();
    if (!content)
        return false;
    const qreal top = list->property("contentY").toReal();
    const qreal bottom = top + list->height();
    for (const QQuickItem *row : content->childItems()) {
        if (row->objectName() == rowName && row->isVisible())
            return row->y() >= top - 0.5 && row->y() + row->height() <= bottom + 0.5;
    }
    return false;
}

double percentile(std::vector<double> samples, double p)
{
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    const size_t index = std::min(samples.size() - 1, size_t(p * double(samples.size() - 1) + 0.5));
    return samples[index];
}

// One till with a 200-line order on its sale screen in a desktop-sized window.
struct Till
{
    QTemporaryDir folder{bench::tempRoot() + QStringLiteral("/sale-screen-XXXXXX")};
    std::unique_ptr<AppContext> context;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QObject> root;
    QQuickWindow *window = nullptr;
    SaleController *sale = nullptr;
    QQuickItem *tile = nullptr;
    QQuickItem *lines = nullptr;
    QString orderId;
    QString seedError;

    Till()
    {
        AppPlatform platform;
        platform.preferences = std::make_shared<MemoryPreferences>();
        platform.secrets = std::make_shared<MemorySecretStore>();
        const QString path = folder.path();
        platform.databaseFolder = [path] { return path; };
        platform.splashClip = QUrl();
        platform.splashDurationMs = 0;
        context = std::make_unique<AppContext>(std::move(platform));

        OrderRepository &orders = context->orderRepository();
        orderId = orders.openOrder().result();
        const QString id = orderId;
        context->database()
            .transaction([id](Connection &c) {
                c.insert(rowOf(tapped()));
                for (qint64 plu = 1; plu <= kProducts; ++plu) {
                    const Product p = product(plu, plu);
                    c.insert(rowOf(p));
                    if (plu <= kLines)
                        OrderRepository::addLineIn(c, id, p);
                }
            })
            .waitForFinished();
        for (int table = 1; table <= kTables; ++table) {
            const QString bill = orders.openOrder().result();
            context->database()
                .transaction([bill, table](Connection &c) {
                    for (qint64 plu = 1; plu <= 10; ++plu)
                        OrderRepository::addLineIn(c, bill, product(plu + table, plu));
                })
                .waitForFinished();
            context->tableRepository().park(bill, table).waitForFinished();
        }
    }

    bool open()
    {
        engine = std::make_unique<QQmlEngine>();
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        context->attachTo(*engine);
        QQmlComponent component(engine.get());
        component.setData("import QtQuick\nimport QtQuick.Controls\nimport QtQuick.Controls.Material\n"
                          "import TilomaEPOS\n"
                          "ApplicationWindow {\n width: 1440; height: 900; visible: true\n"
                          " Material.theme: Material.Dark; color: PosTheme.background\n"
                              + QByteArray(kDrawer ? " Drawer { edge: Qt.BottomEdge; width: parent.width; height: 200 }\n" : "")
                              + " SalePage { objectName: \"page\"; anchors.fill: parent; currentOrderId: \""
                              + orderId.toUtf8() + "\" }\n}\n",
                          QUrl(QStringLiteral("qrc:/qt/qml/TilomaEPOS/ui/BenchHost.qml")));
        if (component.isError()) {
            seedError = component.errorString();
            return false;
        }
        root.reset(component.create());
        window = qobject_cast<QQuickWindow *>(root.get());
        if (!window || !QTest::qWaitForWindowExposed(window))
            return false;
        QObject *page = root->findChild<QObject *>(QStringLiteral("page"));
        sale = page ? page->property("controller").value<SaleController *>() : nullptr;
        if (!sale || !spinUntil([this] { return sale->snapshot().lines.size() == size_t(kLines) && !sale->grid()->isEmpty(); }))
            return false;
        lines = root->findChild<QQuickItem *>(QStringLiteral("liveReceiptLines"));
        return spinUntil([this] {
            tile = findTile(window->contentItem());
            return tile && tile->isVisible() && tile->width() > 0;
        });
    }

    QQuickItem *findTile(QQuickItem *item) const
    {
        if (item->objectName() == QStringLiteral("productTile_%1").arg(kTappedPlu))
            return item;
        for (QQuickItem *child : item->childItems()) {
            if (QQuickItem *found = findTile(child))
                return found;
        }
        return nullptr;
    }

    // Takes the tapped product's line off again, and waits until the screen shows that.
    bool removeTapped()
    {
        const QString id = orderId;
        context->database()
            .transaction([id](Connection &c) {
                c.deleteWhere(AppDatabase::orderLines(),
                              Filter::equals(AppDatabase::orderLines().column(QStringLiteral("order_id")), id)
                                  && Filter::equals(AppDatabase::orderLines().column(QStringLiteral("plu_id")),
                                                    kTappedPlu));
                OrderRepository::recalculateIn(c, id);
            })
            .waitForFinished();
        if (!sale)
            return true;
        if (!spinUntil([this] { return sale->receipt()->lineRows().size() == kLines; }))
            return false;
        // Let the window draw that state and settle the press animation.
        QTest::qWait(120);
        return true;
    }
};


// The bare baseline: a plain window whose list of kLines rows, each with as many texts as a line
// of the live receipt, gets one row appended and a total changed on a press; nothing of the till.
struct BareWindow
{
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QObject> root;
    QQuickWindow *window = nullptr;
    QQuickItem *button = nullptr;
    QObject *list = nullptr;
    QObject *total = nullptr;
    QString error;

    bool open()
    {
        engine = std::make_unique<QQmlEngine>();
        QQmlComponent component(engine.get());
        component.setData(R"(
import QtQuick
import QtQuick.Layouts
Window {
    width: 1440; height: 900; visible: true; color: "#202020"
    property int lines: )" + QByteArray::number(kLines) + R"(
    function rowAt(i) {
        return { quantity: "1", name: "Product " + i, amount: "£2.75", unit: "£2.75 each", note: "" }
    }
    ListModel { id: rows }
    function removeLast() { rows.remove(rows.count - 1); total.text = "£0.00" }
    Component.onCompleted: { for (let i = 0; i < lines; ++i) rows.append(rowAt(i)) }
    Rectangle {
        objectName: "button"
        x: 20; y: 20; width: 160; height: 120; color: "#3060a0"
        TapHandler { onTapped: { rows.append(rowAt(rows.count)); total.text = "£" + rows.count + ".75" } }
    }
    Text { id: total; objectName: "total"; x: 1000; y: 20; color: "white"; font.pixelSize: 28; text: "£0.00" }
    ListView {
        objectName: "list"
        x: 1000; y: 80; width: 420; height: 800; clip: true
        model: rows
        // The row appended at the foot is brought into view once the list has laid it out.
        onContentHeightChanged: positionViewAtEnd()
        delegate: Item {
            required property string quantity
            required property string name
            required property string amount
            required property string unit
            required property string note
            required property int index
            objectName: "row" + index
            width: ListView.view.width
            implicitHeight: column.implicitHeight + 8
            ColumnLayout {
                id: column
                anchors.left: parent.left; anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 0
                RowLayout {
                    Layout.fillWidth: true
                    Text { Layout.preferredWidth: 28; color: "white"; text: quantity }
                    Text { Layout.fillWidth: true; color: "white"; wrapMode: Text.Wrap; text: name }
                    Text { color: "white"; font.weight: Font.DemiBold; text: amount }
                }
                Text { Layout.leftMargin: 28; color: "#c0c0c0"; text: unit }
                Text { Layout.leftMargin: 28; color: "#c0c0c0"; visible: text !== ""; text: note }
            }
        }
    }
}
)",
                          QUrl(QStringLiteral("bare.qml")));
        if (component.isError()) {
            error = component.errorString();
            return false;
        }
        root.reset(component.create());
        window = qobject_cast<QQuickWindow *>(root.get());
        if (!window || !QTest::qWaitForWindowExposed(window))
            return false;
        button = root->findChild<QQuickItem *>(QStringLiteral("button"));
        list = root->findChild<QObject *>(QStringLiteral("list"));
        total = root->findChild<QObject *>(QStringLiteral("total"));
        return button && list && total && spinUntil([this] { return rows() == kLines; });
    }

    int rows() const { return list->property("count").toInt(); }

    // Takes the appended row off again and lets the window draw that.
    void removeLast()
    {
        QMetaObject::invokeMethod(root.get(), "removeLast");
        QTest::qWait(120);
    }
};

std::unique_ptr<Till> g_till;
std::unique_ptr<BareWindow> g_bare;
std::vector<double> g_bareTapMs;
std::vector<double> g_bareGuiCpuMs;
std::vector<double> g_tapMs;
std::vector<double> g_toBillsMs;
std::vector<double> g_toFrameMs;
std::vector<double> g_storeMs;
std::vector<double> g_guiCpuMs;
std::vector<double> g_redrawMs;
std::vector<double> g_releasedMs;
std::vector<double> g_releasedCpuMs;
std::vector<double> g_queryMs;
std::vector<double> g_renderCpuMs;

// The store's part of a tap, on the same 200-line order, with no screen on it.
void storeTap(benchmark::State &state)
{
    OrderRepository &orders = g_till->context->orderRepository();
    for (auto _ : state) {
        const auto start = Clock::now();
        orders.addLine(g_till->orderId, tapped()).waitForFinished();
        const double elapsed = ms(Clock::now() - start);
        state.SetIterationTime(elapsed / 1000.0);
        g_storeMs.push_back(elapsed);
        if (!g_till->removeTapped()) {
            state.SkipWithError("could not take the line off");
            return;
        }
    }
}

void tapToPixels(benchmark::State &state)
{
    Till &till = *g_till;
    QQuickWindow *window = till.window;
    SaleController *sale = till.sale;
    const QString expectedTotal = money(sale->bill().totalMinor() + kTappedPrice);

    // The frame that follows a sync that saw the new line, in sight, and the new total.
    std::atomic<bool> armed{false};
    std::atomic<bool> seen{false};
    std::atomic<bool> drawn{false};
    std::atomic<qint64> drawnAt{0};
    QString wantedTotal = expectedTotal;
    const auto onSync = QObject::connect(
        window, &QQuickWindow::beforeSynchronizing, window,
        [&] {
            // The GUI thread waits while the scene is synchronised, so its state can be read.
            if (armed && !seen && sale->receipt()->lineRows().size() == kLines + 1
                && sale->receipt()->totalText() == wantedTotal && inSight(till.lines, QStringLiteral("liveReceiptLine%1").arg(kLines)))
                seen = true;
        },
        Qt::DirectConnection);
    // The render thread's CPU time at its last swapped frame.
    std::atomic<double> renderCpu{0};
    std::atomic<double> renderCpuAtDraw{0};
    std::atomic<bool> ownRenderThread{false};
    const auto onSwap = QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [&] {
            ownRenderThread = QThread::currentThread() != QCoreApplication::instance()->thread();
            renderCpu = threadCpuMs();
            if (seen && !drawn) {
                drawnAt = Clock::now().time_since_epoch().count();
                renderCpuAtDraw = renderCpu.load();
                drawn = true;
                wake();
            }
        },
        Qt::DirectConnection);
    qint64 billsAt = 0;
    const auto onBills = QObject::connect(sale, &SaleController::billsChanged, sale, [&] {
        if (armed && billsAt == 0 && sale->snapshot().lines.size() == size_t(kLines + 1))
            billsAt = Clock::now().time_since_epoch().count();
    });

    const QPoint centre = till.tile->mapToScene(QPointF(till.tile->width() / 2, till.tile->height() / 2)).toPoint();
    for (auto _ : state) {
        seen = false;
        drawn = false;
        billsAt = 0;
        const double renderCpuAtStart = renderCpu;
        const double guiCpuAtStart = threadCpuMs();
        armed = true;
        const auto start = Clock::now();
        QTest::mousePress(window, Qt::LeftButton, {}, centre);
        QTest::mouseRelease(window, Qt::LeftButton, {}, centre);
        g_releasedMs.push_back(ms(Clock::now() - start));
        g_releasedCpuMs.push_back(threadCpuMs() - guiCpuAtStart);
        if (!spinUntil([&] { return drawn.load(); })) {
            armed = false;
            state.SkipWithError("the new line was never drawn");
            break;
        }
        armed = false;
        g_guiCpuMs.push_back(threadCpuMs() - guiCpuAtStart);
        // Only a render thread of its own has a CPU time of its own.
        if (renderCpuAtStart > 0 && ownRenderThread)
            g_renderCpuMs.push_back(renderCpuAtDraw - renderCpuAtStart);
        const Clock::time_point frame{Clock::duration(drawnAt.load())};
        const double elapsed = ms(frame - start);
        state.SetIterationTime(elapsed / 1000.0);
        g_tapMs.push_back(elapsed);
        if (billsAt != 0) {
            const Clock::time_point bills{Clock::duration(billsAt)};
            g_toBillsMs.push_back(ms(bills - start));
            g_toFrameMs.push_back(ms(frame - bills));
        }
        if (!till.removeTapped()) {
            state.SkipWithError("could not take the line off");
            break;
        }
    }
    QObject::disconnect(onSync);
    QObject::disconnect(onSwap);
    QObject::disconnect(onBills);
}

// Presses at a point of the window and waits for the first swapped frame after a sync at which
// shown() held; the wall-clock time from the press to that frame and the GUI thread's CPU are
// added to the samples. reset() puts the window back between presses.
bool measurePress(benchmark::State &state, QQuickWindow *window, QPoint at, const std::function<bool()> &shown,
                  const std::function<bool()> &reset, std::vector<double> &tapMs, std::vector<double> &guiCpuMs)
{
    std::atomic<bool> armed{false};
    std::atomic<bool> seen{false};
    std::atomic<bool> drawn{false};
    std::atomic<qint64> drawnAt{0};
    const auto onSync = QObject::connect(
        window, &QQuickWindow::beforeSynchronizing, window,
        [&] {
            // The GUI thread waits while the scene is synchronised, so its state can be read.
            if (armed && !seen && shown())
                seen = true;
        },
        Qt::DirectConnection);
    const auto onSwap = QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [&] {
            if (seen && !drawn) {
                drawnAt = Clock::now().time_since_epoch().count();
                drawn = true;
                wake();
            }
        },
        Qt::DirectConnection);
    bool ok = true;
    for (auto _ : state) {
        seen = false;
        drawn = false;
        const double guiCpuAtStart = threadCpuMs();
        armed = true;
        const auto start = Clock::now();
        QTest::mousePress(window, Qt::LeftButton, {}, at);
        QTest::mouseRelease(window, Qt::LeftButton, {}, at);
        if (!spinUntil([&] { return drawn.load(); })) {
            armed = false;
            state.SkipWithError("the change was never drawn");
            ok = false;
            break;
        }
        armed = false;
        guiCpuMs.push_back(threadCpuMs() - guiCpuAtStart);
        const double elapsed = ms(Clock::time_point{Clock::duration(drawnAt.load())} - start);
        state.SetIterationTime(elapsed / 1000.0);
        tapMs.push_back(elapsed);
        if (!reset()) {
            state.SkipWithError("could not put the window back");
            ok = false;
            break;
        }
    }
    QObject::disconnect(onSync);
    QObject::disconnect(onSwap);
    return ok;
}

void bareTapToPixels(benchmark::State &state)
{
    BareWindow &bare = *g_bare;
    const QPoint centre = bare.button->mapToScene(QPointF(bare.button->width() / 2, bare.button->height() / 2)).toPoint();
    const QString wanted = QStringLiteral("£%1.75").arg(kLines + 1);
    measurePress(
        state, bare.window, centre,
        [&] {
            return bare.rows() == kLines + 1 && bare.total->property("text").toString() == wanted
                && inSight(qobject_cast<QQuickItem *>(bare.list), QStringLiteral("row%1").arg(kLines));
        },
        [&] {
            bare.removeLast();
            return bare.rows() == kLines;
        },
        g_bareTapMs, g_bareGuiCpuMs);
}

// The screen's live query after a tap: the order, its 200 lines and the bills on tables with theirs.
void liveQuery(benchmark::State &state)
{
    const QString id = g_till->orderId;
    for (auto _ : state) {
        const auto start = Clock::now();
        const size_t lines = g_till->context->database()
                                 .run([id](Connection &c) {
                                     const auto order = c.selectSingleOrNull<Order>(
                                         {&AppDatabase::orders(), OrderRepository::byOrder(id), {}, {}});
                                     const auto all = OrderRepository::linesIn(c, id);
                                     const auto parked = TableRepository::parkedWithLinesIn(c);
                                     return all.size() + parked.size() + (order ? 1 : 0);
                                 })
                                 .result();
        benchmark::DoNotOptimize(lines);
        const double elapsed = ms(Clock::now() - start);
        state.SetIterationTime(elapsed / 1000.0);
        g_queryMs.push_back(elapsed);
    }
}

// The screen's own C++ work for one redraw of a 200-line bill, without QML: the new query result
// told from the one shown, the bill's pricing, the chips, the receipt's texts and rows and the
// basket's rows, as the sale screen does them.
void redrawWork(benchmark::State &state)
{
    SaleController::Snapshot snapshot;
    Order order;
    order.id = QStringLiteral("bench");
    order.status = QStringLiteral("open");
    std::vector<Product> products;
    for (qint64 plu = 1; plu <= kLines + 1; ++plu) {
        const Product p = product(plu, plu);
        products.push_back(p);
        OrderLine line;
        line.id = QString::fromStdString(bench::fakeUuid(quint64(plu)));
        line.orderId = order.id;
        line.pluId = plu;
        line.name = p.name;
        line.quantity = 1.0;
        line.unitPriceMinor = p.priceMinor;
        line.taxPercentage = 20.0;
        snapshot.lines.push_back(line);
        order.subtotalMinor += p.priceMinor;
    }
    order.totalMinor = order.subtotalMinor;
    snapshot.order = order;
    const BillPricing pricing({}, BillPricing::scopesOf(products));
    RowModel<SaleController::BasketRow> basket;
    LiveReceiptModel receipt;
    std::vector<OrderLine> basketLines;
    SaleController::Snapshot shown;
    bool longer = false;
    for (auto _ : state) {
        // One line more or less each time, as taps and removals alternate.
        longer = !longer;
        SaleController::Snapshot now = snapshot;
        if (!longer)
            now.lines.pop_back();
        const auto start = Clock::now();
        const bool same = now == shown;
        shown = std::move(now);
        const BasketTotals bill = pricing.price(shown.order, shown.lines);
        const auto chips = SaleController::chipsFor(shown, order.id, pricing, bill.totalMinor());
        receipt.setTotals(bill);
        basket.setRows(SaleController::basketRowsFor(shown.lines, receipt.lineRows(), basketLines, basket.rows()));
        basketLines = shown.lines;
        benchmark::DoNotOptimize(chips);
        benchmark::DoNotOptimize(same);
        const double elapsed = ms(Clock::now() - start);
        state.SetIterationTime(elapsed / 1000.0);
        g_redrawMs.push_back(elapsed);
    }
}

void printSpread(const char *what, const std::vector<double> &samples)
{
    std::printf("%-44s median %8.3f ms   p99 %8.3f ms   (%zu samples)\n", what, percentile(samples, 0.5),
                percentile(samples, 0.99), samples.size());
}

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    return QString::fromLatin1(file.readLine()).section(QLatin1Char(' '), 0, 2);
}

} // namespace

int main(int argc, char **argv)
{
    // For a look with qmlprofiler ("qmlprofiler -o trace.qtd bench_sale_screen"): the profiler
    // hands over -qmljsdebugger, which the engine reads and the benchmark library must not see.
    bool profiled = false;
    for (int i = 1; i < argc; ++i)
        profiled = profiled || std::strncmp(argv[i], "-qmljsdebugger", 14) == 0;
    if (profiled)
        QQmlDebuggingEnabler::enableDebugging(true);
    QApplication app(argc, argv);
    for (int i = 1; i < argc; ++i) {
        const bool lines = std::strncmp(argv[i], "--lines=", 8) == 0;
        const bool tables = std::strncmp(argv[i], "--tables=", 9) == 0;
        const bool drawer = std::strcmp(argv[i], "--drawer") == 0;
        kDrawer = kDrawer || drawer;
        if (lines)
            kLines = std::clamp(std::atoi(argv[i] + 8), 1, kProducts);
        if (tables)
            kTables = std::clamp(std::atoi(argv[i] + 9), 0, 200);
        if (lines || tables || drawer || std::strncmp(argv[i], "-qmljsdebugger", 14) == 0) {
            for (int j = i; j + 1 < argc; ++j)
                argv[j] = argv[j + 1];
            --argc;
            --i;
        }
    }
    QQuickStyle::setStyle(QStringLiteral("Material"));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    g_till = std::make_unique<Till>();
    benchmark::RegisterBenchmark("TapToPixels/store", storeTap)
        ->Iterations(kTaps)->Unit(benchmark::kMillisecond)->UseManualTime();
    benchmark::RegisterBenchmark("TapToPixels/live-query", liveQuery)
        ->Iterations(kTaps)->Unit(benchmark::kMillisecond)->UseManualTime();
    benchmark::RegisterBenchmark("TapToPixels/redraw-cpp", redrawWork)
        ->Iterations(kTaps)->Unit(benchmark::kMillisecond)->UseManualTime();
    benchmark::RegisterBenchmark("TapToPixels/screen", [](benchmark::State &state) {
        if (!g_till->window && !g_till->open()) {
            state.SkipWithError(("the sale screen did not open: " + g_till->seedError.toStdString()).c_str());
            return;
        }
        tapToPixels(state);
    })->Iterations(kTaps)->Unit(benchmark::kMillisecond)->UseManualTime();

    benchmark::RegisterBenchmark("TapToPixels/bare-window", [](benchmark::State &state) {
        g_bare = std::make_unique<BareWindow>();
        if (!g_bare->open()) {
            state.SkipWithError(("the bare window did not open: " + g_bare->error.toStdString()).c_str());
            return;
        }
        bareTapToPixels(state);
        g_bare.reset();
    })->Iterations(kTaps)->Unit(benchmark::kMillisecond)->UseManualTime();

    bench::FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\nTap to pixels on the sale screen, %d lines on the order, %d bills on tables, %d taps%s (platform %s)\n",
                kLines, kTables, kTaps, kDrawer ? ", a closed drawer in the window" : "",
                qPrintable(QGuiApplication::platformName()));
    printSpread("the store's tap transaction (bare work)", g_storeMs);
    printSpread("tap to the frame with the new line and total", g_tapMs);
    printSpread("  of which: press and release handled", g_releasedMs);
    printSpread("  GUI-thread CPU of the press and release", g_releasedCpuMs);
    printSpread("  of which: tap to the screen's new bill", g_toBillsMs);
    printSpread("the screen's live query (on the store's worker)", g_queryMs);
    printSpread("  of which: new bill to the frame", g_toFrameMs);
    printSpread("bare tap to frame (a plain list of rows)", g_bareTapMs);
    printSpread("CPU of the GUI thread per tap", g_guiCpuMs);
    printSpread("  bare: CPU of the GUI thread per tap", g_bareGuiCpuMs);
    printSpread("  of which: the screen's C++ per redraw", g_redrawMs);
    printSpread("CPU of the render thread per tap", g_renderCpuMs);
    std::printf("(wall-clock figures include waiting for the CPU: load average at the end %s)\n",
                qPrintable(loadAverage()));
    // The goals, each against the bare window of the same run.
    const double median = percentile(g_tapMs, 0.5);
    const double bareMedian = percentile(g_bareTapMs, 0.5);
    const double bareP99 = percentile(g_bareTapMs, 0.99);
    if (!g_tapMs.empty() && bareMedian > 0 && bareP99 > 0) {
        const double p99 = percentile(g_tapMs, 0.99);
        std::printf("goal: median within 1.25x the bare one: %.3f ms against %.3f ms (%.2fx): %s\n", median,
                    bareMedian, median / bareMedian, median <= 1.25 * bareMedian ? "met" : "NOT met");
        std::printf("goal: p99 within 2x the bare one: %.3f ms against %.3f ms (%.2fx): %s\n", p99, bareP99,
                    p99 / bareP99, p99 <= 2 * bareP99 ? "met" : "NOT met");
    }
    const double guiCpu = percentile(g_guiCpuMs, 0.5);
    const double bareGuiCpu = percentile(g_bareGuiCpuMs, 0.5);
    if (!g_guiCpuMs.empty() && bareGuiCpu > 0)
        std::printf("goal: GUI-thread CPU per tap within 1.5x the bare one: %.3f ms against %.3f ms (%.2fx): %s\n",
                    guiCpu, bareGuiCpu, guiCpu / bareGuiCpu, guiCpu <= 1.5 * bareGuiCpu ? "met" : "NOT met");

    g_till.reset();
    benchmark::Shutdown();
    return 0;
}
