/*
 * Tests CustomerPickerController and NewCustomerController against a FakeBackOffice reached over a
 * real QNetworkAccessManager, with a fresh CustomerRepository for every test. Calls that talk to
 * the server are used through their Task form and waited on with awaitTask. That lets a test check
 * the state just after a call and again after its answer. The picker is opened before searching,
 * sends one search per text change and shows only the newest answer or failure. A pick, a
 * dismissal or a new customer ends a showing with a single finished signal. The dialog tests cover
 * trimming, discount parsing, a failed add and a close while busy.
 */
#include "fakes/await_task.h"
#include "data/commerce/customer_repository.h"
#include "fakes/fake_back_office.h"
#include "ui/sale/customer_picker_controller.h"
#include "ui/sale/new_customer_controller.h"

#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>
#include <memory>

using namespace std::chrono_literals;
using Reply = FakeBackOffice::Reply;
// Declared so QTest data columns and QFETCH can hold replies and optional texts.
Q_DECLARE_METATYPE(FakeBackOffice::Reply)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// The path used by every search (GET) and every add (POST).
const QString kCustomers = QStringLiteral("/till/customers");

QStringList namesOf(const QList<TillCustomer> &customers)
{
    QStringList names;
    for (const TillCustomer &customer : customers)
        names << customer.name;
    return names;
}

// Reads a TillCustomer out of a signal argument; an argument holding anything else gives a
// default-constructed TillCustomer, as QVariant::value does.
TillCustomer customerOf(const QVariant &value)
{
    return value.value<TillCustomer>();
}

// Sets only the fields the picker's text helpers read; the id is always "c1".
TillCustomer made(std::optional<QString> phone, std::optional<QString> email, const QString &type = QStringLiteral("none"),
                  qint64 value = 0, const QString &name = QStringLiteral("Ann"))
{
    TillCustomer customer;
    customer.id = QStringLiteral("c1");
    customer.name = name;
    customer.phone = std::move(phone);
    customer.email = std::move(email);
    customer.discountType = type;
    customer.discountValue = value;
    return customer;
}

} // namespace

class TestCustomerPickerController : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeBackOffice> m_server;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::shared_ptr<CustomerRepository> m_repository;

    std::unique_ptr<CustomerPickerController> picker()
    {
        return std::make_unique<CustomerPickerController>(m_repository);
    }
    // A picker shown with the empty search answered.
    std::unique_ptr<CustomerPickerController> openPicker()
    {
        auto controller = picker();
        // Waits for the opening empty search, so the picker is shown with the three seeded
        // customers listed.
        awaitTask(controller->openTask());
        return controller;
    }
    // The body of the newest POST, or a null Json when nothing was posted.
    Json lastCreateBody() const
    {
        const auto posted = m_server->requests("POST", kCustomers);
        return posted.isEmpty() ? Json() : posted.last().json();
    }

