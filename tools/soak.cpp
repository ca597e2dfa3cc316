// Crash-restart soak for the till's promise that no sale is lost and none is sent or charged
// twice. The driver runs the fake back office and starts itself again and again as a worker that
// rings up sales on a real SQLite file and sends them through the real sync service; the driver
// kills workers with SIGKILL at chosen phases and at random times, and checks the file after each.
#include "platform/connectivity.h"
#include "core/json.h"
#include "data/catalogue/catalogue_store.h"
#include "data/local/app_database.h"
#include "data/orders/bill_closer.h"
#include "data/orders/order_records.h"
#include "data/orders/order_repository.h"
#include "data/till/session_repository.h"
#include "data/sync/sync_service.h"
#include "data/orders/table_repository.h"
#include "data/orders/tender_repository.h"
#include "fakes/await_task.h"
#include "fakes/fake_back_office.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>

using namespace std::chrono_literals;
using Reply = FakeBackOffice::Reply;

namespace {

// Passed to the parser as the application description, so --help prints it. The exit-code rule it
// states is the one report() returns.
const char *const kHelp =
    "Crash-restart soak of the till's local store and outbox.\n"
    "\n"
    "The driver runs the fake back office on 127.0.0.1 and starts --workers worker processes one\n"
    "after another on one database file. Each worker rings up, parks, voids and closes sales through\n"
    "the repositories as the payment screen does: each tender kept as it is taken (a card payment\n"
    "pending until captured), then one closing from the kept tenders (reductions and gratuity\n"
    "with it); it tries a second closing of some, finishes bills earlier workers left with their\n"
    "kept tenders, sometimes signs out, and sends the sales through the sync service. The driver\n"
    "kills workers with SIGKILL inside a transaction, between a post and its delete (the server\n"
    "kept the record but the till never heard, and the till heard but had not deleted it), in the\n"
    "middle of a catalogue pull, after a cash part payment, after a card capture and before the\n"
    "closing, during sign-out, and at random times. Every seventh worker also meets a back office\n"
    "that restarts while a sale is being posted (it kept the record, the answer never came) and\n"
    "is back on the same port a moment later. After every worker it checks the file: every\n"
    "tender reported taken is still kept or paid, and every card the provider was asked for is\n"
    "kept, pending or paid. At the end it flushes the outbox and checks that the back office holds\n"
    "each closed sale's record exactly once and was never sent it again with other content.\n"
    "\n"
    "SIGKILL leaves the operating system's page cache intact: this proves the till survives process\n"
    "crashes, not power loss.\n"
    "\n"
    "Exit code: 0 when every check held and every named phase got a kill, 1 otherwise.";

// The phases the driver aims its kills at; each must get at least one.
const QStringList kNamedPhases = {QStringLiteral("tx"),          QStringLiteral("post-unanswered"),
                                  QStringLiteral("post-delete"), QStringLiteral("pull"),
                                  QStringLiteral("tender-cash"), QStringLiteral("card-captured"),
                                  QStringLiteral("sign-out")};
// Phases a worker announces itself and waits in for its kill.
const QStringList kHeldPhases = {QStringLiteral("tx"), QStringLiteral("post-delete"), QStringLiteral("tender-cash"),
                                 QStringLiteral("card-captured"), QStringLiteral("sign-out")};

// Wraps the Latin-1 name for TableDesc::column, so finishLeftovers can build its status filter
// from a plain literal.
const ColumnDesc &column(const TableDesc &table, const char *name)
{
    return table.column(QLatin1String(name));
}

// ---------------------------------------------------------------------------------------------
// Worker

std::mutex g_outMutex;

// The worker's only channel to the driver: one line per event. Each fact is written only after the
// call that keeps it has returned, so the driver never counts something the file may not hold. The
// mutex keeps lines whole when this is called from a trace callback or a transaction lambda as
// well as from run().
void say(const QString &line)
{
    // The driver splits stdout on '\n', so every event must end in exactly one newline and be
    // written in one piece.
    const QByteArray bytes = line.toUtf8() + '\n';
    std::lock_guard lock(g_outMutex);
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    // SIGKILL throws away stdio buffers. Without this flush a "phase" line could sit unsent: the
    // driver would never kill, and the worker would wait out holdForKill.
    std::fflush(stdout);
}

// Waits here for the driver's SIGKILL; gives up if the driver is gone.
[[noreturn]] void holdForKill()
{
    // 1200 sleeps of 100 ms make 120 s, the same as the driver's watchdog. So a worker whose kill
    // never comes is normally counted as hung before it gives up.
    for (int i = 0; i < 1200; ++i)
        QThread::msleep(100);
    // _Exit skips destructors and atexit handlers, so nothing closes or commits the database from
    // inside a trace callback or a half-done transaction. Exit code 3 is non-zero, so an unkilled
    // worker that gets here fails the driver's exit check.
    std::_Exit(3);
}

// One till run in its own process. Every repository shares m_db. m_rng is seeded by the driver, so
// the worker's choices follow from the driver's seed. m_hold names the single phase this worker
// stops in to be killed, and each stop goes through holdForKill.
class Worker
{
public:
    // m_dir is declared before m_db, so the init-capture copies an already built path. The
    // repositories and closer all take m_db and share its file.
    Worker(QString dir, quint16 port, quint32 seed, QString token, QString hold)
        : m_dir(std::move(dir)), m_port(port), m_rng(seed), m_token(std::move(token)), m_hold(std::move(hold)),
          m_db([dir = m_dir] { return dir; }), m_orders(m_db), m_tables(m_db), m_sessions(m_db), m_tenders(m_db),
          m_closer(m_db)
    {
    }

