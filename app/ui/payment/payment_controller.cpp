#include "ui/payment/payment_controller.h"

#include "core/errors.h"
#include "core/money.h"
#include "data/catalogue/catalogue_store.h"
#include "data/commerce/commerce_exception.h"
#include "data/commerce/commerce_repository.h"
#include "data/local/app_database.h"
#include "data/orders/bill_closer.h"
#include "data/orders/order_repository.h"
#include "data/orders/tender_repository.h"
#include "data/sync/sync_service.h"
#include "data/till/session_repository.h"
#include "payments/dojo_config_controller.h"
#include "payments/payment_provider.h"
#include "platform/fixed_clock.h"
#include "ui/payment/card_payment_controller.h"
#include "ui/payment/gratuity_dialog_controller.h"
#include "ui/payment/pending_card_check.h"
#include "ui/payment/redemption_result.h"
#include "ui/payment/split_choice.h"
#include "ui/payment/split_dialog_controller.h"
#include "ui/payment/tender_panel_state.h"

#include <QCoroFuture>
#include <QCoroSignal>
#include <QFuture>
#include <coroutine>
#include <exception>
#include <utility>

namespace {

// How a store operation ended: its value, or its failure. (A task of a bare exception_ptr would
// hold it twice in one variant.)
template<typename T> struct StoreOutcome
{
    std::optional<T> value;
    std::exception_ptr failure;
};
template<> struct StoreOutcome<void>
{
    std::exception_ptr failure;
};

template<typename T> QCoro::Task<StoreOutcome<T>> outcomeOf(QFuture<T> operation)
{
    StoreOutcome<T> outcome;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await operation;
        } else {
            T value = co_await operation;
            outcome.value.emplace(std::move(value));
        }
    } catch (...) {
        outcome.failure = std::current_exception();
    }
    co_return outcome;
}

// Keeps a card payment's intent id with its pending tender before the card can be taken; a
// payment whose record cannot be kept is not started.
QCoro::Task<> keepIntent(QPointer<AppContext> context, QString tenderId, std::shared_ptr<std::optional<QString>> intent,
                         QString intentId)
{
    *intent = intentId;
    if (!context)
        throw TillError(PaymentController::cardNotKeptText);
    auto keeping = outcomeOf(context->tenderRepository().setReference(std::move(tenderId), std::move(intentId)));
    if (const std::exception_ptr failure = (co_await keeping).failure)
        throw TillError(PaymentController::cardNotKeptText + QLatin1Char(' ') + failureText(failure));
}

// Keeps the card machine's session with its pending card payment, so that one left open (a crash
// at the signature step) is ended before the bill is charged again. One that cannot be kept
// leaves the intent id to check it by.
QCoro::Task<> keepSession(QPointer<AppContext> context, QString tenderId, std::shared_ptr<std::optional<QString>> session,
                          QString sessionId)
{
    *session = sessionId;
    if (!context)
        co_return;
    auto keeping = outcomeOf(context->tenderRepository().setSession(std::move(tenderId), std::move(sessionId)));
    co_await keeping;
}

bool isMoney(TenderKind kind)
{
    return kind != TenderKind::voucher && kind != TenderKind::points;
}

// The store refused the write (a finished bill, an amount it takes no tender of), as opposed to
// failing to make it: trying again cannot help.
bool refusedByStore(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const TillError &) {
        return true;
    } catch (...) {
        return false;
    }
}

// A card payment as the provider ended it, and whether the store failed to learn of it.
struct CardOutcome
{
    PaymentResult result;
    std::exception_ptr storeFailure;
};

// Takes the card and has the store learn the outcome: confirmed when taken, dropped when known to
// have failed. Holds nothing of the page but its card controller, so the store learns the
// outcome even when the page has gone meanwhile.
QCoro::Task<CardOutcome> payCard(QPointer<AppContext> context, QPointer<CardPaymentController> card,
                                 std::shared_ptr<PaymentProvider> provider, qint64 amountMinor, QString orderId,
                                 QString tenderId, std::function<QCoro::Task<>(QString)> onIntent,
                                 std::function<QCoro::Task<>(QString)> onSession)
{
    auto paying = card->take(std::move(provider), amountMinor, orderId, std::move(onIntent), std::move(onSession));
    PaymentResult result = co_await paying;
    CardOutcome out{std::move(result), nullptr};
    if (context && (out.result.ok || !out.result.uncertain)) {
        auto storing = outcomeOf(out.result.ok ? context->tenderRepository().confirm(tenderId)
                                               : context->tenderRepository().remove(tenderId));
        out.storeFailure = (co_await storing).failure;
    }
    co_return out;
}

// A redemption at the back office: what it took, or why it did not.
struct Redeemed
{
    qint64 appliedMinor = 0;
    std::exception_ptr failure;
};

