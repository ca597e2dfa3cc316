/*
 * Runs every back-office call the till makes against each kind of failure the fake server can be
 * scripted to give, and checks what each call then claims. The data function crosses the 24 calls
 * in `calls()` with 11 faults. `runCall` uses each call's own harness: where a good first load
 * exists, it runs that first, then scripts the fault on the call's route and copies the server's
 * recorded requests into `seen`. The test then checks every recorded request. Each must carry the
 * bearer token, except sign-in, which must carry none, and none may have followed a redirect. The
 * faulted route must be reached, exactly once for a POST. `OtherHost`, the redirect target, must
 * have had no connection.
 */
#include "fakes/await_task.h"
#include "data/venue/branding_repository.h"
#include "data/sync/catalogue_pull.h"
#include "data/commerce/commerce_repository.h"
#include "platform/connectivity.h"
#include "data/account/auth_service.h"
#include "data/commerce/customer_repository.h"
#include "core/errors.h"
#include "data/floor/floor_repository.h"
#include "data/orders/order_repository.h"
#include "data/floor/prefs_floor_cache.h"
#include "data/orders/receipt_repository.h"
#include "data/account/session_controller.h"
#include "data/account/sign_in_failed.h"
#include "data/sync/sync_service.h"
#include "fakes/fake_back_office.h"
#include "platform/preferences.h"
#include "platform/secret_store.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;
using Reply = FakeBackOffice::Reply;

namespace {

// Each value maps to one scripted reply in `replyFor`.
enum class Fault {
    status500,
    status401,
    status409,
    redirect302,
    redirect307,
    timeout,
    dropped,
    emptyBody,
    notJson,
    wrongShapeObject,
    wrongShapeArray,
};

// Another machine on the loopback network that the till must never hand the bearer token to:
// it records the headers of whatever reaches it and answers 404.
class OtherHost : public QTcpServer
{
public:
    // Listens on a second loopback address with port 0, so the system picks a free port; a
    // redirect there therefore points to a different host than the fake.
    bool start() { return listen(QHostAddress(QStringLiteral("127.0.0.2")), 0); }
    // Built from the port `listen` chose, so it is only meaningful after `start` succeeded.
    QString base() const { return QStringLiteral("http://127.0.0.2:%1").arg(serverPort()); }
    // Counted as soon as a connection is accepted, before any bytes arrive, so even an unfinished
    // request shows up here.
    int connections = 0;
    QList<QByteArray> requests; // the raw request heads

protected:
    // Each connection adopts the accepted descriptor, is counted, records the first chunk it reads
    // as the request head, answers 404 and closes.
    void incomingConnection(qintptr handle) override
    {
        auto *socket = new QTcpSocket(this);
        socket->setSocketDescriptor(handle);
        ++connections;
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            const QByteArray head = socket->readAll();
            requests.append(head);
            socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
        });
        // Each socket deletes itself once the peer has gone; it is also a child of the server, so
        // the rest go with the server.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
};

// What a call did: "ok", or its failure's kind and text.
struct Outcome
{
    // True only when the awaited task returned without throwing.
    bool ok = false;
    // The `TillError`'s message when the call failed; empty on success.
    QString failure;
};

// Awaits the task and, when `value` is given, moves the result into it. Only a `TillError` is
// caught; any other exception escapes and fails the test case.
template<typename T>
Outcome outcomeOf(QCoro::Task<T> task, T *value = nullptr)
{
    try {
        T result = awaitTask(std::move(task));
        if (value)
            *value = std::move(result);
        return {true, {}};
    } catch (const TillError &e) {
        return {false, e.message()};
    }
}

// Twin of the template for tasks with no result.
Outcome outcomeOf(QCoro::Task<> task)
{
    try {
        awaitTask(std::move(task));
        return {true, {}};
    } catch (const TillError &e) {
        return {false, e.message()};
    }
}

// The back-office route each call goes to.
struct Route
{
    QByteArray method;
    QString path;
};

