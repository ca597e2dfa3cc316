#include "ui/payment/payment_controller.h"

#include "core/errors.h"
#include "core/money.h"
#include "data/catalogue/catalogue_store.h"
#include "data/commerce/commerce_exception.h"
#include "data/commerce/commerce_repository.h"
#include "data/local/app_database.h"
#include "data/orders/bill_closing.h"
#include "data/orders/order_repository.h"
#include "data/orders/split_share.h"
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
#include "ui/sale/live_receipt_model.h"

#include <QCoroFuture>
#include <QCoroSignal>
#include <QFuture>
#include <cmath>
#include <coroutine>
#include <exception>
#include <limits>
#include <utility>

namespace {

// Started and left to run: any answer counts, and nothing is shown.
QCoro::Task<> redeemVoucherQuietly(std::shared_ptr<CommerceRepository> repository, QString code)
{
    if (!repository)
        co_return;
    try {
        auto redeeming = repository->redeemVoucher(std::move(code));
        co_await redeeming;
    } catch (...) {
    }
}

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

QString methodFor(TenderKind kind)
{
    switch (kind) {
    case TenderKind::cash:
        return QStringLiteral("cash");
    case TenderKind::card:
    case TenderKind::manualCard:
        return QStringLiteral("card");
    case TenderKind::giftCard:
        return QStringLiteral("giftcard");
    case TenderKind::deposit:
        return QStringLiteral("deposit");
    case TenderKind::voucher:
        return QStringLiteral("voucher");
    case TenderKind::points:
        return QStringLiteral("points");
    }
    return QStringLiteral("cash");
}

// Money the till cannot give back by taking the tender off the page.
bool standsTaken(TenderKind kind)
{
    return kind == TenderKind::card || kind == TenderKind::manualCard || kind == TenderKind::giftCard
        || kind == TenderKind::deposit;
}

std::optional<int> smallNumber(const std::optional<qint64> &value)
{
    if (!value || *value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(*value);
}

struct Snapshot
{
    std::optional<Order> order;
    std::vector<OrderLine> lines;
};

} // namespace

PaymentController::PaymentController(QObject *parent)
    : QObject(parent),
      m_panel(new TenderPanelModel(this)),
      m_receipt(new LiveReceiptModel(this)),
      m_card(new CardPaymentController(this))
{
    m_receipt->setEmptyMessage(QStringLiteral("No items yet"));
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
        connect(m_scope, &SessionScope::brandingChanged, this,
                [this] { m_receipt->setBranding(m_scope->branding()); });
        connect(m_scope, &SessionScope::tenderSettingsChanged, this, [this] {
            m_panel->setSettings(m_scope->tenderSettings());
            reprice();
        });
        m_receipt->setBranding(m_scope->branding());
        m_panel->setSettings(m_scope->tenderSettings());
    }
    m_receipt->setClerkName(clerkName());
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
        {AppDatabase::orders().name(), AppDatabase::orderLines().name()},
        [orderId](Connection &c) {
            Snapshot snapshot;
            snapshot.order =
                c.selectSingleOrNull<Order>({&AppDatabase::orders(), OrderRepository::byOrder(orderId), {}, {}});
            snapshot.lines = OrderRepository::linesIn(c, orderId);
            return snapshot;
        },
        this, [this](Snapshot snapshot) { onSnapshot(std::move(snapshot.order), std::move(snapshot.lines)); },
        [](const QString &) {});
    reprice();
}

void PaymentController::onSnapshot(std::optional<Order> order, std::vector<OrderLine> lines)
{
    m_order = std::move(order);
    m_lines = std::move(lines);
    reprice();
}

void PaymentController::reprice()
{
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
    m_receipt->setTotals(totals);
    m_receipt->setTenderState(m_state);
    const QString customer = m_customer ? m_customer->name()
                                        : (m_order ? m_order->customerName.value_or(QString()) : QString());
    m_receipt->setCustomerName(customer);
    m_receipt->setTableNumber(smallNumber(m_order ? m_order->tableNumber : std::nullopt));
    m_receipt->setCovers(smallNumber(m_order ? m_order->covers : std::nullopt));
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
    return m_order && !m_lines.empty() && m_state.tenders().isEmpty() && totalMinor() == 0 && !m_closed;
}