QCoro::Task<Redeemed> redeem(std::shared_ptr<CommerceRepository> repository, TenderKind kind, RedemptionResult chosen,
                             QString orderId, QString clerk)
{
    Redeemed out{chosen.amountMinor, nullptr};
    try {
        if (kind == TenderKind::giftCard) {
            auto redeeming = repository->redeemGiftCard(chosen.reference, chosen.amountMinor, orderId, clerk);
            co_await redeeming;
        } else {
            auto redeeming = repository->redeemDeposit(chosen.reference, chosen.amountMinor, orderId);
            out.appliedMinor = co_await redeeming;
        }
    } catch (...) {
        out.failure = std::current_exception();
    }
    co_return out;
}

} // namespace

PaymentController::PaymentController(QObject *parent)
    : QObject(parent),
      m_panel(new TenderPanelState(this)),
      m_billView(new BillView(this)),
      m_card(new CardPaymentController(this)),
      m_action(new ScreenTask(this, &PaymentController::storeFailureText)),
      m_closing(new ScreenTask(this, &PaymentController::storeFailureText))
{
    connect(m_action, &ScreenTask::busyChanged, this, &PaymentController::busyChanged);
    connect(m_action, &ScreenTask::failed, this, &PaymentController::toast);
    connect(m_closing, &ScreenTask::busyChanged, this, &PaymentController::busyChanged);
    connect(m_closing, &ScreenTask::failed, this, [this](const QString &text) {
        toast(text);
        if (m_heldSnapshot)
            applySnapshot(*std::exchange(m_heldSnapshot, std::nullopt));
    });
    receipt()->setEmptyMessage(QStringLiteral("No items yet"));
    connect(m_panel, &TenderPanelState::key, this, &PaymentController::key);
    connect(m_panel, &TenderPanelState::tender, this, &PaymentController::take);
    connect(m_panel, &TenderPanelState::gratuity, this, &PaymentController::chooseGratuity);
    connect(m_panel, &TenderPanelState::split, this, &PaymentController::chooseSplit);
    connect(m_panel, &TenderPanelState::selectShare, this, &PaymentController::selectShare);
    connect(m_panel, &TenderPanelState::unsplit, this, &PaymentController::unsplit);
    connect(m_panel, &TenderPanelState::undo, this, &PaymentController::undo);
    connect(m_panel, &TenderPanelState::customer, this, &PaymentController::attachCustomer);
    connect(m_panel, &TenderPanelState::discount, this, &PaymentController::applyManualDiscount);
}

PaymentController::~PaymentController()
{
    // The work still waiting finds its page gone and touches nothing of it: the tasks go first,
    // then a dialog still awaited is answered none.
    delete std::exchange(m_action, nullptr);
    delete std::exchange(m_closing, nullptr);
    dismissAsked();
}

void PaymentController::setAppContext(AppContext *context)
{
    if (m_context == context)
        return;
    if (m_context) {
        disconnect(m_context, nullptr, this, nullptr);
        disconnect(&m_context->catalogueStore(), nullptr, this, nullptr);
    }
    m_context = context;
    if (m_context) {
        connect(m_context, &AppContext::scopeChanged, this, &PaymentController::attachScope);
        // The deals only name the bill's savings; the amounts stay those of the page's opening.
        connect(&m_context->catalogueStore(), &CatalogueStore::dealsChanged, this, [this] {
            if (!m_pricing || m_closed)
                return;
            m_pricing->setDeals(m_context->catalogueStore().deals());
            reprice();
        });
        m_context->catalogueStore().watchDeals();
        // Start reading the card settings now, so that Card finds them.
        m_context->dojoConfigController();
    }
    attachScope();
    watchOrder();
    Q_EMIT appContextChanged();
}

void PaymentController::attachScope()
{
    if (m_scope)
        disconnect(m_scope, nullptr, this, nullptr);
    m_scope = m_context ? m_context->scope() : nullptr;
    if (m_scope) {
        connect(m_scope, &SessionScope::tenderSettingsChanged, this, [this] {
            m_panel->setSettings(m_scope->tenderSettings());
            reprice();
        });
        m_panel->setSettings(m_scope->tenderSettings());
    }
    m_billView->setScope(m_scope);
    receipt()->setClerkName(clerkName());
    reprice();
}

void PaymentController::setOrderId(const QString &orderId)
{
    if (orderId == m_orderId)
        return;
    m_orderId = orderId;
    watchOrder();
    Q_EMIT orderIdChanged();
}

