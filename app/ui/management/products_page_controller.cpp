/*
 * Drives the Products screen. It watches the catalogue store's live product list, builds on a
 * worker thread a name-ordered listing of the products that pass the chosen department, filter and
 * search, and hands it to the rows model. A listing also carries an overview (counts per filter,
 * stock value, departments), worked out only when a new delivery of the list arrives; later
 * listings of the same delivery reuse the name order and keep the old overview. Product edits and
 * stock additions go through the product dialog and the stock dialog and are written to the
 * catalogue store as background tasks, each on its own ScreenTask.
 */
#include "ui/management/products_page_controller.h"

#include "core/money.h"
#include "core/rounding.h"
#include "data/catalogue/catalogue_store.h"
#include "ui/common/screen_task.h"

#include <QCoroFuture>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>
#include <QTextBoundaryFinder>
#include <QUrl>
#include <QVariantMap>
#include <algorithm>
#include <array>
#include <cmath>

namespace {

// The order here is the order of the summary cards and of Overview::counts; both are indexed in
// step with this array.
constexpr std::array<ProductsPageController::Filter, 5> kFilters = {
    ProductsPageController::Filter::All, ProductsPageController::Filter::LowStock,
    ProductsPageController::Filter::OutOfStock, ProductsPageController::Filter::NoPrice,
    ProductsPageController::Filter::Unassigned};

// Colour role for each filter's summary card.
QString colorRoleOf(ProductsPageController::Filter filter)
{
    switch (filter) {
    case ProductsPageController::Filter::All:
        return QStringLiteral("primary");
    case ProductsPageController::Filter::LowStock:
        return QStringLiteral("orange");
    case ProductsPageController::Filter::OutOfStock:
        return QStringLiteral("error");
    case ProductsPageController::Filter::NoPrice:
        return QStringLiteral("tertiary");
    case ProductsPageController::Filter::Unassigned:
        return QStringLiteral("outline");
    }
    return QStringLiteral("primary");
}

bool present(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}

bool isOut(double stock)
{
    return !(stock > 0); // NaN counts as none on hand
}

bool isLow(double stock)
{
    // Strictly above zero and up to lowStockLimit inclusive; zero or less is out, not low.
    return stock > 0 && stock <= ProductsPageController::lowStockLimit;
}

// Turns the store's QFuture into a task the ScreenTask can run.
QCoro::Task<> writeEdit(AppContext *context, qint64 pluId, ProductEdit edit)
{
    QFuture<void> writing = context->catalogueStore().updateProduct(pluId, edit);
    co_await writing;
}

QCoro::Task<> writeStock(AppContext *context, qint64 pluId, double amount)
{
    // The future's value is not used here.
    QFuture<std::optional<double>> writing = context->catalogueStore().addStock(pluId, amount);
    co_await writing;
}

} // namespace

QString ProductsPageController::labelOf(Filter filter)
{
    switch (filter) {
    case Filter::All:
        return QStringLiteral("All");
    case Filter::LowStock:
        return QStringLiteral("Low stock");
    case Filter::OutOfStock:
        return QStringLiteral("Out of stock");
    case Filter::NoPrice:
        return QStringLiteral("No price");
    case Filter::Unassigned:
        return QStringLiteral("No button");
    }
    return {};
}

// A product can match several filters; All matches every product.
bool ProductsPageController::matches(Filter filter, const Product &product)
{
    switch (filter) {
    case Filter::All:
        return true;
    case Filter::LowStock:
        return isLow(product.stockQuantity);
    case Filter::OutOfStock:
        // Zero and negative stock both count as out of stock here.
        return product.stockQuantity <= 0;
    case Filter::NoPrice:
        return product.priceMinor <= 0;
    case Filter::Unassigned:
        // Products with no button position.
        return !product.buttonPosition.has_value();
    }
    return false;
}

std::optional<qint64> ProductsPageController::stockValueMinor(const std::vector<Product> &products)
{
    // Summed in doubles over pence times stock, so fractional and negative stock count as they
    // stand: 450 pence at 2.5 on hand adds 1125.
    double total = 0;
    for (const Product &product : products)
        total += double(product.priceMinor) * product.stockQuantity;
    // When roundHalfAway gives no value, the summary card shows a dash.
    return rounding::roundHalfAway(total);
}

