#pragma once

#include "ui/context/app_context.h"
#include "ui/context/session_scope.h"
#include "ui/shell/sync_badge.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class ScreenTask;

// One section of the shell.
struct NavDestination
{
    QString label;
    QString icon; // the icon's name in the shell's icon set
    QString page; // the section's screen, as its path in the QML module
    bool takesOrder = false; // handed the current order id
};

// The rules of the signed-in terminal's shell: the current order and section, the sections'
// screens, starting the office's sync service, the status badge and sign-out. The shell belongs
// to the session it opened with and takes up each fresh scope of it; work that ends after it is
// gone changes nothing.
class ShellController : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(AppContext *appContext READ appContext WRITE setAppContext NOTIFY appContextChanged)
    Q_PROPERTY(int sectionIndex READ sectionIndex NOTIFY sectionIndexChanged)
    Q_PROPERTY(QString sectionLabel READ sectionLabel NOTIFY sectionIndexChanged)
    Q_PROPERTY(QString sectionIcon READ sectionIcon NOTIFY sectionIndexChanged)
    // The current section's screen, or empty when that screen is not part of this build.
    Q_PROPERTY(QUrl sectionPage READ sectionPage NOTIFY sectionIndexChanged)
    Q_PROPERTY(bool sectionTakesOrder READ sectionTakesOrder NOTIFY sectionIndexChanged)
    Q_PROPERTY(QString placeholderBody READ placeholderBody CONSTANT)
    Q_PROPERTY(QString currentOrderId READ currentOrderId NOTIFY currentOrderIdChanged)
    Q_PROPERTY(bool hasOrder READ hasOrder NOTIFY currentOrderIdChanged)
    // [{label, icon}] in section order.
    Q_PROPERTY(QVariantList destinations READ destinationList CONSTANT)
    Q_PROPERTY(SyncBadge *badge READ badge CONSTANT)
    Q_PROPERTY(bool signingOut READ isSigningOut NOTIFY signingOutChanged)
    Q_PROPERTY(bool opened READ isOpened NOTIFY openedChanged)
    // A full page (the payment screen, the printers page) covers the whole shell.
    Q_PROPERTY(bool pageOpen READ isPageOpen NOTIFY pageOpenChanged)

public:
    static const QList<NavDestination> &navDestinations();
    static constexpr int kSaleIndex = 0;
    static inline const QString signInRejectedText = QStringLiteral(
        "The back office no longer accepts this sign-in. Choose Logout to sign in again: unsent sales stay on "
        "this till and are sent once you are signed in.");

    explicit ShellController(QObject *parent = nullptr);
    // For C++ use: open() still has to be called.
    explicit ShellController(AppContext *context, QObject *parent = nullptr);

    AppContext *appContext() const { return m_context; }
    void setAppContext(AppContext *context);

    void classBegin() override {}
    void componentComplete() override;

    // Once: starts the scope's sync service, watches the branding and commerce loads (again for
    // each fresh scope of the same session) and makes the bill the till left unfinished (a crash,
    // a sign-out) current again, or opens the first order.
    Q_INVOKABLE void open();
    bool isOpened() const { return m_opened; }
    SessionScope *scope() const { return m_scope; }

    int sectionIndex() const { return m_sectionIndex; }
    QString sectionLabel() const;
    QString sectionIcon() const;
    QUrl sectionPage() const;
    bool sectionTakesOrder() const;
    // The text of the information page shown for a section whose screen is not in this build.
    static QString placeholderBody();
    QString currentOrderId() const { return m_currentOrderId; }
    bool hasOrder() const { return !m_currentOrderId.isEmpty(); }
    QVariantList destinationList() const;
    SyncBadge *badge() const { return m_badge; }
    bool isSigningOut() const;

    // Shows another screen file for a section (tests and tools).
    void setPage(int index, const QUrl &url);

    // The shell's one message bar; a message outlives a change of section.
    Q_INVOKABLE void showMessage(const QString &text, int durationMs = 0);
    // Covers the shell with a full page; refused (false) while another page is open.
    Q_INVOKABLE bool openPage(const QUrl &page, const QVariantMap &properties = {});
    Q_INVOKABLE void closePage();
    bool isPageOpen() const { return m_pageOpen; }

    // The rail and the drawer.
    Q_INVOKABLE void select(int index);
    // The section with that label; an unknown label does nothing.
    Q_INVOKABLE void goTo(const QString &label);
    // A fresh order becomes current; a request while one is being opened is the same request.
    // The shell also opens one by itself whenever the current order is closed or voided.
    Q_INVOKABLE void newOrder();
    // Recalls the order (even when it is current already) and shows it in the Sale section.
    Q_INVOKABLE void switchToOrder(const QString &orderId);
    // After the sign-out dialog agreed: stops the sync service, empties the products, then the
    // mix-and-match products, then the deals, and clears the session. When that fails the till
    // stays signed in, with this shell and its current order on a fresh scope.
    Q_INVOKABLE void signOut();

    QCoro::Task<> newOrderTask();
    // The bill left unfinished by the last run becomes current again; else a fresh order.
    QCoro::Task<> resumeOrNewOrderTask();
    QCoro::Task<> switchToOrderTask(QString orderId);
    QCoro::Task<> signOutTask();

Q_SIGNALS:
    void appContextChanged();
    void sectionIndexChanged();
    void currentOrderIdChanged();
    void signingOutChanged();
    void openedChanged();
    void pageOpenChanged();
    void messageRequested(const QString &text, int durationMs);
    void pageRequested(const QUrl &page, const QVariantMap &properties);

private:
    void attachScope();
    void followRenewedScope();
    void setSection(int index);
    void setCurrentOrder(const QString &orderId);
    void watchCurrentOrder();

    QPointer<AppContext> m_context;
    QPointer<SessionScope> m_scope;
    int m_sessionGeneration = -1;
    SyncBadge *m_badge;
    QList<QUrl> m_pages;
    int m_sectionIndex = kSaleIndex;
    QString m_currentOrderId;
    bool m_componentComplete = false;
    bool m_opened = false;
    bool m_openingOrder = false;
    bool m_pageOpen = false;
    bool m_toldRejected = false;
    LiveSubscription m_orderWatch;
    // Sign-out is its busy work; opening and recalling orders run beside it. The shell shows no
    // errors of its own: a failure leaves the page area as it is.
    ScreenTask *m_task;
};