void PaymentController::watchOrder()
{
    m_watch.cancel();
    m_order.reset();
    m_lines.clear();
    m_pricing.reset();
    m_state = TenderState();
    m_tenderIds.clear();
    m_capturedPending.clear();
    m_unstored.reset();
    m_pendingCards.clear();
    m_tendersLoaded = false;
    m_heldSnapshot.reset();
    if (!m_context || m_orderId.isEmpty()) {
        reprice();
        return;
    }
    // The promotions and the time they are priced at are those of the page's opening.
    auto clock =
        std::make_shared<FixedClock>(m_context->clock() ? m_context->clock()->now() : QDateTime::currentDateTime());
    m_pricing.emplace(m_scope ? m_scope->promotions() : QList<Promotion>{},
                      BillPricing::scopesOf(m_context->catalogueStore().products()), std::move(clock));
    // The deals the bill's discount was worked out with, to name them.
    m_pricing->setDeals(m_context->catalogueStore().deals());
    const QString orderId = m_orderId;
    m_watch = m_context->database().watch<Snapshot>(
        {AppDatabase::orders().name(), AppDatabase::orderLines().name(), AppDatabase::tenders().name()},
        [orderId](Connection &c) {
            Snapshot snapshot;
            snapshot.order =
                c.selectSingleOrNull<Order>({&AppDatabase::orders(), OrderRepository::byOrder(orderId), {}, {}});
            snapshot.lines = OrderRepository::linesIn(c, orderId);
            snapshot.tenders = TenderRepository::tendersIn(c, orderId);
            return snapshot;
        },
        this, [this](Snapshot snapshot) { onSnapshot(std::move(snapshot)); }, [](const QString &) {});
    reprice();
}

void PaymentController::onSnapshot(Snapshot snapshot)
{
    // From the closing on, the page shows the bill as it was closed: the closing's own writes
    // must not price the stored figures again with the page's reductions.
    if (m_closing->busy() || m_closed) {
        m_heldSnapshot = std::move(snapshot);
        return;
    }
    applySnapshot(std::move(snapshot));
}

void PaymentController::applySnapshot(Snapshot snapshot)
{
    m_order = std::move(snapshot.order);
    m_lines = std::move(snapshot.lines);
    bool covered = false;
    if (!m_tendersLoaded && m_order) {
        // The tenders taken before the page opened (before a crash, or before staff left it) are
        // the bill's; later changes are the page's own.
        m_tendersLoaded = true;
        for (const Tender &tender : snapshot.tenders) {
            if (TenderRepository::isPending(tender)) {
                m_pendingCards.append(tender);
                continue;
            }
            // A kind this build does not know still reaches the closing's payments.
            const std::optional<TenderEntry> entry = TenderRepository::entryOf(tender);
            if (!entry)
                continue;
            m_state = m_state.addTender(*entry);
            m_tenderIds.append(tender.id);
        }
        covered = !m_tenderIds.isEmpty();
    }
    reprice();
    // A bill whose stored tenders cover it was about to close: close it now.
    if (covered)
        settleIfPaid();
}

void PaymentController::reprice()
{
    qint64 pendingMinor = 0;
    for (const Tender &card : std::as_const(m_pendingCards))
        pendingMinor += card.amountMinor;
    m_panel->setPendingCardMinor(pendingMinor);
    if (m_closing->busy() || m_closed) {
        Q_EMIT stateChanged();
        return;
    }
    const TenderSettings settings = m_scope ? m_scope->tenderSettings() : TenderSettings();
    if (m_order && settings.autoAppliesTo(m_order->covers))
        m_reductions = m_reductions.withDefaultGratuity(settings.gratuityDefaultBp());
    const BillPricing::Reductions page = m_reductions.pricing();
    BasketTotals totals = m_pricing ? m_pricing->price(m_order, m_lines, page) : BasketTotals();
    if (m_pricing)
        totals = totals.withSavings(m_pricing->savingsOf(m_order, m_lines, totals, page));
    m_state = m_state.withTotals(totals);

    m_panel->setState(m_state);
    const std::optional<LoyaltyCustomer> &member = m_reductions.customer();
    m_billView->show(m_order, totals, m_state, member ? std::optional<QString>(member->name()) : std::nullopt);
    Q_EMIT stateChanged();
}

QString PaymentController::clerkName() const
{
    return m_context ? m_context->userName() : QString();
}

std::shared_ptr<CommerceRepository> PaymentController::commerce() const
{
    return m_scope ? m_scope->commerceRepository() : nullptr;
}

QString PaymentController::totalText() const
{
    return money(totalMinor());
}

QString PaymentController::keyed() const
{
    return m_panel->keyed();
}

qint64 PaymentController::reductionBaseMinor() const
{
    const BasketTotals t = totals();
    return t.subtotalMinor() - t.orderDiscountMinor() - t.discountMinor() - t.manualDiscountMinor();
}

qint64 PaymentController::gratuityBaseMinor() const
{
    const BasketTotals t = totals();
    return t.totalMinor() - t.gratuityMinor();
}

qint64 PaymentController::pointsTaken() const
{
    return m_reductions.pointsTaken(totals().pointsMinor());
}

bool PaymentController::canCloseFree() const
{
    return m_order && !m_lines.empty() && m_state.tenders().isEmpty() && m_pendingCards.isEmpty() &&
           totalMinor() == 0 && !m_closed;
}

bool PaymentController::holdsTakenMoney() const
{
    // Cash too: the bill keeps its tenders when it is left, and cannot be voided while it does.
    return !m_pendingCards.isEmpty() || !m_state.tenders().isEmpty() || m_unstored;
}

