/*
 * Builds the sale screen's category list and product tiles from the catalogue store's products,
 * the selected category and the scope's promotions. setAppContext and attachScope connect the
 * context, catalogue and scope signals to rebuild(). rebuild() recomputes categories, the shown
 * category, the grid, the aspect and the tiles in one pass through the static rule functions, then
 * replaces the model's rows and emits changed. A one-minute timer also calls rebuild. tapProduct
 * searches only the current grid, so a tap on a product that a rebuild has removed does nothing.
 */
#include "ui/sale/product_grid_controller.h"

#include "config/server_address.h"
#include "core/money.h"
#include "data/catalogue/catalogue_store.h"
#include "data/pricing/pricing_engine.h"
#include "ui/context/app_context.h"
#include "ui/context/session_scope.h"
#include "ui/theme/pos_colors.h"

#include <QSet>
#include <algorithm>
#include <chrono>

ProductGridController::ProductGridController(QObject *parent) : QObject(parent), m_tiles(new RowModel<Tile>(this))
{
    // Badges follow the promotions that run at this time of day.
    m_clockTick.setInterval(std::chrono::minutes(1));
    connect(&m_clockTick, &QTimer::timeout, this, &ProductGridController::rebuild);
    m_clockTick.start();
}

ProductGridController::~ProductGridController() = default;

void ProductGridController::setAppContext(AppContext *context)
{
    if (m_context == context)
        return;
    // Every connection from the old context and its catalogue to this object is dropped before the
    // switch, so a replaced context no longer triggers rebuilds.
    if (m_context) {
        disconnect(m_context, nullptr, this, nullptr);
        disconnect(&m_context->catalogueStore(), nullptr, this, nullptr);
    }
    m_context = context;
    if (m_context) {
        connect(m_context, &AppContext::scopeChanged, this, &ProductGridController::attachScope);
        connect(m_context, &AppContext::selectedCategoryChanged, this, &ProductGridController::rebuild);
        CatalogueStore &catalogue = m_context->catalogueStore();
        connect(&catalogue, &CatalogueStore::productsChanged, this, &ProductGridController::rebuild);
        catalogue.watchProducts();
    }
    // This also runs with a null context: the scope is cleared and the grid rebuilds empty.
    attachScope();
    Q_EMIT appContextChanged();
}

void ProductGridController::attachScope()
{
    // The scope can change under the same context through scopeChanged. The old one is
    // disconnected so its promotions no longer trigger rebuilds.
    if (m_scope)
        disconnect(m_scope, nullptr, this, nullptr);
    m_scope = m_context ? m_context->scope() : nullptr;
    if (m_scope)
        connect(m_scope, &SessionScope::promotionsChanged, this, &ProductGridController::rebuild);
    rebuild();
}

// ---- Rules ----

QStringList ProductGridController::categoriesOf(const std::vector<Product> &products)
{
    QSet<QString> seen;
    QStringList categories;
    for (const Product &product : products) {
        // Products with no department or an empty one are skipped, and a repeated department is
        // kept once. Example: ["Drinks", "bar", "Food", "Drinks"] sorts to "Drinks", "Food",
        // "bar", because upper case comes first.
        if (!product.departmentName || product.departmentName->isEmpty() || seen.contains(*product.departmentName))
            continue;
        seen.insert(*product.departmentName);
        categories << *product.departmentName;
    }
    // QString orders by UTF-16 code unit: by character code, case and spaces counting.
    std::sort(categories.begin(), categories.end());
    return categories;
}

std::optional<QString> ProductGridController::shownCategory(const QStringList &categories,
                                                            const std::optional<QString> &selected)
{
    // A selection is returned even when it is not among the categories; the grid is then whatever
    // products carry that department, possibly none.
    if (selected)
        return selected;
    if (!categories.isEmpty())
        return categories.first();
    return std::nullopt;
}

std::vector<Product> ProductGridController::gridOf(const std::vector<Product> &products,
                                                   const std::optional<QString> &shown)
{
    std::vector<Product> grid;
    for (const Product &product : products) {
        // Optional comparison: a nullopt shown matches products with no department, but a
        // department of "" is a value and never matches nullopt.
        if (product.departmentName == shown)
            grid.push_back(product);
    }
    // Stable sort: positions 2, none ("Apple") and 1 come out as 1, 2, Apple. Ties on position or
    // name keep catalogue order.
    std::stable_sort(grid.begin(), grid.end(), [](const Product &a, const Product &b) {
        if (a.buttonPosition.has_value() != b.buttonPosition.has_value())
            return a.buttonPosition.has_value();
        if (a.buttonPosition)
            return *a.buttonPosition < *b.buttonPosition;
        return a.name < b.name;
    });
    return grid;
}

