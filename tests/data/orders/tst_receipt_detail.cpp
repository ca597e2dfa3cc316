/*
 * Unit tests pin down how receipt JSON from the back office is read into ReceiptSummary,
 * ReceiptLine, ReceiptTender and ReceiptDetail. They check which fields take defaults when absent,
 * how fractional minor amounts are cut, how texts are cleaned and capped, and which malformed
 * shapes raise TillError. Each test parses a literal with Json::parse and hands it to a fromJson
 * factory. Summary tests pass the fixed m_readAt so that a missing or unreadable close time can be
 * compared exactly. Each data-driven test pairs a _data slot that builds rows with a slot that
 * fetches them by column name, so names and types must match between the two.
 */
#include <QTest>

#include "core/json.h"
#include "core/errors.h"
#include "data/orders/receipt_detail.h"

class TestReceiptDetail : public QObject
{
    Q_OBJECT

    const QDateTime m_readAt{QDate(2025, 5, 1), QTime(10, 30)};

    // Parses the literal and reads a summary as of m_readAt, the time the summary falls back to
    // when closed_at cannot be used.
    ReceiptSummary summary(const char *json) const { return ReceiptSummary::fromJson(Json::parse(json), m_readAt); }

private slots:
    void minimalSummary()
    {
        // Only id is given, so every other field below shows its default: zero for amounts and
        // points, absent for the optional texts and numbers.
        const ReceiptSummary s = summary(R"({"id":"r1"})");
        QCOMPARE(s.id, QStringLiteral("r1"));
        QCOMPARE(s.totalMinor, 0);
        // No figure given is not a figure of 0: the receipt works its VAT out from its lines.
        QCOMPARE(s.taxMinor, std::optional<qint64>());
        QCOMPARE(s.discountMinor, 0);
        // With no closed_at, the close time is the read time passed in.
        QCOMPARE(s.closedAt, m_readAt);
        QVERIFY(!s.tableNumber && !s.customerName && !s.voucherCode && !s.pointsBalance && !s.clerkName &&
                !s.note && !s.covers);
        QCOMPARE(s.voucherMinor, 0);
        QCOMPARE(s.serviceMinor, 0);
        QCOMPARE(s.pointsEarned, 0);
        QCOMPARE(s.pointsRedeemed, 0);
        QVERIFY(!s.hasVoucher());
    }

    void fullSummary()
    {
        // tax_minor 208.9 is expected to read as 208, so a fraction of a minor unit is dropped,
        // not rounded. The extra notes key shows that order_note wins when both are present.
        const ReceiptSummary s = summary(R"({"id":"r2","total_minor":1250,"tax_minor":208.9,"discount_minor":100,)"
            R"("closed_at":"2025-02-03T14:05:09Z","table_number":12,"customer_name":"Bo","voucher_code":"V",)"
            R"("voucher_minor":50,"service_minor":150,"points_earned":12,"points_redeemed":3,"points_balance":99,)"
            R"("clerk_name":"Ann","order_note":"no ice","notes":"ignored","covers":4})");
        QCOMPARE(s.totalMinor, 1250);
        QCOMPARE(s.taxMinor, std::optional<qint64>(208));
        QCOMPARE(s.discountMinor, 100);
        // A Z suffix yields a UTC time.
        QCOMPARE(s.closedAt, QDateTime(QDate(2025, 2, 3), QTime(14, 5, 9), Qt::UTC));
        QCOMPARE(s.tableNumber, std::optional<qint64>(12));
        QCOMPARE(s.customerName, std::optional<QString>(QStringLiteral("Bo")));
        QCOMPARE(s.voucherCode, std::optional<QString>(QStringLiteral("V")));
        QCOMPARE(s.voucherMinor, 50);
        QCOMPARE(s.serviceMinor, 150);
        QCOMPARE(s.pointsEarned, 12);
        QCOMPARE(s.pointsRedeemed, 3);
        QCOMPARE(s.pointsBalance, std::optional<qint64>(99));
        QCOMPARE(s.clerkName, std::optional<QString>(QStringLiteral("Ann")));
        QCOMPARE(s.note, std::optional<QString>(QStringLiteral("no ice")));
        QCOMPARE(s.covers, std::optional<qint64>(4));
    }

    void closeTimeKeepsItsOwnClock()
    {
        // Both the +01:00 offset and the 250 ms fraction are kept. The time is not shifted to UTC,
        // so the date stays on the 3rd instead of becoming 22:30 UTC.
        const ReceiptSummary s = summary(R"({"id":"r","closed_at":"2025-02-03T23:30:00.250+01:00"})");
        QCOMPARE(s.closedAt.time(), QTime(23, 30, 0, 250));
        QCOMPARE(s.closedAt.date(), QDate(2025, 2, 3));
        QCOMPARE(s.closedAt.offsetFromUtc(), 3600);
    }

