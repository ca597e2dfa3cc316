/*
 * Checks AppContext and its SessionScope against a TillHarness that drives a FakeBackOffice. It
 * covers what a scope holds before sign-in, how signing in and out swaps the scope and its sync
 * service, and how refreshes, server events and reconnects reload branding, commerce and floor
 * data. It also checks that an ended session sends nothing more. Each test builds its own harness
 * and calls start, then restore (or startSignedIn), before it reads till.context, and asserts on
 * the requests the fake server recorded. The rest covers card provider choice from saved card
 * settings, the printer settings controller, keeping the token out of QML properties, and a
 * failing preference store.
 */
#include "support/till_harness.h"

#include "data/account/auth_service.h"
#include "data/venue/branding_repository.h"
#include "data/commerce/commerce_repository.h"
#include "data/commerce/customer_repository.h"
#include "data/floor/prefs_floor_cache.h"
#include "data/orders/receipt_repository.h"
#include "data/sync/sync_service.h"
#include "payments/desktop_dojo_provider.h"
#include "payments/dojo_config_controller.h"
#include "payments/dojo_provider.h"
#include "printing/printer_settings_controller.h"
#include "ui/context/session_scope.h"
#include "ui/shell/shell_controller.h"
#include "ui/tables/tables_page_controller.h"

#include <QMetaProperty>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;
using Reply = FakeBackOffice::Reply;

namespace {

// Every readable property of the object, as text where it converts.
QStringList targetsOf(const QList<FakeBackOffice::Request> &requests)
{
    // Renders each recorded request as its method, a space and its target, in request order, so a
    // failure message can list exactly what was sent.
    QStringList targets;
    for (const FakeBackOffice::Request &request : requests)
        targets << QString::fromUtf8(request.method + ' ' + request.target());
    return targets;
}

// Walks every property through the meta-object, inherited ones included since the index starts at
// 0, and keeps the values that convert to text; theTokenIsNoProperty searches these texts.
QStringList propertyTexts(const QObject *object)
{
    QStringList texts;
    const QMetaObject *meta = object->metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QVariant value = meta->property(i).read(object);
        // Values with no string conversion are skipped rather than read as empty text.
        if (value.canConvert<QString>())
            texts << value.toString();
    }
    return texts;
}

void compareTenderDefaults(const TenderSettings &settings)
{
    // Only gratuityEnabled is compared against the built-in default itself; the other fields are
    // pinned to literal values, so changing any of those defaults fails every test that calls
    // this.
    const TenderSettings defaults = TenderSettings::builtInDefault();
    QCOMPARE(settings.gratuityEnabled(), defaults.gratuityEnabled());
    QCOMPARE(settings.gratuityMode(), QStringLiteral("prompt"));
    QCOMPARE(settings.gratuityPresets(), QList<double>({5, 10, 12.5, 15, 20}));
    QCOMPARE(settings.gratuityDefaultBp(), 125);
    QCOMPARE(settings.gratuityMinCovers(), 0);
    QCOMPARE(settings.cashPresets(), QList<qint64>({500, 1000, 2000, 5000}));
    QVERIFY(settings.allowSplitBill());
}

} // namespace

class TestAppContext : public QObject
{
    Q_OBJECT

private slots:
    void beforeSignInEverythingIsBuiltIn()
    {
        TillHarness till;
        QVERIFY(till.start());
        // With no stored session, restore leaves the context signed out with an empty office.
        QVERIFY(till.restore());
        SessionScope *scope = till.context->scope();
        QVERIFY(scope);
        QCOMPARE(till.context->office(), QString());
        QCOMPARE(scope->office(), QString());
        QVERIFY(!scope->isSignedIn());
        const Branding branding = scope->branding();
        QCOMPARE(branding.venueName, QString());
        QCOMPARE(branding.footerMessage, QStringLiteral("Thank you for your custom"));
        QVERIFY(branding.showLogo);
        QVERIFY(scope->promotions().isEmpty());
        compareTenderDefaults(scope->tenderSettings());

        // The refreshes of an empty office load nothing.
        scope->brandingRefresh()->watch();
        scope->commerceRefresh()->watch();
        // Checked at once, without QTRY, so both refreshes must reach Data inside watch itself,
        // and the request count of 0 shows neither asked the server.
        QCOMPARE(scope->brandingRefresh()->status(), AsyncLoad::Status::Data);
        QCOMPARE(scope->commerceRefresh()->status(), AsyncLoad::Status::Data);
        QCOMPARE(till.server.requests().size(), 0);
    }

