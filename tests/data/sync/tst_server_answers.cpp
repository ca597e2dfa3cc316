/*
 * Runs each reader of the back office's answers against the fake server over real HTTP and records
 * what the till kept and which reason staff were shown. `init` gives every case a fresh database
 * in a temporary folder, a started fake server, a network manager and a token. It also pulls one
 * product, PLU 7 "House red" at 4.50, so each catalogue case can show that refused rows leave it
 * alone. `read` picks a reader by name, scripts one reply on that reader's route, runs the reader
 * and flattens its result into a `Reading`. `whatIsKeptAndWhy` then compares both fields of that
 * `Reading` with each data row.
 */
#include "fakes/await_task.h"
#include "fakes/fake_back_office.h"

#include "core/errors.h"
#include "core/money.h"
#include "data/account/session_controller.h"
#include "data/account/sign_in_failed.h"
#include "data/commerce/commerce_repository.h"
#include "data/commerce/customer_repository.h"
#include "data/floor/floor_repository.h"
#include "data/floor/prefs_floor_cache.h"
#include "data/sync/catalogue_pull.h"
#include "data/venue/branding_repository.h"
#include "platform/preferences.h"
#include "platform/secret_store.h"
#include "ui/context/void_reasons.h"

#include <QNetworkAccessManager>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;
using Reply = FakeBackOffice::Reply;

namespace {

// What the till keeps of an answer, written out, and the reason staff see when part or all of
// it was refused (empty where the reader stays silent and its defaults or the clamped values are
// what staff see).
struct Reading
{
    // The reader's result flattened into one line, in a layout that differs per reader; rows
    // compare against it as text.
    QString kept;
    // Either a thrown failure's text or the catalogue's refused rows, one per line; empty when the
    // reader neither threw nor refused.
    QString reason;
};

// Serialises through `dump` so the bytes can go out as a raw reply body, exactly as written.
QByteArray json(const Json &value)
{
    return QByteArray::fromStdString(value.dump());
}

// A list answer; each item as given (a braced list of one Json would copy it, not hold it).
QByteArray array(std::initializer_list<Json> items)
{
    // Starting from `Json::array()` makes an empty list serialise as `[]` rather than as null.
    Json list = Json::array();
    for (const Json &item : items)
        list.push_back(item);
    return json(list);
}

// Space-separated with `QString::number`'s default form, so 12.5 reads "12.5" and 10 reads "10",
// as the tender rows expect.
QString numbers(const QList<double> &values)
{
    QStringList out;
    for (const double value : values)
        out << QString::number(value);
    return out.join(QLatin1Char(' '));
}

// Whole-number twin of the list above, used for the cash presets.
QString numbers(const QList<qint64> &values)
{
    QStringList out;
    for (const qint64 value : values)
        out << QString::number(value);
    return out.join(QLatin1Char(' '));
}

// Same layout as the `defaults` text in the data rows, so a clamped load can be compared with it
// whole.
QString tenderKept(const TenderSettings &s)
{
    return QStringLiteral("default %1, presets %2, cash %3, covers %4")
        .arg(QString::number(s.gratuityDefaultBp()), numbers(s.gratuityPresets()), numbers(s.cashPresets()),
             QString::number(s.gratuityMinCovers()));
}

// A text as long as `length`, of one repeated letter.
QString run(qsizetype length, char letter = 'x')
{
    // One letter repeated `length` times; the long-name and long-note rows build their answers
    // from it.
    return QString(length, QLatin1Char(letter));
}

// The text cut to a receipt's length: what a much longer text becomes.
QString cutTo(qsizetype length, char letter = 'x')
{
    // One letter short plus an ellipsis, so the total is still `length`: `cutTo(200)` is 199
    // letters followed by the ellipsis character.
    return run(length - 1, letter) + QChar(0x2026);
}

// Uses the keys the catalogue pull reads; the tax rate defaults to 20 so most rows give only a
// PLU, a name and a price.
Json product(qint64 plu, const char *name, double price, double tax = 20)
{
    return Json{{"pluid", plu}, {"product_name", name}, {"price", price}, {"tax_percentage", tax}};
}

Json table(int number, const Json &more = Json::object())
{
    // `more`'s keys are copied over the table number, so a case can add positions, sizes or a
    // label and leave the rest out.
    Json t{{"table_number", number}};
    for (auto it = more.begin(); it != more.end(); ++it)
        t[it.key()] = it.value();
    return t;
}

} // namespace

