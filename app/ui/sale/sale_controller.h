#pragma once

#include "data/commerce/till_customer.h"
#include "data/local/app_database.h"
#include "data/pricing/bill_pricing.h"
#include "data/pricing/promotion.h"
#include "core/money.h"
#include "ui/common/bill_view.h"
#include "ui/common/row_model.h"
#include "ui/common/screen_task.h"
#include "ui/sale/line_editor_controller.h"
#include "ui/sale/product_grid_controller.h"
#include "ui/sale/void_action.h"

#include <QCoroTask>
#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

class AppContext;
class SessionScope;

// The rules of the sale screen: the product grid (its own controller), the open-orders chips,
// the basket (bar, sheet and the wide receipt) and every action of the action bar. It follows the
// current order, its lines and the bills on tables in one live query, so every write shows at
// once, and prices every bill amount it shows with BillPricing. QML only lays it out.
class SaleController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("ui/context/app_context.h")
    Q_PROPERTY(AppContext *appContext READ appContext WRITE setAppContext NOTIFY appContextChanged)
    // The shell's current order.
    Q_PROPERTY(QString orderId READ orderId WRITE setOrderId NOTIFY orderIdChanged)

    // The categories and the product tiles; a tap on a tile adds a unit to the order.
    Q_PROPERTY(ProductGridController *grid READ grid CONSTANT)

    // Rows of Chip.
    Q_PROPERTY(RowModelBase *chips READ chipModel CONSTANT)
    Q_PROPERTY(bool hasLines READ hasLines NOTIFY billsChanged)
    Q_PROPERTY(QString basketText READ basketText NOTIFY billsChanged)
    // The bill's amount (BillPricing).
    Q_PROPERTY(QString totalText READ totalText NOTIFY billsChanged)
    // What the bill still owes: its amount less the money taken on it so far.
    Q_PROPERTY(QString owedText READ owedText NOTIFY billsChanged)
    // The money taken on the bill so far; "" while none is.
    Q_PROPERTY(QString paidText READ paidText NOTIFY billsChanged)
    Q_PROPERTY(bool canPay READ canPay NOTIFY billsChanged)
    // Rows of BasketRow. Its discount rows are the receipt's (receipt.breakdownRows).
    Q_PROPERTY(RowModelBase *basket READ basketModel CONSTANT)
    Q_PROPERTY(LiveReceiptModel *receipt READ receipt CONSTANT)
    Q_PROPERTY(LineEditorController *lineEditor READ lineEditor CONSTANT)
    Q_PROPERTY(VoidAction *voidAction READ voidAction CONSTANT)
    // An action's store write is under way.
    Q_PROPERTY(bool busy READ isBusy NOTIFY busyChanged)

    // [{key, label, icon, color}], color transparent for the bar's own.
    Q_PROPERTY(QVariantList actions READ actionRows CONSTANT)
    Q_PROPERTY(int phoneActionCount READ phoneActionCount CONSTANT)
    Q_PROPERTY(QString basketEmptyText READ basketEmptyText CONSTANT)

