#pragma once

#include "data/orders/receipt_detail.h"
#include "ui/common/row_model.h"
#include "ui/context/app_context.h"
#include "ui/context/receipt_history.h"
#include "ui/management/date_range_picker_controller.h"
#include "ui/management/receipt_dialog_controller.h"

#include <QDate>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The rules of the Receipts screen: the three date chips over the history's filter, the list's
// state (spinner, error, empty, rows), the date-range picker and the receipt dialog. The filter
// and list belong to the application's receipt history, so they outlive the screen.
class ReceiptsPageController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AppContext *appContext READ appContext WRITE setAppContext NOTIFY appContextChanged)
    Q_PROPERTY(bool allSelected READ allSelected NOTIFY filterChanged)
    Q_PROPERTY(bool todaySelected READ todaySelected NOTIFY filterChanged)
    Q_PROPERTY(bool rangeSelected READ rangeSelected NOTIFY filterChanged)
    Q_PROPERTY(QString rangeLabel READ rangeLabel NOTIFY filterChanged)
    // "loading" (spinner), "error", "empty" or "list".
    Q_PROPERTY(QString listState READ listState NOTIFY listChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY listChanged)
    // Rows of Row, in the server's order; none unless the list state is "list".
    Q_PROPERTY(RowModelBase *rows READ rowModel CONSTANT)
    Q_PROPERTY(DateRangePickerController *picker READ picker CONSTANT)
    Q_PROPERTY(ReceiptDialogController *dialog READ dialog CONSTANT)
    Q_PROPERTY(QString titleText READ titleText CONSTANT)

public:
    // One receipt of the list: its id, its total as the title and when and where as the subtitle.
    struct Row
    {
        QString receiptId;
        QString title;
        QString subtitle;

        static auto roles()
        {
            return std::tuple{rowRole("receiptId", &Row::receiptId), rowRole("title", &Row::title),
                              rowRole("subtitle", &Row::subtitle)};
        }
        bool operator==(const Row &) const = default;
    };

    static inline const QString title = QStringLiteral("Receipts");
    static inline const QString pickLabel = QStringLiteral("Pick dates\u2026");
    static inline const QString offlineText = QStringLiteral("Receipt history needs the network.");
    static inline const QString emptyText = QStringLiteral("No receipts in this period.");

    // Both ends on the given day.
    static bool isToday(const ReceiptFilter &filter, const QDate &today);
    // "Pick dates…", or "3 Mar – 9 Mar".
    static QString rangeLabel(const ReceiptFilter &filter, const QDate &today);
    // "14/03/2025 19:42 · Table 7", from the time's own fields as the server sent them.
    static QString subtitle(const ReceiptSummary &receipt);

    explicit ReceiptsPageController(QObject *parent = nullptr);

    AppContext *appContext() const { return m_context; }
    void setAppContext(AppContext *context);

    bool allSelected() const;
    bool todaySelected() const;
    bool rangeSelected() const;
    QString rangeLabel() const;
    QString listState() const;
    QString errorText() const;
    RowModel<Row> *rowModel() const { return m_rows; }
    DateRangePickerController *picker() const { return m_picker; }
    ReceiptDialogController *dialog() const { return m_dialog; }
    QString titleText() const { return title; }

    Q_INVOKABLE void refresh();
    Q_INVOKABLE void showAll();
    Q_INVOKABLE void showToday();
    // The picker's "Save": its range becomes the filter.
    Q_INVOKABLE void saveRange();

Q_SIGNALS:
    void appContextChanged();
    void filterChanged();
    void listChanged();

private:
    QDate today() const;
    ReceiptHistory *history() const;
    QList<Row> shownRows() const;

    QPointer<AppContext> m_context;
    RowModel<Row> *m_rows;
    DateRangePickerController *m_picker;
    ReceiptDialogController *m_dialog;
};
