#pragma once

#include "ui/tables/floor_plan_controller.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <optional>

class ScreenTask;

// The rules of the Tables screen: the floor plan with the tables that hold bills, parking the
// current bill on a free table, and recalling, moving or splitting the bill on an occupied one.
// Every change goes through the table repository; its live list redraws the plan.
class TablesPageController : public FloorPlanController
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString currentOrderId READ currentOrderId WRITE setCurrentOrderId NOTIFY currentOrderIdChanged)
    // A park, move or split is under way; further ones wait for it.
    Q_PROPERTY(bool busy READ isBusy NOTIFY busyChanged)
    // The centred text shown while the plan cannot be loaded.
    Q_PROPERTY(QString failureText READ failureText NOTIFY planChanged)
    Q_PROPERTY(QString titleText READ titleText CONSTANT)
    Q_PROPERTY(QString refreshTip READ refreshTip CONSTANT)
    Q_PROPERTY(QString emptyBody READ emptyBody CONSTANT)
    Q_PROPERTY(QStringList emptyBullets READ emptyBullets CONSTANT)
    Q_PROPERTY(QString recallLabel READ recallLabel CONSTANT)
    Q_PROPERTY(QString transferLabel READ transferLabel CONSTANT)
    Q_PROPERTY(QString splitLabel READ splitLabel CONSTANT)
    Q_PROPERTY(QString transferTitle READ transferTitle CONSTANT)
    Q_PROPERTY(QString splitTitle READ splitTitle CONSTANT)
    Q_PROPERTY(int messageMs READ messageDuration CONSTANT)

public:
    static constexpr int messageMs = 4000;
    // The plan's canvas is this much taller than its rows.
    static constexpr double canvasFoot = 16.0;
    static inline const QString title = QStringLiteral("Tables");
    static inline const QString refreshTooltip = QStringLiteral("Refresh plan");
    static inline const QString failureLead = QStringLiteral("Could not load the floor plan.");
    static inline const QString placeholderBody =
        QStringLiteral("No floor plan has been drawn yet. Lay out your rooms and tables in the back office and "
                       "they will appear here.");
    static inline const QStringList placeholderBullets{QStringLiteral("Drag tables into position on a room plan"),
                                                       QStringLiteral("Set seats, size and shape per table"),
                                                       QStringLiteral("Occupied tables show their running total")};
    static inline const QString recallChoice = QStringLiteral("Recall to till");
    static inline const QString transferChoice = QStringLiteral("Transfer to another table");
    static inline const QString splitChoice = QStringLiteral("Split bill");
    static inline const QString transferDialogTitle = QStringLiteral("Transfer to table");
    static inline const QString splitDialogTitle = QStringLiteral("Split evenly how many ways?");
    static inline const QString emptyOrderMessage = QStringLiteral("Ring up some items first.");

    explicit TablesPageController(QObject *parent = nullptr);

    QString currentOrderId() const { return m_currentOrderId; }
    void setCurrentOrderId(const QString &orderId);
    bool isBusy() const;
    QString failureText() const;

    QString titleText() const { return title; }
    QString refreshTip() const { return refreshTooltip; }
    QString emptyBody() const { return placeholderBody; }
    QStringList emptyBullets() const { return placeholderBullets; }
    QString recallLabel() const { return recallChoice; }
    QString transferLabel() const { return transferChoice; }
    QString splitLabel() const { return splitChoice; }
    QString transferTitle() const { return transferDialogTitle; }
    QString splitTitle() const { return splitDialogTitle; }
    int messageDuration() const { return messageMs; }

    // Width W and height H of the area; a height of infinity is an unbounded one.
    static PlanGeometry planFor(int columns, int rows, double width, double height);
    PlanGeometry geometry(int columns, int rows, double width, double height) const override;

    // "Table 4 — £12.50": the heading of an occupied table's choices, with the offered bill's
    // priced amount; paid in part, "Table 4 — £1.10 to pay (£6.00 paid so far)".
    static QString billHeading(qint64 tableNumber, qint64 totalMinor, qint64 paidMinor = 0);
    static QString savedMessage(qint64 tableNumber);
    static QString splitMessage(int bills);

    // A tap on a tile, with the bill on the table at this moment: a free table takes the current
    // bill; an occupied one offers its bill (billChosen).
    Q_INVOKABLE void tapTable(qint64 tableNumber);
    // The choices for the bill of an occupied table.
    Q_INVOKABLE void recallBill(const QString &orderId);
    Q_INVOKABLE void transferBill(const QString &orderId, const QString &typedNumber);
    Q_INVOKABLE void splitBill(const QString &orderId, const QString &typedWays);

    // The same as tasks that end when they have (tests and C++ callers).
    QCoro::Task<> tapTableTask(qint64 tableNumber);
    QCoro::Task<> transferTask(QString orderId, QString typedNumber);
    QCoro::Task<> splitTask(QString orderId, QString typedWays);

Q_SIGNALS:
    void currentOrderIdChanged();
    void busyChanged();
    // A floating message for durationMs milliseconds.
    void message(const QString &text, int durationMs);
    // The bill of an occupied table was tapped: {orderId, tableNumber, headingText}.
    void billChosen(const QVariantMap &bill);
    // "Recall to till": the shell recalls the bill and shows it in the Sale section.
    void recall(const QString &orderId);

private:
    QCoro::Task<> parkCurrent(qint64 tableNumber);
    void showMessage(const QString &text);

    QString m_currentOrderId;
    // A refusal or failure of a park, move or split shows as a floating message.
    ScreenTask *m_task;
};