public:
    static inline const QString noItemsText = QStringLiteral("No items");
    static inline const QString receiptEmptyText = QStringLiteral("Ring up an item to start");
    static inline const QString coversTitle = QStringLiteral("Covers");
    static inline const QString discountTitle = QStringLiteral("Discount (\u00a3)");
    static inline const QString notesTitle = QStringLiteral("Order notes");
    static constexpr int messageMs = 4000;
    static constexpr int phoneActions = 2;
    static constexpr QRgb voidColour = 0xFFE8412C;

    // One action of the bar.
    struct Action
    {
        QString key;
        QString label;
        QString icon;
        QRgb colour = 0; // 0: the bar's colour
    };
    static const QList<Action> &saleActions();

    // One open-orders chip: what its bill still owes.
    struct Chip
    {
        QString orderId;
        QString label;
        qint64 amountMinor = 0; // the bill's amount
        qint64 paidMinor = 0;   // taken on it so far
        bool selected = false;

        qint64 owedMinor() const { return std::max<qint64>(0, amountMinor - paidMinor); }
        // A bill paid in part says that its figure is what is left to pay.
        QString amountText() const
        {
            return paidMinor > 0 ? money(owedMinor()) + QStringLiteral(" to pay") : money(owedMinor());
        }
        static auto roles()
        {
            return std::tuple{rowRole("orderId", &Chip::orderId), rowRole("label", &Chip::label),
                              rowRole("amountText", [](const Chip &chip) { return chip.amountText(); }),
                              rowRole("selected", &Chip::selected)};
        }
        bool operator==(const Chip &) const = default;
    };

    // One row of the basket sheet: the line as the live receipt prices it (its amount less its
    // promotion, with the promotion's row), and its line discount and note as details.
    struct BasketRow
    {
        QString lineId;
        QString title;
        QString subtitle;
        QString detail; // empty when the line has no discount and no note
        QString amountText;
        bool hasOffer = false;
        QString offerName;
        QString offerAmountText;

        static auto roles()
        {
            return std::tuple{rowRole("lineId", &BasketRow::lineId),
                              rowRole("title", &BasketRow::title),
                              rowRole("subtitle", &BasketRow::subtitle),
                              rowRole("detail", &BasketRow::detail),
                              rowRole("amountText", &BasketRow::amountText),
                              rowRole("hasOffer", &BasketRow::hasOffer),
                              rowRole("offerName", &BasketRow::offerName),
                              rowRole("offerAmountText", &BasketRow::offerAmountText)};
        }
        bool operator==(const BasketRow &) const = default;
    };

    // What the screen's live query holds: the current order (none until it is there), its lines,
    // every bill on a table with its lines, and the tenders kept of bills being paid.
    struct Snapshot
    {
        std::optional<Order> order;
        std::vector<OrderLine> lines;
        std::vector<std::pair<Order, std::vector<OrderLine>>> parked;
        std::vector<Tender> tenders;

        // The kept tenders of one bill, in the order taken.
        std::vector<Tender> tendersOn(const QString &orderId) const;

        bool operator==(const Snapshot &) const = default;
        // What is the same as in the snapshot before takes that one's copies (shareKept).
        void shareUnchanged(const Snapshot &before);
    };

    explicit SaleController(QObject *parent = nullptr);
    ~SaleController() override;

    AppContext *appContext() const { return m_context; }
    void setAppContext(AppContext *context);
    QString orderId() const { return m_orderId; }
    void setOrderId(const QString &orderId);

    // The rules, each on plain data.
    // currentTotalMinor: the current bill's amount when it is known already; pricedBefore: the
    // snapshot chipsBefore were priced from with the same pricing, whose bills on tables keep
    // their amounts while they stay the same.
    static QList<Chip> chipsFor(const Snapshot &snapshot, const QString &orderId, const BillPricing &pricing,
                                std::optional<qint64> currentTotalMinor = std::nullopt,
                                const Snapshot *pricedBefore = nullptr, const QList<Chip> &chipsBefore = {});
    static QString basketTextFor(qsizetype lines);
    // priced: the line as the bill priced it (its promotion); none prices it without one.
    static BasketRow basketRowFor(const OrderLine &line, const std::optional<PricedLine> &priced = std::nullopt);
    // shown: the line's row on the live receipt.
    static BasketRow basketRowFor(const OrderLine &line, const LiveReceiptModel::LineRow &shown);
    // The row with the amount and the offer of the line's row on the live receipt.
    static BasketRow withShownAmount(BasketRow row, const LiveReceiptModel::LineRow &shown);
    // The basket's rows for the lines, shown as the receipt's rows show them; the rows made
    // before from linesBefore are kept for lines that are the same.
    static QList<BasketRow> basketRowsFor(const std::vector<OrderLine> &lines,
                                          const QList<LiveReceiptModel::LineRow> &shown,
                                          const std::vector<OrderLine> &linesBefore = {},
                                          const QList<BasketRow> &rowsBefore = {});
    // A typed whole number of covers, or nothing.
    static std::optional<qint64> coversFrom(const QString &text);
    // Pounds typed as the order discount, as pence; nothing when not a number, negative or
    // beyond what pence hold.
    static std::optional<qint64> discountFrom(const QString &text);
    static QString notWiredText(const QString &subject);
    static QString customerNotice(const TillCustomer &customer);
    // The page PAY opens.
    static QUrl paymentPage();

    ProductGridController *grid() const { return m_grid; }
    RowModel<Chip> *chipModel() const { return m_chipModel; }
    QVariantList chipRows() const { return row_roles::listOf(chips()); }
    const QList<Chip> &chips() const { return m_chipModel->rows(); }
    bool hasLines() const { return !m_snapshot.lines.empty(); }
    QString basketText() const { return basketTextFor(qsizetype(m_snapshot.lines.size())); }
    QString totalText() const;
    QString owedText() const;
    QString paidText() const;
    qint64 billTotalMinor() const { return m_bill.totalMinor(); }
    // The money taken on the current bill so far.
    qint64 paidMinor() const { return m_paidMinor; }
    const BasketTotals &bill() const { return m_bill; }
    bool canPay() const;
    RowModel<BasketRow> *basketModel() const { return m_basket; }
    LiveReceiptModel *receipt() const { return m_billView->receipt(); }
    LineEditorController *lineEditor() const { return m_lineEditor; }
    VoidAction *voidAction() const { return m_void; }
    bool isBusy() const { return m_task->busy(); }
    QVariantList actionRows() const;
    int phoneActionCount() const { return phoneActions; }
    QString basketEmptyText() const { return noItemsText; }
    const Snapshot &snapshot() const { return m_snapshot; }
    // Whether the live query has delivered for the current order.
    bool isLoaded() const { return m_loaded; }

    // One more unit of a product on the order (not awaited).
    void addProduct(const Product &product);
    // A tap on a chip: another bill is switched to; the selected one does nothing.
    Q_INVOKABLE void tapChip(const QString &orderId);
    Q_INVOKABLE void requestNewOrder();
    // A tap on a receipt line or a basket row opens the line editor on it.
    Q_INVOKABLE void openLine(const QString &lineId);
    // A long press on a receipt line removes it at once (not awaited).
    Q_INVOKABLE void removeLine(const QString &lineId);
    // An action of the bar by its key.
    Q_INVOKABLE void runAction(const QString &key);
    Q_INVOKABLE void pay();
    // The answers of the screen's dialogs and pickers; null or a dismissal does nothing.
    Q_INVOKABLE void parkOn(const QVariant &tableNumber);
    Q_INVOKABLE void submitCovers(const QString &text);
    Q_INVOKABLE void submitDiscount(const QString &text);
    Q_INVOKABLE void submitNotes(const QString &text);
    Q_INVOKABLE void attachCustomer(const QVariant &customer);
    Q_INVOKABLE void voidReasonChosen(const QVariant &reason);

    // The same as tasks that end when the write has (tests and C++ callers); false when the
    // write was refused or did not run.
    QCoro::Task<bool> parkOnTask(std::optional<qint64> tableNumber);
    QCoro::Task<bool> submitCoversTask(QString text);
    QCoro::Task<bool> submitDiscountTask(QString text);
    QCoro::Task<bool> submitNotesTask(QString text);
    QCoro::Task<bool> attachCustomerTask(std::optional<TillCustomer> customer);