    // Order of work: trace hooks, session, sync service, catalogue pull, product load, a first
    // flush of what earlier workers queued, leftover bills, new sales, maybe a Z report, a last
    // flush, maybe sign-out, then close. A return of 0 is the only clean exit the driver accepts.
    int run()
    {
        // The trace sees each SQL statement as it runs. The first DELETE naming the outbox table
        // comes after the server has answered a post, so stopping there leaves a record the server
        // kept and the till still queues. Only one of the two hooks is installed, since m_hold has
        // a single value.
        if (m_hold == QLatin1String("post-delete")) {
            // The sync service deletes a sent record only after the server's answer: stop right there.
            m_db.setTrace([](const QString &sql) {
                if (sql.startsWith(QLatin1String("DELETE"), Qt::CaseInsensitive)
                    && sql.contains(AppDatabase::outboxEntries().name())) {
                    say(QStringLiteral("phase post-delete"));
                    holdForKill();
                }
            });
        }
        // m_signingOut gates the hook, so only a delete of this table issued while signOut runs
        // the wipe stops the worker. It is atomic because the callback reads it from whichever
        // thread runs the statement.
        if (m_hold == QLatin1String("sign-out")) {
            // Inside the sign-out's wipe of the catalogue, its transaction half done.
            m_db.setTrace([this](const QString &sql) {
                if (m_signingOut && sql.startsWith(QLatin1String("DELETE"), Qt::CaseInsensitive)
                    && sql.contains(AppDatabase::mixMatchProducts().name())) {
                    say(QStringLiteral("phase sign-out"));
                    holdForKill();
                }
            });
        }
        // "start" is not a held phase, so the driver takes no action on it; it only shows in
        // verbose output.
        say(QStringLiteral("phase start"));
        // The session id goes into every closing this worker makes. The driver later checks that
        // at most one session is left open.
        const TillSession session = m_sessions.current().result();
        m_sessionId = session.id;
        say(QStringLiteral("session ") + session.id);

        const QString base = QStringLiteral("http://127.0.0.1:%1").arg(m_port);
        // The HTTP base and the websocket URL both point at the driver's fake back office on the
        // port it passed in.
        SyncService sync(m_db, base, FakeBackOffice::demoOffice, base + QStringLiteral("/ws"), m_token);
        // Caps how long a post waits for an answer. This stays far below the 60 s the driver's
        // held replies take, so a worker facing a restarted office moves on.
        sync.setPostTimeout(5s);
        // flush() reaches the sync service through this pointer, and sync is a local, so it is
        // cleared again before sync is destroyed.
        m_sync = &sync;

        // The pull kill does not come from this line ("pull" is not a held phase). The fake
        // office's products route triggers it when the request arrives.
        say(QStringLiteral("phase pull"));
        // A failed or hung pull is only noted. The worker goes on with whatever catalogue the file
        // already holds.
        try {
            awaitTask(sync.pullCatalogue());
        } catch (const std::exception &e) {
            say(QStringLiteral("note pull failed: ") + QString::fromUtf8(e.what()));
        }
        // Products are read back from the local table, not from the pull's answer. If it is empty,
        // no new sales are rung up and sign-out opens no bill.
        m_products = m_db.run([](Connection &c) {
                             return c.select<Product>(Query{&AppDatabase::products(), {}, {}, {}});
                         }).result();
        flush();

        finishLeftovers();
        if (!m_products.empty()) {
            // bounded(5) yields 0..4, so each worker rings up 2 to 6 sales.
            const int sales = 2 + int(m_rng.bounded(5));
            for (int i = 0; i < sales; ++i) {
                sale();
                // Flushing after about half the sales puts posts, and so the post-unanswered and
                // post-delete stops, between sales rather than only at the end.
                if (m_rng.bounded(2) == 0)
                    flush();
            }
        }
        if (m_rng.bounded(20) == 0) {
            say(QStringLiteral("phase zreport"));
            m_sessions.zReport().waitForFinished();
        }
        flush();
        // A worker aimed at sign-out always signs out; any other signs out one time in four.
        if (m_hold == QLatin1String("sign-out") || m_rng.bounded(4) == 0)
            signOut(sync);
        sync.dispose();
        m_sync = nullptr;
        // The driver ignores "done"; it only shows in verbose output.
        say(QStringLiteral("done"));
        m_db.close();
        return 0;
    }

private:
    // Failures are noted, not fatal: the office may be restarting or a post may have timed out.
    // Unsent records stay in the outbox for a later flush.
    void flush()
    {
        say(QStringLiteral("phase flush"));
        try {
            awaitTask(m_sync->flush());
        } catch (const std::exception &e) {
            say(QStringLiteral("note flush failed: ") + QString::fromUtf8(e.what()));
        }
    }

    Order order(const QString &id)
    {
        // Reads through OrderRepository::orderIn on the database's connection; result() blocks
        // until the read is done.
        return m_db.run([id](Connection &c) { return OrderRepository::orderIn(c, id); }).result();
    }

    // Precondition: m_products is non-empty. Both callers check this before they get here.
    const Product &anyProduct() { return m_products[size_t(m_rng.bounded(quint32(m_products.size())))]; }

    void reportTotal(const QString &id)
    {
        // The driver stores this as the bill's total; it is read after the last change to the
        // bill.
        say(QStringLiteral("total %1 %2").arg(id).arg(order(id).totalMinor));
    }

    // Sums every kept tender of the bill, pending cards included, so a bill left by an earlier
    // worker is not charged again for what it already took.
    qint64 keptSum(const QString &id)
    {
        qint64 sum = 0;
        for (const Tender &t : m_tenders.tendersOf(id).result())
            sum += t.amountMinor;
        return sum;
    }

    // A cash tender, kept before it counts as taken.
    void takeCash(const QString &id, qint64 amountMinor)
    {
        // The report follows the add, so the driver counts a cash tender only once it is kept. The
        // line has five fields, which is what the driver's parser needs for "tender".
        const Tender kept = m_tenders.add(id, TenderKind::cash, amountMinor).result();
        say(QStringLiteral("tender %1 %2 cash %3").arg(id, kept.id).arg(amountMinor));
    }

    // A card payment as the payment screen takes it: kept as pending, its intent kept before the
    // card machine is asked (from then on the money may be taken), then taken once captured. The
    // kill after the capture comes before its answer reached the till (still pending) or after.
    void takeCard(const QString &id, qint64 amountMinor)
    {
        // When aimed at card-captured, half the time the kill comes while the tender is still
        // pending with its intent kept, and otherwise after confirm.
        const bool hold = m_hold == QLatin1String("card-captured");
        const bool answerLost = hold && m_rng.bounded(2) == 0;
        // The trailing true keeps the tender pending, so the closer will not count it as taken
        // yet.
        const Tender pending = m_tenders.add(id, TenderKind::card, amountMinor, std::nullopt, true).result();
        // The reference is written before "card-asked" is reported. Any card the driver hears was
        // asked for therefore has an intent in the file, and finishLeftovers confirms such a
        // tender rather than removing it.
        m_tenders.setReference(pending.id, QStringLiteral("pi_") + pending.id).waitForFinished();
        say(QStringLiteral("card-asked %1 %2 %3").arg(id, pending.id).arg(amountMinor));
        // This is the kill before the capture's answer reached the till. The next worker finds the
        // tender pending with a reference and confirms it.
        if (answerLost) {
            say(QStringLiteral("phase card-captured"));
            holdForKill();
        }
        // From here the tender counts as taken; the "tender" line below makes the driver require
        // it kept or paid from now on.
        m_tenders.confirm(pending.id).waitForFinished();
        say(QStringLiteral("tender %1 %2 card %3").arg(id, pending.id).arg(amountMinor));
        if (hold) {
            say(QStringLiteral("phase card-captured"));
            holdForKill();
        }
    }

