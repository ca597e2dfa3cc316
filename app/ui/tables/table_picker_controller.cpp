/*
 * Sizes the table-picking dialog and the plans inside it, and turns a tap or typed text into the
 * dialog's outcome. A free table emits picked with its number, and one holding a bill emits a
 * timed message.
 */
#include "ui/tables/table_picker_controller.h"

#include <QSizeF>
#include <algorithm>
#include <cmath>

namespace {

double extent(double value)
{
    // Infinite, NaN, zero or negative sizes all count as 0.
    return std::isfinite(value) && value > 0 ? value : 0.0;
}

} // namespace

TablePickerController::TablePickerController(QObject *parent) : FloorPlanController(parent) {}

QString TablePickerController::fallbackMessage() const
{
    // Only the two states that show typed entry have a message; Loading and Ready give empty text.
    if (isFailed())
        return failedMessage;
    if (isEmpty())
        return noPlanMessage;
    return {};
}

PlanGeometry TablePickerController::planFor(int columns, int rows, double width, double height)
{
    const double cols = std::max(1, columns);
    const double rws = std::max(1, rows);
    const double w = std::max(0.0, extent(width) - 2 * planPadding);
    const double h = std::max(0.0, extent(height) - 2 * planPadding);
    PlanGeometry g;
    // The tighter side wins: for example, 10 columns and 5 rows in a padded area of 200 by 400
    // give min(200/400, 400/200) = 0.5 before clampScale.
    g.scale = clampScale(std::min(w / (cols * gridUnit), h / (rws * gridUnit)));
    g.unit = gridUnit * g.scale;
    // The canvas is never smaller than the padded area, and grows past it when the clamped scale
    // makes the grid larger.
    g.canvasWidth = std::max(w, cols * g.unit);
    g.canvasHeight = std::max(h, rws * g.unit);
    return g;
}

PlanGeometry TablePickerController::geometry(int columns, int rows, double width, double height) const
{
    return planFor(columns, rows, width, height);
}

QSizeF TablePickerController::dialogSize(double windowWidth, double windowHeight)
{
    // At most 720 by 560, shrinking to the window less 16 on each side; for example, a 500-wide
    // window gives a 468-wide dialog.
    return QSizeF(std::min(dialogWidth, std::max(0.0, extent(windowWidth) - 2 * windowMargin)),
                  std::min(dialogHeight, std::max(0.0, extent(windowHeight) - 2 * windowMargin)));
}

QString TablePickerController::bookedMessage(const QString &label)
{
    return QStringLiteral("Table ") + label + QStringLiteral(" already has a bill on it.");
}

void TablePickerController::tapTable(qint64 tableNumber)
{
    // Only a table with no bill ends the dialog.
    if (!orderOn(tableNumber)) {
        Q_EMIT picked(tableNumber);
        return;
    }
    // The tile's own label: the table as the plan names it.
    Q_EMIT message(bookedMessage(labelFor(tableNumber)), messageMs);
}

QString TablePickerController::labelFor(qint64 tableNumber) const
{
    for (const FloorRoom &room : rooms()) {
        for (const FloorTable &table : room.tables) {
            if (table.tableNumber == tableNumber)
                return labelOf(table);
        }
    }
    // A number not on the plan is named by its digits.
    return QString::number(tableNumber);
}

QVariant TablePickerController::typedNumber(const QString &text) const
{
    const std::optional<qint64> number = typedResult(text);
    // Text that is not a whole number reaches QML as null.
    return number ? QVariant(*number) : QVariant();
}