// Convenience form that sorts and filters in one call and copies the kept products out.
std::vector<Product> ProductsPageController::kept(const std::vector<Product> &products, const QString &department,
                                                  Filter filter, const QString &search)
{
    std::vector<Product> list;
    for (const qsizetype position : keptPositions(products, nameOrder(products), department, filter, search))
        list.push_back(products[size_t(position)]);
    return list;
}

std::vector<qsizetype> ProductsPageController::nameOrder(const std::vector<Product> &products)
{
    std::vector<qsizetype> order(products.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = qsizetype(i);
    // QString's < compares UTF-16 code units.
    std::stable_sort(order.begin(), order.end(), [&products](qsizetype a, qsizetype b) {
        return products[size_t(a)].name < products[size_t(b)].name;
    });
    return order;
}

std::vector<qsizetype> ProductsPageController::keptPositions(const std::vector<Product> &products,
                                                             const std::vector<qsizetype> &byName,
                                                             const QString &department, Filter filter,
                                                             const QString &search)
{
    // Search is case-insensitive through toLower on both sides; an empty search keeps everything.
    const QString needle = search.toLower();
    std::vector<qsizetype> kept;
    for (const qsizetype position : byName) {
        const Product &product = products[size_t(position)];
        // An empty department means all; otherwise the product's department must match exactly,
        // and a product with none never matches a named department.
        if (!department.isEmpty() && product.departmentName.value_or(QString()) != department)
            continue;
        if (!matches(filter, product))
            continue;
        // A product is kept when the search appears in its name, in its PLU's digits or in its
        // department name, so "12" finds PLU 3120.
        if (!needle.isEmpty() && !product.name.toLower().contains(needle)
            && !QString::number(product.pluId).contains(needle)
            && !product.departmentName.value_or(QString()).toLower().contains(needle))
            continue;
        kept.push_back(position);
    }
    return kept;
}

ProductsPageController::Overview ProductsPageController::overviewOf(const std::vector<Product> &products)
{
    // Counts run over the whole delivery, not the filtered rows, so the cards do not change with
    // the search.
    Overview overview;
    for (const Product &product : products) {
        for (size_t i = 0; i < kFilters.size(); ++i) {
            if (matches(kFilters[i], product))
                ++overview.counts[i];
        }
    }
    overview.stockValueMinor = stockValueMinor(products);
    overview.departments = departmentsOf(products);
    return overview;
}

ProductsPageController::Listing ProductsPageController::listingOf(Products products,
                                                                  std::shared_ptr<const std::vector<qsizetype>> byName,
                                                                  const QString &department, Filter filter,
                                                                  const QString &search)
{
    Listing listing;
    if (!products)
        products = std::make_shared<const std::vector<Product>>();
    // No reused order means a new delivery, so the order and the overview are both worked out;
    // otherwise the overview stays empty and show keeps the previous one.
    if (!byName) {
        byName = std::make_shared<const std::vector<qsizetype>>(nameOrder(*products));
        listing.overview = overviewOf(*products);
    }
    listing.kept = keptPositions(*products, *byName, department, filter, search);
    listing.products = std::move(products);
    listing.byName = std::move(byName);
    return listing;
}

QStringList ProductsPageController::departmentsOf(const std::vector<Product> &products)
{
    // Duplicates and empty names are dropped and the rest sorted, so the list is the same whatever
    // the catalogue order.
    QSet<QString> seen;
    QStringList names;
    for (const Product &product : products) {
        if (present(product.departmentName) && !seen.contains(*product.departmentName)) {
            seen.insert(*product.departmentName);
            names << *product.departmentName;
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<QColor> ProductsPageController::buttonColor(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    QString hex = *text;
    // Every '#' is removed, not only a leading one, before trimming.
    hex.remove(QLatin1Char('#'));
    hex = hex.trimmed();
    // At most eight hex digits fit a 32-bit ARGB value.
    if (hex.isEmpty() || hex.size() > 8)
        return std::nullopt;
    for (const QChar c : std::as_const(hex)) {
        // Digits and the letters a to f in either case pass; toUInt below still refuses whatever
        // it cannot read as hex.
        if (!c.isDigit() && !(c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f')))
            return std::nullopt;
    }
    bool ok = false;
    quint32 value = hex.toUInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    // Six digits or fewer get full alpha: "#FF8800" gives 0xFFFF8800, while an eight-digit value
    // keeps its own alpha byte. Short forms are not expanded, so "F80" reads as 0x000F80.
    if (hex.size() <= 6)
        value |= 0xFF000000u;
    return QColor::fromRgba(value);
}

QString ProductsPageController::thumbnailSource(const std::optional<QString> &imageUrl)
{
    if (!present(imageUrl))
        return {};
    // Parsed strictly, and only http or https URLs with a host are shown; anything else gives no
    // thumbnail.
    const QUrl url(*imageUrl, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return {};
    return url.toString();
}

QString ProductsPageController::thumbnailLetter(const Product &product)
{
    // A product's emoji wins over its initial.
    if (present(product.emoji))
        return *product.emoji;
    if (product.name.isEmpty())
        return {};
    // The first grapheme is taken, so a letter with a combining mark, or a character of several
    // code units, stays whole.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, product.name);
    const qsizetype end = graphemes.toNextBoundary();
    // toNextBoundary gives -1 when it finds no boundary; one code unit is used then.
    return product.name.left(end > 0 ? end : 1).toUpper();
}

QString ProductsPageController::quantityText(double quantity)
{
    // 3 shows as "3" and 2.5 as "2.5"; non-finite values get no decimals.
    const bool whole = std::isfinite(quantity) && std::floor(quantity) == quantity;
    return QString::number(quantity, 'f', whole ? 0 : 1);
}

QString ProductsPageController::stockText(double stock)
{
    // NaN and anything at or below zero read "Out".
    return isOut(stock) ? QStringLiteral("Out") : quantityText(stock);
}

QString ProductsPageController::vatText(double rate)
{
    return quantityText(rate) + QStringLiteral("% VAT");
}

QString ProductsPageController::stockLevelOf(double stock)
{
    // Gives "out", "low" or "ok", with the same limits as isOut and isLow.
    return isOut(stock) ? QStringLiteral("out") : isLow(stock) ? QStringLiteral("low") : QStringLiteral("ok");
}

ProductsPageController::ProductsPageController(QObject *parent)
    : QObject(parent), m_rows(new ProductRowsModel(this)), m_productDialog(new ProductDialogController(this)),
      m_listing(new ScreenTask(this)), m_saving(new ScreenTask(this)), m_stocking(new ScreenTask(this))
{
}

void ProductsPageController::setAppContext(AppContext *context)
{
    if (m_context == context)
        return;
    // Only the connections from the old store to this page are dropped.
    if (m_context)
        disconnect(&m_context->catalogueStore(), nullptr, this, nullptr);
    m_context = context;
    if (m_context) {
        // The catalogue store's one live list, shared with the sale screen.
        CatalogueStore &catalogue = m_context->catalogueStore();
        // Each new delivery signals productsChanged at once for products(), then relists.
        connect(&catalogue, &CatalogueStore::productsChanged, this, [this] {
            Q_EMIT productsChanged();
            refresh();
        });
        catalogue.watchProducts();
    }
    // The signals and a refresh also go out when the context is cleared, so the page shows
    // loading.
    Q_EMIT productsChanged();
    Q_EMIT listChanged();
    Q_EMIT appContextChanged();
    refresh();
}

bool ProductsPageController::isLoading() const
{
    // Loading without a context, and with one until the first listing has been shown, unless the
    // store reports an error.
    return !m_context || (!m_ready && errorText().isEmpty());
}

void ProductsPageController::refresh()
{
    refreshTask();
}

QCoro::Task<> ProductsPageController::refreshTask()
{
    // Before the store has loaded, nothing is listed and the page stays loading.
    if (!m_context || !m_context->catalogueStore().productsLoaded())
        co_return;
    Products products = m_context->catalogueStore().productsSnapshot();
    // The name order and the overview only change with the delivery.
    std::shared_ptr<const std::vector<qsizetype>> byName = products == m_listed ? m_byName : nullptr;
    // A newer delivery or choice wins over the listing under way.
    m_listing->abandon();
    // The choices are copied into the job, so a later change of search or filter starts its own
    // refresh rather than altering this one.
    auto working = m_listing->run([products = std::move(products), byName = std::move(byName),
                                   department = m_department, filter = m_filter, search = m_search] {
        // listingOf runs on a worker thread and touches only the values it was given.
        return QtConcurrent::run(&ProductsPageController::listingOf, products, byName, department, filter, search);
    });
    std::optional<Listing> listing = co_await working;
    // Only a listing the run hands back is shown; otherwise the rows stay as they were.
    if (listing)
        show(std::move(*listing));
}

void ProductsPageController::show(Listing listing)
{
    // The delivery and its name order are kept, so the next refresh of the same delivery can reuse
    // them.
    m_listed = listing.products;
    m_byName = listing.byName;
    const bool overview = listing.overview.has_value();
    if (overview)
        m_overview = std::move(*listing.overview);
    m_rows->setRows(std::move(listing.products), std::move(listing.kept));
    m_ready = true;
    // productsChanged is repeated only when the overview was recomputed; listChanged always goes
    // out.
    if (overview)
        Q_EMIT productsChanged();
    Q_EMIT listChanged();
}

QString ProductsPageController::errorText() const
{
    return m_context ? m_context->catalogueStore().productsError() : QString();
}

const std::vector<Product> &ProductsPageController::products() const
{
    // A static empty list, so a reference can be returned without a context.
    static const std::vector<Product> none;
    return m_context ? m_context->catalogueStore().products() : none;
}

QVariantList ProductsPageController::summaryList() const
{
    QVariantList cards;
    // One card per filter with its count, then a stock value card whose filter of -1 selects
    // nothing.
    for (size_t i = 0; i < kFilters.size(); ++i) {
        const Filter filter = kFilters[i];
        cards.append(QVariantMap{{QStringLiteral("filter"), static_cast<int>(filter)},
                                 {QStringLiteral("label"), labelOf(filter)},
                                 {QStringLiteral("value"), QString::number(m_overview.counts[i])},
                                 {QStringLiteral("colorRole"), colorRoleOf(filter)},
                                 {QStringLiteral("selected"), filter == m_filter}});
    }
    const std::optional<qint64> &value = m_overview.stockValueMinor;
    cards.append(QVariantMap{{QStringLiteral("filter"), -1},
                             {QStringLiteral("label"), QStringLiteral("Stock value")},
                             {QStringLiteral("value"), value ? money(*value) : QStringLiteral("\u2014")},
                             {QStringLiteral("colorRole"), QStringLiteral("secondary")},
                             {QStringLiteral("selected"), false}});
    return cards;
}

void ProductsPageController::setSearchText(const QString &text)
{
    if (m_search == text)
        return;
    m_search = text;
    Q_EMIT listChanged();
    refresh();
}

void ProductsPageController::setDepartment(const QString &department)
{
    if (m_department == department)
        return;
    m_department = department;
    Q_EMIT listChanged();
    refresh();
}

void ProductsPageController::setFilterValue(int filter)
{
    for (Filter known : kFilters) {
        // Ints naming no filter, and the filter already chosen, are ignored.
        if (static_cast<int>(known) == filter && known != m_filter) {
            m_filter = known;
            Q_EMIT listChanged();
            refresh();
        }
    }
}

QStringList ProductsPageController::departmentChoices() const
{
    // allDepartments sits at index 0, so chooseDepartment's index is one more than the
    // department's place in the overview.
    return QStringList{allDepartments} + m_overview.departments;
}

bool ProductsPageController::hasDepartments() const
{
    // A department is listed when a product has one that is not empty.
    return !m_overview.departments.isEmpty();
}

void ProductsPageController::chooseDepartment(int index)
{
    const QStringList &names = m_overview.departments;
    // Index 0, or any index out of range, clears the department, which lists all products.
    setDepartment(index >= 1 && index <= names.size() ? names.at(index - 1) : QString());
}

std::optional<Product> ProductsPageController::productWith(qint64 pluId) const
{
    // Linear search of the store's live list, not of the listed delivery.
    for (const Product &product : products()) {
        if (product.pluId == pluId)
            return product;
    }
    return std::nullopt;
}

bool ProductsPageController::openProduct(qint64 pluId)
{
    const std::optional<Product> product = productWith(pluId);
    if (!product)
        return false;
    m_productDialog->open(*product);
    return true;
}

bool ProductsPageController::saveProduct()
{
    // Read here so the dialog shows its errors and the call answers false at once; the task reads
    // the fields again.
    if (!m_productDialog->read())
        return false;
    saveProductTask();
    return true;
}

QCoro::Task<bool> ProductsPageController::saveProductTask()
{
    // self guards the message after the await, when the page may have gone.
    const QPointer<ProductsPageController> self(this);
    const QPointer<AppContext> context = m_context;
    const std::optional<ProductEdit> edit = m_productDialog->read();
    if (!context || !edit)
        co_return false;
    // Copied before the await, since the dialog may open another product meanwhile.
    const qint64 pluId = m_productDialog->product().pluId;
    const QString name = m_productDialog->product().name;
    const ProductEdit &change = *edit;
    // A failed write shows nothing: the row keeps the stored values.
    // Named before the await: g++ 12 destroys temporaries of a co_await expression twice.
    auto writing = m_saving->run([context, pluId, change] { return writeEdit(context, pluId, change); });
    const bool written = co_await writing;
    // The message is sent only when the page still exists and the run reports the write done.
    if (self && written)
        Q_EMIT message(name + QStringLiteral(" updated on this terminal"), 0);
    co_return true;
}

bool ProductsPageController::openStock(qint64 pluId)
{
    // A product that is not found clears the stock dialog's product; the copy taken here is not
    // refreshed by later deliveries.
    m_stockProduct = productWith(pluId);
    // Every opening starts the amount at 1.
    m_stockAmount = 1;
    Q_EMIT stockDialogChanged();
    return m_stockProduct.has_value();
}

QString ProductsPageController::stockTitle() const
{
    return m_stockProduct ? QStringLiteral("Add stock \u2014 ") + m_stockProduct->name : QString();
}

QString ProductsPageController::onHandText() const
{
    return m_stockProduct ? QStringLiteral("On hand now: ") + quantityText(m_stockProduct->stockQuantity) : QString();
}

QString ProductsPageController::afterText() const
{
    // For example, 12 on hand and an amount of 5 gives "After: 17".
    return m_stockProduct ? QStringLiteral("After: ") + quantityText(m_stockProduct->stockQuantity + m_stockAmount)
                          : QString();
}

QVariantList ProductsPageController::stockAmounts() const
{
    QVariantList amounts;
    // Preset amounts; setStockAmount accepts other finite values too.
    for (int amount : {1, 5, 10, 24, 50})
        amounts.append(QVariantMap{{QStringLiteral("amount"), amount},
                                   {QStringLiteral("label"), QStringLiteral("+") + QString::number(amount)}});
    return amounts;
}

void ProductsPageController::setStockAmount(double amount)
{
    // NaN and infinite amounts are refused.
    if (!std::isfinite(amount) || amount == m_stockAmount)
        return;
    m_stockAmount = amount;
    Q_EMIT stockDialogChanged();
}

void ProductsPageController::addStock()
{
    addStockTask();
}

QCoro::Task<> ProductsPageController::addStockTask()
{
    const QPointer<AppContext> context = m_context;
    // Nothing is written without a context or an open stock product.
    if (!context || !m_stockProduct)
        co_return;
    const qint64 pluId = m_stockProduct->pluId;
    // The amount is taken now, so changing it during the write does not change what is added.
    const double amount = m_stockAmount;
    // Added to the stock as stored when the write runs; a failure shows nothing.
    auto writing = m_stocking->run([context, pluId, amount] { return writeStock(context, pluId, amount); });
    co_await writing;
}