QString PaymentController::unstoredText() const
{
    if (!m_unstored)
        return QString();
    const TenderEntry &entry = m_unstored->entry;
    const QString what = tenderKindLabel(entry.kind()) + QLatin1Char(' ') + money(entry.amountMinor());
    // A redemption has been made at the back office already; cash is still in staff's hand.
    return (tenderStandsTaken(entry.kind()) ? notKeptFormat : notTakenFormat).arg(what);
}

QString PaymentController::pendingCardText() const
{
    qint64 amount = 0;
    for (const Tender &card : m_pendingCards)
        amount += card.amountMinor;
    return m_pendingCards.isEmpty() ? QString() : pendingCardFormat.arg(money(amount));
}

QString PaymentController::storeFailureText(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const StoreError &error) {
        if (error.damaged())
            return damagedDatabaseText;
    } catch (...) {
    }
    return failureText(failure);
}

void PaymentController::toast(const QString &text)
{
    if (!text.isEmpty())
        Q_EMIT message(text, messageMs);
}

// ---- Dialogs ----

template<typename T, typename Request> QCoro::Task<std::optional<T>> PaymentController::ask(Request request)
{
    dismissAsked();
    auto pending = std::make_shared<Asked<T>>();
    std::get<std::shared_ptr<Asked<T>>>(m_asked) = pending;
    request();
    co_return co_await AnswerAwaiter<std::optional<T>>(pending);
}

template<typename T> void PaymentController::answer(std::optional<T> value)
{
    if (std::shared_ptr<Asked<T>> pending = std::exchange(std::get<std::shared_ptr<Asked<T>>>(m_asked), {}))
        pending->give(std::move(value));
}

void PaymentController::dismissAsked()
{
    const auto dismiss = [](auto &pending) {
        if (pending)
            std::exchange(pending, {})->give(std::nullopt);
    };
    std::apply([&dismiss](auto &...each) { (dismiss(each), ...); }, m_asked);
}

QCoro::Task<bool> PaymentController::confirm(QString text, QString accept)
{
    auto asking = ask<bool>([&] { Q_EMIT confirmWanted(text, accept); });
    const std::optional<bool> accepted = co_await asking;
    co_return accepted.value_or(false);
}

void PaymentController::redemptionChosen(const QVariant &result)
{
    answer(result.canConvert<RedemptionResult>() ? std::optional(result.value<RedemptionResult>()) : std::nullopt);
}

void PaymentController::gratuityChosen(const QVariant &rate)
{
    bool ok = false;
    const qint64 value = rate.isValid() ? rate.toLongLong(&ok) : 0;
    answer(ok && value >= 0 ? std::optional(value) : std::nullopt);
}

void PaymentController::splitChosen(const QVariant &choice)
{
    answer(choice.canConvert<SplitChoice>() ? std::optional(choice.value<SplitChoice>()) : std::nullopt);
}

void PaymentController::confirmAnswered(bool accepted)
{
    answer(std::optional(accepted));
}

void PaymentController::receiptDone()
{
    if (m_closed)
        Q_EMIT done();
}

void PaymentController::startGratuity(GratuityDialogController *dialog) const
{
    if (dialog)
        dialog->start(m_scope ? m_scope->tenderSettings() : TenderSettings(), gratuityBaseMinor(),
                      m_reductions.gratuityApplies() ? m_reductions.gratuityBp() : 0);
}

void PaymentController::startSplit(SplitDialogController *dialog) const
{
    if (dialog)
        dialog->start(m_state);
}

// ---- Panel actions ----

void PaymentController::key(const QString &text)
{
    m_panel->setKeyed(TenderPanelState::applyKey(m_panel->keyed(), text));
}

void PaymentController::take(TenderKind kind, qint64 amountMinor)
{
    takeTask(kind, amountMinor);
}

QCoro::Task<> PaymentController::takeTask(TenderKind kind, qint64 amountMinor)
{
    // A tender the store could not keep comes first: more money would be taken beside it.
    if (m_action->busy() || m_closing->busy() || m_closed || m_unstored)
        co_return;
    // An unconfirmed card payment is checked even when nothing seems due.
    if (isMoney(kind) && m_pendingCards.isEmpty() && m_state.dueNowMinor() <= 0)
        co_return;
    auto running = m_action->run([this, kind, amountMinor] { return runTake(kind, amountMinor); });
    co_await running;
}

