/*
 * Checks how Branding reads a back-office JSON answer, what its built-in defaults are, how it
 * copies in logo bytes and how it folds the address fields into printable lines. Each slot parses
 * a literal through the read helper, so the rules pinned here are those of Branding::fromJson.
 * Absent or null keys fall back, with footer text, 80 mm paper and flags off. Flags count as on
 * only for a few spellings of one, and a key of the wrong JSON type throws TillError instead of
 * being skipped. Data-driven slots pair a _data table with a slot that fetches one row at a time.
 */
#include <QTest>

#include "core/json.h"
#include "data/venue/branding.h"
#include "core/errors.h"

class TestBranding : public QObject
{
    Q_OBJECT

    static Branding read(const char *json) { return Branding::fromJson(Json::parse(json)); }

private slots:
    void emptyAnswer()
    {
        // An empty object keeps every flag off, unlike Branding::defaults(), so an answer that
        // omits a flag turns that section off; footer text and paper width still fall back to
        // their set values.
        const Branding b = read("{}");
        QCOMPARE(b.venueName, QString());
        QVERIFY(!b.logoUrl);
        QCOMPARE(b.footerMessage, QStringLiteral("Thank you for your custom"));
        QCOMPARE(b.paperWidthMm, 80);
        QVERIFY(!b.showLogo && !b.showVatBreakdown && !b.showBarcode && !b.showQr && !b.showServedBy &&
                !b.showPoweredBy);
        QVERIFY(!b.logoBytes);
    }

    void builtInDefault()
    {
        // The built-in default turns on every section except the QR code, whose address stays
        // empty, and carries no logo address or bytes.
        const Branding b = Branding::defaults();
        QCOMPARE(b.venueName, QString());
        QCOMPARE(b.footerMessage, QStringLiteral("Thank you for your custom"));
        QCOMPARE(b.paperWidthMm, 80);
        QVERIFY(b.showLogo && b.showVatBreakdown && b.showBarcode && b.showServedBy && b.showPoweredBy);
        QVERIFY(!b.showQr);
        QCOMPARE(b.qrUrl, QString());
        QVERIFY(!b.logoBytes && !b.logoUrl);
    }

    void everyField()
    {
        // The flags use four spellings that all read as on (1, true, "1" and 1.0), and the
        // logo_bytes key is ignored, so the JSON never supplies logo bytes.
        const Branding b = read(R"({"venue_name":"Bistro","logo_url":"/logo.png","address_line1":"1 High St",)"
            R"("address_line2":"Unit 2","city":"Leeds","postcode":"LS1","phone":"0113","website":"b.test",)"
            R"("vat_number":"GB1","company_number":"C1","header_note":"H","footer_message":"Bye","footer_note":"F",)"
            R"("social_line":"@b","paper_width_mm":58,"show_logo":1,"show_vat_breakdown":true,"show_barcode":"1",)"
            R"("show_qr":1.0,"qr_url":"https://q.test","show_served_by":true,"show_powered_by":true,)"
            R"("logo_bytes":"ignored"})");
        QCOMPARE(b.venueName, QStringLiteral("Bistro"));
        // logoUrl is optional, so a key that is present is told apart from one that is absent.
        QCOMPARE(b.logoUrl, std::optional<QString>(QStringLiteral("/logo.png")));
        QCOMPARE(b.addressLine1, QStringLiteral("1 High St"));
        QCOMPARE(b.addressLine2, QStringLiteral("Unit 2"));
        QCOMPARE(b.city, QStringLiteral("Leeds"));
        QCOMPARE(b.postcode, QStringLiteral("LS1"));
        QCOMPARE(b.phone, QStringLiteral("0113"));
        QCOMPARE(b.website, QStringLiteral("b.test"));
        QCOMPARE(b.vatNumber, QStringLiteral("GB1"));
        QCOMPARE(b.companyNumber, QStringLiteral("C1"));
        QCOMPARE(b.headerNote, QStringLiteral("H"));
        QCOMPARE(b.footerMessage, QStringLiteral("Bye"));
        QCOMPARE(b.footerNote, QStringLiteral("F"));
        QCOMPARE(b.socialLine, QStringLiteral("@b"));
        QCOMPARE(b.paperWidthMm, 58);
        QVERIFY(b.showLogo && b.showVatBreakdown && b.showBarcode && b.showQr && b.showServedBy && b.showPoweredBy);
        QCOMPARE(b.qrUrl, QStringLiteral("https://q.test"));
        QVERIFY(!b.logoBytes);
    }

    void nullsReadAsAbsent()
    {
        // Null is treated like a missing key, not as a type error, for plain strings, the optional
        // URL, the width and the flags alike.
        const Branding b = read(R"({"venue_name":null,"logo_url":null,"footer_message":null,"paper_width_mm":null,)"
            R"("show_logo":null})");
        QCOMPARE(b.venueName, QString());
        QVERIFY(!b.logoUrl);
        QCOMPARE(b.footerMessage, QStringLiteral("Thank you for your custom"));
        QCOMPARE(b.paperWidthMm, 80);
        QVERIFY(!b.showLogo);
    }

