#pragma once

#include "data/local/records.h"
#include "ui/context/app_context.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>

class OrderRepository;
class ScreenTask;

// The rules of the bottom sheet for one order line: the texts it shows, the quantity steps and
// the exact quantity, the line discount, the note and the removal. Every change is written at once
// through the order repository; the name, prices, discount and note shown come from the copy of
// the line the sheet was opened with and are not refreshed while it is open.
class LineEditorController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // Where the repository comes from when none is given directly.
    Q_PROPERTY(AppContext *appContext READ appContext WRITE setAppContext NOTIFY appContextChanged)
    // Set by the sheet while it is open; results of writes that end after it closed are dropped.
    Q_PROPERTY(bool shown READ isShown WRITE setShown NOTIFY shownChanged)

    Q_PROPERTY(bool hasLine READ hasLine NOTIFY lineChanged)
    Q_PROPERTY(QString orderId READ orderId NOTIFY lineChanged)
    Q_PROPERTY(QString lineId READ lineId NOTIFY lineChanged)
    Q_PROPERTY(QString name READ name NOTIFY lineChanged)
    Q_PROPERTY(QString eachText READ eachText NOTIFY lineChanged)
    Q_PROPERTY(bool showDiscount READ showDiscount NOTIFY lineChanged)
    Q_PROPERTY(QString discountText READ discountText NOTIFY lineChanged)
    // The action rows' subtitles; empty for none.
    Q_PROPERTY(QString discountSubtitle READ discountSubtitle NOTIFY lineChanged)
    Q_PROPERTY(QString noteSubtitle READ noteSubtitle NOTIFY lineChanged)
    // The note dialog's first text.
    Q_PROPERTY(QString noteText READ noteText NOTIFY lineChanged)

    Q_PROPERTY(double quantity READ quantity NOTIFY quantityChanged)
    Q_PROPERTY(QString quantityText READ quantityText NOTIFY quantityChanged)
    // The gross amount of the shown quantity, without the line discount.
    Q_PROPERTY(QString amountText READ amountText NOTIFY quantityChanged)
    // The exact-quantity dialog's first text.
    Q_PROPERTY(QString exactQuantityText READ exactQuantityText NOTIFY quantityChanged)

public:
    explicit LineEditorController(QObject *parent = nullptr);
    // Without an application context; the repository must outlive this.
    explicit LineEditorController(OrderRepository &orders, QObject *parent = nullptr);

    AppContext *appContext() const { return m_context; }
    void setAppContext(AppContext *context);
    bool isShown() const { return m_shown; }
    void setShown(bool shown);

    // The line as it stood when the sheet was opened; the shown quantity starts from it.
    void setLine(const QString &orderId, const OrderLine &line);
    const OrderLine &line() const { return m_line; }

    bool hasLine() const { return m_hasLine; }
    QString orderId() const { return m_orderId; }
    QString lineId() const { return m_line.id; }
    QString name() const { return m_line.name; }
    QString eachText() const;
    bool showDiscount() const { return m_line.lineDiscountMinor >= 1; }
    QString discountText() const;
    QString discountSubtitle() const;
    QString noteSubtitle() const { return noteText(); }
    QString noteText() const { return m_line.notes.value_or(QString()); }

    double quantity() const { return m_qty; }
    QString quantityText() const { return quantityText(m_qty); }
    QString amountText() const;
    QString exactQuantityText() const { return exactQuantityText(m_qty); }

    // Whole quantities without decimals, others with two: "2", "0.50".
    static QString quantityText(double quantity);
    // The shortest decimal that reads back as the same number, whole ones with one decimal: "1.0".
    static QString exactQuantityText(double quantity);
    // A typed number: the trimmed text as a finite decimal, or nothing.
    static std::optional<double> parseDecimal(const QString &text);
    // Pounds typed into the discount dialog as pence, halves away from zero; nothing when the
    // text is no number, the amount is negative or beyond what pence can hold.
    static std::optional<qint64> discountMinorFor(const QString &text);

    // Loads the line from the store and shows it; lineLoaded() follows when it exists.
    Q_INVOKABLE void openLine(const QString &orderId, const QString &lineId);
    Q_INVOKABLE void stepDown();
    Q_INVOKABLE void stepUp();
    Q_INVOKABLE void setQuantity(double quantity);
    // The exact-quantity dialog's OK; a text that is no number changes nothing.
    Q_INVOKABLE void applyExactQuantity(const QString &text);
    // The discount dialog's OK, in pounds.
    Q_INVOKABLE void applyDiscount(const QString &text);
    // The note dialog's Save; a blank note clears it.
    Q_INVOKABLE void saveNote(const QString &text);
    Q_INVOKABLE void removeLine();

    // The same as tasks that end when the write has (for tests and C++ callers).
    QCoro::Task<bool> openLineTask(QString orderId, QString lineId);
    QCoro::Task<> stepDownTask();
    QCoro::Task<> stepUpTask();
    QCoro::Task<> setQuantityTask(double quantity);
    QCoro::Task<> applyExactQuantityTask(QString text);
    QCoro::Task<> applyDiscountTask(QString text);
    QCoro::Task<> saveNoteTask(QString text);
    QCoro::Task<> removeLineTask();

Q_SIGNALS:
    void appContextChanged();
    void shownChanged();
    void lineChanged();
    void quantityChanged();
    void lineLoaded();
    // The sheet should close: the line is gone or a dialog's change is stored.
    void closeRequested();

private:
    OrderRepository *orders() const;
    // Asks the sheet to close when it still shows the line the finished write started on.
    void requestClose(quint64 generation);

    QPointer<AppContext> m_context;
    OrderRepository *m_orders = nullptr;
    // The writes run beside each other: the next tap steps from the shown quantity even while
    // the last write is queued. A failed write shows nothing: the receipt behind keeps what is
    // stored.
    ScreenTask *m_writes;
    bool m_shown = false;
    bool m_hasLine = false;
    QString m_orderId;
    OrderLine m_line;
    double m_qty = 0.0;
    // Raised with every line shown, so a write started for an earlier one closes nothing.
    quint64 m_generation = 0;
};