    // Pays a bill as the payment screen does: sometimes a reduction of the screen's own and a
    // gratuity, then one or two tenders (cash with change at times), each kept as it is taken,
    // then the one closing from the kept tenders.
    void tender(const QString &id)
    {
        // Worked example: subtotal 1000 and discount 0 give rest 1000. One time in four the screen
        // adds 1 + bounded(500), a reduction of 1..500 on top of the bill's own.
        const Order o = order(id);
        qint64 discount = o.discountMinor;
        const qint64 rest = o.subtotalMinor - discount;
        if (rest > 1 && m_rng.bounded(4) == 0)
            discount += 1 + qint64(m_rng.bounded(quint32(rest / 2)));
        const qint64 total = o.subtotalMinor - discount;
        // Gratuity is 12.5% rounded half up in integer arithmetic. A total of 800 gives
        // 100500/1000 = 100, and 804 gives 101000/1000 = 101.
        const qint64 gratuity = m_rng.bounded(4) == 0 ? (total * 125 + 500) / 1000 : 0;
        // A bill left by an earlier worker brings the tenders it took.
        qint64 due = total + gratuity - keptSum(id);
        // A worker aimed at a tender's phase takes that tender whenever it can.
        if (due > 1 && (m_rng.bounded(2) == 0 || m_hold == QLatin1String("tender-cash"))) {
            // bounded(due-1) yields 0..due-2, so the cash part is 1..due-1 and at least one unit
            // is left for the second tender. With due 10, the part is 1..9.
            const qint64 part = 1 + qint64(m_rng.bounded(quint32(due - 1)));
            takeCash(id, part);
            due -= part;
            // This stop comes after the cash tender is kept and reported but before the closing.
            // The next worker must find the bill with that tender.
            if (m_hold == QLatin1String("tender-cash")) {
                say(QStringLiteral("phase tender-cash"));
                holdForKill();
            }
        }
        // A leftover bill whose kept tenders already cover the total takes no further tender and
        // goes straight to the closing.
        if (due > 0) {
            const bool card = m_rng.bounded(2) == 0 || m_hold == QLatin1String("card-captured");
            // Only cash may overpay, by 0..499 in change; a card is always for exactly what is
            // due.
            const qint64 change = card || m_rng.bounded(2) == 0 ? 0 : qint64(m_rng.bounded(500));
            if (card)
                takeCard(id, due);
            else
                takeCash(id, due + change);
        }
        BillSale sale;
        // The closing's payment list is left empty. The closer builds the payments from the kept
        // tenders, with the screen's reduction and gratuity carried in the closing.
        sale.closing = BillClosing{id, m_sessionId, o.subtotalMinor, discount, gratuity, {}};
        const ClosedBill closed = m_closer.closeInStore(sale).result();
        for (const Payment &p : closed.payments)
            say(QStringLiteral("paid %1 %2 %3").arg(id, p.method).arg(p.amountMinor));
        say(QStringLiteral("closed ") + id);
    }

    // Signing out with a bill half paid: the sync service stops and the catalogue is wiped in one
    // transaction; the bill and its kept tenders stay for the next sign-in.
    void signOut(SyncService &sync)
    {
        // A bill of one line with a cash part of 1..total-1 is left open with its tender kept. The
        // next worker's finishLeftovers must find it after the sign-out.
        if (!m_products.empty()) {
            const QString id = m_orders.openOrder().result();
            say(QStringLiteral("open ") + id);
            m_orders.addLine(id, anyProduct()).waitForFinished();
            reportTotal(id);
            const qint64 total = order(id).totalMinor;
            if (total > 1)
                takeCash(id, 1 + qint64(m_rng.bounded(quint32(total - 1))));
        }
        // The sync service is stopped before the wipe, so no pull or post runs against the
        // catalogue while it is being cleared.
        sync.dispose();
        CatalogueStore catalogue(m_db);
        // The flag is true only around the wipe, so the sign-out trace hook stops the worker
        // inside this transaction and nowhere else.
        m_signingOut = true;
        catalogue.wipe().waitForFinished();
        m_signingOut = false;
        say(QStringLiteral("signed-out"));
    }

    // A second tap or a late card answer closing the same bill again: refused, nothing written.
    void closeAgain(const QString &id)
    {
        // The second closing carries a cash payment of one more than the total. Only
        // BillAlreadyClosed counts as a refusal; a closing that succeeds is reported as a
        // violation line, which the driver counts.
        const Order o = order(id);
        try {
            m_orders
                .close(BillClosing{
                    id, m_sessionId, o.subtotalMinor, o.discountMinor, 0, {{QStringLiteral("cash"), 1 + o.totalMinor}}})
                .waitForFinished();
            say(QStringLiteral("violation a second closing of %1 went through").arg(id));
        } catch (const BillAlreadyClosed &) {
            say(QStringLiteral("refused ") + id);
        }
    }

    // Bills an earlier worker left open or parked: the till recalls some and takes their payment.
    void finishLeftovers()
    {
        // Selects every order still open or parked, whichever worker left it, including the bill a
        // signed-out worker left half paid.
        const std::vector<Order> open = m_db.run([](Connection &c) {
                                                const TableDesc &orders = AppDatabase::orders();
                                                return c.select<Order>(Query{
                                                    &orders,
                                                    Filter::in(column(orders, "status"),
                                                               {SqlValue(QStringLiteral("open")),
                                                                SqlValue(QStringLiteral("parked"))}),
                                                    {}, {}});
                                            }).result();
        for (const Order &o : open) {
            const std::vector<Tender> kept = m_tenders.tendersOf(o.id).result();
            // The driver adds these counts to its tenders-found figure.
            if (!kept.empty())
                say(QStringLiteral("found %1 %2").arg(o.id).arg(kept.size()));
            for (const Tender &t : kept) {
                if (!TenderRepository::isPending(t))
                    continue;
                // The provider was asked about it: with an intent kept it took the money (this
                // soak's card machine always does), without one it was never asked.
                if (t.reference) {
                    m_tenders.confirm(t.id).waitForFinished();
                    // Reported as taken in the same form takeCard uses. Because the id repeats,
                    // the driver does not count it as a second tender taken.
                    say(QStringLiteral("tender %1 %2 card %3").arg(o.id, t.id).arg(t.amountMinor));
                    say(QStringLiteral("recovered ") + t.id);
                } else {
                    m_tenders.remove(t.id).waitForFinished();
                }
            }
            // Bills with no value are skipped; a transaction killed after the bill was opened
            // leaves such a bill. Half of the others are also left, so later workers meet
            // leftovers too.
            if (o.subtotalMinor <= 0 || m_rng.bounded(2) == 0)
                continue;
            // A parked bill is recalled before it is paid, as the till does before taking payment.
            if (o.status == QLatin1String("parked"))
                m_tables.recall(o.id).waitForFinished();
            reportTotal(o.id);
            tender(o.id);
        }
    }