    // Signing in replaces every office-bound object; the new sync service has the new office
    // and token, and the old one is disposed at once.
    void aSessionChangeReplacesTheScope()
    {
        TillHarness till;
        QVERIFY(till.start());
        QVERIFY(till.restore());
        // QPointer lets the test see later whether the old scope and sync service were deleted,
        // where a raw pointer would dangle.
        QPointer<SessionScope> before = till.context->scope();
        QPointer<SyncService> beforeSync = before->syncService();
        const auto beforeBranding = before->brandingRepository();
        const auto beforeCommerce = before->commerceRepository();

        QSignalSpy scopes(till.context.get(), &AppContext::scopeChanged);
        QSignalSpy sessions(till.context.get(), &AppContext::sessionChanged);
        SessionScope *seenAtSessionChange = nullptr;
        // Records the scope at the moment sessionChanged fires, to prove the new scope is already
        // installed before any listener runs.
        connect(till.context.get(), &AppContext::sessionChanged, this,
                [&] { seenAtSessionChange = till.context->scope(); });
        till.signIn();

        SessionScope *after = till.context->scope();
        QVERIFY(after != before);
        QCOMPARE(scopes.count(), 1);
        // Several sessionChanged emissions are tolerated, but the scope must be swapped exactly
        // once.
        QVERIFY(sessions.count() >= 1);
        QCOMPARE(seenAtSessionChange, after); // in place before any screen hears of the session
        QVERIFY(beforeSync->isDisposed());
        QCOMPARE(after->office(), FakeBackOffice::demoOffice);
        QVERIFY(after->isSignedIn());
        QVERIFY(after->brandingRepository() != beforeBranding);
        QVERIFY(after->commerceRepository() != beforeCommerce);
        QVERIFY(after->customerRepository());
        QVERIFY(after->receiptRepository());

        SyncService *sync = after->syncService();
        QVERIFY(sync != beforeSync);
        QCOMPARE(sync->office(), FakeBackOffice::demoOffice);
        QCOMPARE(sync->apiBase(), till.server.apiBase());
        // Sign-in builds the sync service without starting it; the test starts it below.
        QVERIFY(!sync->isStarted());
        // Two calls return the same pointer, so the scope hands out one auth service rather than a
        // new one per call.
        QCOMPARE(after->authService(), after->authService());

        // Its socket and its requests carry the new token.
        sync->start();
        // The socket opens asynchronously, so the test polls until the fake server has seen an
        // attempt.
        QTRY_VERIFY(!till.server.socketAttempts().isEmpty());
        const QByteArray bearer = "Bearer " + till.server.tokenFor(FakeBackOffice::demoEmail).toUtf8();
        QCOMPARE(till.server.socketAttempts().constLast().authorization.value_or(QByteArray()), bearer);
        QTRY_VERIFY(till.server.count("GET", QStringLiteral("/till/products")) >= 1);
        QCOMPARE(till.server.requests("GET", QStringLiteral("/till/products")).constLast().header("Authorization"),
                 std::optional<QByteArray>(bearer));

        // Signing out disposes it at once and goes back to an empty scope.
        awaitTask(till.context->sessionController()->signOut());
        // Either the service reports itself disposed or it is already deleted; wrapping it in
        // QPointer turns the deleted case into null instead of a dangling read.
        QVERIFY(sync->isDisposed() || !QPointer<SyncService>(sync));
        QCOMPARE(till.context->scope()->office(), QString());
        QVERIFY(!till.context->scope()->isSignedIn());
        // One swap for sign-in and one for sign-out make two.
        QCOMPARE(scopes.count(), 2);
        // Polled because the old scope is not gone by the time signOut's task completes.
        QTRY_VERIFY(!before); // the old scopes go
    }

