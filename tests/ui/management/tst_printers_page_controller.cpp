/*
 * Checks PrintersPageController and its PrinterDialogController without a window, each over a real
 * PrinterSettingsController and PrinterSettingsStore. These sit on in-memory preferences, on a
 * variant whose writes can be made to throw, or on a settings file on disk. The Page fixture wires
 * the page to the controller, fixes the random seed so new ids repeat, and reads the stored list
 * back through a fresh store. A typical test seeds JSON under the store's key, opens the dialog
 * with editRole, sets its fields, and awaits saveDialogTask or removeTask. It then compares the
 * read-back and the per-role section maps the cards are drawn from. Data rows pin down how typed
 * text is trimmed and parsed, and which defaults apply when it cannot be read.
 */
#include "core/json.h"
#include "fakes/await_task.h"

#include "core/errors.h"
#include "platform/preferences.h"
#include "platform/settings_preferences.h"
#include "printing/printer_settings_controller.h"
#include "ui/management/printers_page_controller.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

// A store whose writes fail, as a full or read-only settings file would.
class FailingPreferences : public MemoryPreferences
{
public:
    // Flipped by a test mid-run. While true, every setString throws before the base stores
    // anything, so the preference text stays as it was; reads still work.
    bool failing = false;
    void setString(const QString &key, const QString &value) override
    {
        if (failing)
            throw PlainError(QStringLiteral("disk full"));
        MemoryPreferences::setString(key, value);
    }
};

// Sets only id, role and name; every other field keeps PrinterConfig's own defaults.
PrinterConfig printer(const QString &id, PrinterRole role, const QString &name)
{
    PrinterConfig p;
    p.id = id;
    p.role = role;
    p.name = name;
    return p;
}

// The page over the real settings controller and store on the given preferences.
struct Page
{
    // Members are initialized in declaration order (settings, then page, then preferences), so
    // settings is built from the parameter, not the still-unset member. The page is destroyed
    // first, before the controller it points at.
    explicit Page(Preferences &preferences)
        : settings(PrinterSettingsStore(preferences)), preferences(preferences)
    {
        page.setSettingsController(&settings);
        // A fixed seed makes the ids drawn for new printers repeat between runs;
        // newPrintersGetARoleId reseeds it to predict them.
        page.setRandomSeed(417);
    }

    // The list as stored, read back by a fresh store.
    PrinterSettings stored() const
    {
        // A fresh store shows what reached the preferences rather than what the page or controller
        // keep in memory.
        PrinterSettingsStore store(preferences);
        return awaitTask(store.load());
    }
    QString storedText() const
    {
        // Returns the raw stored text, or an empty string when the key was never written; used to
        // prove that nothing, or nothing new, was stored.
        return preferences.getString(QString::fromLatin1(PrinterSettingsStore::kKey)).value_or(QString());
    }
    // Sections are indexed by the role's integer value, which cardsShowTheFirstPrinterOfEachRole
    // checks holds for all three roles.
    QVariantMap section(PrinterRole role) const { return page.sections().at(static_cast<int>(role)).toMap(); }

    PrinterSettingsController settings;
    PrintersPageController page;
    // Held by reference, so the preferences must outlive the Page.
    Preferences &preferences;
};

void store(Preferences &preferences, const PrinterSettings &settings)
{
    // Seeds the list directly as compact JSON under the store's key, bypassing the controller.
    preferences.setString(QString::fromLatin1(PrinterSettingsStore::kKey), dumpCompact(settings.toJson()));
}

QStringList ids(const PrinterSettings &settings)
{
    QStringList out;
    // Keeps stored order, so comparisons also check where each printer sits.
    for (const PrinterConfig &p : settings.printers)
        out << p.id;
    return out;
}

} // namespace