    void sale()
    {
        const QString id = m_orders.openOrder().result();
        say(QStringLiteral("open ") + id);
        // Each sale gets 1 to 4 lines on the normal path.
        const int lines = 1 + int(m_rng.bounded(4));
        // The one-transaction path takes no tenders, so workers aimed at tender phases never take
        // it and always reach takeCash or takeCard.
        const bool aimedAtTenders = m_hold == QLatin1String("tender-cash") || m_hold == QLatin1String("card-captured");
        if (m_rng.bounded(3) == 0 && !aimedAtTenders) {
            // Lines and payment in one transaction of the till's own.
            const Product first = anyProduct();
            const Product second = anyProduct();
            const bool hold = m_hold == QLatin1String("tx");
            const QString session = m_sessionId;
            // Both lines, the read-back and the closing run in one transaction. A kill inside it
            // rolls all of it back and leaves the already opened bill without lines.
            m_db.transaction([=](Connection &c) {
                    OrderRepository::addLineIn(c, id, first);
                    // Announced inside the open transaction. A worker aimed at "tx" is killed here
                    // with the first line written but uncommitted.
                    say(QStringLiteral("phase tx"));
                    if (hold)
                        holdForKill();
                    // Holds the transaction open 5 ms between the two inserts, which gives a
                    // random kill a window to land inside it.
                    QThread::msleep(5);
                    OrderRepository::addLineIn(c, id, second);
                    const Order o = OrderRepository::orderIn(c, id);
                    QList<ClosingPayment> paid;
                    // A bill that totals zero is closed with no payment at all.
                    if (o.totalMinor > 0)
                        paid.append({QStringLiteral("card"), o.totalMinor});
                    OrderRepository::closeIn(c, BillClosing{id, session, o.subtotalMinor, o.discountMinor, 0, paid},
                                             QDateTime::currentDateTime());
                }).waitForFinished();
            // Read and reported only after waitForFinished, so the driver hears of this sale only
            // once the whole transaction has committed.
            const Order o = order(id);
            say(QStringLiteral("total %1 %2").arg(id).arg(o.totalMinor));
            // Matches the single card payment of the full total that closeIn was given.
            say(QStringLiteral("paid %1 card %2").arg(id).arg(o.totalMinor));
            say(QStringLiteral("closed ") + id);
            return;
        }
        for (int i = 0; i < lines; ++i)
            m_orders.addLine(id, anyProduct()).waitForFinished();
        const std::vector<OrderLine> rows =
            m_db.run([id](Connection &c) { return OrderRepository::linesIn(c, id); }).result();
        // One time in four the first line gets a discount of 1..gross/2. The test gross > 1 keeps
        // the bound at least 1; for example, gross 3 gives bounded(1), so a discount of 1.
        if (!rows.empty() && m_rng.bounded(4) == 0) {
            const OrderLine &line = rows.front();
            const qint64 gross = lineGrossMinor(line);
            if (gross > 1)
                m_orders.setLineDiscount(id, line.id, 1 + qint64(m_rng.bounded(quint32(gross / 2)))).waitForFinished();
        }
        if (m_rng.bounded(5) == 0) {
            const Order o = order(id);
            // Total above 10 keeps total/4 at least 2. For example, total 11 gives a bill discount
            // of 1..2.
            if (o.totalMinor > 10)
                m_orders.applyDiscount(id, 1 + qint64(m_rng.bounded(quint32(o.totalMinor / 4)))).waitForFinished();
        }
        reportTotal(id);

        // Outcomes by fate: 0 voids (1 in 10), 1 parks and leaves the bill (1 in 10), 2 parks,
        // recalls and pays (1 in 10), and 3..9 pay at once (7 in 10).
        const quint32 fate = m_rng.bounded(10);
        if (fate == 0) {
            // The value is reported before the void. The driver expects the void's outbox record
            // to carry exactly this amount and needs no record when it is 0.
            say(QStringLiteral("voiding %1 %2").arg(id).arg(order(id).totalMinor));
            m_orders.voidOrder(id, QStringLiteral("Customer changed their mind")).waitForFinished();
            say(QStringLiteral("voided ") + id);
            return;
        }
        if (fate <= 2) {
            m_tables.park(id, 1 + qint64(m_rng.bounded(30))).waitForFinished();
            say(QStringLiteral("parked ") + id);
            if (fate == 1)
                return;
            m_tables.recall(id).waitForFinished();
        }
        tender(id);
        // One paid sale in eight gets a second closing attempt. Half of those flush first, so the
        // refusal is met both while the record is still queued and after it was posted.
        if (m_rng.bounded(8) == 0) {
            // Its record may already have reached the server once.
            if (m_rng.bounded(2) == 0)
                flush();
            closeAgain(id);
        }
    }

    // Must stay declared before m_db, whose constructor reads it.
    QString m_dir;
    quint16 m_port;
    QRandomGenerator m_rng;
    QString m_token;
    QString m_hold;
    AppDatabase m_db;
    OrderRepository m_orders;
    TableRepository m_tables;
    SessionRepository m_sessions;
    TenderRepository m_tenders;
    BillCloser m_closer;
    // Read by the sign-out trace callback and set only around the catalogue wipe.
    std::atomic<bool> m_signingOut{false};
    // Points at run()'s local SyncService and is null outside it; only flush() uses it.
    SyncService *m_sync = nullptr;
    QString m_sessionId;
    std::vector<Product> m_products;
};

// ---------------------------------------------------------------------------------------------
// Driver

struct Delivery
{
    QString body;   // as posted, without the office fields the sync service adds
    bool accepted;  // first arrival of its key (the server answered 2xx)
};

// Runs everything on one thread. runWorker spins a local event loop, so worker output, the fake
// office's route handlers and the kill timers are all handled there. m_hold, m_holdUsed, m_killed
// and m_process are reset per worker and shared between those handlers and killNow. Checks compare
// what workers reported against a fresh read of the file.
class Driver
{
public:
    // The plan's shuffles and every worker's seed are drawn from m_rng, so they follow from
    // --seed. Random kill times also depend on measured run times.
    Driver(int workers, quint32 seed, bool verbose) : m_workers(workers), m_rng(seed), m_verbose(verbose) {}

    int run(const QString &program)
    {
        // The fake office is started with port 0; the port it listens on is read back with port()
        // when each worker is launched.
        if (!m_dir.isValid() || !m_server.start(0)) {
            std::fprintf(stderr, "soak: cannot set up the folder or the fake back office\n");
            return 1;
        }
        // One token for the demo account is issued here and passed to every worker and to the
        // final flush.
        m_token = m_server.issueToken(FakeBackOffice::demoEmail);
        installRoutes();

        QStringList plan;
        // Seven named phases plus "random" and "none" make a cycle of 9. A new shuffled round is
        // added at workers 0, 9, 18 and so on. With the default 30 workers, each named phase is
        // aimed at in at least three full rounds. With fewer than seven workers, some named phase
        // can never be aimed at, so report returns 1.
        const QStringList cycle = kNamedPhases + QStringList{QStringLiteral("random"), QStringLiteral("none")};
        for (int i = 0; i < m_workers; ++i) {
            if (i % cycle.size() == 0) {
                // A fresh shuffle of the cycle every round.
                QStringList round = cycle;
                // Fisher–Yates: each position from the last down to 1 swaps with one drawn from
                // 0..j, so every order of the round is equally likely.
                for (int j = int(round.size()) - 1; j > 0; --j)
                    round.swapItemsAt(j, int(m_rng.bounded(j + 1)));
                plan += round;
            }
        }
        for (int i = 0; i < m_workers; ++i) {
            // Workers run strictly one after another, so only one process ever has the file open
            // at a time, and each is checked before the next starts.
            runWorker(program, i, plan[i]);
            check(QStringLiteral("after worker %1 (%2)").arg(i).arg(plan[i]));
        }
        finalFlushAndCheck();
        return report();
    }

private:
    void violation(const QString &what)
    {
        // Every violation counts toward the exit code; only the first 50 are printed, to keep
        // stderr readable.
        ++m_violations;
        if (m_violations <= 50)
            std::fprintf(stderr, "VIOLATION: %s\n", qPrintable(what));
    }

