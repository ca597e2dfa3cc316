/*
 * Runs the dialog that redeems a gift card, a voucher or a deposit against the bill. open resets
 * the code, record and error. lookup sends the trimmed code to the commerce repository for the
 * current kind and stores the answer in the one optional of that kind. The titles, balance, offer
 * and button texts are all worked out from that record, the kind and the amounts due and owed.
 * accept emits finished with a RedemptionResult only while the primary button is enabled; dismiss
 * emits it with no value. Changing the kind abandons a running look-up.
 */
#include "ui/payment/redemption_dialog_controller.h"

#include "data/commerce/commerce_exception.h"
#include "data/commerce/commerce_repository.h"
#include "core/checked_arithmetic.h"
#include "core/errors.h"
#include "core/money.h"
#include "ui/common/screen_task.h"
#include "ui/context/app_context.h"
#include "ui/context/session_scope.h"

#include <algorithm>
#include <limits>

namespace {

// a - b without overflow: the server's numbers are not trusted to be sane.
qint64 saturatingMinus(qint64 a, qint64 b)
{
    // On overflow the true result lies past one end: a negative b overshoots upwards, giving max,
    // otherwise min. For example, max minus -1 gives max.
    return checked::subtract(a, b).value_or(b < 0 ? std::numeric_limits<qint64>::max()
                                                  : std::numeric_limits<qint64>::min());
}

// The smaller of what is held and what is due, never below nothing.
qint64 upToDue(qint64 heldMinor, qint64 dueMinor)
{
    // Held 5000 against 3200 due gives 3200; a due of -100 gives 0.
    return std::max<qint64>(0, std::min(heldMinor, dueMinor));
}

QString presentOr(const std::optional<QString> &text, const QString &fallback)
{
    // Text that is only whitespace counts as absent; present text is returned untrimmed.
    return text && !text->trimmed().isEmpty() ? *text : fallback;
}

// What a look-up found: the one record of the dialog's kind.
struct Found
{
    // Only the field of the looked-up kind is filled; the other two stay empty.
    std::optional<GiftCard> giftCard;
    std::optional<VoucherCheck> voucher;
    std::optional<Deposit> deposit;
};

} // namespace

// Starts as a gift card dialog with no repository and nothing due; repository() then comes from
// the app context.
RedemptionDialogController::RedemptionDialogController(QObject *parent)
    : RedemptionDialogController(Kind::GiftCard, nullptr, 0, parent)
{
}

RedemptionDialogController::RedemptionDialogController(Kind kind,
                                                       std::shared_ptr<CommerceRepository> repository,
                                                       qint64 amountDueMinor, QObject *parent)
    : QObject(parent),
      m_repository(std::move(repository)),
      m_kind(kind),
      m_amountDueMinor(amountDueMinor),
      // The back office's refusal reads as it is; any other failure is the kind's network text
      // (a look-up ends before its kind changes: a new kind abandons it).
      m_lookup(new ScreenTask(this, [this](const std::exception_ptr &error) {
          // m_kind is read when the failure arrives. Since setKind abandons a running look-up, it
          // is still the kind the look-up started with.
          return ScreenTask::messageOr<CommerceException>(
              error, m_kind == Kind::GiftCard ? giftCardNetworkText : networkText);
      }))
{
    connect(m_lookup, &ScreenTask::failed, this, &RedemptionDialogController::onLookupFailed);
}

bool RedemptionDialogController::isBusy() const
{
    return m_lookup->busy();
}

AppContext *RedemptionDialogController::appContext() const
{
    return m_context;
}

void RedemptionDialogController::setAppContext(AppContext *context)
{
    if (m_context == context)
        return;
    m_context = context;
    Q_EMIT appContextChanged();
}

void RedemptionDialogController::setRepository(std::shared_ptr<CommerceRepository> repository)
{
    m_repository = std::move(repository);
}

