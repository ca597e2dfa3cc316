#pragma once

#include "ui/common/row_model.h"
#include "ui/context/app_context.h"

#include <QColor>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRgb>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>

class ScreenTask;

// The rules of the Functions screen: the seven tiles and what each does. Saving the bill to a
// table and reprinting the last receipt act here; the drawer tile only tells staff what to do;
// the others ask the shell for another section.
class FunctionsPageController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AppContext *appContext READ appContext WRITE setAppContext NOTIFY appContextChanged)
    // The shell's current order.
    Q_PROPERTY(QString orderId READ orderId WRITE setOrderId NOTIFY orderIdChanged)
    // Rows of Tile, in tile order.
    Q_PROPERTY(RowModelBase *tiles READ tileModel CONSTANT)
    Q_PROPERTY(QString titleText READ titleText CONSTANT)
    Q_PROPERTY(QString tableDialogTitle READ tableDialogTitle CONSTANT)
    Q_PROPERTY(bool saving READ isSaving NOTIFY busyChanged)
    Q_PROPERTY(bool reprinting READ isReprinting NOTIFY busyChanged)

public:
    struct Tile
    {
        QString action;
        QString title;
        QString icon;
        QRgb color;
        QString description;

        static auto roles()
        {
            return std::tuple{rowRole("action", &Tile::action), rowRole("title", &Tile::title),
                              rowRole("iconName", &Tile::icon),
                              rowRole("tileColor", [](const Tile &tile) { return QColor::fromRgba(tile.color); }),
                              rowRole("description", &Tile::description)};
        }
        bool operator==(const Tile &) const = default;
    };

    static inline const QString title = QStringLiteral("Functions");
    static inline const QString askTableTitle = QStringLiteral("Save to which table?");
    static inline const QString emptyBillMessage = QStringLiteral("Nothing to save \u2014 this bill is empty.");
    static inline const QString noReceiptsMessage = QStringLiteral("No receipts yet.");
    static inline const QString drawerMessage =
        QStringLiteral("Configure a receipt printer in Settings to open the cash drawer.");
    // The venue name printed when the session names no office.
    static inline const QString fallbackVenue = QStringLiteral("Tiloma");

    static const QList<Tile> &tileTable();
    static QString savedMessage(qint64 tableNumber);

    explicit FunctionsPageController(QObject *parent = nullptr);

    AppContext *appContext() const { return m_context; }
    void setAppContext(AppContext *context);
    QString orderId() const { return m_orderId; }
    void setOrderId(const QString &orderId);
    RowModel<Tile> *tileModel() const { return m_tiles; }
    QString titleText() const { return title; }
    QString tableDialogTitle() const { return askTableTitle; }
    bool isSaving() const;
    bool isReprinting() const;

    // A tile was tapped: runs the tile's action.
    Q_INVOKABLE void trigger(const QString &action);
    // The table dialog closed with "Save" (or Enter) and this text: parks the bill on the whole
    // number it holds; any other text does nothing.
    Q_INVOKABLE void saveToTypedTable(const QString &typed);

    // The waiting actions as tasks that end when they have (tests and C++ callers).
    QCoro::Task<> saveToTableTask();
    QCoro::Task<> parkTask(QString typed);
    QCoro::Task<> reprintTask();

Q_SIGNALS:
    void appContextChanged();
    void orderIdChanged();
    void busyChanged();
    // For the shell's message bar.
    void message(const QString &text, int durationMs);
    // The bill has lines: ask for the table.
    void tableRequested();
    void reports();
    void receipts();
    void tables();

private:
    QPointer<AppContext> m_context;
    QString m_orderId;
    RowModel<Tile> *m_tiles;
    ScreenTask *m_saving;
    ScreenTask *m_reprinting;
};