// Every reader of the back office's answers, over real HTTP from the fake: what a hostile or
// broken answer leaves in the till, and what staff are told. Readers that keep rows one by one
// refuse the bad row with its reason and keep the rest; a wrong type still spoils a whole answer.
class TestServerAnswers : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // Recreated by `init` for every case, so no row sees products written by another row.
    std::unique_ptr<AppDatabase> m_db;
    // Started afresh in `init`; every reader is pointed at its `apiBase()`.
    std::unique_ptr<FakeBackOffice> m_server;
    std::unique_ptr<QNetworkAccessManager> m_network;
    // Issued by the fake in `init` and handed to every client and repository.
    QString m_token;
    const QString m_office = FakeBackOffice::demoOffice;
    // Deadline passed to each repository built here.
    static constexpr std::chrono::milliseconds kTimeout{3000};

    // Turns any exception into its text through `failureText`. An empty result means the call
    // returned, so callers read "empty" as "no failure".
    static QString failureOf(const std::function<void()> &call)
    {
        try {
            call();
        } catch (...) {
            return failureText(std::current_exception());
        }
        return {};
    }

    QString productsKept() const
    {
        // Ordered by `plu_id` so the joined text is stable: Cake (PLU 2) always comes before House
        // red (PLU 7).
        const std::vector<Product> all =
            m_db->run([](Connection &c) {
                    return c.select<Product>(
                        {&AppDatabase::products(), {}, {OrderTerm::asc(AppDatabase::products().column("plu_id"))}, {}});
                })
                .result();
        QStringList out;
        for (const Product &p : all) {
            // One product reads "PLU name price tax%", for example "2 Cake £3.00 20%".
            out << QStringLiteral("%1 %2 %3 %4%")
                       .arg(QString::number(p.pluId), p.name, money(p.priceMinor), QString::number(p.taxPercentage));
            // The department is added in brackets only when the row carried one.
            if (p.departmentName)
                out.last() += QStringLiteral(" [") + *p.departmentName + QLatin1Char(']');
        }
        // Products are joined with " | ", which the expected texts in the data rows repeat.
        return out.join(QStringLiteral(" | "));
    }

    Reading catalogue(const QByteArray &answer)
    {
        // A fresh client on each call, bearing the token issued in `init`.
        const BackOfficeClient client(m_network.get(), m_server->apiBase(), m_token);
        // The catalogue always gets a 200 here, and `status` is not passed in; only the body
        // varies.
        m_server->scriptOnce("GET", QStringLiteral("/till/products"), Reply::raw(200, answer));
        PullOutcome outcome;
        // The pull's result is kept only when it returns; if it throws, `outcome` stays default
        // and the failure text is used instead.
        const QString failure =
            failureOf([&] { outcome = awaitTask(catalogue_pull::pullCatalogue(client, *m_db, m_office)); });
        // A failure takes the place of the refused list; refused rows are joined by newlines in
        // the order they appeared in the answer.
        return {productsKept(), failure.isEmpty() ? outcome.refused.join(QLatin1Char('\n')) : failure};
    }

    std::unique_ptr<CommerceRepository> commerce() const
    {
        // A new repository for each call, so no case reuses one an earlier case loaded.
        return std::make_unique<CommerceRepository>(m_network.get(), m_server->apiBase(), m_office, m_token, kTimeout);
    }

    Reading read(const QString &reader, int status, const QByteArray &answer)
    {
        // Dispatches on the reader's name as written in the data rows.
        if (reader == QLatin1String("catalogue"))
            return catalogue(answer);
        if (reader == QLatin1String("tender settings")) {
            m_server->scriptOnce("GET", QStringLiteral("/api/tender-settings/public"), Reply::raw(status, answer));
            // Tender settings report no reason: out-of-range values give way to defaults silently,
            // so only the kept text is compared.
            return {tenderKept(awaitTask(commerce()->loadTenderSettings())), {}};
        }
        if (reader == QLatin1String("promotions")) {
            m_server->scriptOnce("GET", QStringLiteral("/api/promotions/public"), Reply::raw(status, answer));
            QStringList kept;
            // Each promotion reads "name / badge", with an empty badge when there is none.
            for (const Promotion &p : awaitTask(commerce()->loadPromotions()))
                kept << p.name() + QStringLiteral(" / ") + p.badgeText().value_or(QString());
            return {kept.join(QStringLiteral(" | ")), {}};
        }
        if (reader == QLatin1String("floor plan")) {
            m_server->scriptOnce("GET", QStringLiteral("/till/floor"), Reply::raw(status, answer));
            // Fresh preferences each time, so the floor cache starts empty and the result comes
            // from this answer alone.
            MemoryPreferences preferences;
            FloorRepository repo(m_network.get(), m_server->apiBase(),
                                 std::make_unique<PrefsFloorCache>(preferences, m_office), m_office, m_token, kTimeout);
            QStringList kept;
            for (const FloorRoom &room : awaitTask(repo.load())) {
                for (const FloorTable &t : room.tables) {
                    // One entry per table: room name, number, quoted label, position and size.
                    kept << QStringLiteral("%1: %2 \"%3\" at %4,%5 size %6x%7")
                                .arg(room.name, QString::number(t.tableNumber), t.label.value_or(QString()),
                                     QString::number(t.posX), QString::number(t.posY), QString::number(t.width),
                                     QString::number(t.height));
                }
            }
            return {kept.join(QStringLiteral(" | ")), {}};
        }
        if (reader == QLatin1String("branding")) {
            m_server->scriptOnce("GET", QStringLiteral("/api/branding/public"), Reply::raw(status, answer));
            BrandingRepository repo(m_network.get(), m_server->apiBase(), m_office, m_token, kTimeout);
            const Branding b = awaitTask(repo.load());
            // Venue, address lines joined by ", ", header note and footer note; an empty field
            // shows as nothing between the separators.
            return {
                QStringList{b.venueName, b.addressLines().join(QStringLiteral(", ")), b.headerNote, b.footerNote}.join(
                    QStringLiteral(" | ")),
                {}};
        }
        if (reader == QLatin1String("customers")) {
            m_server->scriptOnce("GET", QStringLiteral("/till/customers"), Reply::raw(status, answer));
            const CustomerRepository customers(m_network.get(), m_server->apiBase(), m_office, m_token, kTimeout);
            QStringList kept;
            for (const TillCustomer &c : awaitTask(customers.search(QString())))
                kept << c.name + QStringLiteral(" / ") + c.phone.value_or(QString());
            return {kept.join(QStringLiteral(" | ")), {}};
        }
        // Void reasons are parsed straight from a built response with no server call, so no route
        // is scripted for them.
        if (reader == QLatin1String("void reasons")) {
            HttpResponse response;
            response.status = status;
            response.body = answer;
            // An answer the parser rejects yields an empty list, and so an empty kept text.
            return {VoidReasons::fromResponse(response).value_or(QStringList{}).join(QStringLiteral(" | ")), {}};
        }
        if (reader == QLatin1String("voucher check")) {
            m_server->scriptOnce("GET", QStringLiteral("/api/vouchers/validate"), Reply::raw(status, answer));
            // The voucher code and amount are fixed; the kept text is the voucher's name and the
            // reason is its problem text.
            const VoucherCheck check = awaitTask(commerce()->checkVoucher(QStringLiteral("V1"), 1000));
            return {check.name().value_or(QString()), check.problem()};
        }
        if (reader == QLatin1String("gift card lookup")) {
            m_server->scriptOnce("GET", QStringLiteral("/api/gift-cards/lookup"), Reply::raw(status, answer));
            const auto repo = commerce();
            // Only the failure text is compared; a lookup that returned would leave the reason
            // empty and fail the row.
            return {{}, failureOf([&] { awaitTask(repo->giftCard(QStringLiteral("G1"))); })};
        }
        if (reader == QLatin1String("sign-in")) {
            m_server->scriptOnce("POST", QStringLiteral("/api/login"), Reply::raw(status, answer));
            MemoryPreferences preferences;
            MemorySecretStore secrets;
            // The controller runs on in-memory preferences and secrets, so nothing from a sign-in
            // outlives the case.
            SessionController controller(&preferences, &secrets, m_network.get());
            // `build` runs before `signIn`, as the controller is set up this way before every
            // sign-in in these tests.
            awaitTask(controller.build());
            const QString failure = failureOf([&] {
                awaitTask(
                    controller.signIn(m_server->apiBase(), FakeBackOffice::demoEmail, FakeBackOffice::demoPassword));
            });
            // The session's name is read even when sign-in threw, so a failed sign-in shows an
            // empty name.
            return {controller.session().name().value_or(QString()), failure};
        }
        // An unknown reader name gives a text no row expects, so a misspelt row fails its
        // comparison.
        return {QStringLiteral("no such reader"), {}};
    }