double ProductGridController::aspectOf(const std::vector<Product> &grid)
{
    const bool square = std::any_of(grid.begin(), grid.end(), [](const Product &product) {
        return (product.imageUrl && !product.imageUrl->isEmpty()) || (product.emoji && !product.emoji->isEmpty());
    });
    return square ? 1.0 : 1.5;
}

QUrl ProductGridController::pictureAddress(const std::optional<QString> &imageUrl, const QString &apiBase)
{
    // An empty or blank address gives an empty URL, and the tile shows no fetched picture.
    const QString text = imageUrl.value_or(QString()).trimmed();
    if (text.isEmpty())
        return {};
    QUrl url(text);
    // A relative path is joined to the back office address by serverAddress. Without an apiBase,
    // or if the joined address is invalid, nothing is fetched.
    if (url.isRelative()) {
        if (apiBase.isEmpty())
            return {};
        const QUrl onServer(serverAddress(apiBase, text));
        return onServer.isValid() ? onServer : QUrl();
    }
    const QString scheme = url.scheme().toLower();
    // Schemes such as file or data, and absolute addresses with no host, are refused.
    if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
        return {};
    return url;
}

ProductGridController::Tile ProductGridController::tileFor(const Product &product, const std::optional<QString> &shown,
                                                           const PricingEngine &pricer, const QString &apiBase)
{
    Tile tile;
    tile.pluId = product.pluId;
    tile.name = product.name;
    tile.priceText = money(product.priceMinor);
    // The product's own button colour is used when it parses; otherwise the colour of the shown
    // category's name is used (an empty name when there is none).
    tile.colour = Pos::parseColor(product.buttonColor).value_or(Pos::categoryColor(shown.value_or(QString())));
    // This follows the raw address, not pictureAddress, so a tile can name a picture while its
    // imageUrl is empty.
    tile.hasPicture = product.imageUrl && !product.imageUrl->isEmpty();
    tile.imageUrl = pictureAddress(product.imageUrl, apiBase);
    tile.emoji = product.emoji.value_or(QString());
    const std::optional<Promotion> badge = pricer.badgeFor(product.departmentName.value_or(QString()),
                                                           product.groupName.value_or(QString()), product.pluId);
    // A badge is set only when a promotion matches and has non-empty text. Its colour falls back
    // to badgeFallback when badgeColour does not parse.
    if (badge && badge->badgeText() && !badge->badgeText()->isEmpty()) {
        tile.badgeText = *badge->badgeText();
        tile.badgeColour = Pos::parseColor(badge->badgeColour()).value_or(QColor::fromRgba(badgeFallback));
    }
    return tile;
}

// ---- What the grid shows ----

void ProductGridController::rebuild()
{
    // The static empty list gives the reference something valid to bind to when there is no
    // context.
    static const std::vector<Product> none;
    const std::vector<Product> &products = m_context ? m_context->catalogueStore().products() : none;
    m_categories = categoriesOf(products);
    m_shown = shownCategory(m_categories, m_context ? m_context->selectedCategory() : std::nullopt);
    m_grid = gridOf(products, m_shown);
    m_aspect = aspectOf(m_grid);

    // The pricer is built afresh on each rebuild from the current promotions, or from none without
    // a scope.
    const PricingEngine pricer(m_scope ? m_scope->promotions() : QList<Promotion>{});
    const QString apiBase = m_context ? m_context->apiBase() : QString();
    QList<Tile> tiles;
    tiles.reserve(qsizetype(m_grid.size()));
    for (const Product &product : m_grid)
        tiles << tileFor(product, m_shown, pricer, apiBase);
    m_tiles->setRows(std::move(tiles));
    Q_EMIT changed();
}

QVariantList ProductGridController::categoryRows() const
{
    QVariantList rows;
    for (const QString &name : m_categories)
        rows << QVariantMap{{QStringLiteral("name"), name}, {QStringLiteral("shown"), m_shown == name}};
    return rows;
}

// ---- What staff do ----

void ProductGridController::selectCategory(const QString &name)
{
    // The selection goes through the context; its selectedCategoryChanged signal then calls
    // rebuild.
    if (m_context)
        m_context->setSelectedCategory(name);
}

void ProductGridController::tapProduct(qint64 pluId)
{
    // The first grid product with that PLU wins.
    const auto it = std::find_if(m_grid.begin(), m_grid.end(), [pluId](const Product &p) { return p.pluId == pluId; });
    if (it != m_grid.end())
        Q_EMIT productTapped(*it);
}