    void anotherOfficeReadsItsOwnFloorPlanCache()
    {
        TillHarness till;
        QVERIFY(till.start());
        QVERIFY(till.restore());
        // A second account bound to a different office, so the two scopes must read different
        // cache keys.
        const QString otherOffice = QStringLiteral("other@venue.test");
        till.server.addAccount({QStringLiteral("boss@venue.test"), QStringLiteral("pw"), QStringLiteral("Boss"),
                                otherOffice, QString()});
        // The server cannot give a plan, so each office's cached copy is used.
        till.server.script("GET", QStringLiteral("/till/floor"), Reply::json(503, Json::object()));
        QList<FloorRoom> demoRooms{FloorRoom{QStringLiteral("Demo Hall"), {}}};
        QList<FloorRoom> otherRooms{FloorRoom{QStringLiteral("Other Cellar"), {}}};
        // Seeds a cached plan under each office's own key; reading the wrong key would show the
        // other office's room name.
        till.preferences->setString(PrefsFloorCache::keyFor(FakeBackOffice::demoOffice),
                                    toQString(FloorRoom::listToJson(demoRooms).dump()));
        till.preferences->setString(PrefsFloorCache::keyFor(otherOffice),
                                    toQString(FloorRoom::listToJson(otherRooms).dump()));

        till.signIn();
        SessionScope *first = till.context->scope();
        first->floorPlan()->watch();
        QTRY_COMPARE(first->floorPlan()->status(), AsyncLoad::Status::Data);
        QCOMPARE(first->floorPlan()->value()->constFirst().name, QStringLiteral("Demo Hall"));

        awaitTask(till.context->sessionController()->signOut());
        till.signIn(QStringLiteral("boss@venue.test"), QStringLiteral("pw"));
        SessionScope *second = till.context->scope();
        QVERIFY(second != first);
        QCOMPARE(second->office(), otherOffice);
        QCOMPARE(second->syncService()->office(), otherOffice);
        second->floorPlan()->watch();
        QTRY_COMPARE(second->floorPlan()->status(), AsyncLoad::Status::Data);
        QCOMPARE(second->floorPlan()->value()->constFirst().name, QStringLiteral("Other Cellar"));
        // The last floor request belongs to the second scope and must carry the boss account's
        // token, not the demo one.
        const auto floorRequests = till.server.requests("GET", QStringLiteral("/till/floor"));
        QCOMPARE(floorRequests.constLast().header("Authorization"),
                 std::optional<QByteArray>("Bearer " + till.server.tokenFor(QStringLiteral("boss@venue.test")).toUtf8()));
    }

