/*
 * Tests the printer settings model: PrinterConfig's JSON reading with defaults and range checks,
 * PrinterSettings' copy-returning upsert and remove, PrinterSettingsStore, which keeps the whole
 * list as one JSON array under tiloma_printers in a Preferences store, and
 * PrinterSettingsController, which has its value right after construction and writes each change
 * back. Most tests seed a MemoryPreferences with stored text, build a store or controller over it,
 * then read the key back through a fresh store to see what was written. FailingPreferences makes
 * writes throw on demand, so tests can check that a failed write leaves the controller's value and
 * signals untouched.
 */
#include "core/json.h"
#include "fakes/await_task.h"
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include "core/errors.h"
#include "platform/preferences.h"
#include "printing/printer_settings_controller.h"

namespace {

// Sets only id, role and name, leaving every other field at PrinterConfig's defaults; the default
// name P shows up in the round-trip JSON.
PrinterConfig printer(const QString &id, PrinterRole role, const QString &name = QStringLiteral("P"))
{
    PrinterConfig p;
    p.id = id;
    p.role = role;
    p.name = name;
    return p;
}

// Ids in list order, so comparisons check order as well as membership.
QStringList ids(const PrinterSettings &settings)
{
    QStringList out;
    for (const PrinterConfig &p : settings.printers)
        out << p.id;
    return out;
}

// A store whose writes fail, as a full or read-only settings file would.
class FailingPreferences : public MemoryPreferences
{
public:
    // Switched at run time so a test can seed the store first and make only later writes throw.
    bool failing = false;
    void setString(const QString &key, const QString &value) override
    {
        if (failing)
            throw PlainError(QStringLiteral("disk full"));
        MemoryPreferences::setString(key, value);
    }
};

} // namespace

class TestPrinterSettings : public QObject
{
    Q_OBJECT

private slots:
    void roleLabels()
    {
        QCOMPARE(printerRoleLabel(PrinterRole::receipt), QStringLiteral("Receipt printer"));
        QCOMPARE(printerRoleLabel(PrinterRole::kitchen), QStringLiteral("Kitchen printer"));
        QCOMPARE(printerRoleLabel(PrinterRole::bar), QStringLiteral("Bar printer"));
    }

    void readDefaults()
    {
        // Only a role is given: every other field takes its default, and host and serial port are
        // empty optionals.
        const PrinterConfig p = PrinterConfig::fromJson(Json::parse(R"({"role":"kitchen"})"));
        QCOMPARE(p.id, QString());
        QCOMPARE(p.name, QStringLiteral("Printer"));
        QCOMPARE(p.kind, PrinterKind::network);
        QCOMPARE(p.role, PrinterRole::kitchen);
        QVERIFY(!p.host);
        QCOMPARE(p.port, 9100);
        QVERIFY(!p.serialPort);
        QCOMPARE(p.baudRate, 9600);
        QCOMPARE(p.paperWidthMm, 80);
        // Unknown kind and role strings fall back to network and receipt instead of failing the
        // read.
        const PrinterConfig unknown = PrinterConfig::fromJson(Json::parse(R"({"kind":"usb","role":"till"})"));
        QCOMPARE(unknown.kind, PrinterKind::network);
        QCOMPARE(unknown.role, PrinterRole::receipt);
    }

    void readWidthAndNumbers_data()
    {
        // 58.9 truncates to 58; 76, a width the reader does not keep, becomes the default 80.
        QTest::addColumn<QString>("width");
        QTest::addColumn<int>("expected");
        QTest::newRow("58") << QStringLiteral("58") << 58;
        QTest::newRow("58.9") << QStringLiteral("58.9") << 58;
        QTest::newRow("76") << QStringLiteral("76") << 80;
        QTest::newRow("80") << QStringLiteral("80") << 80;
    }
    void readWidthAndNumbers()
    {
        QFETCH(QString, width);
        QFETCH(int, expected);
        const PrinterConfig p = PrinterConfig::fromJson(
            Json::parse(QStringLiteral("{\"paper_width_mm\":%1,\"port\":9100.7,\"baud_rate\":19200.2}").arg(width).toStdString()));
        QCOMPARE(p.paperWidthMm, expected);
        QCOMPARE(p.port, 9100);
        QCOMPARE(p.baudRate, 19200);
    }

