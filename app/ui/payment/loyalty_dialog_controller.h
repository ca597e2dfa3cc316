#pragma once

#include "data/commerce/loyalty_customer.h"
#include "ui/payment/redemption_result.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

class AppContext;
class CommerceRepository;
class ScreenTask;

// The rules of the loyalty dialog: the look-up of a member by phone, the enrolment of a number
// that belongs to none, the member's points and, in redeem mode, the points that can be redeemed
// against the bill. Each showing ends exactly once with finished(result): a RedemptionResult
// carrying the member in a QVariant, or an empty QVariant when cancelled or dismissed. It moves
// no points itself.
class LoyaltyDialogController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("ui/context/app_context.h")
    // Where the repository comes from when none is given directly (the session scope's).
    Q_PROPERTY(AppContext *appContext READ appContext WRITE setAppContext NOTIFY appContextChanged)
    // true: redeem mode; false: attach mode.
    Q_PROPERTY(bool redeem READ isRedeem WRITE setRedeem NOTIFY stateChanged)
    Q_PROPERTY(qint64 amountDueMinor READ amountDueMinor WRITE setAmountDueMinor NOTIFY stateChanged)
    Q_PROPERTY(QString phone READ phone WRITE setPhone NOTIFY entriesChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY entriesChanged)
    Q_PROPERTY(bool busy READ isBusy NOTIFY stateChanged)
    // Empty while there is none.
    Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged)
    // The number belongs to no member: the enrol form is shown.
    Q_PROPERTY(bool notMember READ isNotMember NOTIFY stateChanged)
    Q_PROPERTY(bool hasMember READ hasMember NOTIFY stateChanged)
    Q_PROPERTY(QString title READ title NOTIFY stateChanged)
    Q_PROPERTY(QString memberName READ memberName NOTIFY stateChanged)
    // Empty when the member has no tier.
    Q_PROPERTY(QString tierName READ tierName NOTIFY stateChanged)
    Q_PROPERTY(QString pointsText READ pointsText NOTIFY stateChanged)
    // Redeem mode with a member only; empty otherwise.
    Q_PROPERTY(QString redeemLine READ redeemLine NOTIFY stateChanged)
    Q_PROPERTY(qint64 redeemablePoints READ redeemablePoints NOTIFY stateChanged)
    Q_PROPERTY(qint64 redeemValueMinor READ redeemValueMinor NOTIFY stateChanged)
    Q_PROPERTY(QString redeemText READ redeemText NOTIFY stateChanged)
    Q_PROPERTY(bool redeemEnabled READ redeemEnabled NOTIFY stateChanged)
    Q_PROPERTY(bool attachEnabled READ attachEnabled NOTIFY stateChanged)
    Q_PROPERTY(bool shown READ isShown NOTIFY shownChanged)

public:
    static inline const QString networkText = QStringLiteral("Could not reach the server.");
    static inline const QString notMemberText = QStringLiteral("Not a member yet \u2014 sign them up?");
    static inline const QString guestName = QStringLiteral("Guest");

    // What a member can redeem against a bill.
    struct Redeemable
    {
        qint64 points = 0;
        qint64 valueMinor = 0;
    };
    static Redeemable redeemableFor(const LoyaltyCustomer &member, qint64 amountDueMinor);

    explicit LoyaltyDialogController(QObject *parent = nullptr);
    LoyaltyDialogController(std::shared_ptr<CommerceRepository> repository, qint64 amountDueMinor,
                            bool redeem = true, QObject *parent = nullptr);

    AppContext *appContext() const;
    void setAppContext(AppContext *context);
    void setRepository(std::shared_ptr<CommerceRepository> repository);

    bool isRedeem() const { return m_redeem; }
    void setRedeem(bool redeem);
    qint64 amountDueMinor() const { return m_amountDueMinor; }
    void setAmountDueMinor(qint64 amountMinor);
    QString phone() const { return m_phone; }
    void setPhone(const QString &phone);
    QString name() const { return m_name; }
    void setName(const QString &name);

    bool isBusy() const;
    QString errorText() const { return m_errorText; }
    bool isNotMember() const { return m_notMember; }
    bool hasMember() const { return m_member.has_value(); }
    const std::optional<LoyaltyCustomer> &member() const { return m_member; }

    QString title() const;
    QString memberName() const;
    QString tierName() const;
    QString pointsText() const;
    QString redeemLine() const;
    qint64 redeemablePoints() const;
    qint64 redeemValueMinor() const;
    QString redeemText() const;
    bool redeemEnabled() const;
    bool attachEnabled() const;
    // What "Attach only" and "Redeem" would give; none while the action is not offered.
    std::optional<RedemptionResult> attachResult() const;
    std::optional<RedemptionResult> redeemResult() const;
    bool isShown() const { return m_shown; }

    // A new showing: empty fields, no member, no error, no enrol form.
    Q_INVOKABLE void open();
    // The search button or Enter. Ignored for a blank number and while a call runs.
    Q_INVOKABLE void lookup();
    // "Enrol this customer": only with the enrol form shown and no call running.
    Q_INVOKABLE void enrol();
    // "Attach only" and "Redeem": the dialog ends with their result. Ignored while not offered.
    Q_INVOKABLE void attach();
    Q_INVOKABLE void redeemPoints();
    // Cancel, a tap outside, Escape: the dialog ends with nothing.
    Q_INVOKABLE void dismiss();

    // lookup() and enrol() as tasks that end when their call has (for tests and C++ callers).
    QCoro::Task<> lookupTask();
    QCoro::Task<> enrolTask();

Q_SIGNALS:
    void appContextChanged();
    void entriesChanged();
    void stateChanged();
    void shownChanged();
    void finished(const QVariant &result);

private:
    std::shared_ptr<CommerceRepository> repository() const;
    Redeemable redeemable() const;
    RedemptionResult resultFor(qint64 amountMinor, qint64 points) const;
    void finish(const std::optional<RedemptionResult> &result);
    void onCallFailed(const QString &text);
    QCoro::Task<> runLookup();
    QCoro::Task<> runEnrol();

    QPointer<AppContext> m_context;
    std::shared_ptr<CommerceRepository> m_repository;
    bool m_redeem = true;
    qint64 m_amountDueMinor = 0;
    QString m_phone;
    QString m_name;
    // The look-up or the enrolment; a new showing and a dismissal abandon the one under way, so
    // it never touches what is shown next.
    ScreenTask *m_call;
    QString m_errorText;
    bool m_notMember = false;
    // A lookup asked for while one was under way: run once that one has answered.
    bool m_lookupAsked = false;
    std::optional<LoyaltyCustomer> m_member;
    bool m_shown = false;
};
