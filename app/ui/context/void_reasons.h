#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class BackOfficeClient;
struct HttpResponse;

// The reasons a sale may be voided for, as the back office lists them, or the built-in list
// whenever it cannot. Loaded the first time a void dialog asks, then kept (a fallback included)
// until the signed-in session changes (invalidate()) or the back-office address differs from the
// one it came from. The load never fails.
class VoidReasons : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the application context")
    // Empty until the first list has arrived.
    Q_PROPERTY(QStringList reasons READ reasons NOTIFY changed)
    Q_PROPERTY(bool loaded READ isLoaded NOTIFY changed)
    Q_PROPERTY(bool loading READ isLoading NOTIFY changed)

public:
    static constexpr std::chrono::milliseconds kTimeout{5000};
    static inline const QString path = QStringLiteral("/till/void-reasons");

    // The present session's back office (with its token); none sends nothing and gives the
    // built-in list.
    using ClientSource = std::function<std::shared_ptr<BackOfficeClient>()>;

    explicit VoidReasons(ClientSource clients, QObject *parent = nullptr);

    static QStringList builtIn();
    // The server's list from an answer; none when the answer cannot serve as one.
    static std::optional<QStringList> fromResponse(const HttpResponse &response);

    // For tests: the deadline of the request.
    void setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }

    // The dialog's ask: loads the first time, and again only when the address has changed.
    Q_INVOKABLE void watch();
    // Forgets the list (another office's may differ): the next watch() loads again, and an answer
    // still on its way is dropped.
    void invalidate();

    QStringList reasons() const { return m_reasons.value_or(QStringList()); }
    bool isLoaded() const { return m_reasons.has_value(); }
    bool isLoading() const { return m_loading; }
    // Requests started so far.
    int loads() const { return m_loads; }

Q_SIGNALS:
    void changed();

private:
    static QCoro::Task<> run(QPointer<VoidReasons> self, std::shared_ptr<BackOfficeClient> client,
                             std::chrono::milliseconds timeout, quint64 generation);
    void arrived(quint64 generation, QStringList reasons);

    ClientSource m_clients;
    std::chrono::milliseconds m_timeout = kTimeout;
    std::optional<QString> m_loadedFrom; // the address of the last load started
    std::optional<QStringList> m_reasons;
    bool m_loading = false;
    quint64 m_generation = 0;
    int m_loads = 0;
};
