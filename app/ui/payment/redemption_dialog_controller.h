#pragma once

#include "data/commerce/deposit.h"
#include "data/commerce/gift_card.h"
#include "data/commerce/voucher_check.h"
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

// The rules of the gift card, voucher and deposit dialogs: the look-up of a code at the back
// office, the problem or failure it shows, the balance card and banner, and the amount offered
// against the bill. Each showing ends exactly once with finished(result): a RedemptionResult in
// a QVariant, or an empty QVariant when the dialog is cancelled or dismissed. It redeems nothing.
class RedemptionDialogController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("ui/context/app_context.h")
    // Where the repository comes from when none is given directly (the session scope's).
    Q_PROPERTY(AppContext *appContext READ appContext WRITE setAppContext NOTIFY appContextChanged)
    Q_PROPERTY(Kind kind READ kind WRITE setKind NOTIFY kindChanged)
    // What is due on the bill; for a voucher, the bill's subtotal.
    Q_PROPERTY(qint64 amountDueMinor READ amountDueMinor WRITE setAmountDueMinor NOTIFY stateChanged)
    // What the whole bill still owes, which a gift card "settles" only when it takes all of it;
    // the amount due until it is set.
    Q_PROPERTY(qint64 billOwedMinor READ billOwedMinor WRITE setBillOwedMinor NOTIFY stateChanged)
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY codeChanged)
    Q_PROPERTY(bool busy READ isBusy NOTIFY stateChanged)
    // Empty while there is none.
    Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged)
    Q_PROPERTY(bool hasRecord READ hasRecord NOTIFY stateChanged)
    Q_PROPERTY(QString title READ title NOTIFY kindChanged)
    Q_PROPERTY(QString fieldLabel READ fieldLabel NOTIFY kindChanged)
    // Empty when the field has no hint.
    Q_PROPERTY(QString fieldHint READ fieldHint NOTIFY kindChanged)
    Q_PROPERTY(bool showBalanceCard READ showBalanceCard NOTIFY stateChanged)
    Q_PROPERTY(QString balanceTitle READ balanceTitle NOTIFY stateChanged)
    Q_PROPERTY(qint64 balanceMinor READ balanceMinor NOTIFY stateChanged)
    Q_PROPERTY(QString balanceText READ balanceText NOTIFY stateChanged)
    // Empty when the card has no subtitle.
    Q_PROPERTY(QString balanceSubtitle READ balanceSubtitle NOTIFY stateChanged)
    // The info banner under the card; empty when there is none.
    Q_PROPERTY(QString infoText READ infoText NOTIFY stateChanged)
    Q_PROPERTY(qint64 offerMinor READ offerMinor NOTIFY stateChanged)
    Q_PROPERTY(QString primaryText READ primaryText NOTIFY stateChanged)
    Q_PROPERTY(bool primaryEnabled READ primaryEnabled NOTIFY stateChanged)
    Q_PROPERTY(bool shown READ isShown NOTIFY shownChanged)

public:
    enum class Kind { GiftCard, Voucher, Deposit };
    Q_ENUM(Kind)

    static inline const QString giftCardNetworkText =
        QStringLiteral("Could not reach the server. Check the network.");
    static inline const QString networkText = QStringLiteral("Could not reach the server.");

    explicit RedemptionDialogController(QObject *parent = nullptr);
    RedemptionDialogController(Kind kind, std::shared_ptr<CommerceRepository> repository,
                               qint64 amountDueMinor, QObject *parent = nullptr);

    AppContext *appContext() const;
    void setAppContext(AppContext *context);
    void setRepository(std::shared_ptr<CommerceRepository> repository);

    Kind kind() const { return m_kind; }
    // A new kind starts the dialog afresh.
    void setKind(Kind kind);
    qint64 amountDueMinor() const { return m_amountDueMinor; }
    void setAmountDueMinor(qint64 amountMinor);
    qint64 billOwedMinor() const { return m_billOwedMinor.value_or(m_amountDueMinor); }
    void setBillOwedMinor(qint64 amountMinor);
    QString code() const { return m_code; }
    void setCode(const QString &code);

    bool isBusy() const;
    QString errorText() const { return m_errorText; }
    bool hasRecord() const { return m_giftCard || m_voucher || m_deposit; }
    const std::optional<GiftCard> &giftCard() const { return m_giftCard; }
    const std::optional<VoucherCheck> &voucherCheck() const { return m_voucher; }
    const std::optional<Deposit> &deposit() const { return m_deposit; }

    QString title() const;
    QString fieldLabel() const;
    QString fieldHint() const;
    bool showBalanceCard() const;
    QString balanceTitle() const;
    qint64 balanceMinor() const;
    QString balanceText() const;
    QString balanceSubtitle() const;
    QString infoText() const;
    // What the primary action would offer against the bill (0 without a usable record).
    qint64 offerMinor() const;
    QString primaryText() const;
    bool primaryEnabled() const;
    // The result of the primary action; none while it is disabled.
    std::optional<RedemptionResult> result() const;
    bool isShown() const { return m_shown; }

    // A new showing: empty code, no record, no error.
    Q_INVOKABLE void open();
    // The search button or Enter. Ignored for a blank code and while a look-up runs.
    Q_INVOKABLE void lookup();
    // The primary action: the dialog ends with its result. Ignored while disabled.
    Q_INVOKABLE void accept();
    // Cancel, a tap outside, Escape: the dialog ends with nothing.
    Q_INVOKABLE void dismiss();

    // lookup() as a task that ends when the look-up has (for tests and C++ callers).
    QCoro::Task<> lookupTask();

Q_SIGNALS:
    void appContextChanged();
    void kindChanged();
    void codeChanged();
    void stateChanged();
    void shownChanged();
    void finished(const QVariant &result);

private:
    std::shared_ptr<CommerceRepository> repository() const;
    // The dialog's problem with a record it looked up; empty when it can be used.
    QString problemText() const;
    void clearRecord();
    void finish(const std::optional<RedemptionResult> &result);
    void onLookupFailed(const QString &text);
    QCoro::Task<> runLookup();

    QPointer<AppContext> m_context;
    std::shared_ptr<CommerceRepository> m_repository;
    Kind m_kind = Kind::GiftCard;
    qint64 m_amountDueMinor = 0;
    std::optional<qint64> m_billOwedMinor;
    QString m_code;
    // A new showing, a new kind and a dismissal abandon the look-up under way, so it never
    // touches what is shown next.
    ScreenTask *m_lookup;
    QString m_errorText;
    std::optional<GiftCard> m_giftCard;
    std::optional<VoucherCheck> m_voucher;
    std::optional<Deposit> m_deposit;
    bool m_shown = false;
};
