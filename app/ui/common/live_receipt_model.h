#pragma once

#include "data/pricing/basket_totals.h"
#include "data/venue/branding.h"
#include "data/tender/tender_state.h"
#include "ui/common/row_model.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

class Clock;

// The texts and flags of the receipt-styled basket panel, worked out from the basket, the venue's
// branding and the optional payment in progress. It only shows what it is given: the owner sets
// the inputs and handles the line actions it enables. Each group of texts says it changed only
// when one of them did, so a new bill re-evaluates only the bindings that show what moved.
class LiveReceiptModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    // Inputs QML may bind as well; the value types are set from C++.
    Q_PROPERTY(QString customerName READ customerName WRITE setCustomerName NOTIFY changed)
    // An int, or null/undefined for none.
    Q_PROPERTY(QVariant tableNumber READ tableNumberValue WRITE setTableNumberValue NOTIFY changed)
    Q_PROPERTY(QVariant covers READ coversValue WRITE setCoversValue NOTIFY changed)
    Q_PROPERTY(QString clerkName READ clerkName WRITE setClerkName NOTIFY changed)
    Q_PROPERTY(QString emptyMessage READ emptyMessage WRITE setEmptyMessage NOTIFY changed)
    Q_PROPERTY(bool lineTapEnabled READ lineTapEnabled WRITE setLineTapEnabled NOTIFY changed)
    Q_PROPERTY(bool lineLongPressEnabled READ lineLongPressEnabled WRITE setLineLongPressEnabled NOTIFY changed)

    // What the panel draws.
    Q_PROPERTY(QString venueText READ venueText NOTIFY changed)
    Q_PROPERTY(QString addressText READ addressText NOTIFY changed)
    Q_PROPERTY(bool hasLines READ hasLines NOTIFY changed)
    Q_PROPERTY(QString contextText READ contextText NOTIFY changed)
    Q_PROPERTY(QString customerText READ customerText NOTIFY changed)
    // The order's note; empty when it has none.
    Q_PROPERTY(QString orderNoteText READ orderNoteText NOTIFY changed)
    // Maps with the fields of LineRow.
    Q_PROPERTY(QVariantList lineRows READ lineRowsValue NOTIFY totalsChanged)
    // The same rows as a list model whose rows change one by one, so a view keeps its delegates.
    Q_PROPERTY(RowModelBase *lines READ linesModel CONSTANT)
    Q_PROPERTY(bool showBreakdown READ showBreakdown NOTIFY breakdownChanged)
    // Maps with the fields of AmountRow.
    Q_PROPERTY(QVariantList breakdownRows READ breakdownRowsValue NOTIFY breakdownChanged)
    Q_PROPERTY(QString totalText READ totalText NOTIFY totalsChanged)
    Q_PROPERTY(QVariantList tenderRows READ tenderRowsValue NOTIFY tendersChanged)
    Q_PROPERTY(bool showChange READ showChange NOTIFY tendersChanged)
    Q_PROPERTY(QString changeText READ changeText NOTIFY tendersChanged)
    Q_PROPERTY(bool showStillToPay READ showStillToPay NOTIFY tendersChanged)
    Q_PROPERTY(QString stillToPayText READ stillToPayText NOTIFY tendersChanged)
    Q_PROPERTY(bool showSplit READ showSplit NOTIFY tendersChanged)
    // Maps with the fields of SplitPill.
    Q_PROPERTY(QVariantList splitPills READ splitPillsValue NOTIFY tendersChanged)

