/*
 * Drives the loyalty dialog: it finds a customer by phone, enrols an unknown number, and works out
 * the points that can be redeemed against the amount due. Lookups and enrolments run one at a time
 * through the ScreenTask m_call, whose failures reach m_errorText through onCallFailed. open()
 * resets the dialog and shows it. attach, redeemPoints and dismiss each end it through finish(),
 * which emits finished with a RedemptionResult, or an empty QVariant on dismiss. A repository set
 * directly is used first; otherwise the app context's session scope supplies one each time a call
 * starts.
 */
#include "ui/payment/loyalty_dialog_controller.h"

#include "data/commerce/commerce_exception.h"
#include "data/commerce/commerce_repository.h"
#include "core/errors.h"
#include "core/money.h"
#include "ui/common/screen_task.h"
#include "ui/context/app_context.h"
#include "ui/context/session_scope.h"

#include <QPointer>
#include <algorithm>
#include <utility>

namespace {

// A member by phone, or none when the back office knows no member with that number.
QCoro::Task<std::optional<LoyaltyCustomer>> memberByPhone(std::shared_ptr<CommerceRepository> commerce,
                                                          QString phone)
{
    // The throw reaches m_call's error handler, which turns it into the dialog's failure text.
    if (!commerce)
        throw PlainError(QStringLiteral("No session."));
    try {
        auto call = commerce->loyaltyByPhone(phone);
        co_return co_await call;
    } catch (const UnknownMemberError &) {
        // Only a number the back office does not know is offered as a new member, without an
        // error; any other refusal shows its text and offers nothing.
        co_return std::nullopt;
    }
}

} // namespace

LoyaltyDialogController::Redeemable LoyaltyDialogController::redeemableFor(const LoyaltyCustomer &member,
                                                                           qint64 amountDueMinor)
{
    // With a point worth 5p, 1234p due, 300 points, a step of 50 and a minimum of 100: the bill
    // covers 246 points, the balance allows 246, rounding down to the step gives 200, and the
    // value is 1000p.
    const qint64 pointValue = member.pointValueMinor();
    if (!member.redeemable() || pointValue <= 0)
        return {};
    // Nothing is redeemed against a bill that is not owed, nor from a balance below nothing.
    const qint64 byBill = std::max<qint64>(0, amountDueMinor) / pointValue;
    const qint64 capped = std::min(byBill, std::max<qint64>(0, member.pointsBalance()));
    // A step below 1 is taken as 1, so the division below never divides by zero.
    const qint64 step = std::max<qint64>(1, member.redeemStepPoints());
    qint64 points = capped / step * step;
    // The minimum is checked after rounding down to the step, so a balance above the minimum can
    // still redeem nothing.
    if (points < member.minRedeemPoints())
        points = 0;
    // points is at most the bill in points, so the value stays within the amount due.
    return Redeemable{points, points * pointValue};
}

// The constructor used from QML: it has no repository, nothing is due, and it is in redeem mode,
// so the repository comes from appContext.
LoyaltyDialogController::LoyaltyDialogController(QObject *parent) : LoyaltyDialogController(nullptr, 0, true, parent) {}

LoyaltyDialogController::LoyaltyDialogController(std::shared_ptr<CommerceRepository> repository,
                                                 qint64 amountDueMinor, bool redeem, QObject *parent)
    : QObject(parent),
      m_repository(std::move(repository)),
      m_redeem(redeem),
      m_amountDueMinor(amountDueMinor),
      // The back office's refusal reads as it is; any other failure is the network text.
      m_call(new ScreenTask(this, [](const std::exception_ptr &error) {
          return ScreenTask::messageOr<CommerceException>(error, networkText);
      }))
{
    connect(m_call, &ScreenTask::failed, this, &LoyaltyDialogController::onCallFailed);
}

bool LoyaltyDialogController::isBusy() const
{
    return m_call->busy();
}

AppContext *LoyaltyDialogController::appContext() const
{
    return m_context;
}

void LoyaltyDialogController::setAppContext(AppContext *context)
{
    if (m_context == context)
        return;
    m_context = context;
    Q_EMIT appContextChanged();
}

void LoyaltyDialogController::setRepository(std::shared_ptr<CommerceRepository> repository)
{
    m_repository = std::move(repository);
}

std::shared_ptr<CommerceRepository> LoyaltyDialogController::repository() const
{
    if (m_repository)
        return m_repository;
    // Read when each call starts, so a replaced session is picked up by the next lookup or
    // enrolment.
    return m_context ? m_context->scope()->commerceRepository() : nullptr;
}

