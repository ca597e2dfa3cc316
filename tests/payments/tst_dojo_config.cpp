/*
 * Tests the card-provider settings record and the controller that loads and saves it, using
 * in-memory preferences and secret stores. The controller's build() reads a JSON entry from the
 * preferences and the API key from a separate secret store, and moves any key it finds inside the
 * entry into that store. save() writes the key to the secret store and every other field to the
 * entry. The status moves from loading to data or error, and each load or save emits changed once.
 * Two stub stores drive the failure and race cases: one whose reads and writes throw, and one
 * whose reads answer late.
 */
#include "fakes/await_task.h"
#include "core/errors.h"
#include "payments/dojo_config.h"
#include "payments/dojo_config_controller.h"
#include "payments/dojo_partner_ids.h"
#include "platform/preferences.h"
#include "platform/secret_store.h"

#include <QCoroTask>
#include <QCoroTimer>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

// Lets DojoConfig be a column type in the data-driven readsTheStoredEntry test; the toString
// overload below is what QCOMPARE prints when two configs differ.
Q_DECLARE_METATYPE(DojoConfig)

char *toString(const DojoConfig &config)
{
    // The key is shown only as its length.
    return QTest::toString(QStringLiteral("{key: %1 chars, terminal: \"%2\", sh: \"%3\", rs: \"%4\", sandbox: %5}")
                               .arg(config.apiKey.size())
                               .arg(config.terminalId, config.softwareHouseId, config.resellerId,
                                    config.sandbox ? QStringLiteral("on") : QStringLiteral("off")));
}

namespace {

// Preference key under which the controller keeps the settings as JSON; once a load or save has
// run, the API key must not be in it.
const QString kEntry = QStringLiteral("dojo_config");
// Name under which the API key is kept in the secret store, apart from the preference entry.
const QString kSecret = QStringLiteral("dojo_api_key");
// Sample key with a recognisable value, so the tests can search every stored preference text for
// it.
const QString kKey = QStringLiteral("sk_sandbox_config_test_key");

// A protected store that cannot be reached.
class UnreachableSecretStore : public SecretStore
{
public:
    // The throw happens before any suspension, but because the body is a coroutine the exception
    // is kept in the task and surfaces only when the caller awaits it.
    QCoro::Task<std::optional<QString>> read(QString) override
    {
        throw PlainError(QStringLiteral("The keyring is locked."));
        // Never reached; its only job is to make the function a coroutine, so the exception above
        // travels through the task.
        co_return std::nullopt;
    }
    QCoro::Task<> write(QString, QString) override
    {
        throw PlainError(QStringLiteral("The keyring is locked."));
        co_return;
    }
    // Removing succeeds, so only reads and writes fail in the unreachable-store case.
    QCoro::Task<> remove(QString) override { co_return; }
};

// Answers reads only after a pause, so a save can overtake a load.
class SlowSecretStore : public MemorySecretStore
{
public:
    // Sleeps first and reads the underlying memory store only afterwards, so a write made during
    // the pause is what the read returns.
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        // 50 ms is long enough for a save started after build() to finish before this read
        // resumes.
        co_await QCoro::sleepFor(50ms);
        co_return co_await MemorySecretStore::read(std::move(key));
    }
};

// Defaults stand for "nothing was read from the entry": an empty key, no terminal, the built-in
// partner ids and sandbox on.
DojoConfig defaults()
{
    return DojoConfig{};
}

// Turns a task that should fail into its TillError message, or an empty string when it completes;
// any other exception type still propagates to the caller.
QCoro::Task<QString> failureOf(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (const TillError &error) {
        co_return error.message();
    }
    co_return QString();
}

// Same as failureOf, but for build(), whose task yields a config that is thrown away here.
QCoro::Task<QString> buildFailureOf(DojoConfigController &controller)
{
    try {
        co_await controller.build();
    } catch (const TillError &error) {
        co_return error.message();
    }
    co_return QString();
}

} // namespace