std::shared_ptr<CommerceRepository> RedemptionDialogController::repository() const
{
    if (m_repository)
        return m_repository;
    // The repository of the context's current session scope; null with neither a direct repository
    // nor a context.
    return m_context ? m_context->scope()->commerceRepository() : nullptr;
}

void RedemptionDialogController::setKind(Kind kind)
{
    if (m_kind == kind)
        return;
    m_kind = kind;
    // A look-up still running belongs to the old kind.
    m_lookup->abandon();
    m_errorText.clear();
    clearRecord();
    Q_EMIT kindChanged();
    Q_EMIT stateChanged();
}

void RedemptionDialogController::setAmountDueMinor(qint64 amountMinor)
{
    if (m_amountDueMinor == amountMinor)
        return;
    // The amount due changes the offer and the texts built on it, not the record.
    m_amountDueMinor = amountMinor;
    Q_EMIT stateChanged();
}

void RedemptionDialogController::setBillOwedMinor(qint64 amountMinor)
{
    if (m_billOwedMinor == amountMinor)
        return;
    m_billOwedMinor = amountMinor;
    Q_EMIT stateChanged();
}

void RedemptionDialogController::setCode(const QString &code)
{
    if (m_code == code)
        return;
    m_code = code;
    // Only codeChanged; typing starts no look-up.
    Q_EMIT codeChanged();
}

QString RedemptionDialogController::title() const
{
    switch (m_kind) {
    case Kind::GiftCard:
        return QStringLiteral("Gift card");
    case Kind::Voucher:
        return QStringLiteral("Voucher");
    case Kind::Deposit:
        break;
    }
    // Deposit falls out of the switch to this return, which also answers for any value outside the
    // enum.
    return QStringLiteral("Redeem deposit");
}

QString RedemptionDialogController::fieldLabel() const
{
    switch (m_kind) {
    case Kind::GiftCard:
        return QStringLiteral("Card code");
    case Kind::Voucher:
        return QStringLiteral("Voucher code");
    case Kind::Deposit:
        break;
    }
    return QStringLiteral("Deposit reference");
}

QString RedemptionDialogController::fieldHint() const
{
    switch (m_kind) {
    case Kind::GiftCard:
        return QStringLiteral("ABCD-EFGH-JKLM");
    case Kind::Voucher:
        return QString();
    case Kind::Deposit:
        break;
    }
    return QStringLiteral("DEP-123456");
}

QString RedemptionDialogController::problemText() const
{
    // Expiry is checked first, then a positive balance blocked by status. A card that has not
    // expired and has 0 left reads "no balance left".
    if (m_giftCard && !m_giftCard->redeemable()) {
        if (m_giftCard->expired())
            return QStringLiteral("This card has expired");
        if (m_giftCard->balanceMinor() > 0)
            return QStringLiteral("This card is ") + m_giftCard->status();
        return QStringLiteral("This card has no balance left");
    }
    // The voucher's own problem text is shown as it came.
    if (m_voucher && !m_voucher->valid())
        return m_voucher->problem();
    if (m_deposit && !m_deposit->redeemable())
        return QStringLiteral("This deposit is ") + m_deposit->status();
    return QString();
}

bool RedemptionDialogController::showBalanceCard() const
{
    switch (m_kind) {
    case Kind::GiftCard:
        return m_giftCard && m_giftCard->redeemable();
    case Kind::Voucher:
        return m_voucher && m_voucher->valid();
    case Kind::Deposit:
        break;
    }
    // Only the record of the current kind counts, so a stale record of another kind never shows a
    // balance.
    return m_deposit && m_deposit->redeemable();
}

QString RedemptionDialogController::balanceTitle() const
{
    if (!showBalanceCard())
        return QString();
    switch (m_kind) {
    case Kind::GiftCard:
        return QStringLiteral("Balance on card");
    case Kind::Voucher:
        // A voucher with no name, or only whitespace, is titled "Voucher".
        return presentOr(m_voucher->name(), QStringLiteral("Voucher"));
    case Kind::Deposit:
        break;
    }
    return presentOr(m_deposit->customerName(), QStringLiteral("Deposit"));
}