    void refreshesLoadForTheOffice()
    {
        TillHarness till;
        QVERIFY(till.start());
        // A stored session makes restore come back signed in to the demo office.
        till.storeSignedInSession();
        QVERIFY(till.restore());
        SessionScope *scope = till.context->scope();
        QSignalSpy branding(scope, &SessionScope::brandingChanged);
        QSignalSpy promotions(scope, &SessionScope::promotionsChanged);
        QSignalSpy tender(scope, &SessionScope::tenderSettingsChanged);
        scope->brandingRefresh()->watch();
        scope->commerceRefresh()->watch();
        QTRY_COMPARE(scope->brandingRefresh()->status(), AsyncLoad::Status::Data);
        QTRY_COMPARE(scope->commerceRefresh()->status(), AsyncLoad::Status::Data);
        QCOMPARE(scope->branding().venueName, QStringLiteral("The Demo Arms"));
        // Each signal fired exactly once, so each setting was loaded and announced a single time.
        QCOMPARE(branding.count(), 1);
        QCOMPARE(promotions.count(), 1);
        QCOMPARE(tender.count(), 1);
        QVERIFY(!scope->promotions().isEmpty());
        // Tender settings come first, then promotions.
        const auto all = till.server.requests();
        // -1 means not yet seen; only the first request for each path is recorded, so a later
        // reload cannot move the position.
        int tenderAt = -1;
        int promotionsAt = -1;
        for (int i = 0; i < all.size(); ++i) {
            if (all.at(i).path == "/api/tender-settings/public" && tenderAt < 0)
                tenderAt = i;
            if (all.at(i).path == "/api/promotions/public" && promotionsAt < 0)
                promotionsAt = i;
        }
        // Given tenderAt >= 0, promotionsAt > tenderAt also proves promotions were requested, and
        // after tender settings.
        QVERIFY(tenderAt >= 0 && promotionsAt > tenderAt);
    }

    // Which server events reload what.
    void serverEventsReload_data()
    {
        // Each row gives a pushed event type and how many extra builds it must cause: branding for
        // branding, commerce for vouchers, promotions, tender settings and loyalty, the floor plan
        // for floor and catalogue updates, and nothing for any other type.
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("brandingLoads");
        QTest::addColumn<int>("commerceLoads");
        QTest::addColumn<int>("floorLoads");
        QTest::newRow("branding") << "branding" << 1 << 0 << 0;
        QTest::newRow("vouchers") << "vouchers" << 0 << 1 << 0;
        QTest::newRow("promotions") << "promotions" << 0 << 1 << 0;
        QTest::newRow("tender.settings") << "tender.settings" << 0 << 1 << 0;
        QTest::newRow("loyalty") << "loyalty" << 0 << 1 << 0;
        QTest::newRow("floor.updated") << "floor.updated" << 0 << 0 << 1;
        QTest::newRow("catalogue.updated") << "catalogue.updated" << 0 << 0 << 1;
        QTest::newRow("anything else") << "orders.closed" << 0 << 0 << 0;
    }

    void serverEventsReload()
    {
        QFETCH(QString, type);
        QFETCH(int, brandingLoads);
        QFETCH(int, commerceLoads);
        QFETCH(int, floorLoads);
        TillHarness till;
        QVERIFY(till.start());
        till.storeSignedInSession();
        QVERIFY(till.restore());
        SessionScope *scope = till.context->scope();
        scope->brandingRefresh()->watch();
        scope->commerceRefresh()->watch();
        scope->floorPlan()->watch();
        // Waits for the first builds to end so the baseline counts below are not raced by the
        // initial load.
        QTRY_VERIFY(!scope->brandingRefresh()->isLoading() && !scope->commerceRefresh()->isLoading()
                    && !scope->floorPlan()->isLoading());
        SyncService *sync = scope->syncService();
        sync->start();
        QTRY_COMPARE(till.server.openSocketCount(), 1);
        QTRY_VERIFY(till.server.count("GET", QStringLiteral("/till/deals")) >= 1); // first resync over
        // Baselines; each row's numbers are deltas from these.
        const int brandingBefore = scope->brandingRefresh()->builds();
        const int commerceBefore = scope->commerceRefresh()->builds();
        const int floorBefore = scope->floorPlan()->builds();

        QSignalSpy events(scope, &SessionScope::serverEvent);
        till.server.pushEvent(type);
        QTRY_COMPARE(events.count(), 1);
        QCOMPARE(events.constFirst().constFirst().toString(), type);
        // Compared right after serverEvent is seen, without waiting, so the matching reload must
        // already have started by the time the signal reached the spy.
        QCOMPARE(scope->brandingRefresh()->builds() - brandingBefore, brandingLoads);
        QCOMPARE(scope->commerceRefresh()->builds() - commerceBefore, commerceLoads);
        QCOMPARE(scope->floorPlan()->builds() - floorBefore, floorLoads);
        // Lets the triggered loads finish before the harness is torn down.
        QTRY_VERIFY(!scope->brandingRefresh()->isLoading() && !scope->commerceRefresh()->isLoading()
                    && !scope->floorPlan()->isLoading());
    }

