/*
 * Loads and saves the terminal's card settings across two stores: the non-secret fields as compact
 * JSON in a preference, the API key in the secret store. While loading, build moves an "apiKey"
 * left in an old preference entry into the secret store. build and save are coroutines that may
 * overlap. The m_saves counter keeps a slower build from replacing the result of a newer save, and
 * a QPointer guard stops either one from touching a controller destroyed during an await. publish
 * is the single place that switches to the data state and emits changed.
 */
#include "payments/dojo_config_controller.h"

#include "core/json.h"
#include "core/errors.h"
#include "platform/preferences.h"
#include "platform/secret_store.h"

#include <QPointer>

DojoConfigController::DojoConfigController(Preferences &preferences, SecretStore &secrets,
                                           QObject *parent)
    : QObject(parent), m_preferences(preferences), m_secrets(secrets)
{
}

DojoConfigController::Status DojoConfigController::status() const
{
    return m_status;
}

std::optional<DojoConfig> DojoConfigController::value() const
{
    return m_value;
}

QString DojoConfigController::errorMessage() const
{
    return m_error;
}

// Every call emits changed, even when the config equals the one already held.
void DojoConfigController::publish(DojoConfig config)
{
    m_value = std::move(config);
    m_status = Status::data;
    m_error.clear();
    Q_EMIT changed();
}

QCoro::Task<DojoConfig> DojoConfigController::build()
{
    // Checked after each await that may outlive the controller; once it is null, no member is
    // touched.
    const QPointer<DojoConfigController> self(this);
    // If save finishes while this build is suspended, the counter moves and the build yields to
    // that newer config.
    const quint64 savesAtStart = m_saves;
    const QString secretKey = QString::fromLatin1(kSecretKey);
    DojoConfig config;
    try {
        const std::optional<QString> stored =
            m_preferences.getString(QString::fromLatin1(kPreferenceKey));
        // With no stored entry the defaults are used, but the key is still read from the secret
        // store.
        if (!stored) {
            const std::optional<QString> key = co_await m_secrets.read(secretKey);
            config.apiKey = key.value_or(QString());
        } else {
            // If the entry does not parse, parsed is nullopt, fromJson is skipped and the config
            // stays at its defaults. The secret store is then never read, so apiKey stays empty.
            std::optional<Json> parsed = parseJson(stored->toUtf8());
            if (parsed && parsed->is_object()) {
                const auto legacy = parsed->find("apiKey");
                // Only a text "apiKey" is moved. A null one stays in parsed, and fromJson accepts
                // it as absent.
                if (legacy != parsed->end() && legacy->is_string()) {
                    // The key goes into the protected store before it leaves the entry, so a
                    // failing store loses nothing.
                    const QString legacyKey = toQString(legacy->get<std::string>());
                    parsed->erase(legacy);
                    co_await m_secrets.write(secretKey, legacyKey);
                    if (!self)
                        co_return config;
                    // The preference entry is rewritten without the key only after the secret
                    // write has succeeded, because a throwing write skips this line.
                    m_preferences.setString(QString::fromLatin1(kPreferenceKey),
                                            dumpCompact(*parsed));
                }
            }
            // A non-object entry or a wrongly typed field also makes read nullopt, which leaves
            // the default config with an empty key.
            const std::optional<DojoConfig> read = parsed ? DojoConfig::fromJson(*parsed)
                                                          : std::nullopt;
            if (read) {
                config = *read;
                const std::optional<QString> key = co_await m_secrets.read(secretKey);
                config.apiKey = key.value_or(QString());
            }
        }
    } catch (const TillError &error) {
        // The error is published only when no save has happened since the build started. The
        // exception is rethrown in every case, so the caller sees the failure either way.
        if (self && m_saves == savesAtStart) {
            m_status = Status::error;
            m_value.reset();
            m_error = error.message();
            Q_EMIT changed();
        }
        throw;
    }
    if (!self)
        co_return config;
    // An explicit copy: QCoro 0.8 moves from a non-const lvalue given to co_return.
    if (m_saves != savesAtStart && m_value)
        co_return DojoConfig(*m_value);
    publish(config);
    co_return config;
}

QCoro::Task<> DojoConfigController::save(DojoConfig config)
{
    const QPointer<DojoConfigController> self(this);
    // The key is written first. A failing write throws before the preference or m_saves is
    // touched, so the stored settings and the published value stay as they were.
    co_await m_secrets.write(QString::fromLatin1(kSecretKey), config.apiKey);
    if (!self)
        co_return;
    m_preferences.setString(QString::fromLatin1(kPreferenceKey), dumpCompact(config.toJson()));
    // The counter is raised before publish, so a build suspended at this point sees the change
    // when it resumes.
    ++m_saves;
    publish(std::move(config));
}