QCoro::Task<> PaymentController::runTake(TenderKind kind, qint64 amountMinor)
{
    if (isMoney(kind) && !m_pendingCards.isEmpty()) {
        auto resolving = resolvePendingCards();
        if (!co_await resolving || m_closing->busy() || m_closed || m_state.dueNowMinor() <= 0)
            co_return;
    }
    const qint64 due = m_state.dueNowMinor();
    const qint64 amount = kind == TenderKind::cash ? amountMinor : std::min(std::max<qint64>(amountMinor, 0), due);
    switch (kind) {
    case TenderKind::cash: {
        if (amount > 0) {
            auto recording = record(TenderEntry(TenderKind::cash, amount));
            co_await recording;
        }
        break;
    }
    case TenderKind::card:
    case TenderKind::manualCard: {
        auto taking = takeCard(amount, kind == TenderKind::manualCard);
        co_await taking;
        break;
    }
    case TenderKind::giftCard:
    case TenderKind::deposit: {
        auto taking = takeRedemption(kind, amount);
        co_await taking;
        break;
    }
    case TenderKind::voucher: {
        auto taking = takeVoucher();
        co_await taking;
        break;
    }
    case TenderKind::points: {
        auto taking = takePoints(true);
        co_await taking;
        break;
    }
    }
}

std::shared_ptr<PaymentProvider> PaymentController::providerFor(TenderKind kind) const
{
    return PendingCardCheck::providerFor(m_context, kind);
}

QCoro::Task<> PaymentController::takeCard(qint64 amountMinor, bool manual)
{
    if (amountMinor <= 0 || !m_context)
        co_return;
    const QPointer<AppContext> context = m_context;
    auto reading = cardSettingsRead();
    if (!co_await reading || !m_context)
        co_return;
    const TenderKind kind = manual ? TenderKind::manualCard : TenderKind::card;
    std::shared_ptr<PaymentProvider> provider = providerFor(kind);
    if (!provider) {
        toast(CardPaymentController::notSetUpText);
        co_return;
    }
    if (m_card->isRunning()) {
        toast(CardPaymentController::stillRunningText);
        co_return;
    }

    // Kept as pending before the provider is asked, so that a payment whose answer is lost (a
    // crash, a failed poll) is checked before the card is charged again.
    auto adding =
        whileShown(outcomeOf(context->tenderRepository().add(m_orderId, kind, amountMinor, std::nullopt, true)));
    const std::optional<StoreOutcome<Tender>> added = co_await adding;
    if (!added)
        co_return; // no payment was started; the pending record is dropped at the next check
    if (added->failure) {
        toast(refusedByStore(added->failure) ? failureText(added->failure) : cardNotKeptText);
        co_return;
    }
    const Tender pending = *added->value;

    auto intent = std::make_shared<std::optional<QString>>();
    auto onIntent = [context, id = pending.id, intent](QString intentId) {
        return keepIntent(context, id, intent, std::move(intentId));
    };
    auto session = std::make_shared<std::optional<QString>>();
    auto onSession = [context, id = pending.id, session](QString sessionId) {
        return keepSession(context, id, session, std::move(sessionId));
    };
    auto paying = whileShown(payCard(context, m_card, std::move(provider), amountMinor, m_orderId, pending.id,
                                     std::move(onIntent), std::move(onSession)));
    const std::optional<CardOutcome> outcome = co_await paying;
    if (!outcome)
        co_return;
    const auto &[result, storeFailure] = *outcome;
    if (!result.ok) {
        toast(result.status);
        // Not known to have failed (or its record could not be dropped): checked before more
        // money is taken.
        if (result.uncertain || storeFailure) {
            Tender unconfirmed = pending;
            if (*intent)
                unconfirmed.reference = **intent;
            if (*session)
                unconfirmed.sessionId = **session;
            m_pendingCards.append(unconfirmed);
            reprice();
        }
        co_return;
    }
    if (storeFailure) {
        toast(storeFailureText(storeFailure));
        m_capturedPending.append(pending.id);
    }
    show(TenderEntry(kind, amountMinor, manual ? QStringLiteral("manual") : QStringLiteral("terminal")), pending.id);
}

QCoro::Task<bool> PaymentController::cardSettingsRead()
{
    auto settled = whileShown(PendingCardCheck::settingsRead(m_context));
    co_return co_await settled;
}
QCoro::Task<bool> PaymentController::resolvePendingCards()
{
    const QPointer<AppContext> context = m_context;
    auto reading = cardSettingsRead();
    if (!co_await reading)
        co_return false;
    while (!m_pendingCards.isEmpty()) {
        if (!context)
            co_return false;
        const Tender card = m_pendingCards.constFirst();
        const QString amount = money(card.amountMinor);
        auto asking = whileShown(PendingCardCheck::ask(context, card));
        const std::optional<CardCheck> answered = co_await asking;
        if (!answered || !context)
            co_return false;
        const CardCheck &check = *answered;
        switch (check.outcome) {
        case CardCheck::Outcome::captured: {
            auto taking = takeCaptured(card);
            co_await taking;
            // What is due has changed: staff take what is left, if anything.
            co_return false;
        }
        case CardCheck::Outcome::unknown:
            toast(cardUncheckedFormat.arg(amount, check.status));
            co_return false;
        case CardCheck::Outcome::open: {
            auto asking = confirm(check.awaitingSignature ? cardAwaitsSignatureFormat.arg(amount)
                                                          : cardStillOpenFormat.arg(amount, check.status),
                                  QStringLiteral("New payment"));
            if (!co_await asking || !context)
                co_return false;
            // The card machine could still take it (a signature check left unanswered is
            // accepted when its time runs out), and the customer could still pay an open
            // checkout page: it is ended before the new payment.
            auto ending = whileShown(PendingCardCheck::end(context, card));
            const std::optional<CardCheck> ended = co_await ending;
            if (!ended || !context)
                co_return false;
            if (ended->outcome == CardCheck::Outcome::captured)
                continue; // asked again, and recorded as taken
            if (ended->outcome != CardCheck::Outcome::notTaken) {
                toast(cardUncheckedFormat.arg(amount, ended->status));
                co_return false;
            }
            break;
        }
        case CardCheck::Outcome::notTaken:
            break;
        }
        auto removing = whileShown(outcomeOf(context->tenderRepository().remove(card.id)));
        const std::optional<StoreOutcome<void>> removed = co_await removing;
        if (!removed)
            co_return false;
        if (removed->failure) {
            toast(storeFailureText(removed->failure));
            co_return false;
        }
        m_pendingCards.removeFirst();
        reprice();
    }
    co_return true;
}