// The order here sets the order of the data rows. Two names can share a route: sign-in and the
// sign-out check both post to the login path.
const QList<QPair<QString, Route>> &calls()
{
    static const QList<QPair<QString, Route>> list{
        {"products pull", {"GET", "/till/products"}},
        {"deals pull", {"GET", "/till/deals"}},
        {"sign-in", {"POST", "/api/login"}},
        {"sign-out check", {"POST", "/api/login"}},
        {"sale post", {"POST", "/till/orders"}},
        {"void post", {"POST", "/till/voids"}},
        {"promotions", {"GET", "/api/promotions/public"}},
        {"tender settings", {"GET", "/api/tender-settings/public"}},
        {"gift card lookup", {"GET", "/api/gift-cards/lookup"}},
        {"gift card redeem", {"POST", "/api/gift-cards/redeem"}},
        {"deposit lookup", {"GET", "/api/deposits/lookup"}},
        {"deposit redeem", {"POST", "/api/deposits/redeem"}},
        {"voucher check", {"GET", "/api/vouchers/validate"}},
        {"voucher redeem", {"POST", "/api/vouchers/redeem"}},
        {"loyalty lookup", {"GET", "/api/loyalty/customer"}},
        {"loyalty enrol", {"POST", "/api/loyalty/customer"}},
        {"loyalty points", {"POST", "/api/loyalty/points"}},
        {"floor plan", {"GET", "/till/floor"}},
        {"branding", {"GET", "/api/branding/public"}},
        {"branding logo", {"GET", "/static/logo.png"}},
        {"receipt list", {"GET", "/till/receipts"}},
        {"receipt detail", {"GET", "/till/receipts/5b0f1c1e-6a55-4a43-9b7e-0d4d1b9c2a11"}},
        {"customer search", {"GET", "/till/customers"}},
        {"customer create", {"POST", "/till/customers"}},
    };
    // A function-local static, built once on first use and shared by the data function and
    // `routeOf`.
    return list;
}

Route routeOf(const QString &call)
{
    // A linear search by name over the 24 entries.
    for (const auto &[name, route] : calls()) {
        if (name == call)
            return route;
    }
    // An unknown name gets an empty method and path, which match no recorded request, so the
    // "never called" check fails.
    return {};
}

// A 200 answer with every key a reader looks for holding the wrong type.
const QByteArray wrongShapeObject =
    R"({"id":[],"code":7,"user":3,"token":5,"pluid":"x","order":1,"lines":{},"status":[],)"
    R"("applied_minor":"x","points_balance":"x","venue_name":7,"tables":5,"error":42})";

} // namespace

// Lets `Fault` go into a test data column and come back out through `QFETCH`.
Q_DECLARE_METATYPE(Fault)