    void paperWidth_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("width");
        // Only 58 survives: a fractional part is dropped before the check, so 58.0 and 58.7 become
        // 58, while any other value falls back to 80, including negatives, 1e300 and a value
        // beyond the signed 64-bit range.
        QTest::newRow("58") << QStringLiteral("58") << 58;
        QTest::newRow("58.0") << QStringLiteral("58.0") << 58;
        QTest::newRow("58.7") << QStringLiteral("58.7") << 58;
        QTest::newRow("57") << QStringLiteral("57") << 80;
        QTest::newRow("59") << QStringLiteral("59") << 80;
        QTest::newRow("80") << QStringLiteral("80") << 80;
        QTest::newRow("-58") << QStringLiteral("-58") << 80;
        QTest::newRow("huge") << QStringLiteral("1e300") << 80;
        QTest::newRow("unsigned") << QStringLiteral("18446744073709551615") << 80;
    }
    void paperWidth()
    {
        QFETCH(QString, value);
        QFETCH(int, width);
        // The row's text is spliced into the object unquoted, so each value reaches the parser as
        // a JSON number.
        QCOMPARE(read(qPrintable(QStringLiteral("{\"paper_width_mm\":%1}").arg(value))).paperWidthMm, width);
    }

    void flags_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("on");
        // On only for a numeric one (1 or 1.0), the boolean true and the string "1". Other numbers
        // such as 2, the strings "true" and "yes", and an array all read as off instead of
        // throwing.
        QTest::newRow("1") << QStringLiteral("1") << true;
        QTest::newRow("1.0") << QStringLiteral("1.0") << true;
        QTest::newRow("true") << QStringLiteral("true") << true;
        QTest::newRow("text 1") << QStringLiteral("\"1\"") << true;
        QTest::newRow("0") << QStringLiteral("0") << false;
        QTest::newRow("2") << QStringLiteral("2") << false;
        QTest::newRow("false") << QStringLiteral("false") << false;
        QTest::newRow("text true") << QStringLiteral("\"true\"") << false;
        QTest::newRow("text yes") << QStringLiteral("\"yes\"") << false;
        QTest::newRow("array") << QStringLiteral("[1]") << false;
    }
    void flags()
    {
        QFETCH(QString, value);
        QFETCH(bool, on);
        // The same value goes to two flags in one object, so a rule applied to only one key would
        // fail here.
        const Branding b = read(qPrintable(QStringLiteral("{\"show_qr\":%1,\"show_logo\":%1}").arg(value)));
        QCOMPARE(b.showQr, on);
        QCOMPARE(b.showLogo, on);
    }

    void wrongTypesAreUnreadable_data()
    {
        QTest::addColumn<QString>("json");
        // Unlike flags, the width, text and URL fields are strict: a wrong JSON type throws, even
        // a width written as "58", and so does a top-level value that is not an object.
        QTest::newRow("width as text") << QStringLiteral(R"({"paper_width_mm":"58"})");
        QTest::newRow("name as number") << QStringLiteral(R"({"venue_name":5})");
        QTest::newRow("logo url as object") << QStringLiteral(R"({"logo_url":{}})");
        QTest::newRow("qr url as bool") << QStringLiteral(R"({"qr_url":true})");
        QTest::newRow("not an object") << QStringLiteral(R"([])");
    }
    void wrongTypesAreUnreadable()
    {
        QFETCH(QString, json);
        QVERIFY_THROWS_EXCEPTION(TillError, Branding::fromJson(Json::parse(json.toStdString())));
    }

    void withLogoBytes()
    {
        const Branding b = Branding::defaults();
        // withLogoBytes is const and returns a changed copy: the source keeps no bytes, other
        // fields carry over, and passing nullopt clears the bytes again.
        const Branding withLogo = b.withLogoBytes(QByteArray("png"));
        QCOMPARE(withLogo.logoBytes, std::optional<QByteArray>(QByteArray("png")));
        QVERIFY(!b.logoBytes);
        QCOMPARE(withLogo.showLogo, b.showLogo);
        QVERIFY(!withLogo.withLogoBytes(std::nullopt).logoBytes);
    }

    void addressLines_data()
    {
        QTest::addColumn<QStringList>("fields"); // line 1, line 2, city, postcode
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("all") << QStringList{"1 High St", "Unit 2", "Leeds", "LS1 1AA"}
                             << QStringList{"1 High St", "Unit 2", "Leeds LS1 1AA"};
        QTest::newRow("no city") << QStringList{"1 High St", "Unit 2", "", "LS1 1AA"}
                                 << QStringList{"1 High St", "Unit 2", "LS1 1AA"};
        QTest::newRow("no postcode") << QStringList{"1 High St", "", "Leeds", ""} << QStringList{"1 High St", "Leeds"};
        QTest::newRow("blank line 2") << QStringList{"1 High St", "   ", "", "LS1"} << QStringList{"1 High St", "LS1"};
        QTest::newRow("blank city") << QStringList{"", "", "  ", ""} << QStringList{};
        QTest::newRow("empty") << QStringList{"", "", "", ""} << QStringList{};
    }
    void addressLines()
    {
        QFETCH(QStringList, fields);
        QFETCH(QStringList, lines);
        // A default-constructed Branding is used so only the four address fields vary.
        Branding b;
        b.addressLine1 = fields[0];
        b.addressLine2 = fields[1];
        b.city = fields[2];
        b.postcode = fields[3];
        QCOMPARE(b.addressLines(), lines);
    }
};

QTEST_GUILESS_MAIN(TestBranding)
#include "tst_branding.moc"