Q_SIGNALS:
    void appContextChanged();
    void orderIdChanged();
    void billsChanged();
    void busyChanged();
    // To the shell.
    void newOrder();
    void switchOrder(const QString &orderId);
    void message(const QString &text, int durationMs);
    void openPage(const QUrl &page, const QVariantMap &properties);
    // To the screen: show a dialog or a sheet.
    void lineEditorWanted();
    void voidReasonWanted();
    // Void was refused: why, and what to do instead.
    void voidRefused(const QString &text);
    void tablePickerWanted();
    void customerPickerWanted();
    // kind: "covers", "discount" or "notes"; numeric: a number keyboard.
    void entryWanted(const QString &kind, const QString &title, bool numeric);

private:
    void attachScope();
    void watchOrder();
    void onSnapshot(Snapshot snapshot);
    void rebuildScopes();
    void rebuildBills();
    // The same after a change of what prices them (promotions, products, the time of day).
    void repriceBills();
    BillPricing pricing() const;
    // The order is closed or void: nothing on it changes any more (the shell opens a new one).
    bool isFinished() const;
    // Starts a store write on the current order, one at a time; false when none could start,
    // when the store refused it (its text goes to message()) or when it failed.
    using Write = std::function<QFuture<void>(AppContext &, const QString &orderId)>;
    QCoro::Task<bool> write(Write start);

    QPointer<AppContext> m_context;
    QPointer<SessionScope> m_scope;
    QString m_orderId;
    LiveSubscription m_watch;
    Snapshot m_snapshot;
    bool m_loaded = false;

    ProductScopes m_productScopes;
    BasketTotals m_bill;
    qint64 m_paidMinor = 0;
    // The snapshot the chips and the basket's rows were made from; the chips' amounts of bills
    // on tables serve again unless the pricing has changed since.
    Snapshot m_shown;
    bool m_repriceChips = true;

    ProductGridController *m_grid;
    RowModel<Chip> *m_chipModel;
    RowModel<BasketRow> *m_basket;
    BillView *m_billView;
    LineEditorController *m_lineEditor;
    VoidAction *m_void;
    ScreenTask *m_task;
    QTimer m_clockTick;
};