    // A number beyond what the field holds reads as its default; the printer's other fields stay.
    void outOfRangeNumbersReadAsDefaults_data()
    {
        // Each row is out of int range differently: a double too large, -2147483649 (one below the
        // smallest int), 2^63 (one past the largest signed 64-bit value) and a double far beyond
        // any width.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("number");
        QTest::newRow("port 1e12") << "port" << "1e12";
        QTest::newRow("port below an int") << "port" << "-2147483649";
        QTest::newRow("baud rate 2^63") << "baud_rate" << "9223372036854775808";
        QTest::newRow("width 1e300") << "paper_width_mm" << "1e300";
    }
    void outOfRangeNumbersReadAsDefaults()
    {
        QFETCH(QString, key);
        QFETCH(QString, number);
        Json json = Json::parse(R"({"id":"k","name":"Pass","kind":"network","role":"kitchen","host":"10.0.0.9",)"
                                R"("port":9101,"baud_rate":19200,"paper_width_mm":58})");
        // Replaces one field of an otherwise valid printer; the checks below expect the default
        // only for that field and the stored value for the others.
        json[key.toStdString()] = Json::parse(number.toStdString());
        const PrinterConfig p = PrinterConfig::fromJson(json);
        QCOMPARE(p.port, key == QStringLiteral("port") ? 9100 : 9101);
        QCOMPARE(p.baudRate, key == QStringLiteral("baud_rate") ? 9600 : 19200);
        QCOMPARE(p.paperWidthMm, key == QStringLiteral("paper_width_mm") ? 80 : 58);
        QCOMPARE(p.id, QStringLiteral("k"));
        QCOMPARE(p.name, QStringLiteral("Pass"));
        QCOMPARE(p.role, PrinterRole::kitchen);
        QCOMPARE(p.host, std::optional<QString>(QStringLiteral("10.0.0.9")));
    }

    // The next save keeps every printer of a list that had one number out of range.
    void saveKeepsAListWithAnOutOfRangeNumber()
    {
        // Printer a's port 1e12 reads as 9100, so the list loads whole instead of being dropped.
        MemoryPreferences prefs;
        prefs.setString(QStringLiteral("tiloma_printers"),
                        QStringLiteral(R"([{"id":"a","port":1e12},{"id":"b","role":"kitchen"}])"));
        PrinterSettingsController controller{PrinterSettingsStore(prefs)};
        QCOMPARE(ids(*controller.value()), (QStringList{"a", "b"}));
        awaitTask(controller.save(printer(QStringLiteral("c"), PrinterRole::bar)));
        const PrinterSettings stored = awaitTask(PrinterSettingsStore(prefs).load());
        QCOMPARE(ids(stored), (QStringList{"a", "b", "c"}));
        // Saving c rewrote all three, with a's port now stored as 9100.
        QCOMPARE(stored.printers[0].port, 9100);
    }

