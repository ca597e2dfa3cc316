/*
 * Tests how back-office JSON is read into Promotion and TenderSettings records, and the rules
 * those records apply: when a promotion is active, which items it covers, when automatic gratuity
 * applies and how gratuity is rounded. Absent or null fields take defaults, numbers are cut toward
 * zero, and a field of the wrong type makes the whole record unreadable with a TillError. Helpers
 * build records from JSON text and build times on chosen days of one month, so weekday masks can
 * be checked against known weekdays. The last test checks that a CommerceException can be caught
 * as a TillError.
 */
#include <QTest>

#include "core/json.h"
#include "data/commerce/commerce_exception.h"
#include "data/pricing/promotion.h"
#include "data/tender/tender_settings.h"

namespace {

Json parsed(const char *text)
{
    return Json::parse(text);
}

Promotion promotion(const char *json)
{
    return Promotion::fromJson(Json::parse(json));
}

QDateTime at(int dayOfMonth, const QString &hhmmss)
{
    // June 2024: the 3rd is a Monday, so the 8th is a Saturday and the 9th a Sunday.
    return QDateTime(QDate(2024, 6, dayOfMonth), QTime::fromString(hhmmss, QStringLiteral("HH:mm:ss")));
}

} // namespace

class TestCommerceRecords : public QObject
{
    Q_OBJECT
private slots:
    void promotionDefaults()
    {
        // Only the id is required, and every other field takes the default checked below.
        const Promotion p = promotion(R"({"id": 7})");
        QCOMPARE(p.id(), 7);
        QCOMPARE(p.name(), QString());
        QCOMPARE(p.kind(), QStringLiteral("percent"));
        QCOMPARE(p.value(), 0);
        QCOMPARE(p.buyQty(), 0);
        QCOMPARE(p.freeQty(), 0);
        QCOMPARE(p.dealPriceMinor(), 0);
        QCOMPARE(p.scope(), QStringLiteral("product"));
        QCOMPARE(p.scopeValue(), std::nullopt);
        QCOMPARE(p.minSpendMinor(), 0);
        QCOMPARE(p.daysOfWeek(), QStringLiteral("1111111"));
        QCOMPARE(p.startTime(), std::nullopt);
        QCOMPARE(p.endTime(), std::nullopt);
        QCOMPARE(p.badgeText(), std::nullopt);
        QCOMPARE(p.badgeColour(), QStringLiteral("#d81b60"));
        QCOMPARE(p.stackable(), false);
        QCOMPARE(p.priority(), 0);
        QVERIFY(p.products().isEmpty());
        // Runs every day, all day.
        QVERIFY(p.activeAt(at(8, QStringLiteral("03:00:00"))));
        QVERIFY(p.activeAt(at(9, QStringLiteral("23:59:59"))));
    }

