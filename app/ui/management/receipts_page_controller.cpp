/*
 * Presents the receipt history's list and date filter for the receipts screen: rows of id,
 * formatted total and a date-and-table subtitle, the list's state, and which of all, today or a
 * picked range is selected. It keeps no list of its own. Every read goes to the context's
 * ReceiptHistory, and the filter buttons and the picker write back through it. Once a context is
 * set, the history's list and filter signals are passed on as listChanged and filterChanged, and
 * listChanged rebuilds the row model.
 */
#include "ui/management/receipts_page_controller.h"

#include "core/english_date.h"
#include "core/errors.h"
#include "core/money.h"
#include "platform/clock.h"


bool ReceiptsPageController::isToday(const ReceiptFilter &filter, const QDate &today)
{
    // Today needs both ends set and both equal to today.
    return filter.from && filter.to && *filter.from == today && *filter.to == today;
}

QString ReceiptsPageController::rangeLabel(const ReceiptFilter &filter, const QDate &today)
{
    // Without a start, or for today, pickLabel shows; otherwise the start's and end's dayMonth
    // texts are joined by an en dash, and a missing end repeats the start.
    if (!filter.from || isToday(filter, today))
        return pickLabel;
    return english_date::dayMonth(*filter.from) + QStringLiteral(" \u2013 ")
           + english_date::dayMonth(filter.to.value_or(*filter.from));
}

QString ReceiptsPageController::subtitle(const ReceiptSummary &receipt)
{
    QString text = receipt.closedAt.toString(QStringLiteral("dd/MM/yyyy HH:mm"));
    // " · Table n" is added only when the receipt has a table number.
    if (receipt.tableNumber)
        text += QStringLiteral(" \u00b7 Table ") + QString::number(*receipt.tableNumber);
    return text;
}

ReceiptsPageController::ReceiptsPageController(QObject *parent)
    : QObject(parent), m_rows(new RowModel<Row>(this)), m_picker(new DateRangePickerController(this)),
      m_dialog(new ReceiptDialogController(this))
{
    // Connected first, so the rows are new by the time anything else hears of the change.
    connect(this, &ReceiptsPageController::listChanged, this, [this] { m_rows->setRows(shownRows()); });
}

void ReceiptsPageController::setAppContext(AppContext *context)
{
    if (m_context == context)
        return;
    if (m_context)
        disconnect(m_context->receiptHistory(), nullptr, this, nullptr);
    m_context = context;
    // The dialog gets the same context, so it reads the same history.
    m_dialog->setAppContext(context);
    if (context) {
        m_picker->setClock(context->clock());
        ReceiptHistory *receipts = context->receiptHistory();
        connect(receipts, &ReceiptHistory::filterChanged, this, &ReceiptsPageController::filterChanged);
        connect(receipts->list(), &AsyncLoad::changed, this, &ReceiptsPageController::listChanged);
        // Connected before watch(), so any change the list reports from then on reaches
        // listChanged.
        receipts->list()->watch();
    }
    Q_EMIT appContextChanged();
    // All three fire even when the context is cleared, so QML rereads every property, which then
    // falls back to its values for no history.
    Q_EMIT filterChanged();
    Q_EMIT listChanged();
}

ReceiptHistory *ReceiptsPageController::history() const
{
    return m_context ? m_context->receiptHistory() : nullptr;
}

QDate ReceiptsPageController::today() const
{
    const Clock *clock = m_context ? m_context->clock() : nullptr;
    // Without a clock the system date stands in.
    return clock ? clock->now().date() : QDate::currentDate();
}

bool ReceiptsPageController::allSelected() const
{
    return history() && history()->filter().isAll();
}

bool ReceiptsPageController::todaySelected() const
{
    return history() && isToday(history()->filter(), today());
}

bool ReceiptsPageController::rangeSelected() const
{
    // A range counts only when a start is set and it is not today's single-day range, so today and
    // range are never both selected.
    return history() && history()->filter().from && !todaySelected();
}

QString ReceiptsPageController::rangeLabel() const
{
    return history() ? rangeLabel(history()->filter(), today()) : pickLabel;
}

QString ReceiptsPageController::listState() const
{
    ReceiptHistory *receipts = history();
    if (!receipts)
        return QStringLiteral("loading");
    const AsyncValue<QList<ReceiptSummary>> *list = receipts->list();
    // A refresh keeps the old list on screen until the new one is in.
    if (list->status() == AsyncLoad::Status::Error)
        return QStringLiteral("error");
    // No value and no error means still loading; an empty value is "empty".
    if (!list->value())
        return QStringLiteral("loading");
    return list->value()->isEmpty() ? QStringLiteral("empty") : QStringLiteral("list");
}

QString ReceiptsPageController::errorText() const
{
    ReceiptHistory *receipts = history();
    if (!receipts || receipts->list()->status() != AsyncLoad::Status::Error)
        return {};
    return failureText(receipts->list()->error());
}

QList<ReceiptsPageController::Row> ReceiptsPageController::shownRows() const
{
    QList<Row> rows;
    // Rows are built only in the "list" state, which guarantees a history and a value before they
    // are dereferenced.
    if (listState() != QLatin1String("list"))
        return rows;
    for (const ReceiptSummary &receipt : *history()->list()->value())
        rows.append({receipt.id, money(receipt.totalMinor), subtitle(receipt)});
    return rows;
}

void ReceiptsPageController::refresh()
{
    if (history())
        history()->refresh();
}

void ReceiptsPageController::showAll()
{
    if (history())
        history()->showAll();
}

void ReceiptsPageController::showToday()
{
    if (history()) {
        const QDate day = today();
        // Today is shown as the range from today to today, which isToday then recognises.
        history()->showRange(day, day);
    }
}

void ReceiptsPageController::saveRange()
{
    const auto range = m_picker->chosenRange();
    // Nothing happens while the picker has no complete range.
    if (range && history())
        history()->showRange(range->first, range->second);
}