    void installRoutes()
    {
        // Builds one handler for orders and one for voids. They differ only in which delivery log
        // they fill and in whether the restart may trigger.
        const auto record = [this](bool isVoid) {
            return [this, isVoid](const FakeBackOffice::Request &request) {
                // A post without the header gets an empty key and is logged but can never count as
                // accepted.
                const QString key = QString::fromUtf8(request.header("Idempotency-Key").value_or(QByteArray()));
                Json body = request.json();
                if (body.is_object()) {
                    // These are the fields the sync service adds. Removing them lets a logged body
                    // compare with the till's own record of the sale.
                    body.erase("email");
                    body.erase("office");
                }
                auto &seen = isVoid ? m_voidDeliveries : m_orderDeliveries;
                // Only the first arrival of a non-empty key is marked accepted; every later
                // arrival under that key is a repeat.
                const bool first = !seen.contains(key) && !key.isEmpty();
                // The body is logged before any decision about the reply, so the office has kept
                // the record even when its answer is never sent.
                seen[key].push_back(Delivery{body.is_discarded() ? QString() : dumpCompact(body), first});
                // Checked before the post-unanswered case. On a worker chosen for a restart, the
                // first order post takes the restart, and post-unanswered then takes the next
                // post.
                if (m_restartThisWorker && !m_restartDone && !isVoid) {
                    // The server goes down with the record kept and its answer unsent.
                    m_restartDone = true;
                    // Deferred with a zero timer so the stop runs after this handler has returned
                    // its delayed reply, not inside it.
                    QTimer::singleShot(0, [this] { restartServer(); });
                    return Reply::demoAfter(60s);
                }
                // This fires on the first post of either kind, order or void. The kill is deferred
                // the same way, and the 60 s reply ensures the worker never hears an answer before
                // it dies.
                if (m_hold == QLatin1String("post-unanswered") && !m_holdUsed) {
                    // The server keeps the record; its answer never reaches the till.
                    m_holdUsed = true;
                    QTimer::singleShot(0, [this] { killNow(QStringLiteral("post-unanswered")); });
                    return Reply::demoAfter(60s);
                }
                return Reply::demoAfter(0ms);
            };
        };
        m_server.scriptHandler("POST", QStringLiteral("/till/orders"), record(false));
        m_server.scriptHandler("POST", QStringLiteral("/till/voids"), record(true));
        // When aimed at the pull, the first catalogue request gets no answer at all and the worker
        // is killed while it waits.
        m_server.scriptHandler("GET", QStringLiteral("/till/products"), [this](const FakeBackOffice::Request &) {
            if (m_hold == QLatin1String("pull") && !m_holdUsed) {
                m_holdUsed = true;
                QTimer::singleShot(0, [this] { killNow(QStringLiteral("pull")); });
                return Reply::hanging();
            }
            return Reply::demoAfter(0ms);
        });
    }

    // Down at once, back on the same port with its records a moment later.
    void restartServer()
    {
        // The port is read before stop(), since the office must come back on the same port the
        // worker already uses.
        const quint16 port = m_server.port();
        m_server.stop();
        // runWorker waits on this flag, so the next worker never starts against a stopped office.
        m_serverDown = true;
        QTimer::singleShot(300ms, [this, port] {
            // Cleared before the start attempt, so a failed restart is reported as a violation but
            // does not leave runWorker waiting for ever.
            m_serverDown = false;
            if (m_server.start(port))
                ++m_restarts;
            else
                violation(QStringLiteral("the back office could not come back on port %1").arg(port));
        });
    }

    void killNow(const QString &phase)
    {
        // Does nothing when no worker is running, it has already finished, or it was already
        // killed. Each worker is therefore killed and counted at most once, under whichever phase
        // comes first.
        if (!m_process || m_process->state() == QProcess::NotRunning || m_killed)
            return;
        m_killed = true;
        // QProcess::kill sends SIGKILL on Unix, so the worker gets no chance to close or flush
        // anything.
        m_process->kill();
        // Counted per phase name; report requires every named phase to reach at least one.
        ++m_kills[phase];
        if (m_verbose)
            std::printf("  kill %s\n", qPrintable(phase));
    }

    // Parses one worker line split on spaces. Each event is accepted only with the field count the
    // worker writes, and a line with any other count is ignored.
    void onLine(const QString &line)
    {
        if (m_verbose)
            std::printf("  | %s\n", qPrintable(line));
        const QStringList f = line.split(QLatin1Char(' '));
        const QString &what = f.value(0);
        if (what == QLatin1String("phase")) {
            const QString phase = f.value(1);
            // Only held phases are acted on here. Pull and post-unanswered kills come from the
            // route handlers, and random kills from the timer.
            if (phase == m_hold && kHeldPhases.contains(phase))
                killNow(phase);
        } else if (what == QLatin1String("open") && f.size() == 2) {
            m_sales.insert(f[1]);
        } else if (what == QLatin1String("total") && f.size() == 3) {
            m_totals[f[1]] = f[2].toLongLong();
        } else if (what == QLatin1String("tender") && f.size() == 5) {
            // A recovered card is reported as taken again by a later worker under the same tender
            // id, so only its first report counts toward tenders taken. The entry is overwritten
            // with the latest report.
            if (!m_tenders.contains(f[2]))
                ++m_tendersTaken;
            // Stored as "method amount", the same form a closed bill's payment takes in check(),
            // so the two can be matched as strings.
            m_tenders[f[2]] = Taken{f[1], f[3] + QLatin1Char(' ') + f[4]};
        } else if (what == QLatin1String("card-asked") && f.size() == 4) {
            m_cardsAsked[f[2]] = Taken{f[1], QStringLiteral("card ") + f[3]};
        } else if (what == QLatin1String("found") && f.size() == 3) {
            m_tendersFound += f[2].toInt();
        } else if (what == QLatin1String("recovered") && f.size() == 2) {
            ++m_cardsRecovered;
        } else if (what == QLatin1String("signed-out")) {
            ++m_signOuts;
        } else if (what == QLatin1String("paid") && f.size() == 4) {
            m_paid[f[1]].append(f[2] + QLatin1Char(' ') + f[3]);
        } else if (what == QLatin1String("closed") && f.size() == 2) {
            m_closed.insert(f[1]);
        } else if (what == QLatin1String("voiding") && f.size() == 3) {
            m_voidValue[f[1]] = f[2].toLongLong();
        } else if (what == QLatin1String("voided") && f.size() == 2) {
            m_voided.insert(f[1]);
        } else if (what == QLatin1String("parked") && f.size() == 2) {
            m_parked.insert(f[1]);
        } else if (what == QLatin1String("refused") && f.size() == 2) {
            ++m_refusedClosings;
        } else if (what == QLatin1String("violation")) {
            // Drops the "violation " prefix, 10 characters, and counts the worker's own finding as
            // a driver violation.
            violation(line.mid(10));
        }
    }

    void runWorker(const QString &program, int index, const QString &hold)
    {
        // Workers 3, 10, 17, 24 and so on meet a restarting office.
        m_restartThisWorker = index % 7 == 3;
        m_restartDone = false;
        m_hold = hold;
        m_holdUsed = false;
        m_killed = false;
        QProcess process;
        m_process = &process;
        // stderr is read separately, only for the failure message, so it never mixes into the
        // event lines parsed from stdout.
        process.setProcessChannelMode(QProcess::SeparateChannels);
        // Holds an incomplete line between reads; a line is parsed only once its newline has
        // arrived.
        QByteArray partial;
        const auto drain = [&] {
            partial += process.readAllStandardOutput();
            qsizetype newline;
            while ((newline = partial.indexOf('\n')) >= 0) {
                const QString line = QString::fromUtf8(partial.left(newline));
                partial.remove(0, newline + 1);
                onLine(line);
            }
        };
        QObject::connect(&process, &QProcess::readyReadStandardOutput, drain);
        // The driver waits here until the worker finishes or fails to start. In the meantime,
        // route handlers and timers run.
        QEventLoop loop;
        QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
        QObject::connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                loop.quit();
        });
        QTimer random;
        random.setSingleShot(true);
        QObject::connect(&random, &QTimer::timeout, [this] { killNow(QStringLiteral("random")); });
        // A worker still alive after 120 s is killed and reported as hung. This is the same span
        // holdForKill waits before giving up.
        QTimer watchdog;
        watchdog.setSingleShot(true);
        bool hung = false;
        QObject::connect(&watchdog, &QTimer::timeout, [&] {
            hung = true;
            process.kill();
        });