    void promotionNullsGiveDefaults()
    {
        // JSON null reads the same as an absent key, for text, number, flag and list fields alike.
        const Promotion p = promotion(R"({"id": 1, "name": null, "kind": null, "value": null,
            "scope": null, "scope_value": null, "days_of_week": null, "badge_colour": null,
            "stackable": null, "products": null})");
        QCOMPARE(p.name(), QString());
        QCOMPARE(p.kind(), QStringLiteral("percent"));
        QCOMPARE(p.value(), 0);
        QCOMPARE(p.scope(), QStringLiteral("product"));
        QCOMPARE(p.scopeValue(), std::nullopt);
        QCOMPARE(p.daysOfWeek(), QStringLiteral("1111111"));
        QCOMPARE(p.badgeColour(), QStringLiteral("#d81b60"));
        QVERIFY(!p.stackable());
        QVERIFY(p.products().isEmpty());
    }

    void promotionFullRead()
    {
        // Unicode escapes in the JSON are decoded, as the badge text and colour comparisons show.
        // The unknown key holding an object is ignored.
        const Promotion p = promotion(R"({"id": 42, "name": "Happy hour", "kind": "multibuy",
            "value": 150, "buy_qty": 3, "free_qty": 1, "deal_price_minor": 500, "scope": "group",
            "scope_value": "Drinks", "min_spend_minor": 2000, "days_of_week": "1111100",
            "start_time": "17:00", "end_time": "19:00", "badge_text": "3 for \u00a35",
            "badge_colour": "\u002300ff00", "stackable": true, "priority": 5, "products": [1, 2, 30],
            "unknown_key": {"ignored": true}})");
        QCOMPARE(p.id(), 42);
        QCOMPARE(p.name(), QStringLiteral("Happy hour"));
        QCOMPARE(p.kind(), QStringLiteral("multibuy"));
        QCOMPARE(p.value(), 150);
        QCOMPARE(p.buyQty(), 3);
        QCOMPARE(p.freeQty(), 1);
        QCOMPARE(p.dealPriceMinor(), 500);
        QCOMPARE(p.scope(), QStringLiteral("group"));
        QCOMPARE(p.scopeValue(), QStringLiteral("Drinks"));
        QCOMPARE(p.minSpendMinor(), 2000);
        QCOMPARE(p.daysOfWeek(), QStringLiteral("1111100"));
        QCOMPARE(p.startTime(), QStringLiteral("17:00"));
        QCOMPARE(p.endTime(), QStringLiteral("19:00"));
        QCOMPARE(p.badgeText(), QStringLiteral("3 for £5"));
        QCOMPARE(p.badgeColour(), QStringLiteral("#00ff00"));
        QVERIFY(p.stackable());
        QCOMPARE(p.priority(), 5);
        QCOMPARE(p.products(), (QList<qint64>{1, 2, 30}));
    }

    void promotionNumbersTruncate_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<qint64>("value");
        // Fractions are cut toward zero, so 12.9 gives 12 and -3.7 gives -3. The largest qint64 is
        // read exactly.
        QTest::newRow("integer") << R"({"id": 1, "value": 125})" << qint64(125);
        QTest::newRow("fraction") << R"({"id": 1, "value": 12.9})" << qint64(12);
        QTest::newRow("negative fraction") << R"({"id": 1, "value": -3.7})" << qint64(-3);
        QTest::newRow("whole double") << R"({"id": 1, "value": 200.0})" << qint64(200);
        QTest::newRow("largest int64") << R"({"id": 1, "value": 9223372036854775807})"
                                       << std::numeric_limits<qint64>::max();
    }
    void promotionNumbersTruncate()
    {
        QFETCH(QString, json);
        QFETCH(qint64, value);
        QCOMPARE(Promotion::fromJson(Json::parse(json.toStdString())).value(), value);
    }

    void promotionIdTruncatesToo()
    {
        // The same truncation applies to the id and to each listed product, so [1.7, 2] reads as 1
        // and 2.
        QCOMPARE(promotion(R"({"id": 9.99})").id(), 9);
        QCOMPARE(promotion(R"({"id": 3, "products": [1.7, 2]})").products(), (QList<qint64>{1, 2}));
    }

    // Any one of these makes the whole answer unreadable.
    void promotionUnreadable_data()
    {
        QTest::addColumn<QString>("json");
        QTest::newRow("no id") << R"({"name": "x"})";
        QTest::newRow("null id") << R"({"id": null})";
        QTest::newRow("text id") << R"({"id": "7"})";
        QTest::newRow("text value") << R"({"id": 1, "value": "10"})";
        QTest::newRow("true as value") << R"({"id": 1, "value": true})";
        QTest::newRow("number as name") << R"({"id": 1, "name": 5})";
        QTest::newRow("array as scope value") << R"({"id": 1, "scope_value": ["a"]})";
        QTest::newRow("number as start time") << R"({"id": 1, "start_time": 1700})";
        QTest::newRow("object as kind") << R"({"id": 1, "kind": {}})";
        QTest::newRow("products not an array") << R"({"id": 1, "products": "1,2"})";
        QTest::newRow("text among products") << R"({"id": 1, "products": [1, "2"]})";
        QTest::newRow("null among products") << R"({"id": 1, "products": [1, null]})";
        // A double above 2^53 is refused even though it is a number, and so is an integer above
        // the qint64 range.
        QTest::newRow("beyond 2^53 as double") << R"({"id": 1, "priority": 1e300})";
        QTest::newRow("beyond int64") << R"({"id": 1, "min_spend_minor": 18446744073709551615})";
        QTest::newRow("not an object") << R"([{"id": 1}])";
        QTest::newRow("a number") << R"(5)";
    }
    void promotionUnreadable()
    {
        QFETCH(QString, json);
        QVERIFY_THROWS_EXCEPTION(TillError, Promotion::fromJson(Json::parse(json.toStdString())));
    }

    void promotionList()
    {
        const QList<Promotion> list =
            Promotion::listFromJson(parsed(R"([{"id": 1, "name": "a"}, {"id": 2}])"));
        QCOMPARE(list.size(), 2);
        QCOMPARE(list.at(0).name(), QStringLiteral("a"));
        QCOMPARE(list.at(1).id(), 2);
        QVERIFY(Promotion::listFromJson(parsed("[]")).isEmpty());
        // listFromJson needs an array, and one unreadable element, here one with no id, fails the
        // whole list.
        QVERIFY_THROWS_EXCEPTION(TillError, Promotion::listFromJson(parsed(R"({"id": 1})")));
        QVERIFY_THROWS_EXCEPTION(TillError,
                                 Promotion::listFromJson(parsed(R"([{"id": 1}, {"name": "x"}])")));
    }

    void stackable_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("expected");
        // Only the number 1, also written 1.0, or true makes a promotion stackable. Text, other
        // numbers, null and arrays read as not stackable rather than unreadable.
        QTest::newRow("number 1") << "1" << true;
        QTest::newRow("1.0") << "1.0" << true;
        QTest::newRow("true") << "true" << true;
        QTest::newRow("text 1") << R"("1")" << false;
        QTest::newRow("text true") << R"("true")" << false;
        QTest::newRow("number 0") << "0" << false;
        QTest::newRow("number 2") << "2" << false;
        QTest::newRow("1.5") << "1.5" << false;
        QTest::newRow("false") << "false" << false;
        QTest::newRow("null") << "null" << false;
        QTest::newRow("array") << "[1]" << false;
    }
    void stackable()
    {
        QFETCH(QString, value);
        QFETCH(bool, expected);
        const std::string json = R"({"id": 1, "stackable": )" + value.toStdString() + "}";
        QCOMPARE(Promotion::fromJson(Json::parse(json)).stackable(), expected);
    }

    void activeAt_data()
    {
        QTest::addColumn<QString>("days");
        QTest::addColumn<QString>("start");  // "-" for absent
        QTest::addColumn<QString>("end");
        QTest::addColumn<int>("day");
        QTest::addColumn<QString>("time");
        QTest::addColumn<bool>("active");

        const QString all = QStringLiteral("1111111");
        // Times are compared to the minute. A window whose start is later than its end runs over
        // midnight, and both its start and end minutes count as inside, so 14:00:59 falls within a
        // window ending at 14:00 while 14:01:00 does not.
        QTest::newRow("overnight late") << all << "22:00" << "02:00" << 4 << "23:30:00" << true;
        QTest::newRow("overnight early") << all << "22:00" << "02:00" << 4 << "01:15:00" << true;
        QTest::newRow("overnight noon") << all << "22:00" << "02:00" << 4 << "12:00:00" << false;
        QTest::newRow("overnight start") << all << "22:00" << "02:00" << 4 << "22:00:00" << true;
        QTest::newRow("overnight end") << all << "22:00" << "02:00" << 4 << "02:00:00" << true;
        QTest::newRow("overnight after end") << all << "22:00" << "02:00" << 4 << "02:01:00" << false;
        QTest::newRow("window end included") << all << "12:00" << "14:00" << 4 << "14:00:00" << true;
        QTest::newRow("window end seconds ignored")
            << all << "12:00" << "14:00" << 4 << "14:00:59" << true;
        QTest::newRow("window after end") << all << "12:00" << "14:00" << 4 << "14:01:00" << false;
        QTest::newRow("window start included") << all << "12:00" << "14:00" << 4 << "12:00:00" << true;
        QTest::newRow("window before start") << all << "12:00" << "14:00" << 4 << "11:59:59" << false;
        QTest::newRow("one-minute window") << all << "12:00" << "12:00" << 4 << "12:00:30" << true;
        QTest::newRow("one-minute window after") << all << "12:00" << "12:00" << 4 << "12:01:00" << false;
        // A missing, empty or unreadable bound, including a single part with no minutes, leaves
        // the promotion active all day. Anything after the hours and minutes is ignored.
        QTest::newRow("no start: all day") << all << "-" << "14:00" << 4 << "20:00:00" << true;
        QTest::newRow("no end: all day") << all << "12:00" << "-" << 4 << "08:00:00" << true;
        QTest::newRow("empty start: all day") << all << "" << "14:00" << 4 << "20:00:00" << true;
        QTest::newRow("unreadable: all day") << all << "ab:cd" << "14:00" << 4 << "20:00:00" << true;
        QTest::newRow("one part: all day") << all << "12" << "14:00" << 4 << "20:00:00" << true;
        QTest::newRow("extra parts ignored") << all << "12:00:99" << "14:00:xx" << 4 << "14:01:00" << false;
        // Hours and minutes need no padding, so 9:5 is 09:05. Hours above 23 are still read, which
        // gives a window that no time of day reaches.
        QTest::newRow("unpadded hours") << all << "9:5" << "9:30" << 4 << "09:05:00" << true;
        QTest::newRow("hours beyond the day") << all << "25:00" << "26:00" << 4 << "12:00:00" << false;
        // The mask's first character is Monday and its seventh is Sunday. Any character but 1
        // shuts that day, and a mask that is not exactly seven characters long does not restrict
        // days at all.
        QTest::newRow("weekday shut Saturday") << "1111100" << "-" << "-" << 8 << "12:00:00" << false;
        QTest::newRow("weekday shut Sunday") << "1111100" << "-" << "-" << 9 << "12:00:00" << false;
        QTest::newRow("weekday open Friday") << "1111100" << "-" << "-" << 7 << "12:00:00" << true;
        QTest::newRow("Monday first") << "1000000" << "-" << "-" << 3 << "12:00:00" << true;
        QTest::newRow("Monday only, Tuesday") << "1000000" << "-" << "-" << 4 << "12:00:00" << false;
        QTest::newRow("mask other than 1 shuts") << "111x111" << "-" << "-" << 6 << "12:00:00" << false;
        QTest::newRow("short mask does not restrict") << "000000" << "-" << "-" << 8 << "12:00:00" << true;
        QTest::newRow("long mask does not restrict") << "00000000" << "-" << "-" << 8 << "12:00:00" << true;
        // Both the mask and the window must pass, and the day checked is the day of the time
        // itself, Saturday in these two rows.
        QTest::newRow("day then window") << "0000011" << "22:00" << "02:00" << 8 << "23:00:00" << true;
        QTest::newRow("day shut inside window") << "1111100" << "22:00" << "02:00" << 8 << "23:00:00" << false;
    }
    void activeAt()
    {
        QFETCH(QString, days);
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(int, day);
        QFETCH(QString, time);
        QFETCH(bool, active);
        // The record is built as Json directly and gets only the bounds a row gives, so "-" rows
        // test absent keys rather than empty strings.
        Json json = {{"id", 1}, {"days_of_week", days.toStdString()}};
        if (start != QLatin1String("-"))
            json["start_time"] = start.toStdString();
        if (end != QLatin1String("-"))
            json["end_time"] = end.toStdString();
        QCOMPARE(Promotion::fromJson(json).activeAt(at(day, time)), active);
    }

    void inactiveWithoutATime()
    {
        // A null QDateTime is not active, even for a promotion that runs every day all day.
        QVERIFY(!promotion(R"({"id": 1})").activeAt(QDateTime()));
    }

    void covers_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("department");
        QTest::addColumn<QString>("group");
        QTest::addColumn<qint64>("plu");
        QTest::addColumn<bool>("covered");

        // Order scope covers every item. Department and group scopes compare the item's department
        // or group with scope_value exactly, case included, and cover nothing when the value is
        // absent or empty. Product scope and any unknown scope check the PLU against the products
        // list and ignore names.
        QTest::newRow("order covers all") << R"({"id":1,"scope":"order"})" << "" << "" << qint64(9) << true;
        QTest::newRow("department match")
            << R"({"id":1,"scope":"department","scope_value":"Bar"})" << "Bar" << "" << qint64(9) << true;
        QTest::newRow("department is exact")
            << R"({"id":1,"scope":"department","scope_value":"Bar"})" << "bar" << "" << qint64(9) << false;
        QTest::newRow("department not the group")
            << R"({"id":1,"scope":"department","scope_value":"Bar"})" << "" << "Bar" << qint64(9) << false;
        QTest::newRow("department without value")
            << R"({"id":1,"scope":"department"})" << "" << "" << qint64(9) << false;
        QTest::newRow("empty department value, no department")
            << R"({"id":1,"scope":"department","scope_value":""})" << "" << "" << qint64(9) << false;
        QTest::newRow("group match")
            << R"({"id":1,"scope":"group","scope_value":"Beer"})" << "" << "Beer" << qint64(9) << true;
        QTest::newRow("group mismatch")
            << R"({"id":1,"scope":"group","scope_value":"Beer"})" << "Beer" << "Wine" << qint64(9) << false;
        QTest::newRow("group without value")
            << R"({"id":1,"scope":"group"})" << "" << "" << qint64(9) << false;
        QTest::newRow("empty group value, no group")
            << R"({"id":1,"scope":"group","scope_value":""})" << "" << "" << qint64(9) << false;
        QTest::newRow("product listed")
            << R"({"id":1,"products":[3,9]})" << "" << "" << qint64(9) << true;
        QTest::newRow("product not listed")
            << R"({"id":1,"products":[3]})" << "" << "" << qint64(9) << false;
        QTest::newRow("product scope ignores names")
            << R"({"id":1,"scope":"product","scope_value":"Bar"})" << "Bar" << "Bar" << qint64(9) << false;
        QTest::newRow("unknown scope reads the list")
            << R"({"id":1,"scope":"brand","products":[9]})" << "" << "" << qint64(9) << true;
    }
    void covers()
    {
        QFETCH(QString, json);
        QFETCH(QString, department);
        QFETCH(QString, group);
        QFETCH(qint64, plu);
        QFETCH(bool, covered);
        QCOMPARE(Promotion::fromJson(Json::parse(json.toStdString())).covers(department, group, plu),
                 covered);
    }

    void builtInTenderSettings()
    {
        // The built-in default and a default-constructed TenderSettings must hold the same values.
        for (const TenderSettings &s : {TenderSettings::builtInDefault(), TenderSettings()}) {
            QVERIFY(s.gratuityEnabled());
            QCOMPARE(s.gratuityMode(), QStringLiteral("prompt"));
            QCOMPARE(s.gratuityPresets(), (QList<double>{5, 10, 12.5, 15, 20}));
            QCOMPARE(s.gratuityDefaultBp(), 125);
            QCOMPARE(s.gratuityMinCovers(), 0);
            QCOMPARE(s.cashPresets(), (QList<qint64>{500, 1000, 2000, 5000}));
            QVERIFY(s.allowSplitBill());
            QVERIFY(!s.autoGratuity());
        }
    }

    // Absent flags are off although the built-in set has them on.
    void tenderSettingsFromEmptyObject()
    {
        // Lists and numbers still take the built-in values; only the two flags differ from them.
        const TenderSettings s = TenderSettings::fromJson(parsed("{}"));
        QVERIFY(!s.gratuityEnabled());
        QCOMPARE(s.gratuityMode(), QStringLiteral("prompt"));
        QCOMPARE(s.gratuityPresets(), (QList<double>{5, 10, 12.5, 15, 20}));
        QCOMPARE(s.gratuityDefaultBp(), 125);
        QCOMPARE(s.gratuityMinCovers(), 0);
        QCOMPARE(s.cashPresets(), (QList<qint64>{500, 1000, 2000, 5000}));
        QVERIFY(!s.allowSplitBill());
    }

    void tenderSettingsFullRead()
    {
        // gratuity_default_bp 100.9 is cut to 100, allow_split_bill 1 counts as on, and the cash
        // presets text with a blank still reads. Keys these settings do not check may hold any
        // type without failing the read.
        const TenderSettings s = TenderSettings::fromJson(parsed(R"({"gratuity_enabled": true,
            "gratuity_mode": "auto", "gratuity_presets": "10,15", "gratuity_default_bp": 100.9,
            "gratuity_min_covers": 6, "cash_presets": "1000, 2000", "allow_split_bill": 1,
            "gratuity_removable": [], "cash_quick_round": {}, "allow_partial_card": "yes"})"));
        QVERIFY(s.gratuityEnabled());
        QCOMPARE(s.gratuityMode(), QStringLiteral("auto"));
        QCOMPARE(s.gratuityPresets(), (QList<double>{10, 15}));
        QCOMPARE(s.gratuityDefaultBp(), 100);
        QCOMPARE(s.gratuityMinCovers(), 6);
        QCOMPARE(s.cashPresets(), (QList<qint64>{1000, 2000}));
        QVERIFY(s.allowSplitBill());
    }

    void flags_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("expected");
        // Settings flags accept the text "1" as well as the number 1 and true, unlike a
        // promotion's stackable field. Other text, including " 1" with a blank, reads as off.
        QTest::newRow("number 1") << "1" << true;
        QTest::newRow("true") << "true" << true;
        QTest::newRow("text 1") << R"("1")" << true;
        QTest::newRow("number 0") << "0" << false;
        QTest::newRow("number 2") << "2" << false;
        QTest::newRow("false") << "false" << false;
        QTest::newRow("text true") << R"("true")" << false;
        QTest::newRow("text 0") << R"("0")" << false;
        QTest::newRow("text with blanks") << R"(" 1")" << false;
        QTest::newRow("null") << "null" << false;
        QTest::newRow("array") << "[1]" << false;
    }
    void flags()
    {
        QFETCH(QString, value);
        QFETCH(bool, expected);
        // Both flags follow the same rules, so each row runs against each key.
        for (const char *key : {"gratuity_enabled", "allow_split_bill"}) {
            const std::string json = "{\"" + std::string(key) + "\": " + value.toStdString() + "}";
            const TenderSettings s = TenderSettings::fromJson(Json::parse(json));
            QCOMPARE(std::string(key) == "gratuity_enabled" ? s.gratuityEnabled() : s.allowSplitBill(),
                     expected);
        }
    }

    void gratuityPresets_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<double>>("expected");
        const QList<double> fallback{5, 10, 12.5, 15, 20};
        // The text is split at commas and each piece trimmed. Pieces that do not read as a finite
        // number are dropped and the rest keep their order. If nothing remains, the built-in list
        // is used.
        QTest::newRow("two and junk") << "10, 15, lots" << QList<double>{10, 15};
        QTest::newRow("fractions and blanks") << " 12.5 ,7.25,  " << QList<double>{12.5, 7.25};
        QTest::newRow("nothing reads") << "lots, more" << fallback;
        QTest::newRow("empty text") << "" << fallback;
        QTest::newRow("only commas") << ",,," << fallback;
        QTest::newRow("not finite dropped") << "nan, inf, 8" << QList<double>{8};
        QTest::newRow("only not finite") << "inf,-inf" << fallback;
        QTest::newRow("kept in order") << "20,5" << QList<double>{20, 5};
    }
    void gratuityPresets()
    {
        QFETCH(QString, text);
        QFETCH(QList<double>, expected);
        const Json json = {{"gratuity_presets", text.toStdString()}};
        QCOMPARE(TenderSettings::fromJson(json).gratuityPresets(), expected);
    }

    void cashPresets_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<qint64>>("expected");
        const QList<qint64> fallback{500, 1000, 2000, 5000};
        // Cash presets keep only whole numbers, so 5.5 and £5 are dropped, and with nothing left
        // the built-in list is used.
        QTest::newRow("integers") << "1000,2000,10000" << QList<qint64>{1000, 2000, 10000};
        QTest::newRow("fraction dropped") << "5.5, 700" << QList<qint64>{700};
        QTest::newRow("junk dropped") << "£5, 700 ,x" << QList<qint64>{700};
        QTest::newRow("nothing reads") << "five,ten" << fallback;
        QTest::newRow("empty") << "" << fallback;
    }
    void cashPresets()
    {
        QFETCH(QString, text);
        QFETCH(QList<qint64>, expected);
        const Json json = {{"cash_presets", text.toStdString()}};
        QCOMPARE(TenderSettings::fromJson(json).cashPresets(), expected);
    }

    void tenderSettingsUnreadable_data()
    {
        QTest::addColumn<QString>("json");
        // Preset lists must be text and numeric fields must be numbers. A number beyond 2^53, or a
        // top level that is not an object, also makes the settings unreadable.
        QTest::newRow("presets as array") << R"({"gratuity_presets": [5, 10]})";
        QTest::newRow("cash presets as number") << R"({"cash_presets": 500})";
        QTest::newRow("default rate as text") << R"({"gratuity_default_bp": "125"})";
        QTest::newRow("min covers as true") << R"({"gratuity_min_covers": true})";
        QTest::newRow("mode as number") << R"({"gratuity_mode": 1})";
        QTest::newRow("rate beyond 2^53") << R"({"gratuity_default_bp": 1e20})";
        QTest::newRow("not an object") << R"([])";
    }
    void tenderSettingsUnreadable()
    {
        QFETCH(QString, json);
        QVERIFY_THROWS_EXCEPTION(TillError, TenderSettings::fromJson(Json::parse(json.toStdString())));
    }

    void autoGratuity_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<qint64>("minCovers");
        QTest::addColumn<int>("covers"); // -1 for none
        QTest::addColumn<bool>("isAuto");
        QTest::addColumn<bool>("applies");
        // Automatic gratuity needs the feature on and the mode exactly auto. It then applies when
        // the covers reach the minimum. A missing count is taken as 0, so it applies without
        // covers only when the minimum is 0 or less.
        QTest::newRow("auto, no minimum, no covers") << true << "auto" << qint64(0) << -1 << true << true;
        QTest::newRow("auto, negative minimum") << true << "auto" << qint64(-2) << 1 << true << true;
        QTest::newRow("auto, covers reach minimum") << true << "auto" << qint64(6) << 6 << true << true;
        QTest::newRow("auto, covers below minimum") << true << "auto" << qint64(6) << 5 << true << false;
        QTest::newRow("auto, no covers count 0") << true << "auto" << qint64(1) << -1 << true << false;
        QTest::newRow("prompt mode") << true << "prompt" << qint64(0) << 8 << false << false;
        QTest::newRow("mode is exact") << true << "Auto" << qint64(0) << 8 << false << false;
        QTest::newRow("gratuity off") << false << "auto" << qint64(0) << 8 << false << false;
    }
    void autoGratuity()
    {
        QFETCH(bool, enabled);
        QFETCH(QString, mode);
        QFETCH(qint64, minCovers);
        QFETCH(int, covers);
        QFETCH(bool, isAuto);
        QFETCH(bool, applies);
        // Only the enabled flag, the mode and the minimum covers vary between rows, and the other
        // arguments stay fixed.
        const TenderSettings s(enabled, mode, {10}, 125, minCovers, {500}, true);
        QCOMPARE(s.autoGratuity(), isAuto);
        QCOMPARE(s.autoAppliesTo(covers < 0 ? std::nullopt : std::optional<qint64>(covers)), applies);
    }

    void gratuityOn_data()
    {
        QTest::addColumn<qint64>("amount");
        QTest::addColumn<qint64>("rate");
        QTest::addColumn<qint64>("gratuity");
        // The rows fit amount × rate / 1000 rounded half away from zero. 840 × 125 / 1000 is 105.
        // 999 gives 124.875, which rounds to 125. 4 gives 0.5, which rounds to 1. 3 gives 0.375,
        // which rounds to 0. -4 gives -0.5, which rounds to -1.
        QTest::newRow("12.5% of 840") << qint64(840) << qint64(125) << qint64(105);
        QTest::newRow("12.5% of 999 rounds up") << qint64(999) << qint64(125) << qint64(125);
        QTest::newRow("half a penny rounds up") << qint64(4) << qint64(125) << qint64(1);
        QTest::newRow("under half rounds down") << qint64(3) << qint64(125) << qint64(0);
        QTest::newRow("negative half away from zero") << qint64(-4) << qint64(125) << qint64(-1);
        QTest::newRow("rate 0") << qint64(840) << qint64(0) << qint64(0);
        QTest::newRow("amount 0") << qint64(0) << qint64(125) << qint64(0);
        // The result is 0 when amount × rate overflows qint64, or when it goes beyond 2^53, as
        // 2^52 × 2040 does.
        QTest::newRow("overflowing product") << std::numeric_limits<qint64>::max() << qint64(125)
                                             << qint64(0);
        QTest::newRow("beyond 2^53 pence") << (qint64(1) << 52) << qint64(2040) << qint64(0);
    }
    void gratuityOn()
    {
        QFETCH(qint64, amount);
        QFETCH(qint64, rate);
        QFETCH(qint64, gratuity);
        QCOMPARE(TenderSettings::gratuityOn(amount, rate), gratuity);
    }

    void commerceException()
    {
        // The message passed in is returned both by TillError::message and by
        // CommerceException::error. The dynamic_cast shows that the caught TillError is the
        // CommerceException that was thrown.
        try {
            throw CommerceException(QStringLiteral("No customer with that number"));
        } catch (const TillError &error) {
            QCOMPARE(error.message(), QStringLiteral("No customer with that number"));
            const auto *commerce = dynamic_cast<const CommerceException *>(&error);
            QVERIFY(commerce);
            QCOMPARE(commerce->error(), QStringLiteral("No customer with that number"));
        }
    }
};

QTEST_GUILESS_MAIN(TestCommerceRecords)
#include "tst_commerce_records.moc"
