#pragma once

#include "payments/dojo_config.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <optional>

class Preferences;
class SecretStore;

// Holds the terminal's card settings: loading until build finishes, then the config (or the
// error of a protected store that could not be reached). The settings live in the preference
// "dojo_config", the API key only in the protected store.
class DojoConfigController : public QObject
{
    Q_OBJECT

public:
    static constexpr char kPreferenceKey[] = "dojo_config";
    static constexpr char kSecretKey[] = "dojo_api_key";

    enum class Status { loading, data, error };

    // Both stores must outlive the controller.
    DojoConfigController(Preferences &preferences, SecretStore &secrets, QObject *parent = nullptr);

    Status status() const;
    // The published config; nullopt while loading or after a failed load.
    std::optional<DojoConfig> value() const;
    QString errorMessage() const;

    // Reads the stored config and publishes it. An unreadable entry gives the default config;
    // throws TillError (and publishes the error) when the protected store fails.
    QCoro::Task<DojoConfig> build();
    // Stores the config (key in the protected store, the rest in the preference) and publishes
    // it. Throws TillError when the protected store fails; nothing is published then.
    QCoro::Task<> save(DojoConfig config);

Q_SIGNALS:
    // status, value or error changed.
    void changed();

private:
    void publish(DojoConfig config);

    Preferences &m_preferences;
    SecretStore &m_secrets;
    Status m_status = Status::loading;
    std::optional<DojoConfig> m_value;
    QString m_error;
    // Bumped by every publish from save, so a slower build never overwrites a newer save.
    quint64 m_saves = 0;
};