void LoyaltyDialogController::setRedeem(bool redeem)
{
    if (m_redeem == redeem)
        return;
    m_redeem = redeem;
    // title, redeemLine and redeemEnabled all depend on m_redeem, so they refresh through
    // stateChanged.
    Q_EMIT stateChanged();
}

void LoyaltyDialogController::setAmountDueMinor(qint64 amountMinor)
{
    if (m_amountDueMinor == amountMinor)
        return;
    m_amountDueMinor = amountMinor;
    Q_EMIT stateChanged();
}

void LoyaltyDialogController::setPhone(const QString &phone)
{
    if (m_phone == phone)
        return;
    m_phone = phone;
    Q_EMIT entriesChanged();
}

void LoyaltyDialogController::setName(const QString &name)
{
    if (m_name == name)
        return;
    m_name = name;
    Q_EMIT entriesChanged();
}

QString LoyaltyDialogController::title() const
{
    return m_redeem ? QStringLiteral("Loyalty") : QStringLiteral("Attach customer");
}

QString LoyaltyDialogController::memberName() const
{
    return m_member ? m_member->name() : QString();
}

QString LoyaltyDialogController::tierName() const
{
    return m_member ? m_member->tierName().value_or(QString()) : QString();
}

QString LoyaltyDialogController::pointsText() const
{
    if (!m_member)
        return QString();
    return QString::number(m_member->pointsBalance()) + QStringLiteral(" points \u00b7 worth ")
        + money(m_member->pointsValueMinor());
}

LoyaltyDialogController::Redeemable LoyaltyDialogController::redeemable() const
{
    return m_member ? redeemableFor(*m_member, m_amountDueMinor) : Redeemable{};
}

QString LoyaltyDialogController::redeemLine() const
{
    if (!m_redeem || !m_member)
        return QString();
    const Redeemable can = redeemable();
    if (can.points == 0) {
        // Zero points has two causes: a balance below the minimum, or a bill, step and balance
        // that together leave nothing to redeem.
        if (m_member->pointsBalance() < m_member->minRedeemPoints())
            return QStringLiteral("Needs ") + QString::number(m_member->minRedeemPoints())
                + QStringLiteral(" points to redeem");
        return QStringLiteral("Nothing to redeem against this bill");
    }
    return QStringLiteral("Can redeem ") + QString::number(can.points) + QStringLiteral(" points (")
        + money(can.valueMinor) + QStringLiteral(") against this bill");
}

qint64 LoyaltyDialogController::redeemablePoints() const
{
    return redeemable().points;
}

qint64 LoyaltyDialogController::redeemValueMinor() const
{
    return redeemable().valueMinor;
}

QString LoyaltyDialogController::redeemText() const
{
    const qint64 value = redeemValueMinor();
    return value == 0 ? QStringLiteral("Redeem") : QStringLiteral("Redeem ") + money(value);
}

bool LoyaltyDialogController::redeemEnabled() const
{
    // Redeeming is refused while a call runs, so a result cannot be taken from a member who is
    // about to be replaced.
    return m_redeem && !isBusy() && m_member && redeemablePoints() > 0;
}

bool LoyaltyDialogController::attachEnabled() const
{
    return !isBusy() && m_member.has_value();
}

RedemptionResult LoyaltyDialogController::resultFor(qint64 amountMinor, qint64 points) const
{
    RedemptionResult result;
    result.amountMinor = amountMinor;
    // resultFor is only reached after attachEnabled or redeemEnabled, and both need m_member, so
    // the dereference holds.
    result.reference = m_member->phone().value_or(QString());
    result.customer = m_member;
    result.points = points;
    return result;
}

std::optional<RedemptionResult> LoyaltyDialogController::attachResult() const
{
    if (!attachEnabled())
        return std::nullopt;
    // Attaching carries the customer alone, with no amount and no points.
    return resultFor(0, 0);
}

std::optional<RedemptionResult> LoyaltyDialogController::redeemResult() const
{
    if (!redeemEnabled())
        return std::nullopt;
    const Redeemable can = redeemable();
    return resultFor(can.valueMinor, can.points);
}

void LoyaltyDialogController::open()
{
    m_call->abandon();
    m_errorText.clear();
    m_notMember = false;
    m_member.reset();
    setPhone(QString());
    setName(QString());
    // shownChanged fires only on a real change; stateChanged always fires, because the member and
    // the error have just been cleared.
    if (!m_shown) {
        m_shown = true;
        Q_EMIT shownChanged();
    }
    Q_EMIT stateChanged();
}

