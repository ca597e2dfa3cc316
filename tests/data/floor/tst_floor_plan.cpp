/*
 * Checks how floor plan rooms and tables are read from JSON, written back and kept per office in a
 * preference store. FloorTable::fromJson fills defaults for absent or null fields, and
 * FloorRoom::listFromJson throws PlainError when any room or table in the list is malformed.
 * listToJson writes every field in a fixed key order, a null label included, so writing then
 * reading gives back an equal list. PrefsFloorCache keeps one entry per office text, case kept,
 * and a load of an entry it cannot read gives an empty plan rather than an error.
 */
#include <QTest>

#include "core/json.h"
#include "core/errors.h"
#include "data/floor/floor_room.h"
#include "data/floor/prefs_floor_cache.h"
#include "platform/preferences.h"

namespace {

// Turns the literal JSON texts of the cases into Json values, so each case reads as the input it
// feeds to fromJson.
Json parsed(const char *text)
{
    return Json::parse(text);
}

} // namespace

class TestFloorPlan : public QObject
{
    Q_OBJECT

private slots:
    // Only table_number is given: every other field takes its default, which is no label, position
    // 0,0, a 2 by 2 footprint, the rect shape and 4 seats.
    void tableDefaults()
    {
        const FloorTable t = FloorTable::fromJson(parsed(R"({"table_number": 7})"));
        QCOMPARE(t.tableNumber, 7);
        QCOMPARE(t.label, std::nullopt);
        QCOMPARE(t.posX, 0);
        QCOMPARE(t.posY, 0);
        QCOMPARE(t.width, 2);
        QCOMPARE(t.height, 2);
        QCOMPARE(t.shape, QStringLiteral("rect"));
        QCOMPARE(t.seats, 4);
        QVERIFY(!t.isCircle());
        // Null reads as missing.
        QCOMPARE(FloorTable::fromJson(parsed(R"({"table_number": 7, "label": null, "seats": null, "shape": null})")), t);
    }

    void tableFields()
    {
        // Every field is given here, so each one can be checked to be read from its own key rather
        // than from a default.
        const FloorTable t = FloorTable::fromJson(parsed(
            R"({"table_number": 12, "label": "Heater", "pos_x": 3, "pos_y": -1, "width": 4, "height": 3, "shape": "circle", "seats": 10})"));
        QCOMPARE(t.tableNumber, 12);
        QCOMPARE(t.label, std::optional<QString>(QStringLiteral("Heater")));
        QCOMPARE(t.posX, 3);
        // Above the room's grid: brought to its edge.
        QCOMPARE(t.posY, 0);
        QCOMPARE(t.width, 4);
        QCOMPARE(t.height, 3);
        QVERIFY(t.isCircle());
        QCOMPARE(t.seats, 10);
        // The shape match is case-sensitive: only the exact text circle makes isCircle true, so
        // Circle reads as not a circle.
        QVERIFY(!FloorTable::fromJson(parsed(R"({"table_number": 1, "shape": "Circle"})")).isCircle());
    }

    // An empty object gives a room named Room with no tables.
    void roomDefaults()
    {
        const FloorRoom room = FloorRoom::fromJson(parsed("{}"));
        QCOMPARE(room.name, QStringLiteral("Room"));
        QVERIFY(room.tables.isEmpty());
        // Listed tables keep their order, so index 1 is the second entry, number 11.
        const FloorRoom terrace = FloorRoom::fromJson(parsed(R"({"name": "Terrace", "tables": [{"table_number": 10}, {"table_number": 11}]})"));
        QCOMPARE(terrace.name, QStringLiteral("Terrace"));
        QCOMPARE(terrace.tables.size(), 2);
        QCOMPARE(terrace.tables[1].tableNumber, 11);
    }