private slots:
    void init()
    {
        // Each case gets its own folder, so each gets its own database.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        const QString folder = m_dir->path();
        // The database finds its folder through this callable.
        m_db = std::make_unique<AppDatabase>([folder] { return folder; });
        m_server = std::make_unique<FakeBackOffice>();
        QVERIFY(m_server->start());
        m_network = std::make_unique<QNetworkAccessManager>();
        // The token that every reader in the case uses.
        m_token = m_server->issueToken(FakeBackOffice::demoEmail);
        // A product already on the till, which no refused row may overwrite.
        const BackOfficeClient client(m_network.get(), m_server->apiBase(), m_token);
        // Served once: the next request on this route in a case is answered by that case's own
        // reply.
        m_server->scriptOnce("GET", QStringLiteral("/till/products"),
                             Reply::raw(200, json(Json::array({product(7, "House red", 4.5)}))));
        // Runs to the end before any case starts, so House red is already stored.
        awaitTask(catalogue_pull::pullCatalogue(client, *m_db, m_office));
    }
    void cleanup()
    {
        // Torn down in the reverse order of creation, the folder last, after the database that
        // lives in it.
        m_network.reset();
        m_server.reset();
        m_db.reset();
        m_dir.reset();
    }

    void whatIsKeptAndWhy_data()
    {
        QTest::addColumn<QString>("reader");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<QString>("reason");
        // House red as `productsKept` prints it; catalogue rows end with it unless they sort after
        // PLU 7.
        const QString wine = QStringLiteral("7 House red \u00a34.50 20%");
        // Status defaults to 200 and the reason to empty, so most rows give only a name, a reader,
        // an answer and what is kept.
        const auto row = [](const char *name, const char *reader, const QByteArray &answer, const QString &kept,
                            const QString &reason = QString(), int status = 200) {
            QTest::newRow(name) << QString::fromLatin1(reader) << status << answer << kept << reason;
        };
        // A valid second row, which shows that refusing one row still writes the others.
        const Json cake = product(2, "Cake", 3);
        const QString cakeKept = QStringLiteral("2 Cake \u00a33.00 20%");

        // The catalogue: a row no product can have is refused with its reason; the rest are written.
        row("catalogue: VAT of 1e308", "catalogue", array({product(1, "Tea", 1, 1e308), cake}), cakeKept + " | " + wine,
            "PLU 1 (Tea): the VAT rate 1e+308% is not between 0% and 100%.");
        // Below 0% is refused just as above 100% is.
        row("catalogue: negative VAT", "catalogue", array({product(1, "Tea", 1, -20), cake}), cakeKept + " | " + wine,
            "PLU 1 (Tea): the VAT rate -20% is not between 0% and 100%.");
        // 0 and 100 are both inside the range and both kept.
        row("catalogue: VAT of 0 and of 100", "catalogue",
            array({product(1, "Stamp", 1, 0), product(2, "Tax", 1, 100)}),
            "1 Stamp \u00a31.00 0% | 2 Tax \u00a31.00 100% | " + wine);
        row("catalogue: negative price", "catalogue", array({product(1, "Tea", -5.0), cake}), cakeKept + " | " + wine,
            "PLU 1 (Tea): the price -\u00a35.00 is below zero.");
        // The PLU range starts at 1, so 0 is refused.
        row("catalogue: PLU 0", "catalogue", array({product(0, "Tea", 1), cake}), cakeKept + " | " + wine,
            "PLU 0 (Tea): the PLU is not between 1 and 99999999999999.");
        row("catalogue: negative PLU", "catalogue", array({product(-5, "", 1), cake}), cakeKept + " | " + wine,
            "PLU -5: the PLU is not between 1 and 99999999999999.");
        // The largest 64-bit value is far beyond the top of the PLU range and is refused.
        row("catalogue: PLU 2^63-1", "catalogue", array({product(9223372036854775807LL, "Tea", 1), cake}),
            cakeKept + " | " + wine, "PLU 9223372036854775807 (Tea): the PLU is not between 1 and 99999999999999.");
        // Exactly the top of the range is kept, and it sorts after PLU 7.
        row("catalogue: the highest PLU", "catalogue", array({product(99999999999999LL, "Barcode", 1)}),
            wine + " | 99999999999999 Barcode \u00a31.00 20%");
        // Because PLU 7 appears twice, neither copy is taken, and the stored House red keeps its
        // 4.50.
        row("catalogue: one PLU twice", "catalogue",
            array({product(7, "House red", 0.01), product(7, "Rose", 5), cake}), cakeKept + " | " + wine,
            "PLU 7: listed 2 times in one answer, so none was taken.");
        // A row can earn two reasons: PLU 3 "A" is refused for its price and again for appearing
        // twice, and the reasons follow answer order.
        row("catalogue: several refusals in answer order", "catalogue",
            array({product(3, "A", -1), product(3, "B", 1), product(4, "C", 1, 101)}), wine,
            "PLU 3 (A): the price -\u00a31.00 is below zero.\nPLU 3: listed 2 times in one answer, so none was "
            "taken.\nPLU 4 (C): the VAT rate 101% is not between 0% and 100%.");
        // Written as raw text because a `Json` value cannot hold 1e400; the whole pull fails, and
        // only the stored product remains.
        row("catalogue: a number beyond any double", "catalogue",
            "[{\"pluid\":1,\"product_name\":\"Tea\",\"price\":1,\"tax_percentage\":1e400}]", wine,
            "Exception: The server's answer could not be read (the product list holds a number too large to "
            "read: 1e400).");
        // The string price fails the whole answer, so the valid Cake row is not written either.
        row("catalogue: a wrong type still spoils the whole answer", "catalogue",
            array({cake, Json{{"pluid", 3}, {"price", "1.00"}}}), wine,
            "Exception: The server's answer could not be read (\"price\" is not a number).");
        // Text: control characters and direction overrides are taken out; names fit a receipt.
        row("catalogue: NUL, BEL and CR-LF in a name", "catalogue",
            array({Json{{"pluid", 1},
                        {"product_name", std::string("Tea\0\a\r\nPot", 10)},
                        {"price", 1},
                        {"department_name", "Hot\tdrinks\x7f"}}}),
            "1 Tea Pot \u00a31.00 0% [Hot drinks] | " + wine);
        // Direction controls are removed, so the stored name cannot reorder the price text beside
        // it on a receipt.
        row("catalogue: a right-to-left override", "catalogue",
            array({product(1, "\u202eRTL override 9.99", 1), product(2, "Iso\u2066late\u2069d \u202aembed\u202c", 1)}),
            "1 RTL override 9.99 \u00a31.00 20% | 2 Isolated embed \u00a31.00 20% | " + wine);
        // 100,000 letters are stored as 200 characters, the last being the ellipsis.
        row("catalogue: a name of 100 kB", "catalogue", array({product(1, toStdString(run(100000)).c_str(), 1)}),
            "1 " + cutTo(200) + " \u00a31.00 20% | " + wine);
        // Exactly 200 characters are kept whole; the cut starts only above that length.
        row("catalogue: a name of exactly 200 characters", "catalogue",
            array({product(1, toStdString(run(200, 'y')).c_str(), 1)}),
            "1 " + run(200, 'y') + " \u00a31.00 20% | " + wine);

        // Tender settings: a rate outside 0-100 %, a preset outside what a till takes and a
        // negative minimum of covers give way to the defaults, silently as every load of them.
        const QString defaults =
            QStringLiteral("default 125, presets 5 10 12.5 15 20, cash 500 1000 2000 5000, covers 0");
        // A rate far out of range brings back the default value, not a clamped one.
        row("tender: automatic gratuity of 1e9", "tender settings", json({{"gratuity_default_bp", 1000000000}}),
            defaults);
        // A negative rate also falls back to the default.
        row("tender: negative gratuity", "tender settings", json({{"gratuity_default_bp", -5}}), defaults);
        // 1000 is kept as given, the top value this reader accepts.
        row("tender: gratuity of 100 %", "tender settings", json({{"gratuity_default_bp", 1000}}),
            "default 1000, presets 5 10 12.5 15 20, cash 500 1000 2000 5000, covers 0");
        // One out-of-range cash preset brings back the whole default list.
        row("tender: a cash preset of 1e17 pence", "tender settings", json({{"cash_presets", "99999999999999999"}}),
            defaults);
        // 500 and 1000000 are kept; 1000001, 0 and -100 are dropped, so the range is 1 to 1000000
        // inclusive.
        row("tender: cash presets kept up to 10,000 pounds", "tender settings",
            json({{"cash_presets", "500, 1000000, 1000001, 0, -100"}}),
            "default 125, presets 5 10 12.5 15 20, cash 500 1000000, covers 0");
        // In-range presets are kept in the order given; 150 and -5 are dropped.
        row("tender: gratuity presets beyond 100 % or below 0", "tender settings",
            json({{"gratuity_presets", "10, 150, -5, 12.5"}}),
            "default 125, presets 10 12.5, cash 500 1000 2000 5000, covers 0");
        // When every preset is dropped, the default list returns instead of an empty one.
        row("tender: no gratuity preset left", "tender settings", json({{"gratuity_presets", "150, 1e9"}}), defaults);
        // A negative minimum falls back to the default of 0.
        row("tender: negative minimum of covers", "tender settings", json({{"gratuity_min_covers", -3}}), defaults);
        // A valid minimum is kept as given.
        row("tender: a minimum of covers", "tender settings", json({{"gratuity_min_covers", 6}}),
            "default 125, presets 5 10 12.5 15 20, cash 500 1000 2000 5000, covers 6");

        // Promotions: the badge and the name as the basket and the receipt show them.
        row("promotions: a badge with an override and a bell", "promotions",
            array({Json{{"id", 1}, {"name", "Happy\r\nhour"}, {"badge_text", "\u202eHALF PRICE\a"}}}),
            "Happy hour / HALF PRICE");

        // The floor plan: every table is brought inside the grid, one by one.
        row("floor: a table of 1e9 by 1e9", "floor plan",
            array({Json{{"name", "Main"},
                        {"tables", Json::array({table(1, {{"width", 1000000000}, {"height", 1000000000}})})}}}),
            "Main: 1 \"\" at 0,0 size 40x40");
        // Positions are clamped one table at a time: table 1's huge x becomes 198 and its -5 y
        // becomes 0, while table 2 keeps its x of 4.
        row("floor: places beyond the grid", "floor plan",
            array({Json{{"name", "Main"},
                        {"tables", {table(1, {{"pos_x", 1000000000}, {"pos_y", -5}}), table(2, {{"pos_x", 4}})}}}}),
            "Main: 1 \"\" at 198,0 size 2x2 | Main: 2 \"\" at 4,0 size 2x2");
        // A zero width and a negative height both become 1.
        row("floor: sizes of nothing", "floor plan",
            array({Json{{"name", "Main"}, {"tables", Json::array({table(1, {{"width", 0}, {"height", -3}})})}}}),
            "Main: 1 \"\" at 0,0 size 1x1");
        // Controls are removed from both the room name and the label; the CR-LF becomes a single
        // space.
        row("floor: a label and a room name with controls", "floor plan",
            array({Json{{"name", "Bar\r\nroom"}, {"tables", Json::array({table(1, {{"label", "\u202eWindow\a"}})})}}}),
            "Bar room: 1 \"Window\" at 0,0 size 2x2");

        // Branding: the receipt's head and foot; a note keeps its line breaks.
        row("branding: controls in the rows", "branding",
            json({{"venue_name", "\u202eThe Anchor\a"},
                  {"address_line1", "1 Quay\r\nStreet"},
                  {"footer_note", "Line one\r\nLine two\a"}}),
            "The Anchor | 1 Quay Street |  | Line one\nLine two");
        // A 100 kB header note is cut to 1000 characters; the empty address and footer show as
        // nothing between the separators.
        row("branding: a header of 100 kB", "branding",
            json({{"venue_name", "Anchor"}, {"header_note", toStdString(run(100000))}}),
            "Anchor |  | " + cutTo(1000) + " | ");

        // Customers, void reasons, vouchers: names and reasons as staff read them.
        row("customers: a name with an override", "customers",
            array({Json{{"id", "c1"}, {"name", std::string("Ann\u202e Lee\0", 11)}, {"phone", "0770\r\n0900"}}}),
            "Ann Lee / 0770 0900");
        // Each reason is cleaned; the 5000-letter one is cut to 200 characters.
        row("void reasons: controls and a long reason", "void reasons",
            array({"Spilt\r\ndrink\a", toStdString(run(5000))}), "Spilt drink | " + cutTo(200));
        // Both the voucher name and the refusal reason are cleaned; the reason's CR-LF becomes a
        // space.
        row("voucher: a refusal with controls", "voucher check",
            json({{"code", "V1"},
                  {"valid", false},
                  {"name", "Welcome\a"},
                  {"reasons", Json::array({"\u202eExpired\r\nin May"})}}),
            "Welcome", "Expired in May");

        // Error texts from the server: cleaned, their line breaks kept, cut to a screen's worth.
        row("gift card: an error with controls", "gift card lookup",
            json({{"error", "No such card\a\u202e\r\nAsk the office."}}), {}, "No such card\nAsk the office.", 404);
        // Even on a 500, the error text is cut to 200 characters before staff see it.
        row("sign-in: an error of 200 kB", "sign-in", json({{"error", toStdString(run(200000))}}), {}, cutTo(200), 500);
        // The signed-in name is cleaned of its override and bell before it is kept.
        row("sign-in: a user name with controls", "sign-in",
            json({{"token", "t"},
                  {"user", {{"email", "a@b.test"}, {"name", "\u202eMorgan\a"}, {"officeEmail", "o@b.test"}}}}),
            "Morgan");
    }

    void whatIsKeptAndWhy()
    {
        QFETCH(QString, reader);
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        QFETCH(QString, kept);
        QFETCH(QString, reason);
        // Every row goes through `read`, so a row tests one reader by its name alone.
        const Reading reading = read(reader, status, answer);
        QCOMPARE(reading.kept, kept);
        QCOMPARE(reading.reason, reason);
    }
};

// Runs without a GUI application, since no case here draws anything.
QTEST_GUILESS_MAIN(TestServerAnswers)
#include "tst_server_answers.moc"
