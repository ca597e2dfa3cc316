// Ten rooms of a thousand tables each on the Tables screen: the memory the screen takes once the
// plan is drawn, the tiles it holds, and the time from a tap on a free table to the frame that
// shows the bill parked on it, beside the same figures for one room of twenty tables. Run the release build in a real window, for instance under
// xvfb-run, or offscreen (QT_QPA_PLATFORM=offscreen).
#include "support/till_harness.h"

#include "data/orders/order_repository.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The big plan has ten rooms of a thousand tables, ten thousand tiles in all. planOf numbers them
// 1 to 10000 across the rooms.
constexpr int kRooms = 10;
constexpr int kTablesPerRoom = 1000;
// This is the most taps per plan. The tap loop stops early when no free tile is fully in sight, so
// fewer taps can be reported.
constexpr int kTaps = 20;
constexpr int kSmallPlanTables = 20;

// The resident memory of this process in MB.
double residentMb()
{
    // VmRSS in /proc/self/status is given in kB, for instance "VmRSS:   204800 kB", which gives
    // 200 MB. Where the file cannot be opened or has no such line, the result is 0, and the memory
    // figure then means nothing.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

// Builds the JSON floor plan the harness's server hands out: one object per room, each with its
// own array of tables.
Json planOf(int roomCount, int tablesPerRoom)
{
    Json rooms = Json::array();
    for (int r = 0; r < roomCount; ++r) {
        Json tables = Json::array();
        for (int i = 0; i < tablesPerRoom; ++i) {
            // Numbers run on across rooms, so with 1000 per room, table i of room r = 1 is 1001 +
            // i. Tiles sit in rows of 40 on a grid of 3 units with size 2. A room of 1000
            // therefore fills 25 rows, and every third table is a circle.
            tables.push_back(Json{{"table_number", r * tablesPerRoom + i + 1},
                                  {"label", nullptr},
                                  {"pos_x", (i % 40) * 3},
                                  {"pos_y", (i / 40) * 3},
                                  {"width", 2},
                                  {"height", 2},
                                  {"shape", i % 3 == 0 ? "circle" : "rect"},
                                  {"seats", 4}});
        }
        rooms.push_back(Json{{"name", "Room " + std::to_string(r + 1)}, {"tables", tables}});
    }
    return rooms;
}

// Walks the whole item tree depth first and collects every item whose objectName starts with the
// prefix. Its cost grows with the tree, so it is kept out of the timed tap.
void collect(QQuickItem *item, const char *prefix, std::vector<QQuickItem *> &out)
{
    if (item->objectName().startsWith(QLatin1String(prefix)))
        out.push_back(item);
    for (QQuickItem *child : item->childItems())
        collect(child, prefix, out);
}

// A tile counts only if it is visible, has width, and its whole scene rectangle lies inside the
// window. A tile partly clipped at an edge is skipped.
bool onScreen(QQuickWindow *window, QQuickItem *item)
{
    if (!item->isVisible() || item->width() <= 0)
        return false;
    const QRectF scene = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    return QRectF(0, 0, window->width(), window->height()).contains(scene);
}

// The vector is taken by value, so sorting leaves the caller's samples in their order. An even
// count takes the upper middle: 20 samples give index 10, the eleventh smallest.
double median(std::vector<double> samples)
{
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

struct Figures
{
    size_t tiles = 0;
    double memoryMb = 0;
    double loadMs = 0;
    std::vector<double> tapMs;
};

// Opens the Tables screen over the plan, then parks a bill on a free table in sight per tap.
// Returns an exit code on failure.
int measure(const Json &plan, Figures &figures)
{
    // Each call builds its own harness, so every plan starts from a fresh server and store. Return
    // codes 1 and 2 tell a failed start from a failed sign-in.
    TillHarness till;
    if (!till.start())
        return 1;
    // The plan is put on the server before the stored session is restored.
    till.server.floor() = plan;
    till.storeSignedInSession();
    if (!till.restore() || !till.context->isSignedIn())
        return 2;

    // The baseline is taken before the engine, component and tiles exist. memoryMb is therefore
    // the growth they cause, not the whole process.
    const double before = residentMb();
    QElapsedTimer loading;
    loading.start();
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    till.context->attachTo(engine);
    // The order opened here becomes the page's currentOrderId before the page is created, so the
    // screen starts with a current order.
    const QString order = result(till.context->orderRepository().openOrder());
    QQmlComponent component(&engine);
    // The QML is given inline. The qrc URL gives it a base inside the module's resource folder.
    component.setData("import QtQuick\nimport QtQuick.Controls\nimport QtQuick.Controls.Material\nimport TilomaEPOS\n"
                      "ApplicationWindow { width: 1280; height: 800; visible: true\n"
                      " TablesPage { objectName: \"page\"; anchors.fill: parent; currentOrderId: \"" +
                          order.toUtf8() + "\" } }\n",
                      QUrl(QStringLiteral("qrc:/qt/qml/TilomaEPOS/ui/BenchFloorPlan.qml")));
    std::unique_ptr<QObject> root(component.create());
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    if (!window || !QTest::qWaitForWindowExposed(window)) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 3;
    }
    std::vector<QQuickItem *> tiles;
    // Polls for up to 120 s until at least one tile exists. loadMs is the time to the first tiles,
    // not to every tile.
    const bool drawn = QTest::qWaitFor(
        [&] {
            tiles.clear();
            collect(window->contentItem(), "tableTile_", tiles);
            return !tiles.empty();
        },
        120000);
    if (!drawn)
        return 4;
    figures.loadMs = double(loading.elapsed());
    // The 200 ms pause lets further tiles be created before they are counted and the memory is
    // read.
    QTest::qWait(200);
    tiles.clear();
    collect(window->contentItem(), "tableTile_", tiles);
    figures.tiles = tiles.size();
    figures.memoryMb = residentMb() - before;

    // Each tap makes a new order holding one line and sets it current on the page. It then clicks
    // a free tile, which should park that bill there.
    for (int tap = 0; tap < kTaps; ++tap) {
        const QString id = result(till.context->orderRepository().openOrder());
        Product tea;
        tea.pluId = 1;
        tea.name = QStringLiteral("Tea");
        tea.priceMinor = 250;
        result(till.context->orderRepository().addLine(id, tea));
        root->findChild<QObject *>(QStringLiteral("page"))->setProperty("currentOrderId", id);
        std::vector<QQuickItem *> shown;
        collect(window->contentItem(), "tableTile_", shown);
        QQuickItem *free = nullptr;
        for (QQuickItem *tile : shown) {
            // Takes the first tile in tree order that is fully on screen and not yet occupied.
            // Earlier taps occupy tiles, so each tap moves on to another table.
            if (onScreen(window, tile) && !tile->property("occupied").toBool()) {
                free = tile;
                break;
            }
        }
        if (!free)
            break;
        bool swapped = false;
        // The flag is set only on a frame swapped after the tile reports occupied, so the time
        // ends at the first frame drawn with the bill parked. The handler is connected before the
        // click so that frame cannot be missed.
        const auto onSwap = QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
            if (free->property("occupied").toBool())
                swapped = true;
        });
        const QPoint centre = free->mapToScene(QPointF(free->width() / 2, free->height() / 2)).toPoint();
        QElapsedTimer timer;
        timer.start();
        QTest::mouseClick(window, Qt::LeftButton, {}, centre);
        // The elapsed time is read after qWaitFor returns, so it includes the delay before the
        // poll notices the flag. A wait of more than 60 s fails the run with code 5.
        const bool seen = QTest::qWaitFor([&] { return swapped; }, 60000);
        figures.tapMs.push_back(double(timer.nsecsElapsed()) / 1e6);
        // The handler captures this iteration's locals by reference. It is therefore cut off
        // before they leave scope, including on the early return just below.
        QObject::disconnect(onSwap);
        if (!seen)
            return 5;
        QTest::qWait(250);
    }
    return 0;
}