    void roundTrip()
    {
        PrinterConfig serial = printer(QStringLiteral("bar-7"), PrinterRole::bar, QStringLiteral("Bar"));
        serial.kind = PrinterKind::serial;
        serial.host = QStringLiteral("10.0.0.9");
        serial.serialPort = QStringLiteral("COM3");
        serial.baudRate = 115200;
        serial.paperWidthMm = 58;
        // Every field is written in a fixed key order, including host for a serial printer and
        // nulls for a network printer's missing host and serial port.
        const Json json = serial.toJson();
        QCOMPARE(dumpCompact(json),
                 QStringLiteral(R"({"id":"bar-7","name":"Bar","kind":"serial","role":"bar","host":"10.0.0.9",)"
                                R"("port":9100,"serial_port":"COM3","baud_rate":115200,"paper_width_mm":58})"));
        // Reading back and writing again gives the same text.
        const PrinterConfig back = PrinterConfig::fromJson(json);
        QCOMPARE(dumpCompact(back.toJson()), dumpCompact(json));

        const PrinterConfig network = printer(QStringLiteral("receipt-1"), PrinterRole::receipt);
        QCOMPARE(dumpCompact(network.toJson()),
                 QStringLiteral(R"({"id":"receipt-1","name":"P","kind":"network","role":"receipt","host":null,)"
                                R"("port":9100,"serial_port":null,"baud_rate":9600,"paper_width_mm":80})"));
    }

    void newIds()
    {
        // Seed 42 makes the id repeatable; the checks pin only its shape: role, a dash and at most
        // ten digits no greater than 4294967295, the largest 32-bit unsigned value.
        QRandomGenerator random(42);
        const QString id = PrinterConfig::newId(PrinterRole::kitchen, random);
        QVERIFY2(QRegularExpression(QStringLiteral("^kitchen-\\d{1,10}$")).match(id).hasMatch(), qPrintable(id));
        // mid(8) skips the eight characters of "kitchen-".
        QVERIFY(id.mid(8).toULongLong() <= 4294967295ULL);
    }

    void upsertAndRemove()
    {
        PrinterSettings s;
        // upsert returns a new list, appending a new id at the end and replacing an existing id in
        // place.
        s = s.upsert(printer(QStringLiteral("a"), PrinterRole::receipt))
                .upsert(printer(QStringLiteral("b"), PrinterRole::kitchen))
                .upsert(printer(QStringLiteral("c"), PrinterRole::receipt));
        QCOMPARE(ids(s), (QStringList{"a", "b", "c"}));
        const PrinterSettings replaced = s.upsert(printer(QStringLiteral("b"), PrinterRole::bar, QStringLiteral("New")));
        QCOMPARE(ids(replaced), (QStringList{"a", "b", "c"}));
        QCOMPARE(replaced.printers[1].name, QStringLiteral("New"));
        // The original keeps its old name, so upsert left it unchanged.
        QCOMPARE(s.printers[1].name, QStringLiteral("P"));
        QCOMPARE(ids(s.remove(QStringLiteral("b"))), (QStringList{"a", "c"}));
        // Removing an unknown id leaves all three.
        QCOMPARE(ids(s.remove(QStringLiteral("zzz"))), (QStringList{"a", "b", "c"}));
        PrinterSettings dup = s;
        dup.printers << printer(QStringLiteral("a"), PrinterRole::bar);
        // With a second printer of id a appended, remove drops every printer with that id, not
        // just the first.
        QCOMPARE(ids(dup.remove(QStringLiteral("a"))), (QStringList{"b", "c"}));

        // Each role lookup returns the first printer of that role (a, not c), and a role with none
        // returns empty.
        QCOMPARE(s.receiptPrinter()->id, QStringLiteral("a"));
        QCOMPARE(s.kitchenPrinter()->id, QStringLiteral("b"));
        QVERIFY(!s.forRole(PrinterRole::bar));
    }