QCoro::Task<> PaymentController::takeCaptured(Tender card)
{
    const std::optional<TenderEntry> entry = TenderRepository::entryOf(card);
    if (!m_context || !entry)
        co_return;
    auto confirming = whileShown(outcomeOf(m_context->tenderRepository().confirm(card.id)));
    const std::optional<StoreOutcome<void>> confirmed = co_await confirming;
    if (!confirmed)
        co_return;
    m_pendingCards.removeIf([&card](const Tender &each) { return each.id == card.id; });
    if (confirmed->failure) {
        toast(storeFailureText(confirmed->failure));
        m_capturedPending.append(card.id);
    } else {
        toast(cardCapturedFormat.arg(money(card.amountMinor)));
    }
    show(*entry, card.id);
}

QCoro::Task<> PaymentController::takeRedemption(TenderKind kind, qint64 amountMinor)
{
    const bool gift = kind == TenderKind::giftCard;
    auto asking = ask<RedemptionResult>([&] {
        if (gift)
            Q_EMIT giftCardWanted(amountMinor, m_state.outstandingMinor());
        else
            Q_EMIT depositWanted(amountMinor);
    });
    const std::optional<RedemptionResult> chosen = co_await asking;
    if (!chosen)
        co_return;
    const std::shared_ptr<CommerceRepository> repository = commerce();
    if (!repository || chosen->amountMinor <= 0)
        co_return;
    auto redeeming = whileShown(redeem(repository, kind, *chosen, m_orderId, clerkName()));
    const std::optional<Redeemed> redeemed = co_await redeeming;
    if (!redeemed)
        co_return;
    if (redeemed->failure) {
        toast(ScreenTask::messageOr<CommerceException>(redeemed->failure,
                                                       gift ? giftCardNetworkText : depositNetworkText));
        co_return;
    }
    // Never more than is still due: a bill covered meanwhile takes no more.
    const qint64 applied =
        std::min(std::max<qint64>(redeemed->appliedMinor, 0), std::max<qint64>(m_state.outstandingMinor(), 0));
    if (applied > 0) {
        auto recording = record(TenderEntry(kind, applied), chosen->reference);
        co_await recording;
    }
}

QCoro::Task<> PaymentController::takeVoucher()
{
    auto asking = ask<RedemptionResult>([this] { Q_EMIT voucherWanted(reductionBaseMinor()); });
    const std::optional<RedemptionResult> chosen = co_await asking;
    if (!chosen)
        co_return;
    m_reductions = m_reductions.withVoucher(chosen->amountMinor, chosen->reference);
    reprice();
    auto settling = settleIfPaid();
    co_await settling;
}

QCoro::Task<> PaymentController::takePoints(bool redeem)
{
    auto asking = ask<RedemptionResult>([this, redeem] { Q_EMIT loyaltyWanted(m_state.dueNowMinor(), redeem); });
    const std::optional<RedemptionResult> chosen = co_await asking;
    if (!chosen || !chosen->customer)
        co_return;
    m_reductions = m_reductions.withCustomer(*chosen->customer);
    if (redeem && chosen->points > 0)
        m_reductions = m_reductions.withPoints(chosen->amountMinor, chosen->points);
    reprice();
    if (redeem) {
        auto settling = settleIfPaid();
        co_await settling;
    }
}

void PaymentController::attachCustomer()
{
    act([this] { return takePoints(false); });
}

void PaymentController::applyManualDiscount()
{
    if (m_closing->busy() || m_closed)
        return;
    const std::optional<qint64> amount = TenderPanelState::keyedMinor(m_panel->keyed());
    if (!amount) {
        toast(discountHintText);
        return;
    }
    m_reductions = m_reductions.withManualDiscount(*amount);
    m_panel->setKeyed(QString());
    reprice();
    settleIfPaid();
}