class TestPrintersPageController : public QObject
{
    Q_OBJECT

private slots:
    void addingOpensWithTheRoleDefaults_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("name");
        // Each role's add dialog is titled and named after the role; the other defaults checked
        // below are the same for every role.
        QTest::newRow("receipt") << int(PrinterRole::receipt) << "Add receipt printer" << "Receipt printer";
        QTest::newRow("kitchen") << int(PrinterRole::kitchen) << "Add kitchen printer" << "Kitchen printer";
        QTest::newRow("bar") << int(PrinterRole::bar) << "Add bar printer" << "Bar printer";
    }
    void addingOpensWithTheRoleDefaults()
    {
        QFETCH(int, role);
        QFETCH(QString, title);
        QFETCH(QString, name);
        MemoryPreferences preferences;
        Page p(preferences);
        QVERIFY(!p.page.isLoading());
        // Empty preferences mean no printer for any role, so editRole below opens in add mode.
        QVERIFY(!p.section(PrinterRole(role)).value(QStringLiteral("hasPrinter")).toBool());
        QSignalSpy opened(&p.page, &PrintersPageController::dialogOpenChanged);

        p.page.editRole(role);

        // Exactly one dialogOpenChanged signal for the open.
        QCOMPARE(opened.size(), 1);
        QVERIFY(p.page.isDialogOpen());
        const PrinterDialogController *dialog = p.page.dialog();
        QVERIFY(!dialog->isEditing());
        QCOMPARE(dialog->titleText(), title);
        QCOMPARE(dialog->nameText(), name);
        // A new printer starts as serial on an 80mm roll, yet the network port is prefilled as
        // 9100 too, so switching kind shows a port already filled in.
        QCOMPARE(dialog->kind(), PrinterKind::serial);
        QCOMPARE(dialog->kindName(), QStringLiteral("serial"));
        QCOMPARE(dialog->widthMm(), 80);
        QCOMPARE(dialog->widthHint(), QStringLiteral("Standard receipt roll \u2014 48 characters per line."));
        QCOMPARE(dialog->hostText(), QString());
        QCOMPARE(dialog->portText(), QStringLiteral("9100"));
        QCOMPARE(dialog->serialText(), QString());
        QCOMPARE(dialog->baudText(), QStringLiteral("9600"));
    }

    void editingOpensWithThePrinter_data()
    {
        QTest::addColumn<QString>("storedJson");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("entries"); // name, host, port, serial, baud
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("width");
        QTest::newRow("network kitchen")
            << R"([{"id":"kitchen-1","name":"Pass","kind":"network","role":"kitchen","host":"10.0.0.7","port":9101,"serial_port":null,"baud_rate":9600,"paper_width_mm":58}])"
            << "Edit kitchen printer" << QStringList{"Pass", "10.0.0.7", "9101", "", "9600"} << "network" << 58;
        // A null host shows as an empty field; the serial port and baud rate come from the record.
        QTest::newRow("serial receipt without host")
            << R"([{"id":"receipt-2","name":"Front","kind":"serial","role":"receipt","host":null,"port":9100,"serial_port":"COM3","baud_rate":19200,"paper_width_mm":80}])"
            << "Edit receipt printer" << QStringList{"Front", "", "9100", "COM3", "19200"} << "serial" << 80;
        // Only the role stored: the record's defaults show as they would be saved.
        QTest::newRow("bare bar record") << R"([{"role":"bar"}])" << "Edit bar printer"
                                         << QStringList{"Printer", "", "9100", "", "9600"} << "network" << 80;
    }
    void editingOpensWithThePrinter()
    {
        QFETCH(QString, storedJson);
        QFETCH(QString, title);
        QFETCH(QStringList, entries);
        QFETCH(QString, kind);
        QFETCH(int, width);
        MemoryPreferences preferences;
        preferences.setString(QString::fromLatin1(PrinterSettingsStore::kKey), storedJson);
        Page p(preferences);
        // value(0) gives a default config on an empty list; here the list has one entry, and its
        // role picks the card to edit.
        const PrinterConfig stored = p.stored().printers.value(0);

        p.page.editRole(int(stored.role));

        const PrinterDialogController *dialog = p.page.dialog();
        QVERIFY(dialog->isEditing());
        QCOMPARE(dialog->titleText(), title);
        QCOMPARE((QStringList{dialog->nameText(), dialog->hostText(), dialog->portText(), dialog->serialText(),
                              dialog->baudText()}),
                 entries);
        QCOMPARE(dialog->kindName(), kind);
        QCOMPARE(dialog->widthMm(), width);
    }

    // What "Save" stores for what was typed, read back from the preference store.
    void saveStoresTheTypedPrinter_data()
    {
        QTest::addColumn<QStringList>("entries"); // name, host, port, serial, baud
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("expected"); // the stored object without its id
        // The expected strings depend on toJson's key order, since dumpCompact output is compared
        // as text; role follows kind in that order.
        const QString head = R"("role":"kitchen",)";
        QTest::newRow("defaults") << QStringList{"Kitchen printer", "", "9100", "", "9600"} << "serial" << 80
                                  << R"({"name":"Kitchen printer","kind":"serial",)" + head
                                         + R"("host":null,"port":9100,"serial_port":null,"baud_rate":9600,"paper_width_mm":80})";
        // Every text field is trimmed on save, and the serial port is stored even though the kind
        // is network.
        QTest::newRow("trimmed entries") << QStringList{"  Pass  ", " 192.168.1.50 ", " 9101 ", " COM4 ", " 19200 "}
                                         << "network" << 58
                                         << R"({"name":"Pass","kind":"network",)" + head
                                                + R"("host":"192.168.1.50","port":9101,"serial_port":"COM4","baud_rate":19200,"paper_width_mm":58})";
        // A name that trims to nothing falls back to the role's default name.
        QTest::newRow("blank name") << QStringList{"   ", "", "9100", "", "9600"} << "serial" << 80
                                    << R"({"name":"Kitchen printer","kind":"serial",)" + head
                                           + R"("host":null,"port":9100,"serial_port":null,"baud_rate":9600,"paper_width_mm":80})";
        // A host or serial port that trims to nothing is stored as null; a tab counts as blank.
        QTest::newRow("blank host and serial port") << QStringList{"P", "  ", "9100", "\t", "9600"} << "network" << 80
                                                    << R"({"name":"P","kind":"network",)" + head
                                                           + R"("host":null,"port":9100,"serial_port":null,"baud_rate":9600,"paper_width_mm":80})";
        const auto ports = [](const QString &port, const QString &baud) {
            return QStringList{"P", "h", port, "s", baud};
        };
        const QString tailFmt = R"({"name":"P","kind":"network",)" + head
                                + R"("host":"h","port":%1,"serial_port":"s","baud_rate":%2,"paper_width_mm":80})";
        // Port text that wholeNumber cannot read falls back to 9100, here because a letter o
        // stands in place of a zero.
        QTest::newRow("port with a letter") << ports("91o0", "9600") << "network" << 80 << tailFmt.arg(9100).arg(9600);
        QTest::newRow("empty port") << ports("", "9600") << "network" << 80 << tailFmt.arg(9100).arg(9600);
        // A number that does read is stored as typed with no range check, so 0, 70000 and -1 all
        // land as they are.
        QTest::newRow("port 0 as typed") << ports("0", "9600") << "network" << 80 << tailFmt.arg(0).arg(9600);
        QTest::newRow("port above 65535 as typed") << ports("70000", "9600") << "network" << 80
                                                   << tailFmt.arg(70000).arg(9600);
        QTest::newRow("negative port as typed") << ports("-1", "9600") << "network" << 80 << tailFmt.arg(-1).arg(9600);
        // A leading plus is accepted, so +9101 stores 9101; decimal, hex and grouped forms are not
        // read and fall back to 9100.
        QTest::newRow("signed port") << ports("+9101", "9600") << "network" << 80 << tailFmt.arg(9101).arg(9600);
        QTest::newRow("decimal port") << ports("9100.5", "9600") << "network" << 80 << tailFmt.arg(9100).arg(9600);
        QTest::newRow("hex port") << ports("0x10", "9600") << "network" << 80 << tailFmt.arg(9100).arg(9600);
        QTest::newRow("grouped port") << ports("9,100", "9600") << "network" << 80 << tailFmt.arg(9100).arg(9600);
        // 99999999999 is above the int maximum of 2147483647, so it does not read as a whole
        // number and falls back to 9100 like any other unreadable text.
        QTest::newRow("port beyond a record") << ports("99999999999", "9600") << "network" << 80
                                              << tailFmt.arg(9100).arg(9600);
        // The baud rate follows the same rule, with 9600 as its fallback.
        QTest::newRow("empty baud rate") << ports("9100", "") << "network" << 80 << tailFmt.arg(9100).arg(9600);
        QTest::newRow("baud rate with letters") << ports("9100", "fast") << "network" << 80
                                                << tailFmt.arg(9100).arg(9600);
        QTest::newRow("baud rate as typed") << ports("9100", "115200") << "network" << 80
                                            << tailFmt.arg(9100).arg(115200);
    }
    void saveStoresTheTypedPrinter()
    {
        QFETCH(QStringList, entries);
        QFETCH(QString, kind);
        QFETCH(int, width);
        QFETCH(QString, expected);
        MemoryPreferences preferences;
        Page p(preferences);
        p.page.editRole(int(PrinterRole::kitchen));
        PrinterDialogController *dialog = p.page.dialog();
        dialog->setNameText(entries.at(0));
        dialog->setHostText(entries.at(1));
        dialog->setPortText(entries.at(2));
        dialog->setSerialText(entries.at(3));
        dialog->setBaudText(entries.at(4));
        dialog->setKindName(kind);
        dialog->setWidthMm(width);

        // Awaiting the save task means the write has finished before the checks read it back.
        awaitTask(p.page.saveDialogTask());

        QVERIFY(!p.page.isDialogOpen());
        const PrinterSettings stored = p.stored();
        QCOMPARE(stored.printers.size(), 1);
        Json json = stored.printers.at(0).toJson();
        // The id carries a drawn number, so only its role prefix is checked; the id is then erased
        // and the rest compared as text.
        QVERIFY(json["id"].get<std::string>().starts_with("kitchen-"));
        json.erase("id");
        QCOMPARE(dumpCompact(json), expected);
        // The kitchen card already shows the saved name, trimmed or defaulted as above.
        QCOMPARE(p.section(PrinterRole::kitchen).value(QStringLiteral("name")).toString(),
                 toQString(json["name"].get<std::string>()));
    }

    void wholeNumbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("value");
        // Surrounding spaces and one leading sign are accepted; anything else in the text, or no
        // digits at all, gives nullopt.
        QTest::newRow("digits") << "9100" << true << 9100;
        QTest::newRow("spaces") << " 42 " << true << 42;
        QTest::newRow("minus") << "-7" << true << -7;
        QTest::newRow("plus") << "+7" << true << 7;
        QTest::newRow("sign only") << "-" << false << 0;
        QTest::newRow("empty") << "" << false << 0;
        QTest::newRow("inner space") << "91 00" << false << 0;
        // Only ASCII digits count, so digits from other scripts and exponent notation are
        // rejected.
        QTest::newRow("arabic-indic digits") << QString::fromUtf8("\u0669\u0661") << false << 0;
        QTest::newRow("exponent") << "1e3" << false << 0;
        // The result must fit an int: 2147483647 reads, one more does not.
        QTest::newRow("int max") << "2147483647" << true << 2147483647;
        QTest::newRow("beyond int") << "2147483648" << false << 0;
    }
    void wholeNumbers()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(int, value);
        const std::optional<int> read = PrinterDialogController::wholeNumber(text);
        QCOMPARE(read.has_value(), valid);
        if (valid)
            QCOMPARE(*read, value);
    }

    // A new printer's id is its role's name and a number drawn from the page's generator.
    void newPrintersGetARoleId()
    {
        MemoryPreferences preferences;
        Page p(preferences);
        // Reseeded after construction so the expected generator below draws the same sequence.
        p.page.setRandomSeed(99);
        // QRandomGenerator is deterministic for a given seed; the test expects the page to draw
        // one value per new printer, in the order they are saved.
        QRandomGenerator expected(99);
        const QString first = QStringLiteral("bar-") + QString::number(expected.generate());
        const QString second = QStringLiteral("receipt-") + QString::number(expected.generate());

        p.page.editRole(int(PrinterRole::bar));
        awaitTask(p.page.saveDialogTask());
        p.page.editRole(int(PrinterRole::receipt));
        awaitTask(p.page.saveDialogTask());

        // Stored order follows save order (bar before receipt), not role order.
        QCOMPARE(ids(p.stored()), (QStringList{first, second}));
        QCOMPARE(p.section(PrinterRole::bar).value(QStringLiteral("printerId")).toString(), first);
        // generate() returns a 32-bit unsigned value of at most 4294967295, hence one to ten
        // digits.
        const QRegularExpression shape(QStringLiteral("^(receipt|kitchen|bar)-[0-9]{1,10}$"));
        QVERIFY(shape.match(first).hasMatch());
    }

    // Over a real settings file: editing keeps the printer's id and place, and the entries of
    // the hidden connection are stored too.
    void editKeepsIdPlaceAndHiddenConnection()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("preferences.ini"));
        PrinterConfig kitchen = printer(QStringLiteral("kitchen-7"), PrinterRole::kitchen, QStringLiteral("Pass"));
        kitchen.host = QStringLiteral("192.168.1.60");
        kitchen.port = 9101;
        {
            SettingsPreferences preferences(path);
            store(preferences, PrinterSettings{{printer(QStringLiteral("receipt-1"), PrinterRole::receipt, QStringLiteral("Front")),
                                                kitchen,
                                                printer(QStringLiteral("bar-3"), PrinterRole::bar, QStringLiteral("Bar"))}});
        }
        SettingsPreferences preferences(path);
        Page p(preferences);

        p.page.editRole(int(PrinterRole::kitchen));
        PrinterDialogController *dialog = p.page.dialog();
        QCOMPARE(dialog->titleText(), QStringLiteral("Edit kitchen printer"));
        dialog->setNameText(QStringLiteral("Hot pass"));
        // Switching to serial hides host and port on the page but leaves them in the dialog, and
        // the save keeps them.
        dialog->setKind(PrinterKind::serial);
        dialog->setSerialText(QStringLiteral("COM5"));
        dialog->setBaudText(QStringLiteral("38400"));
        QCOMPARE(dialog->hostText(), QStringLiteral("192.168.1.60")); // hidden, kept
        awaitTask(p.page.saveDialogTask());

        // A third object on the same path reads back what the save left in the file.
        SettingsPreferences reread(path);
        const PrinterSettings stored = awaitTask(PrinterSettingsStore(reread).load());
        // The edited printer keeps its id and stays between the other two.
        QCOMPARE(ids(stored), (QStringList{"receipt-1", "kitchen-7", "bar-3"}));
        const PrinterConfig saved = stored.printers.at(1);
        QCOMPARE(saved.name, QStringLiteral("Hot pass"));
        QCOMPARE(saved.kind, PrinterKind::serial);
        QCOMPARE(saved.host, std::optional<QString>(QStringLiteral("192.168.1.60")));
        QCOMPARE(saved.port, 9101);
        QCOMPARE(saved.serialPort, std::optional<QString>(QStringLiteral("COM5")));
        QCOMPARE(saved.baudRate, 38400);
        // Serial cards read as port @ baud (serial).
        QCOMPARE(p.section(PrinterRole::kitchen).value(QStringLiteral("connectionText")).toString(),
                 QStringLiteral("COM5 @ 38400 (serial)"));
    }

    // A stored printer without an id is given one when read and keeps it when edited, so it is
    // replaced rather than doubled.
    void editingAPrinterWithoutIdReplacesIt()
    {
        MemoryPreferences preferences;
        preferences.setString(QString::fromLatin1(PrinterSettingsStore::kKey), QStringLiteral("[{\"role\":\"bar\"}]"));
        Page p(preferences);
        // The id is given when the record is read. The check after the save needs the page's own
        // read and this separate read to agree on it; otherwise the edit would be stored as a
        // second printer.
        const QString given = p.stored().printers.value(0).id;
        QVERIFY2(given.startsWith(QStringLiteral("bar-")), qPrintable(given));
        p.page.editRole(int(PrinterRole::bar));
        p.page.dialog()->setNameText(QStringLiteral("Cocktail bar"));
        awaitTask(p.page.saveDialogTask());
        const PrinterSettings stored = p.stored();
        QCOMPARE(stored.printers.size(), 1);
        QCOMPARE(stored.printers.at(0).id, given);
        QCOMPARE(stored.printers.at(0).name, QStringLiteral("Cocktail bar"));
    }

    // Two printers kept without an id: each is given its own when the list is read, so editing
    // the kitchen one leaves the receipt one, and Remove takes only the printer it is pressed on.
    void printersWithoutIdsAreEditedAndRemovedApart()
    {
        MemoryPreferences preferences;
        preferences.setString(QString::fromLatin1(PrinterSettingsStore::kKey),
                              QStringLiteral(R"([{"name":"Front","role":"receipt","host":"10.0.0.5"},)"
                                             R"({"name":"Pass","role":"kitchen","host":"10.0.0.6"}])"));
        Page p(preferences);
        const PrinterSettings read = p.stored();
        QCOMPARE(read.printers.size(), 2);
        const QString receiptId = read.printers.at(0).id;
        const QString kitchenId = read.printers.at(1).id;
        QVERIFY2(receiptId.startsWith(QStringLiteral("receipt-")), qPrintable(receiptId));
        QVERIFY2(kitchenId.startsWith(QStringLiteral("kitchen-")), qPrintable(kitchenId));
        // The page's sections carry the same ids as the fresh read, so edits and removals through
        // the page find these records.
        QCOMPARE(p.section(PrinterRole::receipt).value(QStringLiteral("printerId")).toString(), receiptId);
        QCOMPARE(p.section(PrinterRole::kitchen).value(QStringLiteral("printerId")).toString(), kitchenId);

        p.page.editRole(int(PrinterRole::kitchen));
        QCOMPARE(p.page.dialog()->nameText(), QStringLiteral("Pass"));
        p.page.dialog()->setNameText(QStringLiteral("Hot pass"));
        awaitTask(p.page.saveDialogTask());
        PrinterSettings stored = p.stored();
        // Both ids and places are kept, and the receipt printer's fields come back untouched.
        QCOMPARE(ids(stored), (QStringList{receiptId, kitchenId}));
        QCOMPARE(stored.printers.at(0).name, QStringLiteral("Front"));
        QCOMPARE(stored.printers.at(0).host, std::optional<QString>(QStringLiteral("10.0.0.5")));
        QCOMPARE(stored.printers.at(1).name, QStringLiteral("Hot pass"));
        QCOMPARE(p.section(PrinterRole::receipt).value(QStringLiteral("name")).toString(), QStringLiteral("Front"));

        // Removing by the receipt id leaves the kitchen printer with its edited name.
        awaitTask(p.page.removeTask(receiptId));
        stored = p.stored();
        QCOMPARE(ids(stored), QStringList{kitchenId});
        QCOMPARE(stored.printers.at(0).name, QStringLiteral("Hot pass"));
        QVERIFY(!p.section(PrinterRole::receipt).value(QStringLiteral("hasPrinter")).toBool());
        QVERIFY(p.section(PrinterRole::kitchen).value(QStringLiteral("hasPrinter")).toBool());

        // The next run reads the same id, and Remove on it takes the last printer away.
        Page next(preferences);
        QCOMPARE(next.section(PrinterRole::kitchen).value(QStringLiteral("printerId")).toString(), kitchenId);
        awaitTask(next.page.removeTask(kitchenId));
        QCOMPARE(next.stored().printers.size(), 0);
    }

    void cardsShowTheFirstPrinterOfEachRole_data()
    {
        QTest::addColumn<QString>("storedJson");
        QTest::addColumn<int>("role");
        QTest::addColumn<QStringList>("card"); // name, chip, connection, characters, id
        const QString two = R"([{"id":"receipt-1","name":"Front","kind":"network","role":"receipt","host":"192.168.1.50","port":9100,"paper_width_mm":80},)"
                            R"({"id":"receipt-2","name":"Back","kind":"serial","role":"receipt","serial_port":"COM3"}])";
        // Of two receipt printers, only the first in stored order fills the card.
        QTest::newRow("first of two receipts") << two << int(PrinterRole::receipt)
                                               << QStringList{"Front", "80mm", "192.168.1.50:9100 (network)",
                                                              "48 characters per line", "receipt-1"};
        QTest::newRow("narrow serial kitchen")
            << R"([{"id":"kitchen-5","name":"Pass","kind":"serial","role":"kitchen","serial_port":"COM3","baud_rate":9600,"paper_width_mm":58}])"
            << int(PrinterRole::kitchen)
            << QStringList{"Pass", "58mm", "COM3 @ 9600 (serial)", "32 characters per line", "kitchen-5"};
        // Kind and width missing from the record default to network and 80mm, shown as 48
        // characters per line; a missing host reads as (no address).
        QTest::newRow("network without host") << R"([{"id":"bar-1","name":"Bar","role":"bar","port":9102}])"
                                              << int(PrinterRole::bar)
                                              << QStringList{"Bar", "80mm", "(no address):9102 (network)",
                                                             "48 characters per line", "bar-1"};
        // A missing serial port reads as (no port), with the default baud rate of 9600.
        QTest::newRow("serial without port") << R"([{"id":"bar-1","name":"Bar","kind":"serial","role":"bar"}])"
                                             << int(PrinterRole::bar)
                                             << QStringList{"Bar", "80mm", "(no port) @ 9600 (serial)",
                                                            "48 characters per line", "bar-1"};
    }
    void cardsShowTheFirstPrinterOfEachRole()
    {
        QFETCH(QString, storedJson);
        QFETCH(int, role);
        QFETCH(QStringList, card);
        MemoryPreferences preferences;
        preferences.setString(QString::fromLatin1(PrinterSettingsStore::kKey), storedJson);
        Page p(preferences);

        const QVariantList sections = p.page.sections();
        // There are always three sections, in role order, each labelled by printerRoleLabel.
        QCOMPARE(sections.size(), 3);
        for (int i = 0; i < 3; ++i) {
            const QVariantMap section = sections.at(i).toMap();
            QCOMPARE(section.value(QStringLiteral("role")).toInt(), i);
            QCOMPARE(section.value(QStringLiteral("label")).toString(), printerRoleLabel(PrinterRole(i)));
            // Kitchen and bar share the kitchen icon; only receipt has its own.
            QCOMPARE(section.value(QStringLiteral("icon")).toString(),
                     i == 0 ? QStringLiteral("receipt") : QStringLiteral("kitchen"));
            // Only the role with a stored printer reports hasPrinter.
            QCOMPARE(section.value(QStringLiteral("hasPrinter")).toBool(), i == role);
        }
        const QVariantMap section = sections.at(role).toMap();
        QCOMPARE((QStringList{section.value(QStringLiteral("name")).toString(),
                              section.value(QStringLiteral("widthText")).toString(),
                              section.value(QStringLiteral("connectionText")).toString(),
                              section.value(QStringLiteral("charactersText")).toString(),
                              section.value(QStringLiteral("printerId")).toString()}),
                 card);
    }

    // Unreadable stored data shows every role as not set up, and the first save writes over it.
    void unreadableStoreShowsNothingSetUp()
    {
        MemoryPreferences preferences;
        // A JSON object instead of a list reads as no printers rather than failing.
        preferences.setString(QString::fromLatin1(PrinterSettingsStore::kKey), QStringLiteral("{\"not\":\"a list\"}"));
        Page p(preferences);
        for (const QVariant &section : p.page.sections())
            QVERIFY(!section.toMap().value(QStringLiteral("hasPrinter")).toBool());
        p.page.editRole(int(PrinterRole::receipt));
        awaitTask(p.page.saveDialogTask());
        // The save replaces the unreadable text with a list of one.
        QCOMPARE(p.stored().printers.size(), 1);
    }

    void removeTakesThePrinterAwayAtOnce()
    {
        MemoryPreferences preferences;
        store(preferences, PrinterSettings{{printer(QStringLiteral("receipt-1"), PrinterRole::receipt, QStringLiteral("Front")),
                                            printer(QStringLiteral("kitchen-2"), PrinterRole::kitchen, QStringLiteral("Pass"))}});
        Page p(preferences);
        QSignalSpy redraws(&p.page, &PrintersPageController::sectionsChanged);

        awaitTask(p.page.removeTask(QStringLiteral("receipt-1")));

        // At least one sectionsChanged is required; more than one is allowed.
        QVERIFY(redraws.size() >= 1);
        QVERIFY(!p.section(PrinterRole::receipt).value(QStringLiteral("hasPrinter")).toBool());
        QVERIFY(p.section(PrinterRole::kitchen).value(QStringLiteral("hasPrinter")).toBool());
        QCOMPARE(ids(p.stored()), QStringList{QStringLiteral("kitchen-2")});
        // The card offers to add one again.
        p.page.editRole(int(PrinterRole::receipt));
        QVERIFY(!p.page.dialog()->isEditing());
    }

    // Two removals in quick succession both end up in the stored list.
    void quickRemovalsAllLand()
    {
        MemoryPreferences preferences;
        store(preferences, PrinterSettings{{printer(QStringLiteral("receipt-1"), PrinterRole::receipt, QStringLiteral("Front")),
                                            printer(QStringLiteral("kitchen-2"), PrinterRole::kitchen, QStringLiteral("Pass")),
                                            printer(QStringLiteral("bar-3"), PrinterRole::bar, QStringLiteral("Bar"))}});
        Page p(preferences);
        // remove starts a write without returning a task, so the second call runs before the first
        // has finished. QTRY_COMPARE waits until both have landed, which needs the second removal
        // to take effect on top of the first.
        p.page.remove(QStringLiteral("receipt-1"));
        p.page.remove(QStringLiteral("bar-3"));
        QTRY_COMPARE(ids(p.stored()), QStringList{QStringLiteral("kitchen-2")});
        QTRY_VERIFY(!p.section(PrinterRole::bar).value(QStringLiteral("hasPrinter")).toBool());
    }

    // A failed write is not shown: the dialog closes, nothing throws, the page keeps the list.
    void failedWritesKeepThePreviousList()
    {
        FailingPreferences preferences;
        store(preferences, PrinterSettings{{printer(QStringLiteral("kitchen-2"), PrinterRole::kitchen, QStringLiteral("Pass"))}});
        Page p(preferences);
        const QString before = p.storedText();
        // Set after the Page has loaded, so only the writes below fail.
        preferences.failing = true;

        p.page.editRole(int(PrinterRole::receipt));
        awaitTask(p.page.saveDialogTask());
        QVERIFY(!p.page.isDialogOpen());
        // The failed add leaves the receipt card empty: the page shows no printer it could not
        // store.
        QVERIFY(!p.section(PrinterRole::receipt).value(QStringLiteral("hasPrinter")).toBool());

        awaitTask(p.page.removeTask(QStringLiteral("kitchen-2")));
        QVERIFY(p.section(PrinterRole::kitchen).value(QStringLiteral("hasPrinter")).toBool());
        // Both failed writes left the stored text exactly as it was.
        QCOMPARE(p.storedText(), before);

        // The next change after the store recovers still lands.
        preferences.failing = false;
        // Retrying the same removal now lands, so the earlier failure left the page able to write
        // again.
        awaitTask(p.page.removeTask(QStringLiteral("kitchen-2")));
        QVERIFY(!p.section(PrinterRole::kitchen).value(QStringLiteral("hasPrinter")).toBool());
    }

    void cancelWritesNothing()
    {
        MemoryPreferences preferences;
        Page p(preferences);
        p.page.editRole(int(PrinterRole::kitchen));
        p.page.dialog()->setNameText(QStringLiteral("Pass"));
        p.page.cancelDialog();
        QVERIFY(!p.page.isDialogOpen());
        // A late "Save" after the dialog has gone does nothing either.
        awaitTask(p.page.saveDialogTask());
        // An empty string means the key was never written, neither by Cancel nor by the late save.
        QCOMPARE(p.storedText(), QString());
        // Opening again starts from the defaults, not from what was typed.
        p.page.editRole(int(PrinterRole::kitchen));
        QCOMPARE(p.page.dialog()->nameText(), QStringLiteral("Kitchen printer"));
    }

    void choicesTakeOnlyTheirValues()
    {
        PrinterDialogController dialog;
        // A standalone dialog opened for a new receipt printer, since no config is passed.
        dialog.open(PrinterRole::receipt, std::nullopt);
        QSignalSpy changed(&dialog, &PrinterDialogController::choicesChanged);
        // 76 is not one of the roll widths and usb is not a kind, so both are ignored: no
        // choicesChanged, and width and kind stay 80 and serial.
        dialog.setWidthMm(76);
        dialog.setKindName(QStringLiteral("usb"));
        QCOMPARE(changed.size(), 0);
        QCOMPARE(dialog.widthMm(), 80);
        QCOMPARE(dialog.kind(), PrinterKind::serial);
        dialog.setWidthMm(58);
        // 58 is accepted, and its hint reads 32 characters per line.
        QCOMPARE(dialog.widthHint(), QStringLiteral("Narrow roll \u2014 32 characters per line."));
        dialog.setKindName(QStringLiteral("network"));
        QVERIFY(!dialog.isSerial());
        // Each accepted change emitted choicesChanged once, giving two.
        QCOMPARE(changed.size(), 2);
    }

    void loadingWithoutSettings()
    {
        PrintersPageController page;
        // Without a settings controller the page reports loading, and its sections show no
        // printer.
        QVERIFY(page.isLoading());
        for (const QVariant &section : page.sections())
            QVERIFY(!section.toMap().value(QStringLiteral("hasPrinter")).toBool());
        MemoryPreferences preferences;
        PrinterSettingsController settings{PrinterSettingsStore(preferences)};
        QSignalSpy changed(&page, &PrintersPageController::sectionsChanged);
        // setSettingsObject takes any QObject. Given a PrinterSettingsController, it keeps it,
        // loading ends and sectionsChanged fires exactly once.
        page.setSettingsObject(&settings);
        QCOMPARE(page.settingsController(), &settings);
        QVERIFY(!page.isLoading());
        QCOMPARE(changed.size(), 1);
        // Anything else handed over is not a settings controller.
        QObject other;
        page.setSettingsObject(&other);
        QVERIFY(page.isLoading());
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, since none of them needs a window.
QTEST_GUILESS_MAIN(TestPrintersPageController)
#include "tst_printers_page_controller.moc"