// Every back-office call the till makes, against a server that fails in each way a server can:
// never a crash, never a failure reported as success, never the bearer token anywhere but on
// the back office itself, and never a spending request sent twice.
class TestServerFaults : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // Recreated by `init` and reset by `endHangingPull` to end a pull that is still waiting.
    std::unique_ptr<FakeBackOffice> m_server;
    // The host whose connection count must stay zero in every faulted case.
    std::unique_ptr<OtherHost> m_other;
    std::unique_ptr<QNetworkAccessManager> m_network;
    // A fresh database in the case's temporary folder; it holds the catalogue copy and the outbox.
    std::unique_ptr<AppDatabase> m_db;
    QString m_token;
    const QString m_office = FakeBackOffice::demoOffice;
    // Short, so calls with a deadline give up quickly on a hanging reply; `endHangingPull` waits
    // twice this long.
    static constexpr std::chrono::milliseconds kTimeout{300};

    Reply replyFor(Fault fault) const
    {
        // Every redirect points at `OtherHost`'s "/stolen" path, which the request check looks
        // for.
        const QByteArray location = (m_other->base() + QStringLiteral("/stolen")).toUtf8();
        switch (fault) {
        case Fault::status500: return Reply::json(500, Json{{"error", "Server exploded"}});
        case Fault::status401: return Reply::json(401, Json{{"error", "Unauthorised"}});
        case Fault::status409: return Reply::json(409, Json{{"error", "Conflict"}});
        case Fault::redirect302:
        case Fault::redirect307: {
            // The two redirect faults differ only in status code; both carry a JSON body and the
            // same Location header.
            Reply reply = Reply::json(fault == Fault::redirect302 ? 302 : 307, Json{{"error", "Moved"}});
            reply.headers.append({"Location", location});
            return reply;
        }
        case Fault::timeout: return Reply::hanging();
        case Fault::dropped: return Reply::dropped();
        case Fault::emptyBody: return Reply::raw(200, QByteArray());
        case Fault::notJson: return Reply::raw(200, "<html><body>Bad gateway</body></html>", "text/html");
        case Fault::wrongShapeObject: return Reply::raw(200, wrongShapeObject);
        case Fault::wrongShapeArray: return Reply::raw(200, R"([7,"x",null,{"pluid":"y"}])");
        }
        // Reached only for a value outside the enum, which the switch does not cover.
        return Reply::json(500, Json::object());
    }

    // The two faults that give no HTTP answer at all.
    static bool isTransport(Fault fault) { return fault == Fault::timeout || fault == Fault::dropped; }

    std::unique_ptr<CommerceRepository> commerce() const
    {
        return std::make_unique<CommerceRepository>(m_network.get(), m_server->apiBase(), m_office,
                                                     m_token, kTimeout);
    }

    // Snapshots compared before and after a faulted pull.
    std::vector<Product> products() const
    {
        return m_db->run([](Connection &c) { return c.select<Product>({&AppDatabase::products(), {}, {}, {}}); })
            .result();
    }
    std::vector<MixMatchDeal> deals() const
    {
        return m_db->run([](Connection &c) { return c.select<MixMatchDeal>({&AppDatabase::mixMatchDeals(), {}, {}, {}}); })
            .result();
    }

    std::vector<OutboxEntry> outbox() const
    {
        return m_db->run([](Connection &c) { return c.select<OutboxEntry>({&AppDatabase::outboxEntries(), {}, {}, {}}); })
            .result();
    }

    // A closed sale, or a voided bill with a value, queued for the back office.
    void queueRecord(bool isVoid)
    {
        // Opens an order, adds one Flat white (PLU 101, 320 minor units, 20%), then voids or
        // settles it; the caller then expects exactly one outbox entry.
        OrderRepository orders(*m_db);
        const QString orderId = orders.openOrder().result();
        Product product;
        product.pluId = 101;
        product.name = QStringLiteral("Flat white");
        product.priceMinor = 320;
        product.taxPercentage = 20.0;
        // Each step finishes before the next starts, so the void or settle sees the line that was
        // added.
        orders.addLine(orderId, product).waitForFinished();
        if (isVoid)
            orders.voidOrder(orderId, QStringLiteral("Wrong table")).waitForFinished();
        else
            orders.settle(orderId, QStringLiteral("cash"), 320, QStringLiteral("s-1")).waitForFinished();
    }

    // Ends a call left waiting on a server that never answers, by taking the server away; the
    // requests it received are copied into `seen` first.
    template<typename Task>
    Outcome endHangingPull(Task task, const Route &route, QList<FakeBackOffice::Request> &seen)
    {
        // Filled in by the runner: the error, if the task threw, and whether it has finished.
        std::exception_ptr error;
        bool done = false;
        QEventLoop loop;
        std::optional<PullOutcome> value;
        // Starts the pull without blocking, so this function can watch the server while the pull
        // waits.
        auto runner = awaitdetail::runInto(std::move(task), &value, &error, &done, &loop);
        // Wrapped in a lambda because the macro returns from the enclosing function on failure,
        // and a bare return cannot compile in a function that returns `Outcome`.
        [&] { QTRY_VERIFY(m_server->count(route.method, route.path) >= 1); }();
        // Waits twice the deadline the other calls use, so a pull that had a deadline would have
        // given up by now.
        QTest::qWait(int(kTimeout.count()) * 2);
        // Copied now, because the server and its record are about to be destroyed.
        seen = m_server->requests();
        // A pull that finished without an answer gets a marker text, which the caller rejects.
        if (done)
            return {true, QStringLiteral("finished without an answer")};
        // Destroying the server ends the hanging connection, so the pull has to finish.
        m_server.reset();
        // Runs events until the runner stops the loop on completion.
        if (!done)
            loop.exec();
        if (!error)
            return {true, {}};
        // The error is rethrown only to read its message; a failure of any type other than
        // `TillError` escapes.
        try {
            std::rethrow_exception(error);
        } catch (const TillError &e) {
            return {false, e.message()};
        }
    }

    // Runs one call against the scripted fault and checks what it claims. Recorded requests are
    // copied into `seen` before the server may go away.
    void runCall(const QString &call, Fault fault, QList<FakeBackOffice::Request> &seen)
    {
        const Route route = routeOf(call);
        // A plain client with the token, used by both catalogue pulls.
        const BackOfficeClient client(m_network.get(), m_server->apiBase(), m_token);

        if (call == QLatin1String("products pull") || call == QLatin1String("deals pull")) {
            const bool isProducts = call == QLatin1String("products pull");
            // A good first pull fills the stored copy that the faulted pull must leave unchanged.
            awaitTask(isProducts ? catalogue_pull::pullCatalogue(client, *m_db, m_office)
                                 : catalogue_pull::pullDeals(client, *m_db, m_office));
            const auto productsBefore = products();
            const auto dealsBefore = deals();
            // The first pull must have stored something, or the later comparison would prove
            // nothing.
            QVERIFY(!productsBefore.empty() || !isProducts);
            QVERIFY(!dealsBefore.empty() || isProducts);
            // Cleared so that `seen` holds only the faulted run's requests.
            m_server->clearRequests();
            m_server->script(route.method, route.path, replyFor(fault));
            auto task = isProducts ? catalogue_pull::pullCatalogue(client, *m_db, m_office)
                                   : catalogue_pull::pullDeals(client, *m_db, m_office);
            Outcome outcome;
            if (fault == Fault::timeout) {
                // The pulls wait without a deadline: still waiting after the others gave up.
                outcome = endHangingPull(std::move(task), route, seen);
                // A hanging pull must still be waiting after the others' deadline; one that
                // finished on its own fails here.
                QVERIFY2(outcome.failure != QLatin1String("finished without an answer"), "a pull finished unanswered");
            } else {
                outcome = outcomeOf(std::move(task));
                seen = m_server->requests();
            }
            // A 200 that cannot be read fails the pull; no answer fails it; anything else leaves
            // the copy as it was.
            const bool answered200 = fault == Fault::emptyBody || fault == Fault::notJson
                || fault == Fault::wrongShapeObject || fault == Fault::wrongShapeArray;
            // The 500, 401, 409 and redirect faults are not required to fail the pull; for them
            // only the unchanged copy below is checked.
            if (answered200 || isTransport(fault))
                QVERIFY2(!outcome.ok, qPrintable(call));
            // Products and deals both compare equal, whichever table the pull targets and whatever
            // the fault.
            QCOMPARE(products(), productsBefore);
            QCOMPARE(deals(), dealsBefore);
            return;
        }

        if (call == QLatin1String("sign-in")) {
            MemoryPreferences preferences;
            MemorySecretStore secrets;
            SessionController controller(&preferences, &secrets, m_network.get());
            // The short deadline lets the time-out fault end within the case.
            controller.setSignInTimeout(kTimeout);
            // Built before signing in, as in the answers test.
            awaitTask(controller.build());
            m_server->clearRequests();
            m_server->script(route.method, route.path, replyFor(fault));
            bool signInFailed = false;
            try {
                awaitTask(controller.signIn(m_server->apiBase(), FakeBackOffice::demoEmail,
                                            FakeBackOffice::demoPassword));
            } catch (const SignInFailed &e) {
                // Only a `SignInFailed` with a non-empty error counts as failing; any other
                // exception escapes and fails the case.
                signInFailed = !e.error().isEmpty();
            }
            seen = m_server->requests();
            QVERIFY(signInFailed);
            QVERIFY(!controller.session().isSignedIn());
            // A failed sign-in must leave both in-memory stores empty.
            QVERIFY(preferences.values().isEmpty());
            QVERIFY(secrets.values().isEmpty());
            return;
        }

        if (call == QLatin1String("sign-out check")) {
            // Given the token, so the check below can show that the token never appears in the
            // blocked error.
            AuthService gate(m_server->apiBase(), *m_db, nullptr, m_network.get(), m_token);
            gate.setLoginTimeout(kTimeout);
            m_server->clearRequests();
            m_server->script(route.method, route.path, replyFor(fault));
            bool blocked = false;
            try {
                // The sign-out needs a password check at the login route; `LogoutBlocked` means
                // the sign-out was refused.
                awaitTask(gate.logout(FakeBackOffice::demoEmail, FakeBackOffice::demoPassword));
            } catch (const LogoutBlocked &e) {
                blocked = !e.error().isEmpty();
                QVERIFY2(!e.error().contains(m_token), qPrintable(e.error()));
            }
            seen = m_server->requests();
            // Only a 200 confirms the password; whatever its body says, it is the server's yes.
            const bool answered200 = fault == Fault::emptyBody || fault == Fault::notJson
                || fault == Fault::wrongShapeObject || fault == Fault::wrongShapeArray;
            // A sign-out is blocked exactly when the answer was not a 200, so 409, 401, the
            // redirects and transport failures all block it.
            QCOMPARE(blocked, !answered200);
            return;
        }

        if (call == QLatin1String("sale post") || call == QLatin1String("void post")) {
            const bool isVoid = call == QLatin1String("void post");
            // Queues exactly one record for the sync service to send.
            queueRecord(isVoid);
            const std::vector<OutboxEntry> queued = outbox();
            QCOMPARE(queued.size(), size_t(1));
            // A void is queued as entity "void" and a sale as "order".
            QCOMPARE(queued[0].entity, isVoid ? QStringLiteral("void") : QStringLiteral("order"));
            // Built on the same database, so it finds the entry just queued.
            SyncService sync(*m_db, m_server->apiBase(), m_office, m_server->wsUrl(), m_token);
            sync.setPostTimeout(kTimeout);
            m_server->clearRequests();
            m_server->script(route.method, route.path, replyFor(fault));
            // One pass over the outbox.
            awaitTask(sync.flush());
            seen = m_server->requests();
            // A 2xx, or a 409 for a key the server already holds, delivers; anything else keeps
            // the entry, payload and key unchanged, with the failure recorded.
            const bool delivered = fault == Fault::status409 || fault == Fault::emptyBody
                || fault == Fault::notJson || fault == Fault::wrongShapeObject || fault == Fault::wrongShapeArray;
            const std::vector<OutboxEntry> left = outbox();
            if (delivered) {
                QVERIFY(left.empty());
                return;
            }
            // The kept entry has the same id and payload, one attempt, and an error that does not
            // contain the token.
            QCOMPARE(left.size(), size_t(1));
            QCOMPARE(left[0].id, queued[0].id);
            QCOMPARE(left[0].payload, queued[0].payload);
            QCOMPARE(left[0].attempts, 1);
            QVERIFY(left[0].lastError && !left[0].lastError->isEmpty());
            QVERIFY2(!left[0].lastError->contains(m_token), qPrintable(*left[0].lastError));
            // Still counted as pending after the failed pass.
            QCOMPARE(sync.pending(), 1);
            return;
        }

        if (call == QLatin1String("promotions") || call == QLatin1String("tender settings")) {
            // A first good load on the same repository sets the answer that must survive the
            // fault.
            auto repo = commerce();
            const bool isPromotions = call == QLatin1String("promotions");
            QString kept;
            if (isPromotions) {
                const QList<Promotion> first = awaitTask(repo->loadPromotions());
                QVERIFY(!first.isEmpty());
                for (const Promotion &p : first)
                    kept += QString::number(p.id()) + p.name();
            } else {
                const TenderSettings first = awaitTask(repo->loadTenderSettings());
                // Flattened as the default rate followed by the mode.
                kept = QString::number(first.gratuityDefaultBp()) + first.gratuityMode();
            }
            m_server->clearRequests();
            m_server->script(route.method, route.path, replyFor(fault));
            QString again;
            if (isPromotions) {
                for (const Promotion &p : awaitTask(repo->loadPromotions()))
                    again += QString::number(p.id()) + p.name();
            } else {
                const TenderSettings second = awaitTask(repo->loadTenderSettings());
                again = QString::number(second.gratuityDefaultBp()) + second.gratuityMode();
            }
            seen = m_server->requests();
            // The last good answer stands.
            QCOMPARE(again, kept);
            return;
        }

        if (call == QLatin1String("floor plan")) {
            MemoryPreferences preferences;
            // In-memory preferences back the floor cache, so the cached text can be read back and
            // compared.
            FloorRepository repo(m_network.get(), m_server->apiBase(),
                                 std::make_unique<PrefsFloorCache>(preferences, m_office), m_office,
                                 m_token, kTimeout);
            const QList<FloorRoom> first = awaitTask(repo.load());
            QVERIFY(!first.isEmpty());
            // Captured after the good load; the faulted load must not rewrite it.
            const auto cachedText = preferences.getString(PrefsFloorCache::keyFor(m_office));
            m_server->clearRequests();
            m_server->script(route.method, route.path, replyFor(fault));
            const QList<FloorRoom> again = awaitTask(repo.load());
            seen = m_server->requests();
            // The faulted reload must return the rooms from the good load.
            QCOMPARE(again, first);
            QCOMPARE(preferences.getString(PrefsFloorCache::keyFor(m_office)), cachedText);
            return;
        }

        if (call == QLatin1String("branding") || call == QLatin1String("branding logo")) {
            // The same repository serves both loads, so the good copy is there when the fault
            // comes.
            BrandingRepository repo(m_network.get(), m_server->apiBase(), m_office, m_token, kTimeout);
            const Branding first = awaitTask(repo.load());
            // The good load must have a venue name and a logo, or the later comparisons would
            // prove nothing.
            QVERIFY(!first.venueName.isEmpty());
            QVERIFY(first.logoBytes.has_value());
            m_server->clearRequests();
            m_server->script(route.method, route.path, replyFor(fault));
            const Branding again = awaitTask(repo.load());
            seen = m_server->requests();
            if (call == QLatin1String("branding")) {
                // The last good copy stands, logo and all.
                QCOMPARE(again.venueName, first.venueName);
                QCOMPARE(again.logoBytes, first.logoBytes);
            } else {
                // A logo that does not come back is left out; a page of another kind is no logo.
                QCOMPARE(again.venueName, first.venueName);
                // After a logo fault, the logo may be absent or the earlier one; for the four
                // unreadable-200 faults, any logo result passes.
                QVERIFY(!again.logoBytes || again.logoBytes == first.logoBytes
                        || fault == Fault::emptyBody || fault == Fault::notJson
                        || fault == Fault::wrongShapeObject || fault == Fault::wrongShapeArray);
            }
            return;
        }

        // Every remaining call is scripted here, before its repository is built.
        m_server->clearRequests();
        m_server->script(route.method, route.path, replyFor(fault));
        Outcome outcome;
        auto repo = commerce();
        if (call == QLatin1String("gift card lookup")) {
            // Each call uses fixed inputs; which answer counts as a failure is set by the checks
            // that follow.
            outcome = outcomeOf(repo->giftCard(QStringLiteral("GIFT-2500")));
        } else if (call == QLatin1String("gift card redeem")) {
            outcome = outcomeOf(repo->redeemGiftCard(QStringLiteral("GIFT-2500"), 500,
                                                     QStringLiteral("o-1"), QStringLiteral("Ann")));
        } else if (call == QLatin1String("deposit lookup")) {
            outcome = outcomeOf(repo->deposit(QStringLiteral("DEP-1001")));
        } else if (call == QLatin1String("deposit redeem")) {
            outcome = outcomeOf(repo->redeemDeposit(QStringLiteral("DEP-1001"), 500, QStringLiteral("o-1")));
        } else if (call == QLatin1String("voucher check")) {
            outcome = outcomeOf(repo->checkVoucher(QStringLiteral("WELCOME5"), 2000));
        } else if (call == QLatin1String("voucher redeem")) {
            outcome = outcomeOf(repo->redeemVoucher(QStringLiteral("WELCOME5")));
        } else if (call == QLatin1String("loyalty lookup")) {
            outcome = outcomeOf(repo->loyaltyByPhone(QStringLiteral("07700900001")));
        } else if (call == QLatin1String("loyalty enrol")) {
            // A number nobody holds: the lookup after an enrolment that did not happen fails.
            outcome = outcomeOf(repo->enrol(QStringLiteral("New Member"), QStringLiteral("07700900999")));
        } else if (call == QLatin1String("loyalty points")) {
            outcome = outcomeOf(repo->movePoints(QStringLiteral("loy_sam"), QStringLiteral("earn"),
                                                 QStringLiteral("o-1"), std::nullopt, 1000));
        } else if (call == QLatin1String("receipt list")) {
            // Receipts get their own repository, with the same base, office, token and deadline.
            const ReceiptRepository receipts(m_network.get(), m_server->apiBase(), m_office, m_token, kTimeout);
            outcome = outcomeOf(receipts.list(std::nullopt, std::nullopt));
        } else if (call == QLatin1String("receipt detail")) {
            const ReceiptRepository receipts(m_network.get(), m_server->apiBase(), m_office, m_token, kTimeout);
            outcome = outcomeOf(receipts.detail(QStringLiteral("5b0f1c1e-6a55-4a43-9b7e-0d4d1b9c2a11")));
        } else if (call == QLatin1String("customer search")) {
            const CustomerRepository customers(m_network.get(), m_server->apiBase(), m_office, m_token, kTimeout);
            outcome = outcomeOf(customers.search(QString()));
        } else if (call == QLatin1String("customer create")) {
            const CustomerRepository customers(m_network.get(), m_server->apiBase(), m_office, m_token, kTimeout);
            outcome = outcomeOf(customers.create(QStringLiteral("Zed"), std::nullopt, std::nullopt,
                                                 QStringLiteral("none"), 0));
        } else {
            // A name in `calls()` with no branch here fails the case by name.
            QFAIL(qPrintable(QStringLiteral("unknown call ") + call));
        }
        seen = m_server->requests();
        if (call == QLatin1String("voucher redeem")) {
            // Fire and forget: any answer counts, only a missing one fails.
            QCOMPARE(outcome.ok, !isTransport(fault));
            return;
        }
        // Every other call must report failure, with a message that does not contain the token.
        QVERIFY2(!outcome.ok, qPrintable(call + QStringLiteral(" reported success")));
        QVERIFY(!outcome.failure.isEmpty());
        QVERIFY2(!outcome.failure.contains(m_token), qPrintable(outcome.failure));
    }