    void storeLoad_data()
    {
        // Text that is not a JSON array of objects with correctly typed fields loads as an empty
        // list; a port given as text empties the whole list, while an out-of-range number takes
        // its default and the list survives.
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("missing") << std::optional<QString>() << QStringList();
        QTest::newRow("empty") << std::optional<QString>(QString()) << QStringList();
        QTest::newRow("not json") << std::optional<QString>("{oops") << QStringList();
        QTest::newRow("object") << std::optional<QString>(R"({"id":"a"})") << QStringList();
        QTest::newRow("element not object") << std::optional<QString>(R"([{"id":"a"},3])") << QStringList();
        QTest::newRow("port as text") << std::optional<QString>(R"([{"id":"a","port":"9100"}])") << QStringList();
        QTest::newRow("two") << std::optional<QString>(R"([{"id":"a"},{"id":"b","role":"kitchen"}])")
                             << QStringList{"a", "b"};
        QTest::newRow("one port out of range")
            << std::optional<QString>(R"([{"id":"a","port":1e12},{"id":"b","baud_rate":-3000000000}])")
            << QStringList{"a", "b"};
    }
    void storeLoad()
    {
        QFETCH(std::optional<QString>, stored);
        QFETCH(QStringList, ids);
        MemoryPreferences prefs;
        if (stored)
            prefs.setString(QStringLiteral("tiloma_printers"), *stored);
        PrinterSettingsStore store(prefs);
        // ::ids names the helper, since the fetched local ids hides it.
        QCOMPARE(::ids(awaitTask(store.load())), ids);
    }

    void storeSaveWritesArray()
    {
        MemoryPreferences prefs;
        PrinterSettingsStore store(prefs);
        PrinterSettings s;
        s.printers << printer(QStringLiteral("a"), PrinterRole::receipt) << printer(QStringLiteral("b"), PrinterRole::kitchen);
        awaitTask(store.save(s));
        // Parses the raw stored text to check its format, not only that load understands it.
        const Json stored = Json::parse(prefs.getString(QStringLiteral("tiloma_printers"))->toStdString());
        QVERIFY(stored.is_array());
        QCOMPARE(stored.size(), size_t(2));
        QCOMPARE(stored[1]["role"].get<std::string>(), std::string("kitchen"));
        QCOMPARE(ids(awaitTask(store.load())), (QStringList{"a", "b"}));
    }

    void controllerLoadsSavesRemoves()
    {
        MemoryPreferences prefs;
        prefs.setString(QStringLiteral("tiloma_printers"), QStringLiteral(R"([{"id":"a"},{"id":"b"}])"));
        PrinterSettingsController controller{PrinterSettingsStore(prefs)};
        // Loading has finished by the end of the constructor.
        QVERIFY(!controller.isLoading());
        QCOMPARE(ids(*controller.value()), (QStringList{"a", "b"}));

        // One valueChanged for each successful save or remove: three below.
        QSignalSpy changed(&controller, &PrinterSettingsController::valueChanged);
        // Saving an existing id replaces that printer in place, so a keeps its position and takes
        // the name Hot.
        awaitTask(controller.save(printer(QStringLiteral("a"), PrinterRole::kitchen, QStringLiteral("Hot"))));
        awaitTask(controller.save(printer(QStringLiteral("c"), PrinterRole::bar)));
        awaitTask(controller.remove(QStringLiteral("b")));
        QCOMPARE(changed.size(), 3);
        QCOMPARE(ids(*controller.value()), (QStringList{"a", "c"}));
        QCOMPARE(controller.value()->printers[0].name, QStringLiteral("Hot"));
        // A fresh store sees the same list, so each change was written through.
        QCOMPARE(ids(awaitTask(PrinterSettingsStore(prefs).load())), (QStringList{"a", "c"}));
    }