    // Signed in, the shell and the Tables screen open, then signed out: nothing reaches the back
    // office without this session's token, and work the session left running sends nothing more.
    void anEndedSessionSendsNothing()
    {
        TillHarness till;
        // With this set, the fake server records any request that arrives without a token, which
        // the end of the test checks.
        till.server.setRequireToken(true);
        QVERIFY(till.start());
        QVERIFY(till.restore());
        till.signIn();
        ShellController shell(till.context.get());
        shell.open();
        TablesPageController tables;
        tables.setAppContext(till.context.get());
        QTRY_VERIFY(tables.isReady());
        QTRY_VERIFY(till.server.count("GET", QStringLiteral("/till/deals")) >= 1);
        // Waits until the Tables screen is ready, the first resync has run and the commerce
        // refresh is idle, so no start-up request is in flight at sign-out.
        QTRY_VERIFY(!shell.scope()->commerceRefresh()->isLoading());
        // A reload still on its way at sign-out: promotions would follow the late tender settings.
        till.server.script("GET", QStringLiteral("/api/tender-settings/public"), Reply::demoAfter(400ms));
        const int promotionsBefore = till.server.count("GET", QStringLiteral("/api/promotions/public"));
        const int settingsBefore = till.server.count("GET", QStringLiteral("/api/tender-settings/public"));
        // Starts a commerce reload whose tender-settings answer arrives 400 ms late.
        shell.scope()->commerceRefresh()->invalidate();
        // Signs out only once that delayed request is on the wire.
        QTRY_COMPARE(till.server.count("GET", QStringLiteral("/api/tender-settings/public")), settingsBefore + 1);

        awaitTask(shell.signOutTask());
        QVERIFY(!till.context->isSignedIn());
        // Requests up to here were sent before sign-out; anything past this index came from the
        // ended session.
        const qsizetype sent = till.server.requests().size();
        // 800 ms covers the 400 ms reply delay, so the late answer has landed and any follow-up it
        // would trigger would have been sent.
        QTest::qWait(800);

        // On failure, the message lists the targets of the requests that went without a token.
        QVERIFY2(till.server.tokenlessRequests().isEmpty(),
                 qPrintable(targetsOf(till.server.tokenlessRequests()).join(QLatin1String(", "))));
        QCOMPARE(till.server.count("GET", QStringLiteral("/api/promotions/public")), promotionsBefore);
        QCOMPARE(targetsOf(till.server.requests().mid(sent)), QStringList());
        // The Tables screen must not turn to a failed state when its session ends under it.
        QVERIFY(!tables.isFailed());
    }