void PaymentController::chooseGratuity()
{
    act([this] { return runGratuity(); });
}

QCoro::Task<> PaymentController::runGratuity()
{
    auto asking = ask<qint64>([this] { Q_EMIT gratuityWanted(); });
    const std::optional<qint64> rate = co_await asking;
    if (!rate)
        co_return;
    m_reductions = m_reductions.withGratuity(*rate);
    reprice();
}

void PaymentController::chooseSplit()
{
    act([this] { return runSplit(); });
}

QCoro::Task<> PaymentController::runSplit()
{
    auto asking = ask<SplitChoice>([this] { Q_EMIT splitWanted(); });
    const std::optional<SplitChoice> choice = co_await asking;
    if (!choice)
        co_return;
    if (choice->mode() == SplitMode::equally)
        m_state = m_state.splitEqually(choice->ways());
    else if (choice->mode() == SplitMode::byItem)
        m_state = m_state.splitByItems(choice->groups().value_or(QList<QStringList>{}));
    else
        m_state = m_state.clearSplit();
    reprice();
}

void PaymentController::selectShare(int index)
{
    if (m_closing->busy() || m_closed)
        return;
    m_state = m_state.selectShare(index);
    reprice();
}

void PaymentController::unsplit()
{
    if (m_action->busy() || m_closing->busy() || m_closed)
        return;
    m_state = m_state.clearSplit();
    reprice();
}

void PaymentController::undo()
{
    if (m_closing->busy() || m_closed) {
        toast(closingText);
        return;
    }
    if (m_state.tenders().isEmpty() && m_pendingCards.isEmpty())
        return;
    act([this] { return runUndo(); });
}

QCoro::Task<> PaymentController::runUndo()
{
    const QPointer<AppContext> context = m_context;
    // The newest is an unconfirmed card payment, when there is one: no money is taken after it.
    const bool pendingCard = !m_pendingCards.isEmpty();
    if (pendingCard || tenderStandsTaken(m_state.tenders().constLast().kind())) {
        auto asking = confirm(pendingCard ? undoPendingText : undoStandsText, QStringLiteral("Take off"));
        if (!co_await asking || m_closing->busy() || m_closed || !context)
            co_return;
    }
    const std::optional<Tender> card = pendingCard ? std::optional(m_pendingCards.constLast()) : std::nullopt;
    if (card) {
        // Dropped while still open, the payment could take the money with no sale to show for it
        // (a signature check left unanswered is accepted when its time runs out; an open checkout
        // page can still be paid): it is ended first.
        auto ending = whileShown(PendingCardCheck::end(context, *card));
        const std::optional<CardCheck> ended = co_await ending;
        if (!ended || !context)
            co_return;
        if (ended->outcome == CardCheck::Outcome::captured) {
            auto taking = takeCaptured(*card);
            co_await taking;
            co_return;
        }
        // Staff were told to check it first: one the provider cannot end still comes off.
        if (ended->outcome != CardCheck::Outcome::notTaken)
            toast(undoUnendedFormat.arg(money(card->amountMinor), ended->status));
    }
    const QString storedId = card ? card->id : m_tenderIds.value(m_tenderIds.size() - 1);
    if (!storedId.isEmpty() && context) {
        auto removing = whileShown(outcomeOf(context->tenderRepository().remove(storedId)));
        const std::optional<StoreOutcome<void>> removed = co_await removing;
        if (!removed)
            co_return;
        if (removed->failure) {
            toast(storeFailureText(removed->failure));
            co_return;
        }
    }
    if (card) {
        m_pendingCards.removeIf([id = card->id](const Tender &each) { return each.id == id; });
    } else {
        m_state = m_state.removeLastTender();
        if (!m_tenderIds.isEmpty())
            m_tenderIds.removeLast();
        m_capturedPending.removeAll(storedId);
    }
    reprice();
}

void PaymentController::back()
{
    if (m_closing->busy()) {
        toast(closingText);
        return;
    }
    if (m_closed || m_action->busy())
        return;
    if (!holdsTakenMoney()) {
        Q_EMIT done();
        return;
    }
    act([this] { return runBack(); });
}

QCoro::Task<> PaymentController::runBack()
{
    const QString text = m_unstored ? unstoredLeaveFormat.arg(tenderKindLabel(m_unstored->entry.kind()) + QLatin1Char(' ')
                                                              + money(m_unstored->entry.amountMinor()))
                                    : moneyStandsText;
    auto asking = confirm(text, QStringLiteral("Leave"));
    if (co_await asking && !m_closing->busy())
        Q_EMIT done();
}