    // Printers read without an id are each given their own; the list is written back with them
    // at once, and printers that had an id keep it.
    void printersWithoutIdsAreGivenTheirOwn()
    {
        MemoryPreferences prefs;
        // Two kitchen printers with no id, one with id a, and a bar printer whose empty id counts
        // as missing.
        prefs.setString(QStringLiteral("tiloma_printers"),
                        QStringLiteral(R"([{"role":"kitchen"},{"id":"a"},{"role":"kitchen"},{"id":"","role":"bar"}])"));
        PrinterSettingsController controller{PrinterSettingsStore(prefs)};
        const QStringList given = ids(*controller.value());
        QCOMPARE(given.size(), 4);
        QCOMPARE(given.at(1), QStringLiteral("a"));
        const QRegularExpression kitchen(QStringLiteral("^kitchen-\\d{1,10}$"));
        QVERIFY2(kitchen.match(given.at(0)).hasMatch(), qPrintable(given.at(0)));
        QVERIFY2(kitchen.match(given.at(2)).hasMatch(), qPrintable(given.at(2)));
        // Two printers of the same role still get different ids.
        QVERIFY(given.at(0) != given.at(2));
        QVERIFY2(given.at(3).startsWith(QStringLiteral("bar-")), qPrintable(given.at(3)));
        // The ids were written back during construction, so a plain load already sees them.
        QCOMPARE(ids(awaitTask(PrinterSettingsStore(prefs).load())), given);

        // Read again, they are the same.
        PrinterSettingsController again{PrinterSettingsStore(prefs)};
        QCOMPARE(ids(*again.value()), given);
    }

    // A list that cannot be written back still gives each printer its own id for the run, and the
    // next change writes them.
    void idsGivenWhenTheWriteBackFails()
    {
        FailingPreferences prefs;
        prefs.setString(QStringLiteral("tiloma_printers"), QStringLiteral(R"([{"role":"receipt"},{"role":"kitchen"}])"));
        // From here writes fail, including the write-back the controller tries after giving ids.
        prefs.failing = true;
        PrinterSettingsController controller{PrinterSettingsStore(prefs)};
        // Construction still finishes despite the failed write-back.
        QVERIFY(!controller.isLoading());
        const QStringList given = ids(*controller.value());
        QCOMPARE(given.size(), 2);
        QVERIFY(!given.at(0).isEmpty() && !given.at(1).isEmpty() && given.at(0) != given.at(1));
        prefs.failing = false;
        // With writes working again, removing the first printer writes the list, and the second is
        // stored under the id it was given at load.
        awaitTask(controller.remove(given.at(0)));
        QCOMPARE(ids(awaitTask(PrinterSettingsStore(prefs).load())), QStringList{given.at(1)});
    }

    void controllerOverwritesUnreadableData()
    {
        MemoryPreferences prefs;
        // Unreadable text loads as an empty list, and the first save replaces it rather than
        // failing.
        prefs.setString(QStringLiteral("tiloma_printers"), QStringLiteral("garbage"));
        PrinterSettingsController controller{PrinterSettingsStore(prefs)};
        QCOMPARE(ids(*controller.value()), QStringList());
        awaitTask(controller.save(printer(QStringLiteral("k"), PrinterRole::kitchen)));
        QCOMPARE(ids(awaitTask(PrinterSettingsStore(prefs).load())), (QStringList{"k"}));
    }

    void failedWriteKeepsValue()
    {
        FailingPreferences prefs;
        prefs.setString(QStringLiteral("tiloma_printers"), QStringLiteral(R"([{"id":"a"}])"));
        PrinterSettingsController controller{PrinterSettingsStore(prefs)};
        QSignalSpy changed(&controller, &PrinterSettingsController::valueChanged);
        prefs.failing = true;
        // Both a save and a remove throw the store's error, and neither emits valueChanged or
        // alters the value.
        QVERIFY_THROWS_EXCEPTION(PlainError, awaitTask(controller.save(printer(QStringLiteral("b"), PrinterRole::bar))));
        QVERIFY_THROWS_EXCEPTION(PlainError, awaitTask(controller.remove(QStringLiteral("a"))));
        QCOMPARE(changed.size(), 0);
        QCOMPARE(ids(*controller.value()), (QStringList{"a"}));
        // The failed change is not carried into the next one.
        prefs.failing = false;
        awaitTask(controller.save(printer(QStringLiteral("c"), PrinterRole::bar)));
        // The result is a then c, with no b.
        QCOMPARE(ids(*controller.value()), (QStringList{"a", "c"}));
    }
};

QTEST_GUILESS_MAIN(TestPrinterSettings)
#include "tst_printer_settings.moc"