        if (m_verbose)
            std::printf("worker %d, aiming at %s\n", index, qPrintable(hold));
        QElapsedTimer clock;
        clock.start();
        // Seven arguments in all, counting the program itself, which is exactly what main checks
        // for to run as a worker.
        process.start(program, {QStringLiteral("--worker"), m_dir.path(), QString::number(m_server.port()),
                                QString::number(m_rng.generate()), m_token, hold});
        if (hold == QLatin1String("random"))
            random.start(int(m_rng.bounded(quint32(std::max<qint64>(m_cleanMs, 50)))));
        watchdog.start(120s);
        // start() is asynchronous. The loop runs only if the process is starting, running, or
        // starts within 10 s, since a failed start would never send finished.
        if (process.state() != QProcess::NotRunning || process.waitForStarted(10000))
            loop.exec();
        // Picks up output that was still buffered when the process ended, before the checks use
        // it.
        drain();
        // The next worker starts against a back office that is up again.
        while (m_serverDown)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // Cleared so a timer that fires later finds no process to kill.
        m_process = nullptr;
        ++m_started;

        if (hung) {
            violation(QStringLiteral("worker %1 (%2) hung").arg(index).arg(hold));
            return;
        }
        // A killed worker's exit code means nothing, so it is neither a failure nor a clean run.
        if (m_killed)
            return;
        const QString err = QString::fromUtf8(process.readAllStandardError());
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            violation(QStringLiteral("worker %1 (%2) failed with exit code %3: %4")
                          .arg(index).arg(hold).arg(process.exitCode()).arg(err.right(4000)));
            return;
        }
        ++m_cleanExits;
        // An aimed phase that never came up is counted but is not a violation; report only
        // requires that each named phase gets a kill in some worker.
        if (hold != QLatin1String("none"))
            ++m_missed; // the phase did not come up in this worker
        // The running mean of a clean run bounds the random kills.
        m_cleanMs = (m_cleanMs * 3 + clock.elapsed()) / 4;
    }

    // Everything check() needs, read in one pass over a fresh connection, so all parts reflect the
    // same state of the file.
    struct Snapshot
    {
        std::vector<Order> orders;
        std::vector<Payment> payments;
        std::vector<OrderLine> lines;
        std::vector<OutboxEntry> outbox;
        std::vector<TillSession> sessions;
        std::vector<Tender> tenders;
        // Built by the same order_records::orderRecord call over the file's lines and payments. A
        // queued or delivered record is compared against it.
        QHash<QString, QString> expectedRecords; // closed order -> its record as the till builds it
        QString integrity;
    };

    std::optional<Snapshot> load(const QString &when)
    {
        try {
            // A fresh database object on the worker's directory. A file that fails to open is
            // itself a violation.
            AppDatabase db([dir = m_dir.path()] { return dir; });
            Snapshot s = db.run([](Connection &c) {
                               Snapshot s;
                               const auto rows = c.query(QStringLiteral("PRAGMA integrity_check"));
                               QStringList results;
                               for (const SqlRow &row : rows)
                                   for (const SqlValue &v : row.values())
                                       if (const auto *t = std::get_if<QString>(&v))
                                           results << *t;
                               s.integrity = results.join(QLatin1Char(';'));
                               s.orders = c.select<Order>(Query{&AppDatabase::orders(), {}, {}, {}});
                               s.payments = c.select<Payment>(Query{&AppDatabase::payments(), {}, {}, {}});
                               s.lines = c.select<OrderLine>(Query{&AppDatabase::orderLines(), {}, {}, {}});
                               s.outbox = c.select<OutboxEntry>(Query{&AppDatabase::outboxEntries(), {}, {}, {}});
                               s.sessions = c.select<TillSession>(Query{&AppDatabase::tillSessions(), {}, {}, {}});
                               s.tenders = c.select<Tender>(Query{&AppDatabase::tenders(), {}, {}, {}});
                               for (const Order &o : s.orders) {
                                   if (o.status == QLatin1String("closed"))
                                       s.expectedRecords.insert(
                                           o.id, order_records::orderRecord(o, OrderRepository::linesIn(c, o.id),
                                                                            OrderRepository::paymentsIn(c, o.id)));
                               }
                               return s;
                           }).result();
            // Closed before returning, so no connection of the driver stays open while the next
            // worker runs.
            db.close();
            return s;
        } catch (const std::exception &e) {
            violation(QStringLiteral("%1: the file does not open: %2").arg(when, QString::fromUtf8(e.what())));
            return std::nullopt;
        }
    }

    static QString normalised(const QString &json)
    {
        // Re-dumps a parsable payload compactly, so only content, not formatting, decides the
        // comparison. A payload that does not parse is returned unchanged.
        const std::optional<Json> parsed = parseJson(json.toUtf8());
        return parsed ? dumpCompact(*parsed) : json;
    }

    void check(const QString &when)
    {
        const std::optional<Snapshot> loaded = load(when);
        if (!loaded)
            return;
        const Snapshot &s = *loaded;
        // Counts a check only when the file opened.
        ++m_checks;
        if (s.integrity != QLatin1String("ok"))
            violation(QStringLiteral("%1: integrity_check says %2").arg(when, s.integrity));

        // The pointers point into s, which lives until check() returns.
        QHash<QString, const Order *> orders;
        for (const Order &o : s.orders)
            orders.insert(o.id, &o);
        QHash<QString, QStringList> payments;
        QHash<QString, qint64> paidSum;
        for (const Payment &p : s.payments) {
            payments[p.orderId].append(p.method + QLatin1Char(' ') + QString::number(p.amountMinor));
            paidSum[p.orderId] += p.amountMinor;
        }
        // Outbox entries whose entity is "void" are void records; every other entity is treated as
        // an order record.
        QHash<QString, QList<const OutboxEntry *>> pendingOrders, pendingVoids;
        for (const OutboxEntry &e : s.outbox)
            (e.entity == QLatin1String("void") ? pendingVoids : pendingOrders)[e.entityId].append(&e);

        // A sale the till finished is there, with every payment it reported taken.
        for (const QString &id : std::as_const(m_closed)) {
            // A bill the till reported closed must still be closed, never reopened or gone.
            const Order *o = orders.value(id);
            if (!o || o->status != QLatin1String("closed"))
                violation(QStringLiteral("%1: sale %2 was closed and is now %3")
                              .arg(when, id, o ? o->status : QStringLiteral("gone")));
        }
        for (const QString &id : std::as_const(m_voided)) {
            const Order *o = orders.value(id);
            if (!o || o->status != QLatin1String("void"))
                violation(QStringLiteral("%1: order %2 was voided and is now %3")
                              .arg(when, id, o ? o->status : QStringLiteral("gone")));
        }
        // Every tender reported taken is kept on its open bill, or is one of its closed bill's
        // payments; every card the provider was asked for is kept (pending or taken) or paid.
        QHash<QString, const Tender *> kept;
        for (const Tender &t : s.tenders)
            kept.insert(t.id, &t);
        // Each reported tender of a closed bill claims one matching payment from this copy. Two
        // equal tenders therefore need two equal payments.
        QHash<QString, QStringList> unclaimed = payments;
        // A tender of a closed bill must appear among its payments. Otherwise it must still be
        // kept, and it may still be pending only when it is a card that was asked for but not
        // reported taken.
        const auto accounted = [&](const QString &tenderId, const Taken &taken, bool mayBePending) {
            const Order *o = orders.value(taken.orderId);
            if (o && o->status == QLatin1String("closed"))
                return unclaimed[taken.orderId].removeOne(taken.payment);
            const Tender *t = kept.value(tenderId);
            return t && (mayBePending || !TenderRepository::isPending(*t));
        };
        int lost = 0;
        for (auto it = m_tenders.cbegin(); it != m_tenders.cend(); ++it) {
            if (!accounted(it.key(), it.value(), false)) {
                ++lost;
                violation(QStringLiteral("%1: tender %2 (%3) of order %4 was taken and is lost")
                              .arg(when, it.key(), it.value().payment, it.value().orderId));
            }
        }
        // Cards later reported taken were already checked above under the stricter rule.
        for (auto it = m_cardsAsked.cbegin(); it != m_cardsAsked.cend(); ++it) {
            if (m_tenders.contains(it.key()))
                continue;
            if (!accounted(it.key(), it.value(), true)) {
                ++lost;
                violation(QStringLiteral("%1: the card payment %2 of order %3 was asked for and is lost")
                              .arg(when, it.key(), it.value().orderId));
            }
        }
        // Keeps the worst single check, not a running total, since the same lost tender would show
        // in every later check.
        m_lostTenders = std::max(m_lostTenders, lost);
        // Once a bill is closed its tenders have become payments. A tender still kept for a closed
        // or missing order is therefore a violation.
        for (const Tender &t : s.tenders) {
            const Order *o = orders.value(t.orderId);
            if (!o || o->status == QLatin1String("closed"))
                violation(QStringLiteral("%1: tender %2 is kept for order %3, which is %4")
                              .arg(when, t.id, t.orderId, o ? o->status : QStringLiteral("gone")));
        }

        for (auto it = m_paid.cbegin(); it != m_paid.cend(); ++it) {
            QStringList have = payments.value(it.key());
            for (const QString &p : it.value()) {
                // removeOne on a copy makes this a multiset match: two reported payments of "cash
                // 500" need two such rows.
                if (!have.removeOne(p))
                    violation(QStringLiteral("%1: payment %2 of order %3 was taken and is gone").arg(when, p, it.key()));
            }
        }

        for (const Order &o : s.orders) {
            if (o.status == QLatin1String("closed")) {
                // Only paying less than the total is a violation; cash change lets a closed bill
                // be paid more.
                if (paidSum.value(o.id) < o.totalMinor)
                    violation(QStringLiteral("%1: closed order %2 is paid %3 of %4")
                                  .arg(when, o.id).arg(paidSum.value(o.id)).arg(o.totalMinor));
                const auto pending = pendingOrders.value(o.id);
                // A record whose outbox entry was deleted must have reached the office at least
                // once with an accepted post.
                const bool delivered = hasAccepted(m_orderDeliveries, o.id);
                if (pending.isEmpty() && !delivered)
                    violation(QStringLiteral("%1: closed order %2 is neither queued nor delivered").arg(when, o.id));
                if (pending.size() > 1)
                    violation(QStringLiteral("%1: order %2 is queued %3 times").arg(when, o.id).arg(pending.size()));
                for (const OutboxEntry *e : pending) {
                    if (normalised(e->payload) != s.expectedRecords.value(o.id))
                        violation(QStringLiteral("%1: the queued record of order %2 does not match the order")
                                      .arg(when, o.id));
                }
            } else if (!pendingOrders.value(o.id).isEmpty()) {
                violation(QStringLiteral("%1: order %2 is %3 but has a queued record").arg(when, o.id, o.status));
            }
            if (o.status == QLatin1String("void")) {
                const qint64 value = m_voidValue.value(o.id, 0);
                const auto pending = pendingVoids.value(o.id);
                const bool delivered = hasAccepted(m_voidDeliveries, o.id);
                // A void worth 0 needs no record. The -1 default below makes a record without
                // amount_minor fail the match.
                if (value > 0 && pending.isEmpty() && !delivered)
                    violation(QStringLiteral("%1: void of order %2 worth %3 is neither queued nor delivered")
                                  .arg(when, o.id).arg(value));
                if (pending.size() > 1)
                    violation(QStringLiteral("%1: void of order %2 is queued %3 times").arg(when, o.id).arg(pending.size()));
                for (const OutboxEntry *e : pending) {
                    const std::optional<Json> record = parseJson(e->payload.toUtf8());
                    if (!record || !record->is_object() || record->value("amount_minor", qint64(-1)) != value)
                        violation(QStringLiteral("%1: the void record of order %2 does not carry its value %3")
                                      .arg(when, o.id).arg(value));
                }
            }
        }

        int open = 0;
        for (const TillSession &t : s.sessions) {
            // A session without closedAt is still open; at most one may be.
            if (!t.closedAt)
                ++open;
        }
        if (open > 1)
            violation(QStringLiteral("%1: %2 till sessions are open").arg(when).arg(open));
    }

    static bool hasAccepted(const QHash<QString, QList<Delivery>> &deliveries, const QString &key)
    {
        for (const Delivery &d : deliveries.value(key)) {
            if (d.accepted)
                return true;
        }
        return false;
    }

    void finalFlushAndCheck()
    {
        // With no hold left, no route handler kills or hangs during the final flush.
        m_hold = QStringLiteral("none");
        {
            AppDatabase db([dir = m_dir.path()] { return dir; });
            SyncService sync(db, m_server.apiBase(), FakeBackOffice::demoOffice, m_server.wsUrl(), m_token);
            try {
                awaitTask(sync.flush());
            } catch (const std::exception &e) {
                violation(QStringLiteral("final flush failed: ") + QString::fromUtf8(e.what()));
            }
            sync.dispose();
            db.close();
        }
        check(QStringLiteral("after the final flush"));
        // Loaded again for the outbox and the tallies below. check() has already reported any
        // failure to open the file.
        const std::optional<Snapshot> loaded = load(QStringLiteral("after the final flush"));
        if (!loaded)
            return;
        const Snapshot &s = *loaded;
        if (!s.outbox.empty())
            violation(QStringLiteral("%1 records are still queued after the final flush").arg(s.outbox.size()));

        QSet<QString> closedIds;
        // Anything that is not closed, void or parked is counted as open.
        for (const Order &o : s.orders) {
            if (o.status == QLatin1String("closed")) {
                closedIds.insert(o.id);
                ++m_closedOrders;
            } else if (o.status == QLatin1String("void")) {
                ++m_voidOrders;
            } else if (o.status == QLatin1String("parked")) {
                ++m_parkedOrders;
            } else {
                ++m_openOrders;
            }
        }
        QHash<QString, int> receipts;
        // The office's own list of received sales, counted per order id.
        for (const Json &receipt : m_server.receipts()) {
            if (receipt.contains("order") && receipt["order"].is_object())
                ++receipts[toQString(receipt["order"].value("id", std::string()))];
        }
        for (const QString &id : std::as_const(closedIds)) {
            // Deliveries are filed by idempotency key and looked up here by order id, so these
            // checks hold the key to be the order id.
            const QList<Delivery> got = m_orderDeliveries.value(id);
            const QString expected = s.expectedRecords.value(id);
            int accepted = 0;
            for (const Delivery &d : got) {
                accepted += d.accepted ? 1 : 0;
                // Every repeat is compared with the first arrival. Any difference means an already
                // accepted record came back changed.
                if (!d.accepted && d.body != got.front().body) {
                    // A record the server has accepted must never come again with other content.
                    ++m_rewrittenRepeats;
                    violation(QStringLiteral("order %1 was sent again with other content").arg(id));
                }
            }
            // Exactly one accepted arrival: none means the sale never landed, and more means it
            // landed twice.
            if (accepted != 1)
                violation(QStringLiteral("the back office accepted order %1 %2 times").arg(id).arg(accepted));
            // The server keeps the latest arrival of a key, repeats included.
            if (got.isEmpty() || got.back().body != expected)
                violation(QStringLiteral("the back office holds another record of order %1 than the till's last:\n"
                                         "  held  %2\n  till  %3")
                              .arg(id, got.isEmpty() ? QStringLiteral("nothing") : got.back().body, expected));
            // The office must list each closed sale exactly once.
            if (receipts.value(id) != 1)
                violation(QStringLiteral("the back office lists order %1 %2 times").arg(id).arg(receipts.value(id)));
        }
        for (auto it = m_orderDeliveries.cbegin(); it != m_orderDeliveries.cend(); ++it) {
            m_deliveries += int(it.value().size());
            for (const Delivery &d : it.value())
                m_repeats += d.accepted ? 0 : 1;
            // The office must never hold a sale the till has not closed, such as one whose closing
            // was rolled back by a kill.
            if (!closedIds.contains(it.key()))
                violation(QStringLiteral("the back office holds order %1, which the till has not closed").arg(it.key()));
        }
        for (auto it = m_voidDeliveries.cbegin(); it != m_voidDeliveries.cend(); ++it) {
            m_deliveries += int(it.value().size());
            int accepted = 0;
            for (const Delivery &d : it.value()) {
                accepted += d.accepted ? 1 : 0;
                m_repeats += d.accepted ? 0 : 1;
            }
            if (accepted != 1)
                violation(QStringLiteral("the back office holds the void of order %1 %2 times").arg(it.key()).arg(accepted));
        }
        // A void with value must have reached the office at least once, accepted or not.
        for (const Order &o : s.orders) {
            if (o.status == QLatin1String("void") && m_voidValue.value(o.id, 0) > 0
                && !m_voidDeliveries.contains(o.id))
                violation(QStringLiteral("the void of order %1 never reached the back office").arg(o.id));
        }
    }

    int report()
    {
        QStringList kills;
        bool allPhases = true;
        // Random kills are listed but not required; only named phases decide allPhases.
        for (const QString &phase : kNamedPhases + QStringList{QStringLiteral("random")}) {
            kills << QStringLiteral("%1=%2").arg(phase).arg(m_kills.value(phase));
            if (kNamedPhases.contains(phase) && m_kills.value(phase) == 0)
                allPhases = false;
        }
        std::printf("workers %d (clean exits %d, aimed phase not reached %d), checks %d\n", m_started, m_cleanExits,
                    m_missed, m_checks);
        std::printf("kills %s\n", qPrintable(kills.join(QLatin1Char(' '))));
        std::printf("sales %lld (closed %d, voided %d, parked %d, open %d)\n", qint64(m_sales.size()), m_closedOrders,
                    m_voidOrders, m_parkedOrders, m_openOrders);
        std::printf("deliveries %d (orders %lld, voids %lld, repeats answered 409: %d, of them with changed content: %d)\n",
                    m_deliveries, qint64(m_orderDeliveries.size()), qint64(m_voidDeliveries.size()), m_repeats,
                    m_rewrittenRepeats);
        std::printf("tenders taken %d, found again after restart %d, card payments recovered after restart %d, "
                    "lost %d\n",
                    m_tendersTaken, m_tendersFound, m_cardsRecovered, m_lostTenders);
        std::printf("sign-outs %d\n", m_signOuts);
        std::printf("back-office restarts while a sale was posted %d\n", m_restarts);
        std::printf("second closings refused %d\n", m_refusedClosings);
        std::printf("violations %d\n", m_violations);
        if (!allPhases)
            std::printf("FAILED: a named phase got no kill\n");
        if (m_violations > 0) {
            // On any violation the temporary folder is kept so the database can be inspected.
            m_dir.setAutoRemove(false);
            std::printf("database kept in %s\n", qPrintable(m_dir.path()));
        }
        std::fflush(stdout);
        // Returns 0 only when no violation was found and every named phase got a kill.
        return (m_violations == 0 && allPhases) ? 0 : 1;
    }

    int m_workers;
    QRandomGenerator m_rng;
    bool m_verbose;
    QTemporaryDir m_dir;
    FakeBackOffice m_server;
    QString m_token;

    QProcess *m_process = nullptr;
    QString m_hold;
    // Lets each server-side hold fire once per worker; runWorker resets it.
    bool m_holdUsed = false;
    bool m_killed = false;
    // Starting estimate of a clean run, used to bound random kills until clean runs replace it.
    qint64 m_cleanMs = 2000;

    // What the workers reported as done (each line is written after its commit).
    QSet<QString> m_sales, m_closed, m_voided, m_parked;
    QHash<QString, qint64> m_totals, m_voidValue;
    QHash<QString, QStringList> m_paid;
    // Tenders reported taken and card payments the provider was asked for, by tender id.
    struct Taken
    {
        QString orderId;
        QString payment; // "method amount", as the closed bill's payment reads
    };
    QHash<QString, Taken> m_tenders, m_cardsAsked;
    // Report figures only; no check depends on them.
    int m_tendersTaken = 0, m_tendersFound = 0, m_cardsRecovered = 0, m_lostTenders = 0, m_signOuts = 0;
    // Every post by its idempotency key.
    QHash<QString, QList<Delivery>> m_orderDeliveries, m_voidDeliveries;

    QMap<QString, int> m_kills;
    int m_started = 0, m_cleanExits = 0, m_missed = 0, m_checks = 0, m_violations = 0;
    int m_closedOrders = 0, m_voidOrders = 0, m_parkedOrders = 0, m_openOrders = 0;
    int m_deliveries = 0, m_repeats = 0, m_rewrittenRepeats = 0;
    int m_refusedClosings = 0;
    // Set per worker by runWorker and read by the order route to trigger one restart.
    bool m_restartThisWorker = false;
    bool m_restartDone = false;
    bool m_serverDown = false;
    int m_restarts = 0;
};

} // namespace