    // Of two overlapping reloads, the newer request's answer stands even when the older one
    // arrives last.
    void theNewestReloadWins_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("promotions") << QStringLiteral("/api/promotions/public");
        QTest::newRow("tender settings") << QStringLiteral("/api/tender-settings/public");
    }
    void theNewestReloadWins()
    {
        QFETCH(QString, path);
        // The row's path picks which part of the commerce refresh gets the delayed older answer.
        const bool promotions = path.contains(QLatin1String("promotions"));
        TillHarness till;
        QVERIFY(till.startSignedIn());
        SessionScope *scope = till.context->scope();
        scope->commerceRefresh()->watch();
        QTRY_COMPARE(scope->commerceRefresh()->status(), AsyncLoad::Status::Data);

        // The older answer differs from what the server will hold next, so whichever value ends up
        // in the scope shows which answer won.
        Reply older = promotions ? Reply::json(200, Json::array({Json{{"id", 1}, {"name", "Older"}}}))
                                 : Reply::json(200, Json{{"cash_presets", "100,200"}});
        older.delay = 500ms;
        // Only the next request on this path gets the 500 ms delayed answer; later ones get the
        // server's current data at once.
        till.server.scriptOnce("GET", path, older);
        const int before = till.server.count("GET", path);
        scope->commerceRefresh()->invalidate();
        // Waits until the older request has been sent before changing the server data and
        // reloading, so the two requests overlap.
        QTRY_COMPARE(till.server.count("GET", path), before + 1);
        if (promotions)
            till.server.promotions() = Json::array({Json{{"id", 2}, {"name", "Newer"}}});
        else
            till.server.tenderSettings() = Json{{"cash_presets", "300,400"}};
        scope->commerceRefresh()->invalidate();
        QTRY_COMPARE(till.server.count("GET", path), before + 2);
        QTRY_COMPARE(scope->commerceRefresh()->status(), AsyncLoad::Status::Data);
        QTest::qWait(700); // the older answer has arrived by now

        // After 700 ms the 500 ms answer has arrived after the newer one, yet the newer value
        // stands.
        if (promotions)
            QCOMPARE(scope->promotions().constFirst().name(), QStringLiteral("Newer"));
        else
            QCOMPARE(scope->tenderSettings().cashPresets(), (QList<qint64>{300, 400}));
    }

    // The live link back after it was lost reloads the branding, tender settings and promotions:
    // what the server announced meanwhile went unheard.
    void aReconnectReloadsTheSettings()
    {
        TillHarness till;
        QVERIFY(till.startSignedIn());
        SessionScope *scope = till.context->scope();
        scope->brandingRefresh()->watch();
        scope->commerceRefresh()->watch();
        SyncService *sync = scope->syncService();
        // Short reconnect delays let the socket come back well within QTRY's timeout.
        sync->setReconnectDelays(50ms, 400ms);
        sync->start();
        QTRY_VERIFY(sync->isLive());
        QTRY_VERIFY(!scope->brandingRefresh()->isLoading() && !scope->commerceRefresh()->isLoading());
        const int brandingBefore = scope->brandingRefresh()->builds();
        const int commerceBefore = scope->commerceRefresh()->builds();
        // Changed on the server only, with no event pushed, so only the reload on reconnect can
        // pick it up.
        till.server.branding()["venue_name"] = "Renamed Arms";
        QSignalSpy branding(scope, &SessionScope::brandingChanged);

        till.server.closeSockets();
        // Two polls: first the link must drop, then it must come back.
        QTRY_VERIFY(!sync->isLive());
        QTRY_VERIFY(sync->isLive());
        // Exactly one extra build of each refresh after the reconnect.
        QCOMPARE(scope->brandingRefresh()->builds(), brandingBefore + 1);
        QCOMPARE(scope->commerceRefresh()->builds(), commerceBefore + 1);
        QTRY_COMPARE(branding.count(), 1);
        QCOMPARE(scope->branding().venueName, QStringLiteral("Renamed Arms"));
    }

    // A floor plan whose cache cannot be read fails; the load then retries on its own.
    void aFailedFloorPlanRetries()
    {
        // Throws from getString for keys starting with floor_plan: until failures reaches zero,
        // then reads normally; mutable because getString is const.
        class FailingOnce : public MemoryPreferences
        {
        public:
            mutable int failures = 2;
            std::optional<QString> getString(const QString &key) const override
            {
                // Starting at 2, the first two reads of a floor plan key throw.
                if (key.startsWith(QLatin1String("floor_plan:")) && failures > 0) {
                    --failures;
                    throw PlainError(QStringLiteral("store unavailable"));
                }
                return MemoryPreferences::getString(key);
            }
        };
        TillHarness till;
        auto preferences = std::make_shared<FailingOnce>();
        till.preferences = preferences;
        QVERIFY(till.start());
        till.storeSignedInSession();
        QVERIFY(till.restore());
        // The server cannot answer, so the plan can only come from the cache.
        till.server.script("GET", QStringLiteral("/till/floor"), Reply::json(503, Json::object()));
        SessionScope *scope = till.context->scope();
        bool sawError = false;
        // Error may be the status only briefly between retries, so every change is checked rather
        // than polling status afterwards.
        connect(scope->floorPlan(), &AsyncLoad::changed, this, [&] {
            sawError = sawError || scope->floorPlan()->status() == AsyncLoad::Status::Error;
        });
        scope->floorPlan()->watch();
        QTRY_COMPARE(scope->floorPlan()->status(), AsyncLoad::Status::Data);
        // Two failing cache reads and one good one: 3 builds, and the failure counter is spent.
        QCOMPARE(scope->floorPlan()->builds(), 3);
        QCOMPARE(preferences->failures, 0);
        QVERIFY(sawError);
    }

    // A floor plan arriving after the context has gone writes its cache safely: the load holds
    // the preferences it writes to.
    void aFloorPlanArrivingAfterTheContextHasGone()
    {
        TillHarness till;
        // Its own MemoryPreferences, so the test can hold a weak reference to exactly what the
        // context uses.
        till.preferences = std::make_shared<MemoryPreferences>();
        QVERIFY(till.start());
        till.storeSignedInSession();
        QVERIFY(till.restore());
        // The floor answer is held back 300 ms so it arrives after the context is destroyed.
        till.server.script("GET", QStringLiteral("/till/floor"), Reply::demoAfter(std::chrono::milliseconds(300)));
        till.context->scope()->floorPlan()->watch();
        // The floor request is now in flight.
        QTRY_COMPARE(till.server.count("GET", QStringLiteral("/till/floor")), 1);
        // The context is now the only holder of its preferences.
        std::weak_ptr<Preferences> preferences = till.preferences;
        // Drops the harness's reference, then the context; anything the in-flight load still holds
        // keeps the preferences alive until its answer.
        till.preferences.reset();
        till.context.reset();
        // 600 ms passes the 300 ms delay, so the late answer lands after the context is gone.
        QTest::qWait(600);
        // Once the load has finished, no reference to the preferences remains.
        QVERIFY(preferences.expired());
    }

    void cardProviders_data()
    {
        // A blank or whitespace-only key gives no providers; a key with both a terminal and a
        // reseller id gives a terminal provider; a key missing either id gives a hosted one.
        QTest::addColumn<QString>("apiKey");
        QTest::addColumn<QString>("terminalId");
        QTest::addColumn<QString>("resellerId");
        QTest::addColumn<QString>("expected"); // none, terminal or hosted

        QTest::newRow("blank key") << "   " << "tm_1" << "rs_1" << "none";
        QTest::newRow("key, terminal and partner ids") << "sk_test" << "tm_1" << "rs_1" << "terminal";
        QTest::newRow("key and terminal, no reseller") << "sk_test" << "tm_1" << "" << "hosted";
        QTest::newRow("key only") << "sk_test" << "" << "rs_1" << "hosted";
    }

    void cardProviders()
    {
        QFETCH(QString, apiKey);
        QFETCH(QString, terminalId);
        QFETCH(QString, resellerId);
        QFETCH(QString, expected);
        TillHarness till;
        QVERIFY(till.start());
        DojoConfigController *config = till.context->dojoConfigController();
        QTRY_VERIFY(config->status() == DojoConfigController::Status::data);
        // No card provider exists before any settings are saved.
        QVERIFY(!till.context->dojoProvider());
        DojoConfig settings;
        settings.apiKey = apiKey;
        settings.terminalId = terminalId;
        settings.resellerId = resellerId;
        QSignalSpy rebuilt(till.context.get(), &AppContext::cardProvidersChanged);
        awaitTask(config->save(settings));
        // At least one rebuild, since saving may announce the providers more than once.
        QVERIFY(rebuilt.count() >= 1);

        const auto card = till.context->dojoProvider();
        const auto manual = till.context->manualCardProvider();
        if (expected == QLatin1String("none")) {
            QVERIFY(!card);
            QVERIFY(!manual);
            return;
        }
        // Whenever a usable key is saved, the manual provider is the hosted kind, has no terminal
        // id and a checkout deadline of 180000 ms, that is three minutes.
        QVERIFY(manual);
        auto *hostedManual = dynamic_cast<DesktopDojoProvider *>(manual.get());
        QVERIFY(hostedManual);
        QVERIFY(!hostedManual->inner().terminalId());
        QCOMPARE(hostedManual->checkoutDeadline(), std::chrono::milliseconds(180000));
        if (expected == QLatin1String("terminal")) {
            auto *terminal = dynamic_cast<DojoProvider *>(card.get());
            QVERIFY(terminal);
            // The terminal provider carries the row's terminal id.
            QCOMPARE(terminal->terminalId(), std::optional<QString>(terminalId));
        } else {
            QVERIFY(dynamic_cast<DesktopDojoProvider *>(card.get()));
        }
    }

    // One printer list for the run, in the terminal's own preferences, reachable from QML.
    void printerSettingsAreKeptForTheRun()
    {
        TillHarness till;
        QVERIFY(till.start());
        PrinterSettingsController *printers = till.context->printerSettingsController();
        // A second call returns the same controller, so one list serves the whole run.
        QCOMPARE(till.context->printerSettingsController(), printers);
        // The same controller is exposed to QML through the printerSettings property.
        QCOMPARE(till.context->property("printerSettings").value<QObject *>(), printers);
        QTRY_VERIFY(!printers->isLoading());
        PrinterConfig kitchen;
        kitchen.id = QStringLiteral("kitchen-1");
        kitchen.name = QStringLiteral("Pass");
        kitchen.role = PrinterRole::kitchen;
        awaitTask(printers->save(kitchen));
        // The saved printer is written to the harness's preferences under PrinterSettingsStore's
        // key.
        QVERIFY(till.preferences->getString(QString::fromLatin1(PrinterSettingsStore::kKey))
                    .value_or(QString())
                    .contains(QLatin1String("kitchen-1")));
    }

    // No property of the context or the scope, as QML sees them, holds the token.
    void theTokenIsNoProperty()
    {
        TillHarness till;
        QVERIFY(till.start());
        till.storeSignedInSession();
        QVERIFY(till.restore());
        const QString token = till.server.tokenFor(FakeBackOffice::demoEmail);
        // An empty token would be contained in every text, so it must be non-empty for the check
        // below to mean anything.
        QVERIFY(!token.isEmpty());
        QVERIFY(till.context->isSignedIn());
        // Both the context's and the current scope's properties are searched.
        QStringList texts = propertyTexts(till.context.get()) + propertyTexts(till.context->scope());
        for (const QString &text : std::as_const(texts))
            QVERIFY2(!text.contains(token), qPrintable(text));
    }

    void aFailingPreferenceStoreKeepsTheSessionLoading()
    {
        class BrokenPreferences : public MemoryPreferences
        {
        public:
            // Every read throws, whatever the key.
            std::optional<QString> getString(const QString &) const override
            {
                throw PlainError(QStringLiteral("no store"));
            }
        };
        TillHarness till;
        till.preferences = std::make_shared<BrokenPreferences>();
        QVERIFY(till.start());
        QVERIFY(till.restore());
        // Restore still returns, and the broken store leaves the session in the Failed state,
        // signed out.
        QCOMPARE(till.context->sessionState(), AppContext::SessionState::Failed);
        QVERIFY(!till.context->isSignedIn());
    }
};

// Runs with a non-GUI application object; the QTRY checks and qWait calls spin its event loop.
QTEST_GUILESS_MAIN(TestAppContext)
#include "tst_app_context.moc"