qint64 RedemptionDialogController::balanceMinor() const
{
    if (!showBalanceCard())
        return 0;
    switch (m_kind) {
    case Kind::GiftCard:
        return m_giftCard->balanceMinor();
    case Kind::Voucher:
        // A voucher's "balance" is the discount it gives.
        return m_voucher->discountMinor();
    case Kind::Deposit:
        break;
    }
    // What is left of the deposit: an amount of 10000 with 2500 already redeemed leaves 7500.
    return saturatingMinus(m_deposit->amountMinor(), m_deposit->redeemedMinor());
}

QString RedemptionDialogController::balanceText() const
{
    return showBalanceCard() ? money(balanceMinor()) : QString();
}

QString RedemptionDialogController::balanceSubtitle() const
{
    if (!showBalanceCard())
        return QString();
    switch (m_kind) {
    case Kind::GiftCard:
        return m_giftCard->recipientName().value_or(QString());
    case Kind::Voucher:
        return QStringLiteral("Comes off the bill");
    case Kind::Deposit:
        break;
    }
    return m_deposit->description().value_or(QString());
}

QString RedemptionDialogController::infoText() const
{
    // Only a usable gift card gets this line.
    if (m_kind != Kind::GiftCard || !showBalanceCard())
        return QString();
    // Against the whole bill: a keyed part or a split's share leaves the rest of it to pay.
    const qint64 take = offerMinor();
    // Taking 2000 against 5000 owed reads "Takes" 2000 with 3000 still to pay. Taking 5000 or more
    // settles the bill.
    const qint64 owed = billOwedMinor();
    if (take < owed)
        return QStringLiteral("Takes ") + money(take) + QStringLiteral(" \u2014 ") + money(saturatingMinus(owed, take))
            + QStringLiteral(" still to pay");
    return QStringLiteral("Takes ") + money(take) + QStringLiteral(" and settles the bill");
}

qint64 RedemptionDialogController::offerMinor() const
{
    switch (m_kind) {
    case Kind::GiftCard:
        // A card that cannot be redeemed offers nothing, whatever its balance.
        return m_giftCard && m_giftCard->redeemable() ? upToDue(m_giftCard->balanceMinor(), m_amountDueMinor) : 0;
    case Kind::Voucher:
        // Not capped here: the pricer caps a discount at what it can take off.
        return m_voucher && m_voucher->valid() ? m_voucher->discountMinor() : 0;
    case Kind::Deposit:
        break;
    }
    // A redeemable deposit offers what is left of it, capped at the amount due.
    return m_deposit && m_deposit->redeemable()
        ? upToDue(saturatingMinus(m_deposit->amountMinor(), m_deposit->redeemedMinor()), m_amountDueMinor)
        : 0;
}

QString RedemptionDialogController::primaryText() const
{
    const qint64 offer = offerMinor();
    switch (m_kind) {
    case Kind::GiftCard:
        // With nothing to offer the button reads a bare "Take".
        return offer == 0 ? QStringLiteral("Take") : QStringLiteral("Take ") + money(offer);
    case Kind::Voucher:
        return QStringLiteral("Apply");
    case Kind::Deposit:
        break;
    }
    return offer == 0 ? QStringLiteral("Redeem") : QStringLiteral("Redeem ") + money(offer);
}

bool RedemptionDialogController::primaryEnabled() const
{
    // Needs no look-up running, a usable record of the current kind and a positive offer.
    return !isBusy() && showBalanceCard() && offerMinor() > 0;
}

std::optional<RedemptionResult> RedemptionDialogController::result() const
{
    // Because it is enabled, the record of the current kind is present, so the dereferences below
    // hold.
    if (!primaryEnabled())
        return std::nullopt;
    RedemptionResult result;
    result.amountMinor = offerMinor();
    switch (m_kind) {
    case Kind::GiftCard:
        result.reference = m_giftCard->code();
        break;
    case Kind::Voucher:
        result.reference = m_voucher->code();
        break;
    case Kind::Deposit:
        result.reference = m_deposit->reference();
        break;
    }
    return result;
}

