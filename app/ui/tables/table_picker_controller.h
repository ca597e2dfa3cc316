#pragma once

#include "ui/tables/floor_plan_controller.h"

#include <QSizeF>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <optional>

// The rules of the dialog that picks the table a sale is saved to: only a free table of the
// floor plan can be picked, and without a usable plan a table number is typed instead. It ends
// with a whole table number or with nothing; the caller parks the bill.
class TablePickerController : public FloorPlanController
{
    Q_OBJECT
    QML_ELEMENT
    // The typed entry replaces the plan (no plan loaded, or none drawn).
    Q_PROPERTY(bool typedEntry READ isTypedEntry NOTIFY planChanged)
    // The message above the typed entry.
    Q_PROPERTY(QString fallbackMessage READ fallbackMessage NOTIFY planChanged)
    Q_PROPERTY(QString titleText READ titleText CONSTANT)
    Q_PROPERTY(QString entryLine READ entryLine CONSTANT)
    Q_PROPERTY(QString entryHint READ entryHint CONSTANT)
    Q_PROPERTY(int messageMs READ messageDuration CONSTANT)

public:
    static constexpr int messageMs = 4000;
    static constexpr double dialogWidth = 720;
    static constexpr double dialogHeight = 560;
    // Kept free between the dialog and the window's edges.
    static constexpr double windowMargin = 16;
    // Around each room's plan.
    static constexpr double planPadding = 12;
    static inline const QString title = QStringLiteral("Save to table");
    static inline const QString failedMessage = QStringLiteral("Could not load the plan.");
    static inline const QString noPlanMessage = QStringLiteral("No floor plan has been drawn yet.");
    static inline const QString typedEntryLine = QStringLiteral("Enter a table number to save this sale.");
    static inline const QString typedEntryHint = QStringLiteral("Table number");

    explicit TablePickerController(QObject *parent = nullptr);

    bool isTypedEntry() const { return isFailed() || isEmpty(); }
    QString fallbackMessage() const;
    QString titleText() const { return title; }
    QString entryLine() const { return typedEntryLine; }
    QString entryHint() const { return typedEntryHint; }
    int messageDuration() const { return messageMs; }

    static PlanGeometry planFor(int columns, int rows, double width, double height);
    PlanGeometry geometry(int columns, int rows, double width, double height) const override;
    // The dialog's size in a window of this size.
    Q_INVOKABLE static QSizeF dialogSize(double windowWidth, double windowHeight);

    static QString bookedMessage(const QString &label);
    // The label of the table with this number on the plan (its number when it is not there).
    QString labelFor(qint64 tableNumber) const;

    // A tap on a tile: a free table ends the dialog with its number (picked); a booked one
    // shows why it cannot be picked and the dialog stays.
    Q_INVOKABLE void tapTable(qint64 tableNumber);
    // "Save" or the keyboard's submit on the typed entry: the number, or nothing.
    std::optional<qint64> typedResult(const QString &text) const { return wholeNumber(text); }
    // For QML: the number, or null.
    Q_INVOKABLE QVariant typedNumber(const QString &text) const;

Q_SIGNALS:
    void picked(qint64 tableNumber);
    void message(const QString &text, int durationMs);
};
