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
#include "platform/clock.h"
#include "ui/payment/card_payment_controller.h"
#include "ui/payment/gratuity_dialog_controller.h"
#include "ui/payment/redemption_result.h"
#include "ui/payment/split_choice.h"
#include "ui/payment/split_dialog_controller.h"
#include "ui/payment/tender_panel_model.h"

#include <QCoroFuture>
#include <QCoroSignal>
#include <QFuture>
#include <cmath>
#include <coroutine>
#include <exception>
#include <utility>

namespace {

// The outbox is sent in the background; the finished sale is announced once it has been, so the
// receipts list reloads with it. The scope may go meanwhile: then nobody listens.
QCoro::Task<> publishSale(QPointer<SessionScope> scope, QString orderId)
{
    if (!scope)
        co_return;
    if (QPointer<SyncService> sync = scope->syncService()) {
        try {
            auto pass = sync->flush();
            co_await pass;
        } catch (...) {
        }
    }
    if (scope)
        Q_EMIT scope->saleFinished(orderId);
}

// How a store operation ended: its failure, or none when it went through. (A task of a bare
// exception_ptr would hold it twice in one variant.)
struct StoreOutcome
{
    std::exception_ptr failure;
};

QCoro::Task<StoreOutcome> failureOf(QFuture<void> operation)
{
    StoreOutcome outcome;
    try {
        co_await operation;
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
    auto keeping = failureOf(context->tenderRepository().setReference(std::move(tenderId), std::move(intentId)));
    if (const std::exception_ptr failure = (co_await keeping).failure)
        throw TillError(PaymentController::cardNotKeptText + QLatin1Char(' ') + failureText(failure));
}

bool isMoney(TenderKind kind)
{
    return kind != TenderKind::voucher && kind != TenderKind::points;
}

} // namespace

PaymentController::PaymentController(QObject *parent)
    : QObject(parent),
      m_panel(new TenderPanelModel(this)),
      m_billView(new BillView(this)),
      m_card(new CardPaymentController(this))
{
    receipt()->setEmptyMessage(QStringLiteral("No items yet"));
    connect(m_panel, &TenderPanelModel::key, this, &PaymentController::key);
    connect(m_panel, &TenderPanelModel::tender, this,
            [this](TenderPanelModel::Kind kind, qint64 amountMinor) { take(int(kind), amountMinor); });
    connect(m_panel, &TenderPanelModel::gratuity, this, &PaymentController::chooseGratuity);
    connect(m_panel, &TenderPanelModel::split, this, &PaymentController::chooseSplit);
    connect(m_panel, &TenderPanelModel::selectShare, this, &PaymentController::selectShare);
    connect(m_panel, &TenderPanelModel::unsplit, this, &PaymentController::unsplit);
    connect(m_panel, &TenderPanelModel::undo, this, &PaymentController::undo);
    connect(m_panel, &TenderPanelModel::customer, this, &PaymentController::attachCustomer);
    connect(m_panel, &TenderPanelModel::discount, this, &PaymentController::applyManualDiscount);
}

PaymentController::~PaymentController()
{
    *m_alive = false;
    // A dialog still awaited ends as "page gone"; its waiter touches nothing of this.
    if (m_pending)
        std::exchange(m_pending, {})->give(std::nullopt);
}

void PaymentController::setAppContext(AppContext *context)
{
    if (m_context == context)
        return;
    if (m_context)
        disconnect(m_context, nullptr, this, nullptr);
    m_context = context;
    if (m_context) {
        connect(m_context, &AppContext::scopeChanged, this, &PaymentController::attachScope);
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
    m_pendingCards.clear();
    m_tendersLoaded = false;
    m_heldSnapshot.reset();
    if (!m_context || m_orderId.isEmpty()) {
        reprice();
        return;
    }
    // The promotions and the time they are priced at are those of the page's opening.
    auto clock = std::make_shared<ManualClock>(m_context->clock() ? m_context->clock()->now()
                                                                   : QDateTime::currentDateTime());
    m_pricing.emplace(m_scope ? m_scope->promotions() : QList<Promotion>{},
                      BillPricing::scopesOf(m_context->catalogueStore().products()), std::move(clock));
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
    if (m_closing || m_closed) {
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
    if (m_closing || m_closed) {
        Q_EMIT stateChanged();
        return;
    }
    const TenderSettings settings = m_scope ? m_scope->tenderSettings() : TenderSettings();
    if (!m_gratuityChosen && m_order && settings.autoAppliesTo(m_order->covers)) {
        m_gratuityApplies = true;
        m_gratuityBp = settings.gratuityDefaultBp();
    }
    BillPricing::Reductions page;
    page.manualDiscountMinor = m_manualDiscountMinor;
    page.voucherMinor = m_voucherMinor;
    page.pointsMinor = m_pointsMinor;
    page.gratuityBp = m_gratuityBp;
    page.gratuityApplies = m_gratuityApplies;
    const BasketTotals totals = m_pricing ? m_pricing->price(m_order, m_lines, page) : BasketTotals();
    m_state = m_state.withTotals(totals);

    m_panel->setState(m_state);
    m_billView->show(m_order, totals, m_state, m_customer ? std::optional<QString>(m_customer->name()) : std::nullopt);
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
    const qint64 applied = totals().pointsMinor();
    if (m_pointsUsed <= 0 || m_pointsMinor <= 0 || applied <= 0)
        return 0;
    if (applied >= m_pointsMinor)
        return m_pointsUsed;
    // Only part of the points' value fitted on the bill: redeem the points that pay for it.
    const double share = double(m_pointsUsed) * double(applied) / double(m_pointsMinor);
    return std::min<qint64>(m_pointsUsed, qint64(std::ceil(share)));
}

bool PaymentController::canCloseFree() const
{
    return m_order && !m_lines.empty() && m_state.tenders().isEmpty() && m_pendingCards.isEmpty() && totalMinor() == 0
        && !m_closed;
}

bool PaymentController::holdsTakenMoney() const
{
    if (!m_pendingCards.isEmpty())
        return true;
    for (const TenderEntry &entry : m_state.tenders()) {
        if (tenderStandsTaken(entry.kind()))
            return true;
    }
    return false;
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

void PaymentController::setAction(bool busy)
{
    if (m_action == busy)
        return;
    m_action = busy;
    Q_EMIT busyChanged();
}

void PaymentController::toast(const QString &text)
{
    if (!text.isEmpty())
        Q_EMIT message(text, messageMs);
}

// ---- Dialogs ----

QCoro::Task<std::optional<QVariant>> PaymentController::ask(QString kind, QVariantMap args)
{
    if (m_pending)
        std::exchange(m_pending, {})->give(QVariant());
    auto pending = std::make_shared<Pending>();
    m_pending = pending;
    Q_EMIT dialogWanted(kind, args);
    co_return co_await AnswerAwaiter<std::optional<QVariant>>(pending);
}

void PaymentController::answerDialog(const QVariant &value)
{
    if (m_pending)
        std::exchange(m_pending, {})->give(std::optional<QVariant>(value));
}

void PaymentController::startGratuity(GratuityDialogController *dialog) const
{
    if (dialog)
        dialog->start(m_scope ? m_scope->tenderSettings() : TenderSettings(), gratuityBaseMinor(),
                      m_gratuityApplies ? m_gratuityBp : 0);
}

void PaymentController::startSplit(SplitDialogController *dialog) const
{
    if (dialog)
        dialog->start(m_state);
}

// ---- Panel actions ----

void PaymentController::key(const QString &text)
{
    m_panel->setKeyed(TenderPanelModel::applyKey(m_panel->keyed(), text));
}

void PaymentController::take(int kind, qint64 amountMinor)
{
    if (kind < int(TenderKind::cash) || kind > int(TenderKind::points))
        return;
    takeTask(TenderKind(kind), amountMinor);
}

QCoro::Task<> PaymentController::takeTask(TenderKind kind, qint64 amountMinor)
{
    if (m_action || m_closing || m_closed)
        co_return;
    const bool money = isMoney(kind);
    // An unconfirmed card payment is checked even when nothing seems due.
    if (money && m_pendingCards.isEmpty() && m_state.dueNowMinor() <= 0)
        co_return;
    const Alive alive = m_alive;
    setAction(true);
    if (money && !m_pendingCards.isEmpty()) {
        auto resolving = resolvePendingCards();
        const bool goOn = co_await resolving;
        if (!*alive)
            co_return;
        if (!goOn || m_closing || m_closed || m_state.dueNowMinor() <= 0) {
            setAction(false);
            co_return;
        }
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
    if (*alive)
        setAction(false);
}

std::shared_ptr<PaymentProvider> PaymentController::providerFor(TenderKind kind) const
{
    if (!m_context)
        return nullptr;
    return kind == TenderKind::manualCard ? m_context->manualCardProvider() : m_context->dojoProvider();
}

QCoro::Task<> PaymentController::takeCard(qint64 amountMinor, bool manual)
{
    if (amountMinor <= 0 || !m_context)
        co_return;
    const Alive alive = m_alive;
    const QPointer<AppContext> context = m_context;
    auto reading = cardSettingsRead();
    co_await reading;
    if (!*alive || !m_context)
        co_return;
    const TenderKind kind = manual ? TenderKind::manualCard : TenderKind::card;
    std::shared_ptr<PaymentProvider> provider = providerFor(kind);
    if (!provider) {
        toast(CardPaymentController::notSetUpText);
        co_return;
    }
    // The card controller is a child: it lives as long as this page.
    const QPointer<CardPaymentController> card(m_card);
    if (card->isRunning()) {
        toast(CardPaymentController::stillRunningText);
        co_return;
    }

    // Kept as pending before the provider is asked, so that a payment whose answer is lost (a
    // crash, a failed poll) is checked before the card is charged again.
    std::optional<Tender> pending;
    std::exception_ptr failure;
    try {
        auto adding = context->tenderRepository().add(m_orderId, kind, amountMinor, std::nullopt, true);
        pending = co_await adding;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive)
        co_return; // no payment was started; the pending record is dropped at the next check
    if (failure) {
        toast(storeFailureText(failure));
        co_return;
    }

    auto intent = std::make_shared<std::optional<QString>>();
    auto onIntent = [context, id = pending->id, intent](QString intentId) {
        return keepIntent(context, id, intent, std::move(intentId));
    };
    auto taking = card->take(std::move(provider), amountMinor, m_orderId, onIntent);
    const PaymentResult result = co_await taking;

    // The store learns the outcome even when the page has gone meanwhile.
    std::exception_ptr storeFailure;
    if (context && (result.ok || !result.uncertain)) {
        auto storing = failureOf(result.ok ? context->tenderRepository().confirm(pending->id)
                                           : context->tenderRepository().remove(pending->id));
        storeFailure = (co_await storing).failure;
    }
    if (!*alive)
        co_return;
    if (!result.ok) {
        toast(result.status);
        // Not known to have failed (or its record could not be dropped): checked before more
        // money is taken.
        if (result.uncertain || storeFailure) {
            Tender unconfirmed = *pending;
            if (*intent)
                unconfirmed.reference = **intent;
            m_pendingCards.append(unconfirmed);
            reprice();
        }
        co_return;
    }
    if (storeFailure) {
        toast(storeFailureText(storeFailure));
        m_capturedPending.append(pending->id);
    }
    show(TenderEntry(kind, amountMinor, manual ? QStringLiteral("manual") : QStringLiteral("terminal")), pending->id);
}

QCoro::Task<> PaymentController::cardSettingsRead()
{
    // The card settings of this run may still be being read: a stored key is not "not set up".
    QPointer<DojoConfigController> config = m_context ? m_context->dojoConfigController() : nullptr;
    if (config && config->status() == DojoConfigController::Status::loading) {
        auto settled = qCoro(config.data(), &DojoConfigController::changed, std::chrono::seconds(10));
        co_await settled;
    }
}

QCoro::Task<bool> PaymentController::resolvePendingCards()
{
    const Alive alive = m_alive;
    const QPointer<AppContext> context = m_context;
    auto reading = cardSettingsRead();
    co_await reading;
    if (!*alive)
        co_return false;
    while (!m_pendingCards.isEmpty()) {
        if (!context)
            co_return false;
        const Tender card = m_pendingCards.constFirst();
        const std::optional<TenderEntry> entry = TenderRepository::entryOf(card);
        const QString amount = money(card.amountMinor);
        CardCheck check{CardCheck::Outcome::notTaken, QString()};
        // Without an intent id the provider was never asked for the card.
        if (card.reference && entry) {
            const std::shared_ptr<PaymentProvider> provider = providerFor(entry->kind());
            if (!provider) {
                toast(cardUncheckedFormat.arg(amount, CardPaymentController::notSetUpText));
                co_return false;
            }
            auto asking = provider->check(*card.reference);
            check = co_await asking;
            if (!*alive || !context)
                co_return false;
        }
        switch (check.outcome) {
        case CardCheck::Outcome::captured: {
            auto confirming = failureOf(context->tenderRepository().confirm(card.id));
            const std::exception_ptr failure = (co_await confirming).failure;
            if (!*alive)
                co_return false;
            m_pendingCards.removeFirst();
            if (failure) {
                toast(storeFailureText(failure));
                m_capturedPending.append(card.id);
            } else {
                toast(cardCapturedFormat.arg(amount));
            }
            show(*entry, card.id);
            // What is due has changed: staff take what is left, if anything.
            co_return false;
        }
        case CardCheck::Outcome::unknown:
            toast(cardUncheckedFormat.arg(amount, check.status));
            co_return false;
        case CardCheck::Outcome::open: {
            const QVariantMap args{{QStringLiteral("text"), cardStillOpenFormat.arg(amount, check.status)},
                                   {QStringLiteral("accept"), QStringLiteral("New payment")}};
            auto asking = ask(QStringLiteral("confirm"), args);
            const std::optional<QVariant> answer = co_await asking;
            if (!*alive || !context || !answer || !answer->toBool())
                co_return false;
            break;
        }
        case CardCheck::Outcome::notTaken:
            break;
        }
        auto removing = failureOf(context->tenderRepository().remove(card.id));
        const std::exception_ptr failure = (co_await removing).failure;
        if (!*alive)
            co_return false;
        if (failure) {
            toast(storeFailureText(failure));
            co_return false;
        }
        m_pendingCards.removeFirst();
        reprice();
    }
    co_return true;
}

QCoro::Task<> PaymentController::takeRedemption(TenderKind kind, qint64 amountMinor)
{
    const Alive alive = m_alive;
    const bool gift = kind == TenderKind::giftCard;
    const QString dialog = gift ? QStringLiteral("giftCard") : QStringLiteral("deposit");
    const QVariantMap args{{QStringLiteral("amountDueMinor"), amountMinor}};
    auto asking = ask(dialog, args);
    const std::optional<QVariant> answer = co_await asking;
    if (!*alive || !answer || !answer->canConvert<RedemptionResult>())
        co_return;
    const RedemptionResult chosen = answer->value<RedemptionResult>();
    const std::shared_ptr<CommerceRepository> repository = commerce();
    if (!repository || chosen.amountMinor <= 0)
        co_return;
    std::exception_ptr failure;
    qint64 applied = chosen.amountMinor;
    try {
        if (gift) {
            auto redeeming = repository->redeemGiftCard(chosen.reference, chosen.amountMinor, m_orderId, clerkName());
            co_await redeeming;
        } else {
            auto redeeming = repository->redeemDeposit(chosen.reference, chosen.amountMinor, m_orderId);
            applied = co_await redeeming;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive)
        co_return;
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const CommerceException &e) {
            toast(e.message());
        } catch (...) {
            toast(gift ? giftCardNetworkText : depositNetworkText);
        }
        co_return;
    }
    // Never more than is still due: a bill covered meanwhile takes no more.
    applied = std::min(std::max<qint64>(applied, 0), std::max<qint64>(m_state.outstandingMinor(), 0));
    if (applied > 0) {
        auto recording = record(TenderEntry(kind, applied), chosen.reference);
        co_await recording;
    }
}

QCoro::Task<> PaymentController::takeVoucher()
{
    const Alive alive = m_alive;
    const QVariantMap args{{QStringLiteral("amountDueMinor"), reductionBaseMinor()}};
    auto asking = ask(QStringLiteral("voucher"), args);
    const std::optional<QVariant> answer = co_await asking;
    if (!*alive || !answer || !answer->canConvert<RedemptionResult>())
        co_return;
    const RedemptionResult chosen = answer->value<RedemptionResult>();
    m_voucherMinor = std::max<qint64>(chosen.amountMinor, 0);
    m_voucherCode = chosen.reference;
    reprice();
    auto settling = settleIfPaid();
    co_await settling;
}

QCoro::Task<> PaymentController::takePoints(bool redeem)
{
    const Alive alive = m_alive;
    const QVariantMap args{{QStringLiteral("amountDueMinor"), m_state.dueNowMinor()}, {QStringLiteral("redeem"), redeem}};
    auto asking = ask(QStringLiteral("loyalty"), args);
    const std::optional<QVariant> answer = co_await asking;
    if (!*alive || !answer || !answer->canConvert<RedemptionResult>())
        co_return;
    const RedemptionResult chosen = answer->value<RedemptionResult>();
    if (!chosen.customer)
        co_return;
    // Points belong to the member who gave them: another member starts without any.
    if (!m_customer || m_customer->id() != chosen.customer->id()) {
        m_pointsMinor = 0;
        m_pointsUsed = 0;
    }
    m_customer = chosen.customer;
    if (redeem && chosen.points > 0) {
        m_pointsMinor = std::max<qint64>(chosen.amountMinor, 0);
        m_pointsUsed = chosen.points;
    }
    reprice();
    if (redeem) {
        auto settling = settleIfPaid();
        co_await settling;
    }
}

void PaymentController::attachCustomer()
{
    if (m_action || m_closing || m_closed)
        return;
    [](PaymentController *self, Alive alive) -> QCoro::Task<> {
        self->setAction(true);
        auto taking = self->takePoints(false);
        co_await taking;
        if (*alive)
            self->setAction(false);
    }(this, m_alive);
}

void PaymentController::applyManualDiscount()
{
    if (m_closing || m_closed)
        return;
    const std::optional<qint64> amount = TenderPanelModel::keyedMinor(m_panel->keyed());
    if (!amount) {
        toast(discountHintText);
        return;
    }
    m_manualDiscountMinor = *amount;
    m_panel->setKeyed(QString());
    reprice();
    settleIfPaid();
}

void PaymentController::chooseGratuity()
{
    if (m_action || m_closing || m_closed)
        return;
    runGratuity();
}

QCoro::Task<> PaymentController::runGratuity()
{
    const Alive alive = m_alive;
    setAction(true);
    auto asking = ask(QStringLiteral("gratuity"), {});
    const std::optional<QVariant> answer = co_await asking;
    if (!*alive)
        co_return;
    setAction(false);
    if (!answer || !answer->isValid())
        co_return;
    bool ok = false;
    const qint64 rate = answer->toLongLong(&ok);
    if (!ok || rate < 0)
        co_return;
    m_gratuityChosen = true;
    m_gratuityBp = rate;
    m_gratuityApplies = rate > 0;
    reprice();
}

void PaymentController::chooseSplit()
{
    if (m_action || m_closing || m_closed)
        return;
    runSplit();
}

QCoro::Task<> PaymentController::runSplit()
{
    const Alive alive = m_alive;
    setAction(true);
    auto asking = ask(QStringLiteral("split"), {});
    const std::optional<QVariant> answer = co_await asking;
    if (!*alive)
        co_return;
    setAction(false);
    if (!answer || !answer->canConvert<SplitChoice>())
        co_return;
    const SplitChoice choice = answer->value<SplitChoice>();
    if (choice.mode() == SplitMode::equally)
        m_state = m_state.splitEqually(choice.ways());
    else if (choice.mode() == SplitMode::byItem)
        m_state = m_state.splitByItems(choice.groups().value_or(QList<QStringList>{}));
    else
        m_state = m_state.clearSplit();
    reprice();
}

void PaymentController::selectShare(int index)
{
    if (m_closing || m_closed)
        return;
    m_state = m_state.selectShare(index);
    reprice();
}

void PaymentController::unsplit()
{
    if (m_action || m_closing || m_closed)
        return;
    m_state = m_state.clearSplit();
    reprice();
}

void PaymentController::undo()
{
    if (m_closing || m_closed) {
        toast(closingText);
        return;
    }
    if (m_action || (m_state.tenders().isEmpty() && m_pendingCards.isEmpty()))
        return;
    runUndo();
}

QCoro::Task<> PaymentController::runUndo()
{
    const Alive alive = m_alive;
    const QPointer<AppContext> context = m_context;
    setAction(true);
    // The newest is an unconfirmed card payment, when there is one: no money is taken after it.
    const bool pendingCard = !m_pendingCards.isEmpty();
    if (pendingCard || tenderStandsTaken(m_state.tenders().constLast().kind())) {
        const QVariantMap args{{QStringLiteral("text"), pendingCard ? undoPendingText : undoStandsText},
                               {QStringLiteral("accept"), QStringLiteral("Take off")}};
        auto asking = ask(QStringLiteral("confirm"), args);
        const std::optional<QVariant> answer = co_await asking;
        if (!*alive)
            co_return;
        if (!answer || !answer->toBool() || m_closing || m_closed || !context) {
            setAction(false);
            co_return;
        }
    }
    const QString storedId = pendingCard ? m_pendingCards.constLast().id : m_tenderIds.value(m_tenderIds.size() - 1);
    std::exception_ptr failure;
    if (!storedId.isEmpty() && context) {
        auto removing = failureOf(context->tenderRepository().remove(storedId));
        failure = (co_await removing).failure;
        if (!*alive)
            co_return;
    }
    setAction(false);
    if (failure) {
        toast(storeFailureText(failure));
        co_return;
    }
    if (pendingCard) {
        m_pendingCards.removeLast();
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
    if (m_closing) {
        toast(closingText);
        return;
    }
    if (m_closed || m_action)
        return;
    if (!holdsTakenMoney()) {
        Q_EMIT closed();
        return;
    }
    runBack();
}

QCoro::Task<> PaymentController::runBack()
{
    const Alive alive = m_alive;
    setAction(true);
    const QVariantMap args{{QStringLiteral("text"), moneyStandsText}, {QStringLiteral("accept"), QStringLiteral("Leave")}};
    auto asking = ask(QStringLiteral("confirm"), args);
    const std::optional<QVariant> answer = co_await asking;
    if (!*alive)
        co_return;
    setAction(false);
    if (answer && answer->toBool() && !m_closing)
        Q_EMIT closed();
}

QCoro::Task<> PaymentController::record(TenderEntry entry, std::optional<QString> reference)
{
    const Alive alive = m_alive;
    QString storedId;
    std::exception_ptr failure;
    if (m_context) {
        try {
            auto adding =
                m_context->tenderRepository().add(m_orderId, entry.kind(), entry.amountMinor(), std::move(reference));
            storedId = (co_await adding).id;
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (!*alive)
        co_return; // kept: the bill shows it when it is opened again
    if (failure)
        toast(storeFailureText(failure));
    show(entry, storedId);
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
    if (m_closing || m_closed || !m_order)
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
    if (m_closing || m_closed || !m_context || !m_order || m_lines.empty() || !m_pendingCards.isEmpty())
        co_return;
    const BasketTotals t = totals();
    if (m_state.tenders().isEmpty() ? !(allowFree && t.totalMinor() == 0) : !m_state.settled())
        co_return;

    const Alive alive = m_alive;
    m_closing = true;
    m_closeFailure.clear();
    Q_EMIT busyChanged();

    BillSale sale;
    BillClosing &closing = sale.closing;
    closing.orderId = m_orderId;
    closing.subtotalMinor = t.subtotalMinor();
    closing.discountMinor = t.orderDiscountMinor() + t.discountMinor() + t.manualDiscountMinor() + t.voucherMinor()
        + t.pointsMinor();
    closing.gratuityMinor = t.gratuityMinor();
    // The stored tenders come from the store; those it could not keep come from the page.
    const QList<TenderEntry> tenders = m_state.tenders();
    for (int i = 0; i < tenders.size(); ++i) {
        if (m_tenderIds.value(i).isEmpty())
            closing.payments.append(ClosingPayment{paymentMethodFor(tenders.at(i).kind()), tenders.at(i).amountMinor()});
    }
    sale.capturedTenderIds = m_capturedPending;
    sale.customer = m_customer;
    sale.pointsToRedeem = pointsTaken();
    sale.pointsSpendMinor = reductionBaseMinor();
    sale.voucherCode = m_voucherCode;
    sale.voucherMinor = t.voucherMinor();
    sale.clerkName = clerkName();

    // The closing goes on when the page goes meanwhile (money may have been taken): it needs only
    // the application's store and the session's back office, which outlive every page.
    const QPointer<SessionScope> scope = m_scope;
    std::optional<ClosedBill> done;
    std::exception_ptr failure;
    try {
        auto closingBill = m_context->billCloser().close(sale, commerce());
        done = co_await closingBill;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive) {
        if (done)
            publishSale(scope, closing.orderId);
        co_return; // the shell follows the closed order and opens the next one
    }
    m_closing = false;
    if (failure) {
        m_closeFailure = storeFailureText(failure);
        Q_EMIT busyChanged();
        toast(m_closeFailure);
        if (m_heldSnapshot)
            applySnapshot(*std::exchange(m_heldSnapshot, std::nullopt));
        co_return;
    }
    m_closed = true;
    m_heldSnapshot.reset();
    Q_EMIT busyChanged();

    m_receiptDetail = done->receipt;
    if (done->pointsFailed)
        toast(pointsFailedText);
    publishSale(scope, closing.orderId);

    const Branding branding = m_scope ? m_scope->branding() : Branding();
    const QString office = m_context ? m_context->office() : QString();
    const QVariantMap args{{QStringLiteral("detail"), QVariant::fromValue(m_receiptDetail)},
                           {QStringLiteral("branding"), QVariant::fromValue(branding)},
                           {QStringLiteral("hasTable"), done->order.tableNumber.has_value()},
                           {QStringLiteral("officeName"), office.isEmpty() ? QStringLiteral("Tiloma") : office}};
    auto asking = ask(QStringLiteral("receipt"), args);
    const std::optional<QVariant> printed = co_await asking;
    if (!*alive)
        co_return;
    Q_UNUSED(printed);
    Q_EMIT closed();
}