bool PaymentController::holdsTakenMoney() const
{
    for (const TenderEntry &entry : m_state.tenders()) {
        if (standsTaken(entry.kind()))
            return true;
    }
    return false;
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
        dialog->start(m_scope ? m_scope->tenderSettings() : TenderSettings(), reductionBaseMinor(),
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
    const qint64 due = m_state.dueNowMinor();
    if (due <= 0 && kind != TenderKind::voucher && kind != TenderKind::points)
        co_return;
    const qint64 amount = kind == TenderKind::cash ? amountMinor : std::min(std::max<qint64>(amountMinor, 0), due);
    if (kind == TenderKind::cash) {
        if (amount > 0)
            record(TenderEntry(TenderKind::cash, amount));
        co_return;
    }
    const Alive alive = m_alive;
    setAction(true);
    switch (kind) {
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
    case TenderKind::cash:
        break;
    }
    if (*alive)
        setAction(false);
}

QCoro::Task<> PaymentController::takeCard(qint64 amountMinor, bool manual)
{
    if (amountMinor <= 0 || !m_context)
        co_return;
    const Alive alive = m_alive;
    // The card settings of this run may still be being read: a stored key is not "not set up".
    QPointer<DojoConfigController> config = m_context->dojoConfigController();
    if (config && config->status() == DojoConfigController::Status::loading) {
        auto settled = qCoro(config.data(), &DojoConfigController::changed, std::chrono::seconds(10));
        co_await settled;
        if (!*alive || !m_context)
            co_return;
    }
    std::shared_ptr<PaymentProvider> provider =
        manual ? m_context->manualCardProvider() : m_context->dojoProvider();
    // The card controller is a child: it lives as long as this page.
    const QPointer<CardPaymentController> card(m_card);
    auto taking = card->take(std::move(provider), amountMinor, m_orderId);
    const PaymentResult result = co_await taking;
    if (!*alive)
        co_return;
    if (!result.ok) {
        toast(result.status);
        co_return;
    }
    record(TenderEntry(manual ? TenderKind::manualCard : TenderKind::card, amountMinor,
                       manual ? QStringLiteral("manual") : QStringLiteral("terminal")));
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
    if (applied > 0)
        record(TenderEntry(kind, applied));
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
    redeemVoucherQuietly(commerce(), chosen.reference);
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
    if (m_action || m_state.tenders().isEmpty())
        return;
    runUndo();
}

QCoro::Task<> PaymentController::runUndo()
{
    if (standsTaken(m_state.tenders().constLast().kind())) {
        const Alive alive = m_alive;
        setAction(true);
        const QVariantMap args{{QStringLiteral("text"), undoStandsText}, {QStringLiteral("accept"), QStringLiteral("Take off")}};
        auto asking = ask(QStringLiteral("confirm"), args);
        const std::optional<QVariant> answer = co_await asking;
        if (!*alive)
            co_return;
        setAction(false);
        if (!answer || !answer->toBool() || m_closing || m_closed)
            co_return;
    }
    m_state = m_state.removeLastTender();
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

void PaymentController::record(const TenderEntry &entry)
{
    m_panel->setKeyed(QString());
    m_state = m_state.addTender(entry);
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
    // One closing per bill: a second tap or a late answer finds it under way or done.
    if (m_closing || m_closed || !m_context || !m_order || m_lines.empty())
        co_return;
    const BasketTotals t = totals();
    if (m_state.tenders().isEmpty() ? !(allowFree && t.totalMinor() == 0) : !m_state.settled())
        co_return;

    const Alive alive = m_alive;
    m_closing = true;
    m_closeFailure.clear();
    Q_EMIT busyChanged();

    BillClosing closing;
    closing.orderId = m_orderId;
    closing.subtotalMinor = t.subtotalMinor();
    closing.discountMinor = t.orderDiscountMinor() + t.discountMinor() + t.manualDiscountMinor() + t.voucherMinor()
        + t.pointsMinor();
    closing.gratuityMinor = t.gratuityMinor();
    const QList<TenderEntry> tenders = m_state.tenders();
    for (const TenderEntry &entry : tenders)
        closing.payments.append(ClosingPayment{methodFor(entry.kind()), entry.amountMinor()});

    // The closing goes on when the page goes meanwhile (money may have been taken): it needs only
    // the application's store, which outlives every page.
    const QPointer<AppContext> context = m_context;
    const QPointer<SessionScope> scope = m_scope;
    std::optional<Order> done;
    std::exception_ptr failure;
    try {
        auto reading = context->sessionRepository().current();
        const TillSession session = co_await reading;
        if (!context)
            co_return;
        closing.sessionId = session.id;
        auto closingBill = context->orderRepository().close(closing);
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
        m_closeFailure = failureText(failure);
        Q_EMIT busyChanged();
        toast(m_closeFailure);
        co_return;
    }
    m_closed = true;
    Q_EMIT busyChanged();

    m_receiptDetail = receiptFor(*done, tenders);
    auto moving = movePoints(alive, &m_receiptDetail.order);
    co_await moving;
    publishSale(scope, closing.orderId);
    if (!*alive)
        co_return;

    const Branding branding = m_scope ? m_scope->branding() : Branding();
    const QString office = m_context ? m_context->office() : QString();
    const QVariantMap args{{QStringLiteral("detail"), QVariant::fromValue(m_receiptDetail)},
                           {QStringLiteral("branding"), QVariant::fromValue(branding)},
                           {QStringLiteral("hasTable"), done->tableNumber.has_value()},
                           {QStringLiteral("officeName"), office.isEmpty() ? QStringLiteral("Tiloma") : office}};
    auto asking = ask(QStringLiteral("receipt"), args);
    const std::optional<QVariant> printed = co_await asking;
    if (!*alive)
        co_return;
    Q_UNUSED(printed);
    Q_EMIT closed();
}

QCoro::Task<> PaymentController::movePoints(Alive alive, ReceiptSummary *summary)
{
    if (!m_customer)
        co_return;
    const std::shared_ptr<CommerceRepository> repository = commerce();
    const LoyaltyCustomer customer = *m_customer;
    const QString orderId = m_orderId;
    const qint64 redeem = pointsTaken();
    const qint64 spend = reductionBaseMinor();
    if (!repository)
        co_return;
    std::optional<qint64> balance;
    bool failed = false;
    if (redeem > 0) {
        try {
            auto moving = repository->movePoints(customer.id(), QStringLiteral("redeem"), orderId, redeem);
            balance = co_await moving;
            if (*alive)
                summary->pointsRedeemed = redeem;
        } catch (...) {
            failed = true;
        }
    }
    if (!failed) {
        try {
            auto moving = repository->movePoints(customer.id(), QStringLiteral("earn"), orderId, std::nullopt, spend);
            balance = co_await moving;
            if (*alive)
                summary->pointsEarned = std::max<qint64>(spend, 0) / 100 * customer.pointsPerPound();
        } catch (...) {
            failed = true;
        }
    }
    if (!*alive)
        co_return;
    summary->pointsBalance = balance;
    if (failed)
        toast(pointsFailedText);
}

ReceiptDetail PaymentController::receiptFor(const Order &closed, const QList<TenderEntry> &tenders) const
{
    const BasketTotals t = totals();
    ReceiptDetail detail;
    ReceiptSummary &s = detail.order;
    s.id = closed.id;
    // The receipt's rows: Subtotal = TOTAL + Discount + Voucher - Service, TOTAL what was paid for.
    s.totalMinor = closed.totalMinor + t.gratuityMinor();
    s.taxMinor = closed.taxMinor;
    s.voucherMinor = t.voucherMinor();
    s.discountMinor = closed.discountMinor - t.voucherMinor();
    s.serviceMinor = t.gratuityMinor();
    s.closedAt = closed.closedAt.value_or(QDateTime::currentDateTime());
    s.tableNumber = closed.tableNumber;
    s.customerName = m_customer ? std::optional<QString>(m_customer->name()) : closed.customerName;
    if (t.voucherMinor() > 0)
        s.voucherCode = m_voucherCode;
    const QString clerk = clerkName();
    if (!clerk.isEmpty())
        s.clerkName = clerk;
    s.note = closed.notes;
    s.covers = closed.covers;
    for (const OrderLine &line : m_lines)
        detail.lines.append(ReceiptLine{line.name, line.quantity, line.unitPriceMinor, line.notes, line.taxPercentage,
                                        split_share::isShareLine(line)});
    for (const TenderEntry &entry : tenders)
        detail.payments.append(ReceiptTender{methodFor(entry.kind()), entry.amountMinor()});
    return detail;
}