// Covers the settings record itself, then the controller: reading an entry, saving, moving a key
// out of an older entry, an unreachable store, and a load racing a save.
class TestDojoConfig : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A fresh config has no key or terminal, the built-in partner ids, sandbox on, and counts as
    // not configured.
    void defaultConfig()
    {
        const DojoConfig config;
        QCOMPARE(config.apiKey, QString());
        QCOMPARE(config.terminalId, QString());
        QCOMPARE(config.softwareHouseId, QStringLiteral("vendorPartyXy7"));
        QCOMPARE(config.resellerId, QStringLiteral("partnerx7"));
        QCOMPARE(config.sandbox, true);
        QCOMPARE(config.configured(), false);
        // Fails to compile unless the built-in software-house id is a constant expression, so it
        // is fixed at build time rather than read at run time.
        static_assert(dojo_partner_ids::kSoftwareHouseId[0] == 'v');
    }

    // configured() asks only for a key with at least one non-blank character: whitespace alone
    // does not count, and a key with spaces around it still does.
    void configuredNeedsAKeyBeyondBlanks_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("configured");
        QTest::newRow("empty") << "" << false;
        QTest::newRow("blanks") << " \t  " << false;
        QTest::newRow("key") << "sk_x" << true;
        QTest::newRow("padded key") << "  sk_x " << true;
    }
    void configuredNeedsAKeyBeyondBlanks()
    {
        QFETCH(QString, key);
        QFETCH(bool, configured);
        // copyWith with a single argument replaces only the key, so each row differs from the
        // defaults in that one field.
        QCOMPARE(defaults().copyWith(key).configured(), configured);
    }

    // copyWith takes optional replacements in field order (key, terminal, software house, ...);
    // each nullopt or omitted argument keeps the base value.
    void copyWithReplacesOnlyWhatIsGiven()
    {
        DojoConfig base;
        base.resellerId = QStringLiteral("rs");
        base.sandbox = false;
        // The nullopt in the key position keeps the base's empty key, while the terminal and
        // software house are replaced.
        const DojoConfig copy = base.copyWith(std::nullopt, QStringLiteral("tm"), QStringLiteral("sh"));
        QCOMPARE(copy.apiKey, QString());
        QCOMPARE(copy.terminalId, QStringLiteral("tm"));
        QCOMPARE(copy.softwareHouseId, QStringLiteral("sh"));
        QCOMPARE(copy.resellerId, QStringLiteral("rs"));
        QCOMPARE(copy.sandbox, false);
        // With no arguments the result must equal the original, sandbox and reseller included.
        QCOMPARE(base.copyWith(), base);
    }

    // Each row pairs a stored entry text with the config build() should produce, while the secret
    // store always holds kKey.
    void readsTheStoredEntry_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<DojoConfig>("expected");
        DojoConfig full;
        full.apiKey = kKey;
        full.terminalId = QStringLiteral("tm_1");
        full.softwareHouseId = QStringLiteral("sh_1");
        full.resellerId = QStringLiteral("rs_1");
        full.sandbox = false;
        // keyOnly is what a valid entry naming no fields gives: the defaults plus the key from the
        // secret store.
        DojoConfig keyOnly = defaults().copyWith(kKey);
        // An explicit empty software-house id in the entry must survive as empty rather than fall
        // back to the built-in id.
        DojoConfig emptyHouse = keyOnly.copyWith(std::nullopt, std::nullopt, QString());

        QTest::newRow("full") << R"({"terminalId":"tm_1","softwareHouseId":"sh_1","resellerId":"rs_1","sandbox":false})"
                              << full;
        QTest::newRow("empty object") << "{}" << keyOnly;
        // JSON null counts as absent, so the built-in partner ids and sandbox default are used.
        QTest::newRow("null partner id reads the built-in")
            << R"({"softwareHouseId":null,"resellerId":null,"sandbox":null})" << keyOnly;
        QTest::newRow("empty partner id stays empty") << R"({"softwareHouseId":""})" << emptyHouse;
        // A field with the wrong JSON type makes the whole entry unreadable: the result is the
        // plain defaults, without even the stored key, and not a partial merge.
        QTest::newRow("sandbox as text") << R"({"terminalId":"tm_1","sandbox":"yes"})" << defaults();
        QTest::newRow("terminal as number") << R"({"terminalId":5})" << defaults();
        // Text that is not JSON, or JSON that is not an object, is treated the same way as a field
        // of the wrong type.
        QTest::newRow("not json") << "dojo!" << defaults();
        QTest::newRow("array") << "[1,2]" << defaults();
        QTest::newRow("text") << "\"x\"" << defaults();
    }
    // Checks the loaded value, the status change, a single changed signal, and that reading an
    // entry holding no key leaves the entry as it was.
    void readsTheStoredEntry()
    {
        QFETCH(QString, entry);
        QFETCH(DojoConfig, expected);
        MemoryPreferences preferences;
        MemorySecretStore secrets;
        preferences.setString(kEntry, entry);
        awaitTask(secrets.write(kSecret, kKey));
        DojoConfigController controller(preferences, secrets);
        // The controller reports loading before any build() has finished.
        QCOMPARE(controller.status(), DojoConfigController::Status::loading);
        // The spy must be attached before build() runs, or the one changed emission would be
        // missed.
        QSignalSpy changed(&controller, &DojoConfigController::changed);

        const DojoConfig config = awaitTask(controller.build());

        QCOMPARE(config, expected);
        QCOMPARE(controller.value(), std::optional<DojoConfig>(expected));
        QCOMPARE(controller.status(), DojoConfigController::Status::data);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(preferences.getString(kEntry), std::optional<QString>(entry)); // left as it was
    }

    void noEntryTakesTheKeyFromTheProtectedStore_data()
    {
        QTest::addColumn<bool>("keyStored");
        QTest::newRow("nothing stored") << false;
        QTest::newRow("only a key stored") << true;
    }
    // With no preference entry at all, build() still consults the secret store; the key is the
    // only field that can differ from the defaults.
    void noEntryTakesTheKeyFromTheProtectedStore()
    {
        QFETCH(bool, keyStored);
        MemoryPreferences preferences;
        MemorySecretStore secrets;
        if (keyStored)
            awaitTask(secrets.write(kSecret, kKey));
        DojoConfigController controller(preferences, secrets);
        const DojoConfig config = awaitTask(controller.build());
        QCOMPARE(config, defaults().copyWith(keyStored ? kKey : QString()));
        QCOMPARE(config.configured(), keyStored);
    }

    // save() splits the config: the four plain fields go into the JSON entry and the key goes only
    // into the secret store.
    void saveKeepsTheKeyOutOfThePreference()
    {
        MemoryPreferences preferences;
        MemorySecretStore secrets;
        DojoConfig config;
        config.apiKey = kKey;
        config.terminalId = QStringLiteral("tm_9");
        config.softwareHouseId = QStringLiteral("sh_9");
        config.resellerId = QStringLiteral("rs_9");
        config.sandbox = false;
        {
            DojoConfigController controller(preferences, secrets);
            QSignalSpy changed(&controller, &DojoConfigController::changed);
            awaitTask(controller.save(config));
            QCOMPARE(changed.count(), 1);
            QCOMPARE(controller.value(), std::optional<DojoConfig>(config));
        }
        // Fields are written in a fixed order (terminal, software house, reseller, sandbox) and no
        // apiKey field is written.
        QCOMPARE(preferences.getString(kEntry),
                 std::optional<QString>(QStringLiteral(
                     R"({"terminalId":"tm_9","softwareHouseId":"sh_9","resellerId":"rs_9","sandbox":false})")));
        QVERIFY(secrets.values().value(kSecret) == kKey);
        // Scans every preference value, not just kEntry, for any copy of the key.
        for (const QString &value : preferences.values())
            QVERIFY(!value.contains(kKey));

        // A second controller over the same stores must read back exactly the saved config, key
        // included.
        DojoConfigController restarted(preferences, secrets);
        QCOMPARE(awaitTask(restarted.build()), config);
    }

    // Saving a config with an empty key after one with a key must leave no usable key behind, so a
    // restart is not configured.
    void saveReplacesTheStoredKey()
    {
        MemoryPreferences preferences;
        MemorySecretStore secrets;
        DojoConfigController controller(preferences, secrets);
        awaitTask(controller.save(defaults().copyWith(kKey)));
        awaitTask(controller.save(defaults()));
        // The empty string here covers both an empty value being written and the name being
        // absent, since value() returns an empty QString for a missing name.
        QCOMPARE(secrets.values().value(kSecret), QString());
        DojoConfigController restarted(preferences, secrets);
        QCOMPARE(awaitTask(restarted.build()).configured(), false);
    }

    // An older entry format carries apiKey inside the JSON; build() must move it into the secret
    // store, whether that store is empty or holds a different key.
    void legacyKeyMovesToTheProtectedStore_data()
    {
        QTest::addColumn<bool>("olderKeyStored");
        QTest::newRow("store empty") << false;
        QTest::newRow("replaces an older key") << true;
    }
    void legacyKeyMovesToTheProtectedStore()
    {
        QFETCH(bool, olderKeyStored);
        MemoryPreferences preferences;
        MemorySecretStore secrets;
        if (olderKeyStored)
            awaitTask(secrets.write(kSecret, QStringLiteral("sk_old_key_from_before")));
        // The legacy entry omits softwareHouseId, so the built-in id is expected after the move.
        preferences.setString(
            kEntry, QStringLiteral(R"({"apiKey":"%1","terminalId":"tm_1","resellerId":"rs_1","sandbox":true})")
                        .arg(kKey));
        DojoConfigController controller(preferences, secrets);

        const DojoConfig config = awaitTask(controller.build());

        QVERIFY(config.apiKey == kKey);
        QCOMPARE(config.terminalId, QStringLiteral("tm_1"));
        QCOMPARE(config.softwareHouseId, QStringLiteral("vendorPartyXy7"));
        QCOMPARE(config.resellerId, QStringLiteral("rs_1"));
        QVERIFY(secrets.values().value(kSecret) == kKey);
        // The entry is rewritten without apiKey, keeping the remaining fields in their original
        // order.
        QCOMPARE(preferences.getString(kEntry),
                 std::optional<QString>(QStringLiteral(R"({"terminalId":"tm_1","resellerId":"rs_1","sandbox":true})")));
    }

    // Even when the rest of the entry is unreadable, so build() yields the defaults, the key is
    // still taken out of the preference and moved into the secret store.
    void legacyKeyLeavesEvenAnUnreadableEntry()
    {
        MemoryPreferences preferences;
        MemorySecretStore secrets;
        preferences.setString(kEntry, QStringLiteral(R"({"apiKey":"%1","sandbox":"yes"})").arg(kKey));
        DojoConfigController controller(preferences, secrets);
        QCOMPARE(awaitTask(controller.build()), defaults());
        QVERIFY(secrets.values().value(kSecret) == kKey);
        QVERIFY(!preferences.getString(kEntry)->contains(kKey));
    }

    // When the secret store throws, build() fails with the store's message, status becomes error,
    // no value is kept, and changed fires once.
    void unreachableProtectedStore()
    {
        MemoryPreferences preferences;
        UnreachableSecretStore secrets;
        // The legacy key in the entry would normally be moved; here the write to the store fails,
        // so the entry must not be stripped.
        preferences.setString(kEntry, QStringLiteral(R"({"apiKey":"%1"})").arg(kKey));
        DojoConfigController controller(preferences, secrets);
        QSignalSpy changed(&controller, &DojoConfigController::changed);

        QCOMPARE(awaitTask(buildFailureOf(controller)), QStringLiteral("The keyring is locked."));
        QCOMPARE(controller.status(), DojoConfigController::Status::error);
        QCOMPARE(controller.errorMessage(), QStringLiteral("The keyring is locked."));
        QCOMPARE(controller.value(), std::nullopt);
        QCOMPARE(changed.count(), 1);
        // The key stays where it was rather than being lost.
        QVERIFY(preferences.getString(kEntry)->contains(kKey));

        // A save also fails while the store is unreachable, and it too leaves the legacy key in
        // the preference and the status at error.
        QCOMPARE(awaitTask(failureOf(controller.save(defaults().copyWith(kKey)))),
                 QStringLiteral("The keyring is locked."));
        QVERIFY(preferences.getString(kEntry)->contains(kKey));
        QCOMPARE(controller.status(), DojoConfigController::Status::error);
    }

    // build() is started first but its slow secret read finishes after a save; the load must then
    // deliver the saved config, not stale data.
    void aSlowLoadNeverOverwritesANewerSave()
    {
        MemoryPreferences preferences;
        SlowSecretStore secrets;
        DojoConfigController controller(preferences, secrets);
        DojoConfig saved = defaults().copyWith(kKey, QStringLiteral("tm_new"));
        std::optional<DojoConfig> loaded;
        // QCoro::connect runs the lambda when build() completes, without blocking, so the save
        // below can run while the load is still waiting.
        QCoro::connect(controller.build(), &controller,
                       [&loaded](const DojoConfig &config) { loaded = config; });
        awaitTask(controller.save(saved));
        // QTRY_VERIFY keeps the event loop running until the delayed load has finished.
        QTRY_VERIFY(loaded.has_value());
        QCOMPARE(*loaded, saved);
        QVERIFY(controller.value().has_value());
        QCOMPARE(*controller.value(), saved);
    }
};

QTEST_GUILESS_MAIN(TestDojoConfig)
#include "tst_dojo_config.moc"