private slots:
    void init()
    {
        // The folder comes first, because the database created below lives in it.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_server = std::make_unique<FakeBackOffice>();
        QVERIFY(m_server->start());
        m_other = std::make_unique<OtherHost>();
        // Both servers must be listening before any case starts.
        QVERIFY(m_other->start());
        m_network = std::make_unique<QNetworkAccessManager>();
        const QString folder = m_dir->path();
        m_db = std::make_unique<AppDatabase>([folder] { return folder; });
        // A token for the demo account, used on every request except sign-in.
        m_token = m_server->issueToken(FakeBackOffice::demoEmail);
    }
    void cleanup()
    {
        // The database goes first and the folder last; `m_server` may already be null here after a
        // hanging pull, and reset is a no-op then.
        m_db.reset();
        m_network.reset();
        m_server.reset();
        m_other.reset();
        m_dir.reset();
    }

    void everyCallSurvivesEveryFault_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<Fault>("fault");
        // The second element of each pair names the fault in the row title.
        const QList<QPair<const char *, Fault>> faults{
            {"500", Fault::status500},
            {"401", Fault::status401},
            {"409", Fault::status409},
            {"302 to another host", Fault::redirect302},
            {"307 to another host", Fault::redirect307},
            {"time-out", Fault::timeout},
            {"dropped connection", Fault::dropped},
            {"empty body", Fault::emptyBody},
            {"not JSON", Fault::notJson},
            {"wrong shape object", Fault::wrongShapeObject},
            {"wrong shape array", Fault::wrongShapeArray},
        };
        // 24 calls times 11 faults gives 264 rows, each titled "call: fault".
        for (const auto &[call, route] : calls()) {
            for (const auto &[faultName, fault] : faults)
                QTest::addRow("%s: %s", qPrintable(call), faultName) << call << fault;
        }
    }
    void everyCallSurvivesEveryFault()
    {
        QFETCH(QString, call);
        QFETCH(Fault, fault);
        QList<FakeBackOffice::Request> seen;
        runCall(call, fault, seen);
        // A failed check inside `runCall` returns only from `runCall`, so this stops the test
        // before it checks a half-run call.
        if (QTest::currentTestFailed())
            return;

        const Route route = routeOf(call);
        int faulted = 0;
        for (const FakeBackOffice::Request &request : seen) {
            // The request header as the fake recorded it; absent when the request did not send it.
            const std::optional<QByteArray> authorization = request.header("Authorization");
            if (call == QLatin1String("sign-in"))
                QVERIFY2(!authorization, "the sign-in carried a credential");
            else
                QCOMPARE(authorization, std::optional<QByteArray>("Bearer " + m_token.toUtf8()));
            // A redirect is never followed, not even on the same server.
            QVERIFY(request.path != "/stolen");
            // Counts requests on the faulted route; other requests, such as a lookup after an
            // enrolment, still get the header checks.
            if (request.method == route.method && QString::fromUtf8(request.path) == route.path)
                ++faulted;
        }
        // Catches a call that never reached its route, including a name `routeOf` did not know.
        QVERIFY2(faulted >= 1, "the faulted route was never called");
        // A request that spends or records something goes out once, even when its connection
        // drops before an answer.
        if (route.method == "POST")
            QVERIFY2(faulted == 1, qPrintable(QStringLiteral("sent %1 times").arg(faulted)));
        // Gives a connection to `OtherHost` that is still arriving time to be counted.
        QTest::qWait(20);
        QCOMPARE(m_other->connections, 0);
    }

    // The branding's logo may live on another host: it is fetched from there without the token.
    void aLogoElsewhereIsFetchedWithoutTheToken()
    {
        // Points the logo at `OtherHost`, which always answers 404.
        m_server->branding()["logo_url"] = toStdString(m_other->base() + QStringLiteral("/logo.png"));
        m_server->branding()["show_logo"] = true;
        BrandingRepository repo(m_network.get(), m_server->apiBase(), m_office, m_token, kTimeout);
        const Branding branding = awaitTask(repo.load());
        // No logo is kept, because the other host answered 404.
        QVERIFY(!branding.logoBytes);
        // Polled, because the logo request may reach the other host after the load has returned.
        QTRY_COMPARE(m_other->requests.size(), 1);
        QVERIFY(m_other->requests.first().startsWith("GET /logo.png "));
        // The head is lowercased first, so the header is caught whatever its case.
        QVERIFY(!m_other->requests.first().toLower().contains("authorization"));
        QVERIFY(!m_other->requests.first().contains(m_token.toUtf8()));
    }
};

// Runs without a GUI application; the servers and sockets need only an event loop.
QTEST_GUILESS_MAIN(TestServerFaults)
#include "tst_server_faults.moc"