private slots:
    void init()
    {
        m_server = std::make_unique<FakeBackOffice>();
        // A server that fails to start fails the test before anything is built on it.
        QVERIFY(m_server->start());
        m_network = std::make_unique<QNetworkAccessManager>();
        // The repository acts for the demo office with a token the fake server issued for the demo
        // e-mail.
        m_repository = std::make_shared<CustomerRepository>(m_network.get(), m_server->apiBase(),
                                                            FakeBackOffice::demoOffice,
                                                            m_server->issueToken(FakeBackOffice::demoEmail));
    }
    void cleanup()
    {
        // Released in reverse order of creation: the repository was handed the network manager's
        // raw pointer and the server's address, so it goes first.
        m_repository.reset();
        m_network.reset();
        m_server.reset();
    }

    void startsLoadingAndListsEveryoneOnOpen()
    {
        auto controller = picker();
        // A new picker already counts as loading, with nothing shown, before any request.
        QVERIFY(controller->isLoading());
        QCOMPARE(controller->view(), CustomerPickerController::View::Loading);
        QVERIFY(!controller->isShown());

        // openTask shows the picker at once, but the view stays Loading and the status empty until
        // the answer lands.
        auto opening = controller->openTask();
        QVERIFY(controller->isShown());
        QCOMPARE(controller->view(), CustomerPickerController::View::Loading);
        QCOMPARE(controller->statusText(), QString());
        awaitTask(std::move(opening));

        QCOMPARE(controller->view(), CustomerPickerController::View::List);
        QCOMPARE(namesOf(controller->results()),
                 QStringList({QStringLiteral("Alex Green"), QStringLiteral("Bea Rossi"), QStringLiteral("Chen Wei")}));
        const auto sent = m_server->requests("GET", kCustomers);
        QCOMPARE(sent.size(), 1);
        // The opening search sends no q parameter at all rather than an empty one.
        QVERIFY(!sent[0].queryValue(QStringLiteral("q")));
        QCOMPARE(controller->searchText(), QString());
    }

    void typingNarrowsOnEveryKeystroke()
    {
        auto controller = openPicker();
        // Each search is awaited before the next, so these do not overlap.
        awaitTask(controller->searchTask(QStringLiteral("b")));
        QCOMPARE(namesOf(controller->results()), QStringList({QStringLiteral("Bea Rossi")}));
        awaitTask(controller->searchTask(QStringLiteral("be")));
        awaitTask(controller->searchTask(QStringLiteral("bez")));
        // "bez" matches nobody, so the view turns Empty and the status says so.
        QCOMPARE(controller->view(), CustomerPickerController::View::Empty);
        QCOMPARE(controller->statusText(), QStringLiteral("No customers found."));
        awaitTask(controller->searchTask(QStringLiteral("be")));
        QCOMPARE(namesOf(controller->results()), QStringList({QStringLiteral("Bea Rossi")}));

        // One request per change of the text, each with the whole text.
        QStringList queries;
        for (const auto &request : m_server->requests("GET", kCustomers))
            queries << request.queryValue(QStringLiteral("q")).value_or(QStringLiteral("<none>"));
        QCOMPARE(queries, QStringList({QStringLiteral("<none>"), QStringLiteral("b"), QStringLiteral("be"),
                                       QStringLiteral("bez"), QStringLiteral("be")}));
    }

    void settingTheTextSearches()
    {
        auto controller = openPicker();
        QSignalSpy state(controller.get(), &CustomerPickerController::stateChanged);
        // setSearchText starts the search itself and marks loading before it returns; QTRY_VERIFY
        // then spins the event loop until the answer arrives.
        controller->setSearchText(QStringLiteral("chen"));
        QCOMPARE(controller->searchText(), QStringLiteral("chen"));
        QVERIFY(controller->isLoading());
        QTRY_VERIFY(!controller->isLoading());
        QCOMPARE(namesOf(controller->results()), QStringList({QStringLiteral("Chen Wei")}));
        // At least one change for the start of the search and one for its answer.
        QVERIFY(state.count() >= 2);

        // The same text again is no change.
        controller->setSearchText(QStringLiteral("chen"));
        QVERIFY(!controller->isLoading());
        // Two GETs: the opening one and "chen"; the repeated text sent none.
        QCOMPARE(m_server->count("GET", kCustomers), 2);
    }

    void failedSearchShowsTheNetworkText_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("failure"); // empty: the transport's own text
        QTest::newRow("network down") << Reply::dropped() << QString();
        QTest::newRow("server error") << Reply::json(500, Json{{"error", "boom"}})
                                      << QStringLiteral("Exception: Customer search failed (500).");
    }
    void failedSearchShowsTheNetworkText()
    {
        QFETCH(Reply, reply);
        QFETCH(QString, failure);
        auto controller = openPicker();
        m_server->script("GET", kCustomers, reply);
        awaitTask(controller->searchTask(QStringLiteral("a")));

        QCOMPARE(controller->view(), CustomerPickerController::View::Error);
        QVERIFY(!controller->isLoading());
        if (failure.isEmpty()) {
            // "Exception: " is 11 characters, so the size check asks for some text after the
            // prefix.
            QVERIFY2(controller->errorText().startsWith(QLatin1String("Exception: "))
                         && controller->errorText().size() > 11,
                     qPrintable(controller->errorText()));
        } else {
            QCOMPARE(controller->errorText(), failure);
        }
        // The status puts a fixed line before the error text.
        QCOMPARE(controller->statusText(), QStringLiteral("Customers need the network.\n") + controller->errorText());
        // The earlier answer is kept but not shown.
        QCOMPARE(controller->results().size(), 3);

        // The next keystroke tries again.
        m_server->clearScripts();
        // Starting a new search clears the error and returns to Loading before any answer comes.
        auto retry = controller->searchTask(QStringLiteral("al"));
        QCOMPARE(controller->errorText(), QString());
        QCOMPARE(controller->view(), CustomerPickerController::View::Loading);
        awaitTask(std::move(retry));
        QCOMPARE(controller->view(), CustomerPickerController::View::List);
        QCOMPARE(namesOf(controller->results()), QStringList({QStringLiteral("Alex Green")}));
    }

    // Only the answer to the newest text is shown, whichever answer arrives last.
    void onlyTheNewestSearchIsShown_data()
    {
        QTest::addColumn<bool>("olderIsSlower");
        QTest::newRow("older answer arrives last") << true;
        QTest::newRow("older answer arrives first") << false;
    }
    void onlyTheNewestSearchIsShown()
    {
        QFETCH(bool, olderIsSlower);
        auto controller = openPicker();
        // The slow query waits 400 ms at the server while the other is answered at once. With
        // olderIsSlower true, "Alex" is slow, so the "Bea" answer lands first and the later "Alex"
        // answer must be dropped. With it false, "Bea" is slow, so the "Alex" answer lands first
        // and must not be shown while "Bea" is still awaited.
        const QString slowQuery = olderIsSlower ? QStringLiteral("Alex") : QStringLiteral("Bea");
        QList<QString> answered;
        // Records each q the server receives, so the test can confirm that both searches were
        // really sent.
        m_server->scriptHandler("GET", kCustomers, [slowQuery, &answered](const FakeBackOffice::Request &request) {
            const QString q = request.queryValue(QStringLiteral("q")).value_or(QString());
            answered << q;
            return Reply::demoAfter(q == slowQuery ? 400ms : 0ms);
        });

        auto older = controller->searchTask(QStringLiteral("Alex"));
        auto newer = controller->searchTask(QStringLiteral("Bea"));
        if (olderIsSlower) {
            awaitTask(std::move(newer));
            QCOMPARE(namesOf(controller->results()), QStringList({QStringLiteral("Bea Rossi")}));
            awaitTask(std::move(older)); // its answer has arrived now, and is dropped
        } else {
            awaitTask(std::move(older));
            // The "Alex" answer has arrived but is not for the newest text, so the picker stays
            // loading on the opening list.
            QVERIFY(controller->isLoading());
            QCOMPARE(controller->view(), CustomerPickerController::View::Loading);
            QCOMPARE(controller->results().size(), 3); // still the opening answer
            awaitTask(std::move(newer));
        }
        QCOMPARE(answered.size(), 2);
        QVERIFY(!controller->isLoading());
        QCOMPARE(controller->searchText(), QStringLiteral("Bea"));
        QCOMPARE(namesOf(controller->results()), QStringList({QStringLiteral("Bea Rossi")}));
    }

    void aSupersededFailureIsNotShown()
    {
        auto controller = openPicker();
        // Only "x" fails, and only after 400 ms; every other query is answered at once.
        m_server->scriptHandler("GET", kCustomers, [](const FakeBackOffice::Request &request) {
            if (request.queryValue(QStringLiteral("q")) == QStringLiteral("x")) {
                Reply refused = Reply::json(500, Json::object());
                refused.delay = 400ms;
                return refused;
            }
            return Reply::demoAfter(0ms);
        });
        auto older = controller->searchTask(QStringLiteral("x"));
        // "xc" matches none of the seeded customers, so its answer gives Empty; the later failure
        // of "x" must leave no error behind.
        awaitTask(controller->searchTask(QStringLiteral("xc")));
        awaitTask(std::move(older));
        QCOMPARE(controller->errorText(), QString());
        QCOMPARE(controller->view(), CustomerPickerController::View::Empty);
    }

    void rowsFromTheServer()
    {
        // A fourth customer with an empty name, an empty phone, no e-mail and a zero amount, so
        // each fallback of a row is checked.
        m_server->customers().push_back(Json{{"id", "cus_dee"}, {"name", ""}, {"phone", ""}, {"email", nullptr},
                                             {"discount_type", "amount"}, {"discount_value", 0}});
        auto controller = openPicker();
        const QVariantList rows = controller->resultRows();
        QCOMPARE(rows.size(), 4);
        // Reads one field of row i as text; a missing key gives an empty string.
        const auto row = [&rows](int i, const char *key) { return rows[i].toMap().value(QLatin1String(key)).toString(); };
        QCOMPARE(row(0, "id"), QStringLiteral("cus_alex"));
        QCOMPARE(row(0, "initial"), QStringLiteral("A"));
        QCOMPARE(row(0, "name"), QStringLiteral("Alex Green"));
        QCOMPARE(row(0, "subtitle"), QStringLiteral("07700 900123 \u00b7 alex@example.test"));
        QCOMPARE(row(0, "chip"), QStringLiteral("10% off"));
        // The second customer has only a phone and the third only an e-mail, so their subtitles
        // have no middle dot.
        QCOMPARE(row(1, "subtitle"), QStringLiteral("07700 900456"));
        QCOMPARE(row(1, "chip"), QStringLiteral("\u00a32.50 off"));
        QCOMPARE(row(2, "subtitle"), QStringLiteral("chen@example.test"));
        QCOMPARE(row(2, "chip"), QString());
        // An empty name gives "?" as the initial; the empty phone, null e-mail and zero amount
        // give an empty subtitle and chip.
        QCOMPARE(row(3, "initial"), QStringLiteral("?"));
        QCOMPARE(row(3, "subtitle"), QString());
        QCOMPARE(row(3, "chip"), QString());
    }

    void subtitles_data()
    {
        QTest::addColumn<std::optional<QString>>("phone");
        QTest::addColumn<std::optional<QString>>("email");
        QTest::addColumn<QString>("subtitle");
        const std::optional<QString> none;
        const std::optional<QString> phone = QStringLiteral("0117 496 0000");
        const std::optional<QString> email = QStringLiteral("ann@example.test");
        const std::optional<QString> empty = QString();
        // Phone and e-mail are joined with " · "; an empty text counts as missing, so "empty
        // phone" shows the e-mail alone.
        QTest::newRow("both") << phone << email << QStringLiteral("0117 496 0000 \u00b7 ann@example.test");
        QTest::newRow("phone only") << phone << none << *phone;
        QTest::newRow("e-mail only") << none << email << *email;
        QTest::newRow("neither") << none << none << QString();
        QTest::newRow("empty texts") << empty << empty << QString();
        QTest::newRow("empty phone") << empty << email << *email;
    }
    void subtitles()
    {
        QFETCH(std::optional<QString>, phone);
        QFETCH(std::optional<QString>, email);
        QFETCH(QString, subtitle);
        QCOMPARE(CustomerPickerController::subtitleOf(made(phone, email)), subtitle);
    }

    void chips_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<qint64>("value");
        QTest::addColumn<QString>("chip");
        // Amounts are in pence, so 250 reads "£2.50 off" and 1 reads "£0.01 off"; type none, a
        // zero percent and a negative amount give no chip.
        QTest::newRow("percent") << "percent" << qint64(10) << QStringLiteral("10% off");
        QTest::newRow("amount") << "amount" << qint64(250) << QStringLiteral("\u00a32.50 off");
        QTest::newRow("one penny") << "amount" << qint64(1) << QStringLiteral("\u00a30.01 off");
        QTest::newRow("type none") << "none" << qint64(10) << QString();
        QTest::newRow("zero percent") << "percent" << qint64(0) << QString();
        QTest::newRow("below one") << "amount" << qint64(-5) << QString();
    }
    void chips()
    {
        QFETCH(QString, type);
        QFETCH(qint64, value);
        QFETCH(QString, chip);
        QCOMPARE(CustomerPickerController::chipOf(made(std::nullopt, std::nullopt, type, value)), chip);
    }

    void initials_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initial");
        // The first character is upper-cased, accents included; a character outside the basic
        // plane takes two UTF-16 units, and both are kept.
        QTest::newRow("capital") << QStringLiteral("Alex") << QStringLiteral("A");
        QTest::newRow("lower case") << QStringLiteral("bea") << QStringLiteral("B");
        QTest::newRow("accent") << QStringLiteral("\u00e9lodie") << QStringLiteral("\u00c9");
        QTest::newRow("empty") << QString() << QStringLiteral("?");
        QTest::newRow("beyond the basic plane") << QStringLiteral("\U0001D4D0nna") << QStringLiteral("\U0001D4D0");
    }
    void initials()
    {
        QFETCH(QString, name);
        QFETCH(QString, initial);
        QCOMPARE(CustomerPickerController::initialOf(made(std::nullopt, std::nullopt, QStringLiteral("none"), 0, name)),
                 initial);
    }

    void aTapEndsWithThatCustomer()
    {
        auto controller = openPicker();
        QSignalSpy picked(controller.get(), &CustomerPickerController::picked);
        QSignalSpy finished(controller.get(), &CustomerPickerController::finished);
        // Index 7 is past the three results, so nothing is emitted.
        controller->pick(7);
        QCOMPARE(finished.count(), 0);
        // A single tap emits both picked and finished and hides the picker.
        controller->pick(1);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(picked.count(), 1);
        const TillCustomer bea = customerOf(finished[0][0]);
        QCOMPARE(bea.id, QStringLiteral("cus_bea"));
        QCOMPARE(bea.discountType, QStringLiteral("amount"));
        QCOMPARE(bea.discountValue, 250);
        QVERIFY(!controller->isShown());

        // Once per showing.
        controller->pick(0);
        // Once finished has been emitted, another pick or a dismissal in the same showing emits
        // nothing more.
        controller->dismiss();
        QCOMPARE(finished.count(), 1);
    }

    void aDismissedSheetEndsWithNothingAndIgnoresLateAnswers()
    {
        auto controller = openPicker();
        QSignalSpy finished(controller.get(), &CustomerPickerController::finished);
        // The next GET is held for 200 ms, so it is still pending when the sheet is dismissed.
        m_server->script("GET", kCustomers, Reply::demoAfter(200ms));
        auto late = controller->searchTask(QStringLiteral("bea"));
        // Dismissing emits finished at once with an invalid QVariant, meaning no customer.
        controller->dismiss();
        QCOMPARE(finished.count(), 1);
        QVERIFY(!finished[0][0].isValid());
        // The late "bea" answer arrives after the dismissal and leaves the opening three in place.
        awaitTask(std::move(late));
        QCOMPARE(controller->results().size(), 3);

        // Opened again: a fresh showing with the empty text.
        m_server->clearScripts();
        // Reopening starts a new showing from the empty search text.
        awaitTask(controller->openTask());
        QCOMPARE(controller->searchText(), QString());
        QCOMPARE(controller->results().size(), 3);
        QCOMPARE(controller->view(), CustomerPickerController::View::List);
    }

    // ---- New customer ----

    void addWithABlankNameDoesNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("empty") << QString();
        QTest::newRow("blanks") << QStringLiteral("  \t ");
    }
    void addWithABlankNameDoesNothing()
    {
        QFETCH(QString, name);
        // The dialog is used on its own here, without a picker.
        NewCustomerController dialog(m_repository);
        dialog.open();
        QSignalSpy finished(&dialog, &NewCustomerController::finished);
        QSignalSpy failed(&dialog, &NewCustomerController::failed);
        dialog.setName(name);
        dialog.setPhone(QStringLiteral("0117"));
        // Both the Task form and add() are tried; with an empty or whitespace-only name, neither
        // posts, emits or leaves the dialog busy.
        awaitTask(dialog.addTask());
        dialog.add();
        QVERIFY(!dialog.isBusy());
        QVERIFY(dialog.isShown());
        QCOMPARE(finished.count(), 0);
        QCOMPARE(failed.count(), 0);
        QCOMPARE(m_server->count("POST", kCustomers), 0);
    }

    void addSendsWhatWasTyped_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QStringList>("types"); // chosen in this order
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("body");

        // The office key comes first in every body, and the bodies are compared byte for byte with
        // the compact dump.
        const QByteArray office = "{\"office\":\"office@demo-venue.test\",";
        QTest::newRow("name only") << QStringLiteral("Dana") << QString() << QString() << QStringList() << QString()
                                   << office + "\"name\":\"Dana\",\"phone\":null,\"email\":null,"
                                               "\"discount_type\":\"none\",\"discount_value\":0}";
        QTest::newRow("trimmed") << QStringLiteral("  Dana Lee ") << QStringLiteral(" 0117 496 ")
                                 << QStringLiteral(" dana@example.test  ") << QStringList() << QString()
                                 << office + "\"name\":\"Dana Lee\",\"phone\":\"0117 496\","
                                             "\"email\":\"dana@example.test\",\"discount_type\":\"none\","
                                             "\"discount_value\":0}";
        QTest::newRow("blank phone and e-mail") << QStringLiteral("Dana") << QStringLiteral("   ")
                                                << QStringLiteral(" ") << QStringList() << QString()
                                                << office + "\"name\":\"Dana\",\"phone\":null,\"email\":null,"
                                                            "\"discount_type\":\"none\",\"discount_value\":0}";
        // 12.5 % rounds half up to 13, 5 pounds is sent as 500 pence, and "2,50" does not parse,
        // so it is sent as 0.
        QTest::newRow("percent rounds half up") << QStringLiteral("Dana") << QString() << QString()
                                                << QStringList({QStringLiteral("percent")}) << QStringLiteral("12.5")
                                                << office + "\"name\":\"Dana\",\"phone\":null,\"email\":null,"
                                                            "\"discount_type\":\"percent\",\"discount_value\":13}";
        QTest::newRow("amount in pence") << QStringLiteral("Dana") << QString() << QString()
                                         << QStringList({QStringLiteral("amount")}) << QStringLiteral("5")
                                         << office + "\"name\":\"Dana\",\"phone\":null,\"email\":null,"
                                                     "\"discount_type\":\"amount\",\"discount_value\":500}";
        // When percent is chosen and then none, the value typed under percent stays in the text
        // and is still sent, as 10, with type none.
        QTest::newRow("value kept after none") << QStringLiteral("Dana") << QString() << QString()
                                               << QStringList({QStringLiteral("percent"), QStringLiteral("none")})
                                               << QStringLiteral("10")
                                               << office + "\"name\":\"Dana\",\"phone\":null,\"email\":null,"
                                                           "\"discount_type\":\"none\",\"discount_value\":10}";
        QTest::newRow("not a number") << QStringLiteral("Dana") << QString() << QString()
                                      << QStringList({QStringLiteral("amount")}) << QStringLiteral("2,50")
                                      << office + "\"name\":\"Dana\",\"phone\":null,\"email\":null,"
                                                  "\"discount_type\":\"amount\",\"discount_value\":0}";
    }
    void addSendsWhatWasTyped()
    {
        QFETCH(QString, name);
        QFETCH(QString, phone);
        QFETCH(QString, email);
        QFETCH(QStringList, types);
        QFETCH(QString, value);
        QFETCH(QByteArray, body);

        NewCustomerController dialog(m_repository);
        dialog.open();
        QSignalSpy finished(&dialog, &NewCustomerController::finished);
        dialog.setName(name);
        dialog.setPhone(phone);
        dialog.setEmail(email);
        // The value is typed only when a type other than none is chosen and the field is still
        // empty; with no types listed, it is typed straight away.
        for (const QString &type : types) {
            dialog.setDiscountType(type);
            if (type != QLatin1String("none") && dialog.valueText().isEmpty())
                dialog.setValueText(value);
        }
        if (types.isEmpty())
            dialog.setValueText(value);

        // addTask marks the dialog busy before the POST is answered.
        auto adding = dialog.addTask();
        QVERIFY(dialog.isBusy());
        awaitTask(std::move(adding));

        QCOMPARE(m_server->count("POST", kCustomers), 1);
        QCOMPARE(dumpCompact(lastCreateBody()).toUtf8(), body);
        QCOMPARE(finished.count(), 1);
        const TillCustomer customer = customerOf(finished[0][0]);
        const Json sent = lastCreateBody();
        // The new customer is the one the fake server stored last, so its id is read from there.
        QCOMPARE(customer.id, toQString(m_server->customers().back()["id"].get<std::string>()));
        QCOMPARE(customer.name, name.trimmed());
        QCOMPARE(customer.phone, std::optional<QString>(phone.trimmed()));
        QCOMPARE(customer.email, std::optional<QString>(email.trimmed()));
        // Type and value are compared with what was sent rather than worked out again here.
        QCOMPARE(customer.discountType, toQString(sent["discount_type"].get<std::string>()));
        QCOMPARE(customer.discountValue, sent["discount_value"].get<qint64>());
        // Closing with its customer: still busy, no longer shown.
        QVERIFY(dialog.isBusy());
        QVERIFY(!dialog.isShown());
    }

    void discountValues_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("value");
        // Rounding is half away from zero: 12.5 → 13, 12.49 → 12 and −2.5 → −3. Amounts are read
        // in pounds and returned in pence, so "2.5" → 250 and "0.125" → 12.5 → 13.
        QTest::newRow("percent half") << "percent" << "12.5" << qint64(13);
        QTest::newRow("percent below half") << "percent" << "12.49" << qint64(12);
        QTest::newRow("negative half away from zero") << "percent" << "-2.5" << qint64(-3);
        QTest::newRow("blanks around") << "percent" << " 7 " << qint64(7);
        QTest::newRow("amount pounds") << "amount" << "5" << qint64(500);
        QTest::newRow("amount pence") << "amount" << "2.5" << qint64(250);
        QTest::newRow("amount half a penny") << "amount" << "0.125" << qint64(13);
        // Type none still parses the text as a plain number.
        QTest::newRow("none reads the value") << "none" << "10" << qint64(10);
        // Empty text, words, "inf", "nan" and "1e300" all give 0.
        QTest::newRow("empty") << "amount" << "" << qint64(0);
        QTest::newRow("words") << "percent" << "ten" << qint64(0);
        QTest::newRow("infinity") << "percent" << "inf" << qint64(0);
        QTest::newRow("not a number") << "percent" << "nan" << qint64(0);
        QTest::newRow("too large") << "amount" << "1e300" << qint64(0);
    }
    void discountValues()
    {
        QFETCH(QString, type);
        QFETCH(QString, text);
        QFETCH(qint64, value);
        QCOMPARE(NewCustomerController::discountValueFor(type, text), value);
    }

    void discountChoice()
    {
        NewCustomerController dialog(m_repository);
        dialog.open();
        // Indexes 0, 1 and 2 stand for none, percent and amount, in the order of these names.
        QCOMPARE(dialog.discountNames(),
                 QStringList({QStringLiteral("None"), QStringLiteral("Percent %"), QStringLiteral("Amount \u00a3")}));
        QCOMPARE(dialog.discountType(), QStringLiteral("none"));
        QVERIFY(!dialog.isValueShown());
        dialog.setDiscountIndex(1);
        QCOMPARE(dialog.discountType(), QStringLiteral("percent"));
        QVERIFY(dialog.isValueShown());
        QCOMPARE(dialog.valueLabel(), QStringLiteral("%"));
        dialog.setDiscountIndex(2);
        QCOMPARE(dialog.discountType(), QStringLiteral("amount"));
        QCOMPARE(dialog.valueLabel(), QStringLiteral("\u00a3"));
        // An index of -1 falls back to none at index 0, and an unknown type such as "gift" also
        // falls back to none.
        dialog.setDiscountIndex(-1); // nothing chosen
        QCOMPARE(dialog.discountType(), QStringLiteral("none"));
        QCOMPARE(dialog.discountIndex(), 0);
        dialog.setDiscountType(QStringLiteral("gift"));
        QCOMPARE(dialog.discountType(), QStringLiteral("none"));

        // A new showing starts empty.
        dialog.setName(QStringLiteral("Dana"));
        dialog.setValueText(QStringLiteral("5"));
        dialog.setDiscountType(QStringLiteral("amount"));
        // open() clears the name, the value and the chosen type left from the last showing.
        dialog.open();
        QCOMPARE(dialog.name(), QString());
        QCOMPARE(dialog.valueText(), QString());
        QCOMPARE(dialog.discountType(), QStringLiteral("none"));
    }

    void aFailedAddKeepsEverythingTyped()
    {
        // Every POST answers 500 until clearScripts.
        m_server->script("POST", kCustomers, Reply::json(500, Json{{"error", "boom"}}));
        NewCustomerController dialog(m_repository);
        dialog.open();
        QSignalSpy finished(&dialog, &NewCustomerController::finished);
        QSignalSpy failed(&dialog, &NewCustomerController::failed);
        dialog.setName(QStringLiteral(" Dana "));
        dialog.setPhone(QStringLiteral("0117"));
        dialog.setDiscountType(QStringLiteral("percent"));
        dialog.setValueText(QStringLiteral("10"));
        awaitTask(dialog.addTask());

        QCOMPARE(failed.count(), 1);
        // The failure reaches failed as text; the dialog stays shown and is no longer busy.
        QCOMPARE(failed[0][0].toString(), QStringLiteral("Exception: Could not add the customer (500)."));
        QCOMPARE(finished.count(), 0);
        QVERIFY(!dialog.isBusy());
        QVERIFY(dialog.isShown());
        // The fields keep exactly what was typed, spaces included; only what is sent is trimmed,
        // as the retry's "Dana" shows.
        QCOMPARE(dialog.name(), QStringLiteral(" Dana "));
        QCOMPARE(dialog.phone(), QStringLiteral("0117"));
        QCOMPARE(dialog.discountType(), QStringLiteral("percent"));
        QCOMPARE(dialog.valueText(), QStringLiteral("10"));

        // And it can try again.
        m_server->clearScripts();
        awaitTask(dialog.addTask());
        QCOMPARE(finished.count(), 1);
        QCOMPARE(customerOf(finished[0][0]).name, QStringLiteral("Dana"));
    }

    void aNewCustomerEndsThePickerAtOnce()
    {
        auto controller = openPicker();
        QSignalSpy finished(controller.get(), &CustomerPickerController::finished);
        NewCustomerController *dialog = controller->newCustomer();
        // addNew shows the picker's own NewCustomerController.
        controller->addNew();
        QVERIFY(dialog->isShown());
        dialog->setName(QStringLiteral("Eve Stone"));
        dialog->setDiscountType(QStringLiteral("amount"));
        dialog->setValueText(QStringLiteral("1.5"));
        // Searches are counted before the add, to prove the picker sends no new search after it.
        const int searches = m_server->count("GET", kCustomers);
        awaitTask(dialog->addTask());

        QCOMPARE(finished.count(), 1);
        const TillCustomer eve = customerOf(finished[0][0]);
        QVERIFY(eve.id.startsWith(QLatin1String("cus_")));
        QCOMPARE(eve.name, QStringLiteral("Eve Stone"));
        QCOMPARE(eve.discountType, QStringLiteral("amount"));
        // "1.5" pounds becomes 150 pence, and the new customer ends the picker's showing through
        // the picker's own finished.
        QCOMPARE(eve.discountValue, 150);
        QVERIFY(!controller->isShown());
        QCOMPARE(m_server->count("GET", kCustomers), searches);
    }

    void aCancelledDialogLeavesThePickerAsItWas()
    {
        auto controller = openPicker();
        awaitTask(controller->searchTask(QStringLiteral("bea")));
        QSignalSpy finished(controller.get(), &CustomerPickerController::finished);
        controller->addNew();
        // Cancelling the dialog emits nothing from the picker and keeps its search and results.
        controller->newCustomer()->dismiss();
        QCOMPARE(finished.count(), 0);
        QVERIFY(controller->isShown());
        QCOMPARE(controller->searchText(), QStringLiteral("bea"));
        QCOMPARE(namesOf(controller->results()), QStringList({QStringLiteral("Bea Rossi")}));
    }

    void aDialogClosedWhileBusyReturnsNothing()
    {
        auto controller = openPicker();
        QSignalSpy finished(controller.get(), &CustomerPickerController::finished);
        NewCustomerController *dialog = controller->newCustomer();
        QSignalSpy dialogFinished(dialog, &NewCustomerController::finished);
        QSignalSpy failed(dialog, &NewCustomerController::failed);
        // The POST is held for 200 ms, so the dialog is still busy when it is dismissed.
        m_server->script("POST", kCustomers, Reply::demoAfter(200ms));
        controller->addNew();
        dialog->setName(QStringLiteral("Late Larry"));
        auto adding = dialog->addTask();
        QVERIFY(dialog->isBusy());
        dialog->dismiss(); // a tap outside while busy
        QCOMPARE(dialogFinished.count(), 1);
        // Closing while busy ends the dialog with an invalid QVariant and clears busy at once.
        QVERIFY(!dialogFinished[0][0].isValid());
        QVERIFY(!dialog->isBusy());
        awaitTask(std::move(adding));

        // The server added the customer, but nobody is handed back.
        QCOMPARE(m_server->customers().back()["name"].get<std::string>(), std::string("Late Larry"));
        // The late success emits nothing more: no second finished, no failed, and the picker stays
        // shown.
        QCOMPARE(dialogFinished.count(), 1);
        QCOMPARE(failed.count(), 0);
        QCOMPARE(finished.count(), 0);
        QVERIFY(controller->isShown());
    }
};

// Runs the tests under a QCoreApplication, enough for the network manager and the signal spies; no
// window is used.
QTEST_GUILESS_MAIN(TestCustomerPickerController)
#include "tst_customer_picker_controller.moc"
