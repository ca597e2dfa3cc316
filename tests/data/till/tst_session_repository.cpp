/*
 * Runs SessionRepository against a real AppDatabase kept in a temporary folder, with a ManualClock
 * supplying the time used when sessions are closed. The helpers write products, orders, lines,
 * payments and sessions straight through m_db->run, so each test sets up exactly the rows it
 * needs. The tests then check results through current(), xReport() and zReport(), and read
 * sessions back in insertion order. init builds the directory, the database, the clock and the
 * repository in that order, and cleanup releases them in the reverse order. The tests cover how
 * the open session is found or opened, concurrent and two-connection calls, transaction rollback,
 * Z numbering and closing, report totals and the expected drawer cash.
 */
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include "core/errors.h"
#include "data/till/session_repository.h"
#include "support/manual_clock.h"

namespace {

// A random UUID without braces. It is used for row ids and also as a session id that matches no
// stored session.
QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Looks the column up by name on the till sessions table descriptor and returns a reference owned
// by that descriptor.
const ColumnDesc &sessionColumn(const char *name)
{
    return AppDatabase::tillSessions().column(QString::fromLatin1(name));
}

using Entries = QList<QPair<QString, qint64>>;

// A tender list such as "card=500,cash=500".
QList<QPair<QString, qint64>> tenders(const QString &text)
{
    // Each comma-separated part is read as name=amount. For example, "card=500,cash=500" gives
    // [("card",500),("cash",500)], and the empty text left by "0:" gives an empty list because
    // SkipEmptyParts drops empty parts.
    QList<QPair<QString, qint64>> out;
    for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList kv = part.split(QLatin1Char('='));
        out.append({kv.at(0), kv.at(1).toLongLong()});
    }
    return out;
}

} // namespace

class TestSessionRepository : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<AppDatabase> m_db;
    std::unique_ptr<ManualClock> m_clock;
    std::unique_ptr<SessionRepository> m_sessions;

    // Rows are ordered by rowid, so index 0 is the first session inserted. The tests rely on this
    // to name sessions by position.
    std::vector<TillSession> sessions()
    {
        return m_db->run([](Connection &c) {
                       const TableDesc &t = AppDatabase::tillSessions();
                       return c.select<TillSession>({&t, {}, {OrderTerm::rowid(t)}, {}});
                   }).result();
    }
    // Counts sessions whose closed_at is null, meaning they are still open.
    qint64 openSessionCount()
    {
        return m_db->run([](Connection &c) {
                       return c.count(AppDatabase::tillSessions(), Filter::isNull(sessionColumn("closed_at")));
                   }).result();
    }
    // Every product is priced at 100. A nullopt department leaves the product without one, and the
    // reports then file its sales under "Other".
    void addProduct(qint64 plu, const QString &name, std::optional<QString> department)
    {
        m_db->run([=](Connection &c) {
                auto p = ProductsCompanion::insert(name, 100);
                p.pluId = plu;
                p.departmentName = department;
                c.insert(p);
            }).waitForFinished();
    }
    // The subtotal is stored as total plus discount, so total 500 with discount 20 gives subtotal
    // 520. The clock is read here, on the test thread, before the write is queued.
    QString addOrder(const QString &status, const QString &sessionId, qint64 total, qint64 discount = 0,
                     qint64 tax = 0, qint64 gratuity = 0)
    {
        const QString id = newId();
        const QDateTime now = m_clock->now();
        m_db->run([=](Connection &c) {
                auto o = OrdersCompanion::insert(id);
                o.status = status;
                o.sessionId = sessionId;
                o.subtotalMinor = total + discount;
                o.totalMinor = total;
                o.discountMinor = discount;
                o.taxMinor = tax;
                o.gratuityMinor = gratuity;
                // Only "closed" orders get a closing time. Other statuses stay unclosed so the
                // tests can check that they are left out.
                if (status == QLatin1String("closed"))
                    o.closedAt = now;
                c.insert(o);
            }).waitForFinished();
        return id;
    }
    // quantity is a double so that fractional quantities can exercise rounding in the department
    // totals.
    void addLine(const QString &orderId, qint64 plu, double quantity, qint64 unitPrice, qint64 lineDiscount = 0)
    {
        m_db->run([=](Connection &c) {
                auto l = OrderLinesCompanion::insert(newId(), orderId, plu, QStringLiteral("item"), unitPrice);
                l.quantity = quantity;
                l.lineDiscountMinor = lineDiscount;
                c.insert(l);
            }).waitForFinished();
    }
    void addPayment(const QString &orderId, const QString &method, qint64 amount)
    {
        m_db->run([=](Connection &c) { c.insert(PaymentsCompanion::insert(newId(), orderId, method, amount)); })
            .waitForFinished();
    }
    // A closed session is stamped as closed 60 seconds after it opened. The Z number is written
    // only when one is given, so open sessions normally have none.
    void addSession(qint64 openedAtSecs, std::optional<qint64> zNumber = {}, bool closed = false, qint64 float_ = 0)
    {
        m_db->run([=](Connection &c) {
                auto s = TillSessionsCompanion::insert(newId());
                s.openedAt = QDateTime::fromSecsSinceEpoch(openedAtSecs);
                s.openingFloatMinor = float_;
                if (zNumber)
                    s.zNumber = *zNumber;
                if (closed)
                    s.closedAt = QDateTime::fromSecsSinceEpoch(openedAtSecs + 60);
                c.insert(s);
            }).waitForFinished();
    }
    // current() may open a session when none is open, so calling this on an empty database creates
    // one.
    QString currentId() { return m_sessions->current().result().id; }