void LoyaltyDialogController::finish(const std::optional<RedemptionResult> &result)
{
    m_call->abandon();
    m_shown = false;
    Q_EMIT shownChanged();
    Q_EMIT finished(result ? QVariant::fromValue(*result) : QVariant());
}

void LoyaltyDialogController::attach()
{
    // Presses after the dialog has finished are ignored.
    if (!m_shown)
        return;
    if (const std::optional<RedemptionResult> result = attachResult())
        finish(result);
}

void LoyaltyDialogController::redeemPoints()
{
    if (!m_shown)
        return;
    if (const std::optional<RedemptionResult> result = redeemResult())
        finish(result);
}

void LoyaltyDialogController::dismiss()
{
    if (m_shown)
        finish(std::nullopt);
}

void LoyaltyDialogController::lookup()
{
    // lookup and enrol start the work without keeping the task; lookupTask and enrolTask give
    // callers the same work to await.
    runLookup();
}

void LoyaltyDialogController::enrol()
{
    runEnrol();
}

QCoro::Task<> LoyaltyDialogController::lookupTask()
{
    auto running = runLookup();
    co_await running;
}

QCoro::Task<> LoyaltyDialogController::enrolTask()
{
    auto running = runEnrol();
    co_await running;
}

QCoro::Task<> LoyaltyDialogController::runLookup()
{
    const QString phone = m_phone.trimmed();
    // Nothing is looked up for a blank number or a hidden dialog.
    if (phone.isEmpty() || !m_shown)
        co_return;
    // A second call while one runs could let the older answer land last: the number asked for
    // now is looked up once the one under way has answered.
    if (m_call->busy()) {
        // Only a flag is kept, so several presses during one call collapse into one later lookup
        // of whatever number is then in the field.
        m_lookupAsked = true;
        co_return;
    }
    const QPointer<LoyaltyDialogController> self(this);
    // Intentionally copied: the session may be replaced while the call runs.
    const std::shared_ptr<CommerceRepository> commerce = repository();
    m_errorText.clear();
    // Cleared before the call, so the member from an earlier number is not shown against the new
    // one.
    m_member.reset();
    m_notMember = false;
    m_lookupAsked = false;
    auto lookingUp = m_call->run([commerce, phone] { return memberByPhone(commerce, phone); });
    Q_EMIT stateChanged();
    const std::optional<std::optional<LoyaltyCustomer>> found = co_await lookingUp;
    // The controller may have been destroyed during the call; nothing is touched then.
    if (!self)
        co_return;
    // Say A is being looked up and staff type B and press again: when A answers, B differs, so B
    // is looked up and A's answer is dropped. If the field is back to A, A's answer is used.
    if (std::exchange(m_lookupAsked, false) && m_shown && m_phone.trimmed() != phone) {
        auto next = runLookup();
        co_await next;
        co_return;
    }
    // No value means the call gave no answer; any failure text arrives separately through
    // onCallFailed.
    if (!found)
        co_return;
    // An inner none means the back office does not know the number, which sets m_notMember and so
    // offers enrolment.
    m_member = *found;
    m_notMember = !found->has_value();
    Q_EMIT stateChanged();
}

QCoro::Task<> LoyaltyDialogController::runEnrol()
{
    // Enrolling is offered only after a lookup found no member, and never while a call runs.
    if (m_call->busy() || !m_shown || !m_notMember)
        co_return;
    const std::shared_ptr<CommerceRepository> commerce = repository();
    m_errorText.clear();
    const QString trimmedName = m_name.trimmed();
    // A blank name enrols the customer under guestName.
    const QString name = trimmedName.isEmpty() ? guestName : trimmedName;
    // The phone is read now, so a number edited after the lookup is the one enrolled.
    const QString phone = m_phone.trimmed();
    auto enrolling = m_call->run([commerce, name, phone]() -> QCoro::Task<LoyaltyCustomer> {
        if (!commerce)
            throw PlainError(QStringLiteral("No session."));
        auto call = commerce->enrol(name, phone);
        co_return co_await call;
    });
    Q_EMIT stateChanged();
    const std::optional<LoyaltyCustomer> enrolled = co_await enrolling;
    if (!enrolled)
        co_return;
    m_member = enrolled;
    // With a member set and m_notMember cleared, attach and redeem become available.
    m_notMember = false;
    Q_EMIT stateChanged();
}

void LoyaltyDialogController::onCallFailed(const QString &text)
{
    // The member stays as it was cleared when the call started, so only the error shows.
    m_errorText = text;
    Q_EMIT stateChanged();
}