// The same executable serves as driver and worker. Exactly seven arguments with --worker second
// make a worker; anything else is parsed as driver options.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The worker's arguments are, in order: directory, port, seed, token and hold, as runWorker
    // passes them.
    if (args.size() == 7 && args[1] == QLatin1String("--worker")) {
        Worker worker(args[2], quint16(args[3].toUInt()), args[4].toUInt(), args[5], args[6]);
        return worker.run();
    }

    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromUtf8(kHelp));
    parser.addHelpOption();
    QCommandLineOption workers(QStringLiteral("workers"), QStringLiteral("Worker processes to run (default 30)."),
                               QStringLiteral("N"), QStringLiteral("30"));
    QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("Random seed (default 1)."), QStringLiteral("S"),
                            QStringLiteral("1"));
    QCommandLineOption verbose(QStringLiteral("verbose"), QStringLiteral("Show every worker's lines and kills."));
    parser.addOptions({workers, seed, verbose});
    parser.process(app);
    bool ok = false;
    const int count = parser.value(workers).toInt(&ok);
    // A bad worker count exits with 2, apart from the 1 that report() returns for a failed soak.
    if (!ok || count < 1) {
        std::fprintf(stderr, "soak: --workers needs a positive number\n");
        return 2;
    }
    Driver driver(count, parser.value(seed).toUInt(), parser.isSet(verbose));
    // applicationFilePath makes the driver start this same binary as its workers.
    return driver.run(app.applicationFilePath());
}