    // Each row breaks one rule of the plan's shape. Types are strict: a real such as 2.0 or a text
    // such as "3" is refused where an integer is wanted, as are integers too large for an int or
    // for 64 bits.
    void unreadablePlans_data()
    {
        QTest::addColumn<QByteArray>("plan");
        QTest::newRow("not an array") << QByteArray(R"({"name": "Main"})");
        QTest::newRow("room not an object") << QByteArray(R"(["Main"])");
        QTest::newRow("name not a text") << QByteArray(R"([{"name": 5}])");
        QTest::newRow("tables not an array") << QByteArray(R"([{"tables": {"table_number": 1}}])");
        QTest::newRow("table not an object") << QByteArray(R"([{"tables": [1]}])");
        // A single bad table fails the whole list; the good table before it is not returned on its
        // own.
        QTest::newRow("one table lacks its number") << QByteArray(R"([{"tables": [{"table_number": 1}, {"seats": 2}]}])");
        QTest::newRow("null number") << QByteArray(R"([{"tables": [{"table_number": null}]}])");
        QTest::newRow("real number") << QByteArray(R"([{"tables": [{"table_number": 2.0}]}])");
        QTest::newRow("text number") << QByteArray(R"([{"tables": [{"table_number": "3"}]}])");
        QTest::newRow("real position") << QByteArray(R"([{"tables": [{"table_number": 1, "pos_x": 1.5}]}])");
        QTest::newRow("real width") << QByteArray(R"([{"tables": [{"table_number": 1, "width": 2.0}]}])");
        QTest::newRow("text seats") << QByteArray(R"([{"tables": [{"table_number": 1, "seats": "4"}]}])");
        QTest::newRow("height beyond an int") << QByteArray(R"([{"tables": [{"table_number": 1, "height": 4294967296}]}])");
        QTest::newRow("number beyond 64 bits") << QByteArray(R"([{"tables": [{"table_number": 18446744073709551615}]}])");
        QTest::newRow("label not a text") << QByteArray(R"([{"tables": [{"table_number": 1, "label": 5}]}])");
        QTest::newRow("shape not a text") << QByteArray(R"([{"tables": [{"table_number": 1, "shape": true}]}])");
    }
    void unreadablePlans()
    {
        QFETCH(QByteArray, plan);
        // Every row must throw PlainError rather than skip the bad part or give back a partial
        // plan.
        QVERIFY_THROWS_EXCEPTION(PlainError, FloorRoom::listFromJson(Json::parse(plan.constData())));
    }

    // Pins the exact compact text. The default table shows each default written out, and the
    // default-constructed room is written as Room with an empty table list.
    void writtenForm()
    {
        FloorTable plain;
        plain.tableNumber = 3;
        FloorTable booth;
        booth.tableNumber = 4;
        booth.label = QStringLiteral("Booth & Co");
        booth.posX = 1;
        booth.posY = 5;
        booth.width = 4;
        booth.height = 3;
        booth.shape = QStringLiteral("circle");
        booth.seats = 6;
        const QList<FloorRoom> plan{FloorRoom{QStringLiteral("Main"), {plain, booth}}, FloorRoom{}};
        // Keys come in a fixed order, and a null label is written as null rather than left out.
        const QString expected = QStringLiteral(
            R"([{"name":"Main","tables":[{"table_number":3,"label":null,"pos_x":0,"pos_y":0,"width":2,"height":2,"shape":"rect","seats":4},)"
            R"({"table_number":4,"label":"Booth & Co","pos_x":1,"pos_y":5,"width":4,"height":3,"shape":"circle","seats":6}]},)"
            R"({"name":"Room","tables":[]}])");
        QCOMPARE(dumpCompact(FloorRoom::listToJson(plan)), expected);
        // Writing then reading gives back a list equal to the one written, so no field is lost on
        // the way.
        QCOMPARE(FloorRoom::listFromJson(FloorRoom::listToJson(plan)), plan);
    }

    // Two caches share one store, and their office texts differ only in case.
    void cacheKeepsOneEntryPerOffice()
    {
        MemoryPreferences prefs;
        PrefsFloorCache upper(prefs, QStringLiteral("Office@Venue.test"));
        PrefsFloorCache lower(prefs, QStringLiteral("office@venue.test"));
        QVERIFY(upper.load().isEmpty());

        FloorTable t;
        t.tableNumber = 1;
        const QList<FloorRoom> first{FloorRoom{QStringLiteral("Bar"), {t}}};
        upper.save(first);
        // The save writes exactly one key, the floor_plan: prefix followed by the office text with
        // its case kept.
        QCOMPARE(prefs.values().keys(), QStringList({QStringLiteral("floor_plan:Office@Venue.test")}));
        QCOMPARE(upper.load(), first);
        // The other-case office has its own key, so it still finds nothing.
        QVERIFY(lower.load().isEmpty());

        const QList<FloorRoom> second{FloorRoom{QStringLiteral("Garden"), {}}};
        // A second save replaces the entry rather than adding a second one.
        upper.save(second);
        QCOMPARE(upper.load(), second);
        // A new cache object over the same store reads the latest plan, so the plan is kept in the
        // store, not in the cache object.
        QCOMPARE(PrefsFloorCache(prefs, QStringLiteral("Office@Venue.test")).load(), second);
    }

    // An entry that is not JSON, that is empty, that is an object rather than an array, or that
    // holds a table the parser refuses must load as an empty plan rather than throw.
    void unreadableCacheEntryIsEmpty_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::newRow("not JSON") << "[{";
        QTest::newRow("empty text") << "";
        QTest::newRow("an object") << R"({"name":"Main"})";
        QTest::newRow("a bad table") << R"([{"name":"Main","tables":[{"table_number":1.5}]}])";
    }
    void unreadableCacheEntryIsEmpty()
    {
        QFETCH(QString, entry);
        MemoryPreferences prefs;
        // Writes straight under the key that load uses for office o, without going through save.
        prefs.setString(QStringLiteral("floor_plan:o"), entry);
        QVERIFY(PrefsFloorCache(prefs, QStringLiteral("o")).load().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestFloorPlan)
#include "tst_floor_plan.moc"