    void unreadableCloseTimeIsNow_data()
    {
        QTest::addColumn<QString>("value");
        // Each row is raw JSON spliced into closed_at. A non-timestamp string, the empty string,
        // null and a bare number all fall back to the read time.
        QTest::newRow("garbage") << QStringLiteral("\"yesterday\"");
        QTest::newRow("empty") << QStringLiteral("\"\"");
        QTest::newRow("null") << QStringLiteral("null");
        QTest::newRow("number") << QStringLiteral("1700000000");
    }
    void unreadableCloseTimeIsNow()
    {
        QFETCH(QString, value);
        // qPrintable yields a pointer that is valid only for this full expression, which is enough
        // because summary parses the text at once.
        const ReceiptSummary s = summary(qPrintable(QStringLiteral("{\"id\":\"r\",\"closed_at\":%1}").arg(value)));
        QCOMPARE(s.closedAt, m_readAt);
    }

    void noteFallsBackToNotes_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<std::optional<QString>>("note");
        // order_note is preferred, and notes is used only when order_note is absent or null.
        QTest::newRow("notes only") << QStringLiteral(R"({"id":"r","notes":"B"})") << std::optional<QString>("B");
        QTest::newRow("both") << QStringLiteral(R"({"id":"r","order_note":"A","notes":"B"})")
                              << std::optional<QString>("A");
        QTest::newRow("order note null") << QStringLiteral(R"({"id":"r","order_note":null,"notes":"B"})")
                                         << std::optional<QString>("B");
        QTest::newRow("neither") << QStringLiteral(R"({"id":"r"})") << std::optional<QString>();
    }
    void noteFallsBackToNotes()
    {
        QFETCH(QString, json);
        QFETCH(std::optional<QString>, note);
        // Calls fromJson without a read time because only note is checked.
        QCOMPARE(ReceiptSummary::fromJson(Json::parse(json.toStdString())).note, note);
    }

    void hasVoucher_data()
    {
        QTest::addColumn<qint64>("minor");
        QTest::addColumn<std::optional<QString>>("code");
        QTest::addColumn<bool>("has");
        // An empty code with no amount is no voucher. A non-empty code counts even at zero amount,
        // and a nonzero amount counts without a code.
        QTest::newRow("nothing") << qint64(0) << std::optional<QString>() << false;
        QTest::newRow("empty code") << qint64(0) << std::optional<QString>(QString()) << false;
        QTest::newRow("code, zero") << qint64(0) << std::optional<QString>("V") << true;
        QTest::newRow("amount") << qint64(10) << std::optional<QString>() << true;
    }
    void hasVoucher()
    {
        QFETCH(qint64, minor);
        QFETCH(std::optional<QString>, code);
        QFETCH(bool, has);
        // Default-constructed with only the two voucher fields set, so hasVoucher depends on
        // nothing else.
        ReceiptSummary s;
        s.voucherMinor = minor;
        s.voucherCode = code;
        QCOMPARE(s.hasVoucher(), has);
    }

    // Every text of a receipt from the back office is cleaned as the till prints server texts:
    // no controls, no direction overrides (which print "SPRING10" as "01GNIRPS"), one line.
    void summaryTextsAreCleaned_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("voucher code") << "voucher_code";
        QTest::newRow("customer name") << "customer_name";
        QTest::newRow("clerk name") << "clerk_name";
    }
    void summaryTextsAreCleaned()
    {
        QFETCH(QString, key);
        Json json = Json::parse(R"({"id":"r"})");
        // Controls and direction marks are dropped and the CR LF pair becomes one space, so the
        // expected text is SPRING 10.
        json[key.toStdString()] = "\u202eSPRING\r\n10\a\u202c";
        const ReceiptSummary s = ReceiptSummary::fromJson(json, m_readAt);
        const std::optional<QString> read = key == QLatin1String("voucher_code")    ? s.voucherCode
                                            : key == QLatin1String("customer_name") ? s.customerName
                                                                                    : s.clerkName;
        QCOMPARE(read, std::optional<QString>(QStringLiteral("SPRING 10")));
        // A 5000-character text checks the length cap: the read text is cut to 200 characters
        // rather than refused.
        json[key.toStdString()] = std::string(5000, 'V');
        const ReceiptSummary longOne = ReceiptSummary::fromJson(json, m_readAt);
        const std::optional<QString> cut = key == QLatin1String("voucher_code")    ? longOne.voucherCode
                                           : key == QLatin1String("customer_name") ? longOne.customerName
                                                                                   : longOne.clerkName;
        QCOMPARE(cut.value_or(QString()).size(), 200);
    }

    void lines()
    {
        // An empty object gives a line of quantity 1, not 0, with no note and all other numbers at
        // zero.
        const ReceiptLine defaults = ReceiptLine::fromJson(Json::parse("{}"));
        QCOMPARE(defaults.name, QString());
        QCOMPARE(defaults.quantity, 1.0);
        QCOMPARE(defaults.unitPriceMinor, 0);
        QVERIFY(!defaults.note);
        QCOMPARE(defaults.taxPercentage, 0.0);

        const ReceiptLine l = ReceiptLine::fromJson(Json::parse(
            R"({"name":"Tea","quantity":0.5,"unit_price_minor":199.9,"note":" hot ","tax_percentage":12.5})"));
        QCOMPARE(l.name, QStringLiteral("Tea"));
        QCOMPARE(l.quantity, 0.5);
        QCOMPARE(l.unitPriceMinor, 199);
        // A note keeps its surrounding spaces. Only an empty or all-blank note counts as absent,
        // as the two checks below show.
        QCOMPARE(l.note, std::optional<QString>(QStringLiteral(" hot ")));
        QCOMPARE(l.taxPercentage, 12.5);

        QVERIFY(!ReceiptLine::fromJson(Json::parse(R"({"note":"   "})")).note);
        QVERIFY(!ReceiptLine::fromJson(Json::parse(R"({"note":""})")).note);
    }

    void tenders()
    {
        const ReceiptTender t = ReceiptTender::fromJson(Json::parse(R"({"method":"cash","amount_minor":2000})"));
        QCOMPARE(t.method, QStringLiteral("cash"));
        QCOMPARE(t.amountMinor, 2000);
        // With both keys absent, a tender has an empty method and a zero amount.
        const ReceiptTender empty = ReceiptTender::fromJson(Json::parse("{}"));
        QCOMPARE(empty.method, QString());
        QCOMPARE(empty.amountMinor, 0);
    }

    void detail()
    {
        // The detail takes its summary from order and its items from the lines and payments
        // arrays. The read time reaches the nested summary, so with no closed_at its close time is
        // m_readAt.
        const ReceiptDetail d = ReceiptDetail::fromJson(
            Json::parse(R"({"order":{"id":"r9"},"lines":[{"name":"A"},{"name":"B"}],)"
            R"("payments":[{"method":"card","amount_minor":5}]})"),
            m_readAt);
        QCOMPARE(d.order.id, QStringLiteral("r9"));
        QCOMPARE(d.order.closedAt, m_readAt);
        QCOMPARE(d.lines.size(), 2);
        QCOMPARE(d.lines[1].name, QStringLiteral("B"));
        QCOMPARE(d.payments.size(), 1);
        QCOMPARE(d.payments[0].amountMinor, 5);
    }

    void wrongShapes_data()
    {
        QTest::addColumn<QString>("json");
        // Every row must make ReceiptDetail::fromJson throw TillError. The id must be a string,
        // and order, lines and payments must be present with the right types. Numbers given as
        // text are refused rather than converted.
        QTest::newRow("no id") << QStringLiteral(R"({"order":{},"lines":[],"payments":[]})");
        QTest::newRow("null id") << QStringLiteral(R"({"order":{"id":null},"lines":[],"payments":[]})");
        QTest::newRow("numeric id") << QStringLiteral(R"({"order":{"id":7},"lines":[],"payments":[]})");
        QTest::newRow("no order") << QStringLiteral(R"({"lines":[],"payments":[]})");
        QTest::newRow("no lines") << QStringLiteral(R"({"order":{"id":"r"},"payments":[]})");
        QTest::newRow("no payments") << QStringLiteral(R"({"order":{"id":"r"},"lines":[]})");
        QTest::newRow("lines not array") << QStringLiteral(R"({"order":{"id":"r"},"lines":{},"payments":[]})");
        QTest::newRow("line not object") << QStringLiteral(R"({"order":{"id":"r"},"lines":[1],"payments":[]})");
        QTest::newRow("text total") << QStringLiteral(R"({"order":{"id":"r","total_minor":"12"},"lines":[],"payments":[]})");
        QTest::newRow("text quantity") << QStringLiteral(R"({"order":{"id":"r"},"lines":[{"quantity":"2"}],"payments":[]})");
        // Summary totals and line prices drop a fraction, but a tender amount with a fraction is
        // rejected.
        QTest::newRow("fractional tender") << QStringLiteral(
            R"({"order":{"id":"r"},"lines":[],"payments":[{"amount_minor":12.5}]})");
        QTest::newRow("tender as text") << QStringLiteral(
            R"({"order":{"id":"r"},"lines":[],"payments":[{"amount_minor":"12"}]})");
        // 1e300 cannot be held as a whole minor amount, so it must raise an error instead of being
        // clamped or wrapped.
        QTest::newRow("total beyond pence") << QStringLiteral(
            R"({"order":{"id":"r","total_minor":1e300},"lines":[],"payments":[]})");
        QTest::newRow("name as number") << QStringLiteral(R"({"order":{"id":"r"},"lines":[{"name":3}],"payments":[]})");
        QTest::newRow("not an object") << QStringLiteral(R"([])");
    }
    void wrongShapes()
    {
        QFETCH(QString, json);
        // The macro passes only if the call throws TillError; any other exception, or none, fails
        // the row.
        QVERIFY_THROWS_EXCEPTION(TillError, ReceiptDetail::fromJson(Json::parse(json.toStdString())));
    }
};

// Runs the tests with a core application object and no GUI.
QTEST_GUILESS_MAIN(TestReceiptDetail)
#include "tst_receipt_detail.moc"