// The worst time prints as 0 when no tap was measured, and median gives 0 too.
void print(const char *what, const Figures &f)
{
    std::printf("%s\n", what);
    std::printf("  tiles created          %zu\n", f.tiles);
    std::printf("  memory of the screen   %.0f MB\n", f.memoryMb);
    std::printf("  first tiles shown      %.0f ms\n", f.loadMs);
    std::printf("  tap to parked frame    median %.1f ms, worst %.1f ms over %zu taps\n", median(f.tapMs),
                f.tapMs.empty() ? 0 : *std::max_element(f.tapMs.begin(), f.tapMs.end()), f.tapMs.size());
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    // A first small plan, not reported, loads the screen's code and types once, so that neither
    // figure below counts what any first screen costs.
    Figures warmUp;
    Figures small;
    Figures big;
    // A nonzero code from any plan becomes the exit status, and nothing is printed. The warm-up
    // runs the same small plan as the baseline, so the two start from the same code already
    // loaded.
    if (const int failed = measure(planOf(1, kSmallPlanTables), warmUp))
        return failed;
    if (const int failed = measure(planOf(1, kSmallPlanTables), small))
        return failed;
    if (const int failed = measure(planOf(kRooms, kTablesPerRoom), big))
        return failed;
    // Only the big plan and the small baseline are printed. The warm-up's figures are dropped.
    print(qPrintable(QStringLiteral("floor plan: %1 rooms of %2 tables").arg(kRooms).arg(kTablesPerRoom)), big);
    print(qPrintable(QStringLiteral("baseline: one room of %1 tables").arg(kSmallPlanTables)), small);
    return 0;
}