public:
    struct LineRow
    {
        QString lineId;
        QString quantityText;
        QString name;
        QString amountText;
        QString unitText;  // empty when the quantity is exactly 1
        QString noteText;  // empty when the line has no note
        bool hasOffer = false;
        QString offerName;
        QString offerAmountText;
        // Empty when the line has no discount of its own.
        QString lineDiscountText;

        static auto roles()
        {
            return std::tuple{rowRole("lineId", &LineRow::lineId),
                              rowRole("quantityText", &LineRow::quantityText),
                              rowRole("name", &LineRow::name),
                              rowRole("amountText", &LineRow::amountText),
                              rowRole("unitText", &LineRow::unitText),
                              rowRole("noteText", &LineRow::noteText),
                              rowRole("hasOffer", &LineRow::hasOffer),
                              rowRole("offerName", &LineRow::offerName),
                              rowRole("offerAmountText", &LineRow::offerAmountText),
                              rowRole("lineDiscountText", &LineRow::lineDiscountText)};
        }
        bool operator==(const LineRow &) const = default;
    };

    struct AmountRow
    {
        QString label;
        QString amountText;
        bool reduction = false; // drawn in the offer colour

        static auto roles()
        {
            return std::tuple{rowRole("label", &AmountRow::label), rowRole("amountText", &AmountRow::amountText),
                              rowRole("reduction", &AmountRow::reduction)};
        }
        bool operator==(const AmountRow &) const = default;
    };

    struct SplitPill
    {
        QString text;
        QString state; // "settled", "active" or "other"

        static auto roles()
        {
            return std::tuple{rowRole("text", &SplitPill::text), rowRole("state", &SplitPill::state)};
        }
        bool operator==(const SplitPill &) const = default;
    };

    explicit LiveReceiptModel(QObject *parent = nullptr);
    ~LiveReceiptModel() override;

    // A null clock reads the system's local time.
    void setClock(std::shared_ptr<const Clock> clock);

    BasketTotals totals() const { return m_totals; }
    void setTotals(BasketTotals totals);
    Branding branding() const { return m_branding; }
    void setBranding(Branding branding);
    std::optional<TenderState> tenderState() const { return m_tenderState; }
    void setTenderState(std::optional<TenderState> state);
    // What a bill screen shows of one bill, set at once: one refresh for all of it.
    void show(BasketTotals totals, std::optional<TenderState> tenders, const QString &customerName,
              std::optional<int> tableNumber, std::optional<int> covers, const QString &orderNote = {});

    QString customerName() const { return m_customerName; }
    void setCustomerName(const QString &name);
    std::optional<int> tableNumber() const { return m_tableNumber; }
    void setTableNumber(std::optional<int> number);
    std::optional<int> covers() const { return m_covers; }
    void setCovers(std::optional<int> covers);
    QString clerkName() const { return m_clerkName; }
    void setClerkName(const QString &name);
    QString emptyMessage() const { return m_emptyMessage; }
    void setEmptyMessage(const QString &message);
    bool lineTapEnabled() const { return m_lineTapEnabled; }
    void setLineTapEnabled(bool enabled);
    bool lineLongPressEnabled() const { return m_lineLongPressEnabled; }
    void setLineLongPressEnabled(bool enabled);

    QString venueText() const { return m_venueText; }
    QString addressText() const { return m_addressText; }
    bool hasLines() const { return m_lines->count() > 0; }
    QString contextText() const { return m_contextText; }
    QString customerText() const { return m_customerText; }
    QString orderNote() const { return m_orderNote; }
    QString orderNoteText() const { return m_orderNoteText; }
    const QList<LineRow> &lineRows() const { return m_lines->rows(); }
    RowModel<LineRow> *linesModel() const { return m_lines; }
    bool showBreakdown() const { return m_showBreakdown; }
    QList<AmountRow> breakdownRows() const { return m_breakdownRows; }
    QString totalText() const { return m_totalText; }
    QList<AmountRow> tenderRows() const { return m_tenderRows; }
    bool showChange() const { return m_showChange; }
    QString changeText() const { return m_changeText; }
    bool showStillToPay() const { return m_showStillToPay; }
    QString stillToPayText() const { return m_stillToPayText; }
    bool showSplit() const { return m_showSplit; }
    QList<SplitPill> splitPills() const { return m_splitPills; }

    // The priced line behind a row, when the row exists.
    std::optional<PricedLine> lineAt(int row) const;

    // Texts of one line row and of a quantity, for any owner that lists lines the same way.
    static LineRow lineRowFor(const PricedLine &line);
    static QString quantityText(double quantity);
    // "12.5" for 125 tenths of a percent, "10" for 100.
    static QString rateText(qint64 gratuityBp);

    // Works every text out again, the time of day included.
    Q_INVOKABLE void refresh();

    // Called by the panel; the signals go out only for the actions the owner enabled.
    Q_INVOKABLE void tapLine(int row);
    Q_INVOKABLE void longPressLine(int row);

Q_SIGNALS:
    // The inputs, the header, the context lines or whether there are lines.
    void changed();
    // The total or the lines.
    void totalsChanged();
    // The breakdown's rows or whether it shows.
    void breakdownChanged();
    // The tenders, the change, the amount still to pay or the split.
    void tendersChanged();
    void lineTapped(int row, const QString &lineId);
    void lineLongPressed(int row, const QString &lineId);

private:
    // inputChanged: an input property changed, so changed() goes out whatever the texts do.
    void update(bool inputChanged);
    QVariant tableNumberValue() const;
    void setTableNumberValue(const QVariant &value);
    QVariant coversValue() const;
    void setCoversValue(const QVariant &value);
    QVariantList lineRowsValue() const { return row_roles::listOf(lineRows()); }
    QVariantList breakdownRowsValue() const { return row_roles::listOf(m_breakdownRows); }
    QVariantList tenderRowsValue() const { return row_roles::listOf(m_tenderRows); }
    QVariantList splitPillsValue() const { return row_roles::listOf(m_splitPills); }

    std::shared_ptr<const Clock> m_clock;
    // The priced lines the line rows were made from, so a row whose line is the same is kept.
    QList<PricedLine> m_shownLines;

    BasketTotals m_totals;
    Branding m_branding;
    std::optional<TenderState> m_tenderState;
    QString m_customerName;
    std::optional<int> m_tableNumber;
    std::optional<int> m_covers;
    QString m_orderNote;
    QString m_clerkName;
    QString m_emptyMessage;
    bool m_lineTapEnabled = false;
    bool m_lineLongPressEnabled = false;

    QString m_venueText;
    QString m_addressText;
    QString m_contextText;
    QString m_customerText;
    QString m_orderNoteText;
    RowModel<LineRow> *m_lines;
    bool m_showBreakdown = false;
    QList<AmountRow> m_breakdownRows;
    QString m_totalText;
    QList<AmountRow> m_tenderRows;
    bool m_showChange = false;
    QString m_changeText;
    bool m_showStillToPay = false;
    QString m_stillToPayText;
    bool m_showSplit = false;
    QList<SplitPill> m_splitPills;
};