QCoro::Task<> PaymentController::record(TenderEntry entry, std::optional<QString> reference)
{
    if (!m_context) {
        show(entry, QString());
        co_return;
    }
    // A split bill's payer has their change now: it is kept with the tender, for the bill to
    // owe the same when it is opened again without the split.
    const TenderEntry kept = entry.withChange(m_state.shareChangeOf(entry));
    auto adding = whileShown(outcomeOf(m_context->tenderRepository().add(
        m_orderId, kept.kind(), kept.amountMinor(), reference, false, kept.changeMinor().value_or(0))));
    const std::optional<StoreOutcome<Tender>> added = co_await adding;
    if (!added)
        co_return; // kept: the bill shows it when it is opened again
    if (added->failure) {
        if (refusedByStore(added->failure)) {
            m_unstored.reset();
            toast(failureText(added->failure));
        } else {
            // Not on the bill: shown as taken it would vanish with a crash, or be left unasked.
            m_unstored = Unstored{entry, reference};
        }
        Q_EMIT stateChanged();
        co_return;
    }
    m_unstored.reset();
    show(kept, added->value->id);
}

void PaymentController::retryUnstored()
{
    retryUnstoredTask();
}

QCoro::Task<> PaymentController::retryUnstoredTask()
{
    if (!m_unstored || m_action->busy() || m_closing->busy() || m_closed)
        co_return;
    const Unstored waiting = *m_unstored;
    auto running = m_action->run([this, waiting] { return record(waiting.entry, waiting.reference); });
    co_await running;
}

void PaymentController::show(const TenderEntry &entry, const QString &storedId)
{
    m_panel->setKeyed(QString());
    m_state = m_state.addTender(entry);
    m_tenderIds.append(storedId);
    reprice();
    settleIfPaid();
}

// ---- Closing ----

void PaymentController::closeBill()
{
    closeTask();
}

QCoro::Task<> PaymentController::closeTask()
{
    if (m_closing->busy() || m_closed || !m_order)
        co_return;
    if (!m_state.settled() && !canCloseFree())
        co_return;
    auto settling = settleIfPaid(true);
    co_await settling;
}

QCoro::Task<> PaymentController::settleIfPaid(bool allowFree)
{
    // One closing per bill: a second tap or a late answer finds it under way or done. An
    // unconfirmed card payment is checked first: it may be part of what was paid.
    if (m_closing->busy() || m_closed || !m_context || !m_order || m_lines.empty() || !m_pendingCards.isEmpty())
        co_return;
    const BasketTotals t = totals();
    if (m_state.tenders().isEmpty() ? !(allowFree && t.totalMinor() == 0) : !m_state.settled())
        co_return;

    BillSale sale;
    BillClosing &closing = sale.closing;
    closing.orderId = m_orderId;
    closing.subtotalMinor = t.subtotalMinor();
    closing.discountMinor =
        t.orderDiscountMinor() + t.discountMinor() + t.manualDiscountMinor() + t.voucherMinor() + t.pointsMinor();
    closing.gratuityMinor = t.gratuityMinor();
    sale.lineOffersMinor = t.lineOffersMinor();
    // The stored tenders come from the store; those it could not keep come from the page.
    const QList<TenderEntry> tenders = m_state.tenders();
    for (int i = 0; i < tenders.size(); ++i) {
        if (m_tenderIds.value(i).isEmpty())
            closing.payments.append(
                ClosingPayment{paymentMethodFor(tenders.at(i).kind()), tenders.at(i).amountMinor()});
    }
    sale.capturedTenderIds = m_capturedPending;
    sale.customer = m_reductions.customer();
    sale.pointsToRedeem = pointsTaken();
    sale.pointsSpendMinor = reductionBaseMinor();
    sale.voucherCode = m_reductions.voucherCode();
    sale.voucherMinor = t.voucherMinor();
    sale.clerkName = clerkName();
    // What the closing tender hands back; a split's earlier payers had theirs as they paid.
    const qint64 changeNow = m_state.changeNowMinor();
    for (const NamedSaving &saving : t.savings()) {
        if (!saving.voucher)
            sale.savings.append(saving);
    }

    // The closing goes on when the page goes meanwhile (money may have been taken): it needs only
    // the application's store and the session's back office, which outlive every page. A failure
    // is said and kept for a retry (see the constructor).
    auto closingBill = m_closing->run(
        [closer = &m_context->billCloser(), sale = std::move(sale), commerce = commerce(),
         sync = QPointer<SyncService>(m_scope ? m_scope->syncService() : nullptr)] {
            return closer->close(sale, commerce, sync);
        },
        ScreenTask::OnSuccess::KeepBusy);
    const std::optional<ClosedBill> bill = co_await closingBill;
    if (!bill)
        co_return; // failed, or the page went away: the shell follows the closed order
    m_closed = true;
    m_heldSnapshot.reset();
    m_closing->release();

    m_receiptDetail = bill->receipt;
    if (bill->pointsFailed)
        toast(pointsFailedText);
    const Branding branding = m_scope ? m_scope->branding() : Branding();
    const QString office = m_context ? m_context->office() : QString();
    Q_EMIT receiptWanted(QVariant::fromValue(branding), QVariant::fromValue(m_receiptDetail),
                         bill->order.tableNumber.has_value(), office.isEmpty() ? QStringLiteral("Tiloma") : office,
                         changeNow);
}
