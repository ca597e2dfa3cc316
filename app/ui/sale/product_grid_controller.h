#pragma once

#include "data/local/records.h"
#include "ui/common/row_model.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <vector>

class AppContext;
class PricingEngine;
class SessionScope;

// The sale screen's catalogue: its categories, the shown category's product tiles (pictures and
// promotion badges included) and a tap on one. It follows the catalogue's live list, the chosen
// category and the promotions; what a tap does to the bill is the sale screen's.
class ProductGridController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("ui/context/app_context.h")
    Q_PROPERTY(AppContext *appContext READ appContext WRITE setAppContext NOTIFY appContextChanged)
    // [{name, shown}] in order; shown marks the category whose products the grid holds.
    Q_PROPERTY(QVariantList categories READ categoryRows NOTIFY changed)
    // Rows of Tile.
    Q_PROPERTY(RowModelBase *products READ productModel CONSTANT)
    Q_PROPERTY(bool empty READ isEmpty NOTIFY changed)
    // Width over height of every tile of the grid.
    Q_PROPERTY(double tileAspect READ tileAspect NOTIFY changed)
    Q_PROPERTY(QString emptyText READ emptyText CONSTANT)

public:
    static inline const QString noProductsText = QStringLiteral("No products in this category.");
    static constexpr QRgb badgeFallback = 0xFFD81B60;

    // One product tile.
    struct Tile
    {
        qint64 pluId = 0;
        QString name;
        QString priceText;
        QColor colour;
        bool hasPicture = false; // the product names a picture (shown, or the label tile if it fails)
        QUrl imageUrl;           // empty when the picture may not be fetched
        QString emoji;
        QString badgeText; // empty for no badge
        QColor badgeColour;

        static auto roles()
        {
            return std::tuple{rowRole("pluId", &Tile::pluId),         rowRole("name", &Tile::name),
                              rowRole("priceText", &Tile::priceText), rowRole("tileColor", &Tile::colour),
                              rowRole("hasPicture", &Tile::hasPicture), rowRole("imageUrl", &Tile::imageUrl),
                              rowRole("emoji", &Tile::emoji),         rowRole("badgeText", &Tile::badgeText),
                              rowRole("badgeColor", &Tile::badgeColour)};
        }
        bool operator==(const Tile &) const = default;
    };

    explicit ProductGridController(QObject *parent = nullptr);
    ~ProductGridController() override;

    AppContext *appContext() const { return m_context; }
    void setAppContext(AppContext *context);

    // The rules, each on plain data.
    // Distinct non-empty departments, ascending by character code.
    static QStringList categoriesOf(const std::vector<Product> &products);
    // The selected one when set, else the first, else none.
    static std::optional<QString> shownCategory(const QStringList &categories,
                                                const std::optional<QString> &selected);
    // The products of the shown category (those without a department when none), positioned
    // ones first by position, then by name.
    static std::vector<Product> gridOf(const std::vector<Product> &products, const std::optional<QString> &shown);
    // Square (1.0) when any product of the grid has a picture address or an emoji, else 1.5.
    static double aspectOf(const std::vector<Product> &grid);
    static Tile tileFor(const Product &product, const std::optional<QString> &shown, const PricingEngine &pricer,
                        const QString &apiBase);
    // The address a picture is fetched from: an http or https address as it is, a path on the
    // back office under its address; nothing for any other kind of address.
    static QUrl pictureAddress(const std::optional<QString> &imageUrl, const QString &apiBase);

    QVariantList categoryRows() const;
    RowModel<Tile> *productModel() const { return m_tiles; }
    const QList<Tile> &tiles() const { return m_tiles->rows(); }
    bool isEmpty() const { return m_grid.empty(); }
    double tileAspect() const { return m_aspect; }
    QString emptyText() const { return noProductsText; }
    std::optional<QString> shownCategoryName() const { return m_shown; }

    // A tap on a category pill or rail row.
    Q_INVOKABLE void selectCategory(const QString &name);
    // A tap on a product tile: productTapped() for a product of the grid.
    Q_INVOKABLE void tapProduct(qint64 pluId);

Q_SIGNALS:
    void appContextChanged();
    void changed();
    void productTapped(const Product &product);

private:
    void attachScope();
    void rebuild();

    QPointer<AppContext> m_context;
    QPointer<SessionScope> m_scope;
    QStringList m_categories;
    std::optional<QString> m_shown;
    std::vector<Product> m_grid;
    double m_aspect = 1.5;
    RowModel<Tile> *m_tiles;
    QTimer m_clockTick;
};