void RedemptionDialogController::clearRecord()
{
    m_giftCard.reset();
    m_voucher.reset();
    m_deposit.reset();
}

void RedemptionDialogController::open()
{
    // The code and record are cleared on every open. shownChanged fires only if the dialog was
    // hidden, and stateChanged always fires.
    m_lookup->abandon();
    m_errorText.clear();
    clearRecord();
    setCode(QString());
    if (!m_shown) {
        m_shown = true;
        Q_EMIT shownChanged();
    }
    Q_EMIT stateChanged();
}

void RedemptionDialogController::finish(const std::optional<RedemptionResult> &result)
{
    // Abandoned so a look-up that answers late changes nothing after the dialog closes. No result
    // is sent as an empty QVariant.
    m_lookup->abandon();
    m_shown = false;
    Q_EMIT shownChanged();
    Q_EMIT finished(result ? QVariant::fromValue(*result) : QVariant());
}

void RedemptionDialogController::accept()
{
    if (!m_shown)
        return;
    // Ignored while nothing can be taken, so accept never ends the dialog without a result.
    if (const std::optional<RedemptionResult> offered = result())
        finish(offered);
}

void RedemptionDialogController::dismiss()
{
    if (m_shown)
        finish(std::nullopt);
}

void RedemptionDialogController::lookup()
{
    runLookup();
}

QCoro::Task<> RedemptionDialogController::lookupTask()
{
    auto running = runLookup();
    co_await running;
}

QCoro::Task<> RedemptionDialogController::runLookup()
{
    // Only the trimmed code is looked up; an empty one starts nothing.
    const QString code = m_code.trimmed();
    // A second look-up while one runs could let the older answer land last.
    if (code.isEmpty() || m_lookup->busy() || !m_shown)
        co_return;
    // The kind, subtotal and repository are captured by value, so the task never reads the
    // controller while it runs.
    const Kind kind = m_kind;
    const qint64 subtotalMinor = m_amountDueMinor;
    // Intentionally copied: the session may be replaced while the call runs.
    const std::shared_ptr<CommerceRepository> commerce = repository();
    // Cleared before the call, so the old record and error are not shown while the look-up runs.
    m_errorText.clear();
    clearRecord();
    auto lookingUp = m_lookup->run([commerce, kind, code, subtotalMinor]() -> QCoro::Task<Found> {
        // Thrown inside the task, this takes the failure path and reaches onLookupFailed like any
        // other error.
        if (!commerce)
            throw PlainError(QStringLiteral("No session."));
        Found found;
        switch (kind) {
        case Kind::GiftCard: {
            auto call = commerce->giftCard(code);
            found.giftCard = co_await call;
            break;
        }
        case Kind::Voucher: {
            auto call = commerce->checkVoucher(code, subtotalMinor);
            found.voucher = co_await call;
            break;
        }
        case Kind::Deposit: {
            auto call = commerce->deposit(code);
            found.deposit = co_await call;
            break;
        }
        }
        co_return found;
    });
    Q_EMIT stateChanged();
    // Without a value nothing is stored; a failure has already been handled by onLookupFailed.
    const std::optional<Found> found = co_await lookingUp;
    if (!found)
        co_return;
    m_giftCard = found->giftCard;
    m_voucher = found->voucher;
    m_deposit = found->deposit;
    // Empty when the record is usable; otherwise its problem is shown at once.
    m_errorText = problemText();
    Q_EMIT stateChanged();
}

void RedemptionDialogController::onLookupFailed(const QString &text)
{
    // An empty failure text falls back to problemText(). The record was cleared when the look-up
    // started, so that is empty too.
    m_errorText = text.isEmpty() ? problemText() : text;
    Q_EMIT stateChanged();
}