private slots:
    // Each test gets a new folder and therefore a new database file. The clock starts at a fixed
    // instant that tests can advance.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        const QString folder = m_dir->path();
        m_db = std::make_unique<AppDatabase>([folder] { return folder; });
        m_clock = std::make_unique<ManualClock>(QDateTime(QDate(2024, 5, 3), QTime(23, 10, 5)));
        m_sessions = std::make_unique<SessionRepository>(*m_db, m_clock.get());
    }
    // The repository holds a reference to the database, so it goes first. The database is released
    // before the directory so that the file is closed before its folder is removed.
    void cleanup()
    {
        m_sessions.reset();
        m_db.reset();
        m_dir.reset();
    }

    void currentOpensOneSessionAndKeepsIt()
    {
        // openedAt follows the wall clock, not m_clock, so the check allows one second either side
        // of the real time around the call.
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        const TillSession first = m_sessions->current().result();
        QVERIFY(!QUuid::fromString(first.id).isNull());
        QCOMPARE(first.openingFloatMinor, 0);
        QVERIFY(!first.closedAt);
        QVERIFY(!first.zNumber);
        QVERIFY(first.openedAt.toSecsSinceEpoch() >= before - 1);
        QVERIFY(first.openedAt.toSecsSinceEpoch() <= QDateTime::currentSecsSinceEpoch() + 1);
        // A second call must return the same session rather than open another one.
        QCOMPARE(m_sessions->current().result(), first);
        QCOMPARE(sessions().size(), size_t(1));
    }

    void currentPicksLatestOpen_data()
    {
        // Each value is a session's opening time in seconds. A negative value adds the session
        // already closed, at the absolute time.
        QTest::addColumn<QList<qint64>>("openedAt"); // in insertion order; negative: closed
        QTest::addColumn<int>("expected");           // index of the session that counts as open
        QTest::newRow("later opened wins") << QList<qint64>{1000, 2000} << 1;
        // The session opened at 2000 wins even though it was inserted first, so the opening time
        // decides before insertion order does.
        QTest::newRow("later opened wins over later inserted") << QList<qint64>{2000, 1000} << 0;
        // When all opening times are equal, the last one inserted is chosen.
        QTest::newRow("same second: last inserted") << QList<qint64>{1000, 1000, 1000} << 2;
        // The session opened at 5000 is later but closed, so index 0 is chosen.
        QTest::newRow("closed ones never count") << QList<qint64>{1000, -5000} << 0;
    }
    void currentPicksLatestOpen()
    {
        QFETCH(QList<qint64>, openedAt);
        QFETCH(int, expected);
        for (qint64 at : openedAt)
            addSession(std::abs(at), {}, at < 0);
        const auto all = sessions();
        QCOMPARE(currentId(), all.at(size_t(expected)).id);
        // An unchanged row count shows that the open session was found and not newly opened.
        QCOMPARE(sessions().size(), all.size()); // found, not opened
    }

    void concurrentCurrentOpensOneSession()
    {
        QList<QFuture<TillSession>> currents;
        QList<QFuture<TillReport>> reports;
        // All 32 calls are queued before any is waited on, so current() and xReport() (which also
        // needs the open session) race each other.
        for (int i = 0; i < 16; ++i) {
            currents << m_sessions->current();
            reports << m_sessions->xReport();
        }
        const QString id = currents.first().result().id;
        for (auto &f : currents)
            QCOMPARE(f.result().id, id);
        for (auto &f : reports)
            f.waitForFinished();
        QCOMPARE(sessions().size(), size_t(1));
    }

    // Two connections to one file: the look-up and the opening are one transaction, so a second
    // caller either sees the first one's session or fails; it never opens a second one.
    void twoConnectionsNeverOpenTwoSessions()
    {
        // The outcome depends on timing, so the race is repeated 20 times, each with a new file.
        for (int round = 0; round < 20; ++round) {
            QTemporaryDir dir;
            const QString folder = dir.path();
            AppDatabase a([folder] { return folder; });
            a.run([](Connection &) {}).waitForFinished(); // creates the file before the second opens it
            AppDatabase b([folder] { return folder; });
            b.run([](Connection &) {}).waitForFinished();
            // Both repositories are built without a clock.
            SessionRepository ra(a), rb(b);
            QList<QFuture<TillSession>> calls;
            for (int i = 0; i < 4; ++i)
                calls << ra.current() << rb.current();
            QSet<QString> ids;
            for (auto &call : calls) {
                // A call may fail with StoreError while the other connection holds the write lock.
                // Such a call counts as neither opening nor finding a session.
                try {
                    ids.insert(call.result().id);
                } catch (const StoreError &) {
                    // "database is locked": the other connection was mid-write
                }
            }
            QVERIFY2(ids.size() <= 1, qPrintable(QStringLiteral("round %1 opened %2").arg(round).arg(ids.size())));
            // Once all racing calls are done, a settled call must agree with whichever session was
            // opened. If every racing call failed, this call opens the only one.
            const QString settled = ra.current().result().id;
            if (!ids.isEmpty())
                QCOMPARE(settled, *ids.cbegin());
            QCOMPARE(a.run([](Connection &c) { return c.count(AppDatabase::tillSessions()); }).result(), 1);
        }
    }

    void currentInJoinsTheCallersTransaction()
    {
        // currentIn writes inside the caller's transaction. The throw that follows rolls that
        // transaction back, so the session it opened must vanish too.
        auto failed = m_db->transaction([](Connection &c) {
            SessionRepository::currentIn(c);
            throw TillError(QStringLiteral("settle failed"));
        });
        QVERIFY_THROWS_EXCEPTION(TillError, failed.waitForFinished());
        QCOMPARE(sessions().size(), size_t(0));
    }

    void zReportOnFreshTerminal()
    {
        // With no session yet, zReport first opens one, then closes it as Z 1, then opens its
        // successor.
        const TillReport report = m_sessions->zReport().result();
        QCOMPARE(report.zNumber, std::optional<qint64>(1));
        QCOMPARE(report.orderCount, 0);
        QCOMPARE(report.totalMinor, 0);
        QVERIFY(report.byMethod.isEmpty());
        QVERIFY(report.byDepartment.isEmpty());
        QCOMPARE(report.expectedCashMinor(), 0);

        const auto all = sessions();
        QCOMPARE(all.size(), size_t(2));
        QCOMPARE(all[0].zNumber, std::optional<qint64>(1));
        // The closing time comes from m_clock, unlike the opening time.
        QCOMPARE(all[0].closedAt->toSecsSinceEpoch(), m_clock->now().toSecsSinceEpoch());
        QCOMPARE(report.openedAt, all[0].openedAt);
        // The successor is open, has no Z number, and takes the closed session's float of 0.
        QVERIFY(!all[1].closedAt && !all[1].zNumber);
        QCOMPARE(all[1].openingFloatMinor, 0);
        QCOMPARE(currentId(), all[1].id);
    }

    void twoZReportsInARow()
    {
        // A closed session already holds Z 41, so the next Z report must be numbered 42.
        addSession(1000, 41, true); // numbering runs over the whole terminal
        const QString first = currentId();
        // Totals are 500+300=800, discount 20+0=20 and tax 83+50=133.
        addPayment(addOrder(QStringLiteral("closed"), first, 500, 20, 83), QStringLiteral("card"), 500);
        addPayment(addOrder(QStringLiteral("closed"), first, 300, 0, 50), QStringLiteral("cash"), 300);

        const TillReport z1 = m_sessions->zReport().result();
        QCOMPARE(z1.zNumber, std::optional<qint64>(42));
        QCOMPARE(z1.orderCount, 2);
        QCOMPARE(z1.totalMinor, 800);
        QCOMPARE(z1.discountMinor, 20);
        QCOMPARE(z1.taxMinor, 133);

        const QString second = currentId();
        QVERIFY(second != first);
        addPayment(addOrder(QStringLiteral("closed"), second, 250, 0, 42), QStringLiteral("card"), 250);
        // Moving the clock an hour makes the second closing time differ from the first, so the
        // check below ties it to this call.
        m_clock->advanceMs(3600 * 1000);
        const TillReport z2 = m_sessions->zReport().result();
        QCOMPARE(z2.zNumber, std::optional<qint64>(43));
        QCOMPARE(z2.orderCount, 1);
        QCOMPARE(z2.totalMinor, 250);
        QCOMPARE(z2.byMethod.entries(), (Entries{{QStringLiteral("card"), 250}}));

        const auto all = sessions();
        // There are four rows: the seeded closed session, first, second and the new open
        // successor.
        QCOMPARE(all.size(), size_t(4));
        QCOMPARE(all[1].id, first);
        QCOMPARE(all[2].id, second);
        QCOMPARE(all[2].closedAt->toSecsSinceEpoch(), m_clock->now().toSecsSinceEpoch());
        QCOMPARE(openSessionCount(), 1);
        // The X report on the new session sees none of the earlier orders and carries no Z number.
        const TillReport x = m_sessions->xReport().result();
        QCOMPARE(x.orderCount, 0);
        QVERIFY(!x.zNumber);
    }

    void zReportCarriesTheFloat()
    {
        // The seeded open session has a float of 5000, and currentId picks it rather than opening
        // a new one.
        addSession(1000, {}, false, 5000);
        const QString id = currentId();
        addPayment(addOrder(QStringLiteral("closed"), id, 950), QStringLiteral("cash"), 1000);
        const TillReport z = m_sessions->zReport().result();
        QCOMPARE(z.openingFloatMinor, 5000);
        // 5000 float plus 1000 cash, less 50 change on the 950 order, gives 5950.
        QCOMPARE(z.expectedCashMinor(), 5950);
        const TillSession next = m_sessions->current().result();
        QVERIFY(next.id != id);
        // The session opened by the Z report inherits the closed session's float.
        QCOMPARE(next.openingFloatMinor, 5000);
    }

    // A failure part-way leaves the session open and the Z number unused.
    void failedZReportChangesNothing()
    {
        const QString id = currentId();
        addPayment(addOrder(QStringLiteral("closed"), id, 400), QStringLiteral("card"), 400);
        // The trace hook throws on any INSERT into till_sessions, which fails the Z report when it
        // opens the next session. The checks below show that the closing of the current session is
        // undone as well.
        m_db->setTrace([](const QString &sql) {
            if (sql.startsWith(QLatin1String("INSERT")) && sql.contains(QLatin1String("till_sessions")))
                throw StoreError(QStringLiteral("disk full"));
        });
        QVERIFY_THROWS_EXCEPTION(StoreError, m_sessions->zReport().waitForFinished());
        // The hook is cleared so that the retry and the reads below can write normally.
        m_db->setTrace({});
        const auto all = sessions();
        QCOMPARE(all.size(), size_t(1));
        QVERIFY(!all[0].closedAt && !all[0].zNumber);
        const TillReport z = m_sessions->zReport().result();
        // The retry still gets Z 1 and still counts the order, so neither the number nor the
        // orders were used up.
        QCOMPARE(z.zNumber, std::optional<qint64>(1));
        QCOMPARE(z.orderCount, 1);
    }

    void onlyClosedOrdersOfTheSessionCount()
    {
        const QString id = currentId();
        addProduct(1, QStringLiteral("Ale"), QStringLiteral("Drinks"));
        const QString closed = addOrder(QStringLiteral("closed"), id, 700, 0, 117);
        addLine(closed, 1, 2, 350);
        addPayment(closed, QStringLiteral("card"), 700);
        // The baseline holds one closed order: 2 x 350 = 700, by card, in Drinks.
        const TillReport baseline = m_sessions->xReport().result();

        // Everything added from here must leave the report unchanged: a void order with a payment,
        // parked and open orders with lines, a parked order with no session, and a closed order in
        // another session.
        const QString voided = addOrder(QStringLiteral("void"), id, 0);
        addPayment(voided, QStringLiteral("cash"), 500); // a tender taken before the void
        addLine(addOrder(QStringLiteral("parked"), id, 900), 1, 1, 900);
        addLine(addOrder(QStringLiteral("open"), id, 350), 1, 1, 350);
        addPayment(addOrder(QStringLiteral("parked"), QString(), 200), QStringLiteral("cash"), 100);
        const QString elsewhere = addOrder(QStringLiteral("closed"), newId(), 1200);
        addLine(elsewhere, 1, 1, 1200);
        addPayment(elsewhere, QStringLiteral("cash"), 1200);

        const TillReport after = m_sessions->xReport().result();
        QCOMPARE(after, baseline);
        QCOMPARE(after.orderCount, 1);
        QCOMPARE(after.byMethod.entries(), (Entries{{QStringLiteral("card"), 700}}));
        QCOMPARE(after.byDepartment.entries(), (Entries{{QStringLiteral("Drinks"), 700}}));
        QCOMPARE(openSessionCount(), 1); // the X report leaves it open
    }

    void departmentsInFirstMetOrder()
    {
        const QString id = currentId();
        addProduct(1, QStringLiteral("Chips"), QStringLiteral("Food"));
        addProduct(2, QStringLiteral("Ale"), QStringLiteral("Drinks"));
        addProduct(3, QStringLiteral("Mystery"), std::nullopt);
        const QString a = addOrder(QStringLiteral("closed"), id, 1000, 200);
        // 0.5 x 333 = 166.5, which is counted as 167 in Food.
        addLine(a, 1, 0.5, 333);        // 166.5 rounds away from zero
        // 2 x 400 = 800 is counted for Drinks, not 800 - 150.
        addLine(a, 2, 2, 400, 150);     // the line discount is not taken off
        addLine(a, 3, 1, 120);          // no department
        const QString b = addOrder(QStringLiteral("closed"), id, 500);
        // PLU 99 matches no product row, so its 275 joins "Other".
        addLine(b, 99, 1, 275);         // product gone since (sign-out)
        addLine(b, 1, 3, 250);

        const TillReport x = m_sessions->xReport().result();
        QCOMPARE(x.byDepartment.keys(), (QStringList{QStringLiteral("Food"), QStringLiteral("Drinks"), QStringLiteral("Other")}));
        QCOMPARE(x.byDepartment.entries(), (Entries{{QStringLiteral("Food"), 167 + 750},
                                                    {QStringLiteral("Drinks"), 800},
                                                    {QStringLiteral("Other"), 120 + 275}}));
        // The discount is the order-level 200 from order a. Totals are 1000 + 500 = 1500.
        QCOMPARE(x.discountMinor, 200);
        QCOMPARE(x.totalMinor, 1500);
    }

    void methodsInFirstMetOrder()
    {
        const QString id = currentId();
        const QString a = addOrder(QStringLiteral("closed"), id, 3000);
        const QString b = addOrder(QStringLiteral("closed"), id, 2000);
        // giftcard is listed first because its payment row was written first, even though order b
        // was created after order a.
        addPayment(b, QStringLiteral("giftcard"), 500);
        addPayment(a, QStringLiteral("card"), 1000);
        addPayment(a, QStringLiteral("cash"), 2000);
        addPayment(b, QStringLiteral("card"), 1500);
        const TillReport x = m_sessions->xReport().result();
        QCOMPARE(x.byMethod.entries(), (Entries{{QStringLiteral("giftcard"), 500},
                                                {QStringLiteral("card"), 2500},
                                                {QStringLiteral("cash"), 2000}}));
        // A method with no payments reads as 0.
        QCOMPARE(x.byMethod.value(QStringLiteral("deposit")), 0);
    }

    // Cash is recorded whole; the drawer holds the float plus cash less the change handed back.
    void expectedCashInDrawer_data()
    {
        // A row such as "1000+125:cash=2000" means total 1000, gratuity 125 and one cash tender of
        // 2000. The expected value is the float plus cash recorded minus change.
        QTest::addColumn<QStringList>("orders"); // "total[+gratuity]:method=amount,..."
        QTest::addColumn<qint64>("cashRecorded");
        QTest::addColumn<qint64>("change");
        QTest::addColumn<qint64>("expected"); // with a float of 2000

        // Overpaid by 50 with 1000 cash: 2000 + 1000 - 50 = 2950.
        QTest::newRow("1000 cash against 950") << QStringList{"950:cash=1000"} << qint64(1000) << qint64(50) << qint64(2950);
        QTest::newRow("exact cash") << QStringList{"950:cash=950"} << qint64(950) << qint64(0) << qint64(2950);
        // 1000 is tendered against 950, so the change is 50, taken from the 500 cash: 2000 + 500 -
        // 50 = 2450.
        QTest::newRow("card then cash over") << QStringList{"950:card=500,cash=500"} << qint64(500) << qint64(50) << qint64(2450);
        QTest::newRow("card over, no cash") << QStringList{"950:card=1000"} << qint64(0) << qint64(0) << qint64(2000);
        // 200 is overpaid but only 100 was cash, so the change is 100: 2000 + 100 - 100 = 2000.
        QTest::newRow("change capped at the cash") << QStringList{"500:cash=100,card=600"} << qint64(100) << qint64(100) << qint64(2000);
        // The first order gives 50 change, and the second's 50 shortfall does not offset it: 2000
        // + 1050 - 50 = 3000.
        QTest::newRow("per order, not netted")
            << QStringList{"950:cash=1000", "1000:card=900,cash=50"} << qint64(1050) << qint64(50) << qint64(3000);
        // Change is 50 + 720 + 0 = 770, so 2000 + 2500 - 770 = 3730.
        QTest::newRow("several orders")
            << QStringList{"450:cash=500", "1280:cash=2000", "700:card=700"} << qint64(2500) << qint64(770) << qint64(3730);
        QTest::newRow("no payments") << QStringList{"0:"} << qint64(0) << qint64(0) << qint64(2000);
        // The gratuity stays in the drawer: only what is above the total and the gratuity goes back.
        QTest::newRow("cash gratuity") << QStringList{"1000+125:cash=2000"} << qint64(2000) << qint64(875)
                                       << qint64(3125);
        // Tendering exactly the total plus gratuity gives no change, so the drawer holds 2000 +
        // 1125 = 3125.
        QTest::newRow("gratuity paid exactly") << QStringList{"1000+125:cash=1125"} << qint64(1125) << qint64(0)
                                               << qint64(3125);
        // 1700 is tendered against 1200 due, so 500 goes back from the 1000 cash: 2000 + 1000 -
        // 500 = 2500.
        QTest::newRow("gratuity on the card, change in cash")
            << QStringList{"1000+200:card=700,cash=1000"} << qint64(1000) << qint64(500) << qint64(2500);
    }
    void expectedCashInDrawer()
    {
        QFETCH(QStringList, orders);
        QFETCH(qint64, cashRecorded);
        QFETCH(qint64, change);
        QFETCH(qint64, expected);
        // An open session with a float of 2000 is seeded, matching the float assumed by every
        // row's expected value.
        addSession(1000, {}, false, 2000);
        const QString id = currentId();
        qint64 gratuity = 0;
        for (const QString &spec : orders) {
            const QString figures = spec.section(QLatin1Char(':'), 0, 0);
            // A spec without '+' gives an empty second section, which reads as 0.
            const qint64 orderGratuity = figures.section(QLatin1Char('+'), 1, 1).toLongLong();
            gratuity += orderGratuity;
            const QString orderId = addOrder(QStringLiteral("closed"), id, figures.section(QLatin1Char('+'), 0, 0).toLongLong(),
                                             0, 0, orderGratuity);
            for (const auto &[method, amount] : tenders(spec.section(QLatin1Char(':'), 1)))
                addPayment(orderId, method, amount);
        }
        const TillReport x = m_sessions->xReport().result();
        QCOMPARE(x.byMethod.value(QStringLiteral("cash")), cashRecorded);
        QCOMPARE(x.changeGivenMinor, change);
        QCOMPARE(x.gratuityMinor, gratuity);
        QCOMPARE(x.expectedCashMinor(), expected);
        const TillReport z = m_sessions->zReport().result();
        QCOMPARE(z.expectedCashMinor(), expected);
        // Closing the session changes only the Z number, so the Z report must equal the X report
        // stamped with Z 1.
        QCOMPARE(z, x.withZNumber(1));
    }
};

QTEST_GUILESS_MAIN(TestSessionRepository)
#include "tst_session_repository.moc"
