/*
 * Presents a filtered, ordered view of one shared, immutable product list to QML. The model stores
 * the shared list plus a vector of positions into it, one per row. field turns a product into each
 * role's value on demand, passing the formatting to the products page controller's static helpers.
 * setRows swaps in a new list and positions while keeping the unchanged head and tail rows, so the
 * view sees removals, insertions and dataChanged only where rows really differ.
 */
#include "ui/management/product_rows_model.h"

#include "core/money.h"
#include "ui/management/products_page_controller.h"

#include <QColor>
#include <QVariantList>
#include <algorithm>
#include <cmath>

namespace {

bool present(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}

// Each tag map carries text, icon and colorRole, which are empty when not given.
QVariantMap tag(const QString &text, const QString &icon = {}, const QString &colorRole = {})
{
    return QVariantMap{{QStringLiteral("text"), text},
                       {QStringLiteral("icon"), icon},
                       {QStringLiteral("colorRole"), colorRole}};
}

QVariantList tagsOf(const Product &product)
{
    // The PLU tag always comes first; the others follow in this fixed order when present.
    QVariantList tags{tag(QStringLiteral("PLU ") + QString::number(product.pluId))};
    if (present(product.departmentName))
        tags << tag(*product.departmentName);
    if (present(product.groupName))
        tags << tag(*product.groupName);
    if (present(product.printerRoute))
        tags << tag(QStringLiteral("\u2192 ") + *product.printerRoute, QStringLiteral("print"));
    if (!product.buttonPosition)
        tags << tag(QStringLiteral("No button"), {}, QStringLiteral("outline"));
    return tags;
}

const QHash<int, QByteArray> &names()
{
    // The role names QML uses; rowOf reuses them as map keys.
    static const QHash<int, QByteArray> roles{
        {ProductRowsModel::PluIdRole, "pluId"},
        {ProductRowsModel::NameRole, "name"},
        {ProductRowsModel::ThumbSourceRole, "thumbSource"},
        {ProductRowsModel::ThumbLetterRole, "thumbLetter"},
        {ProductRowsModel::HasTintRole, "hasTint"},
        {ProductRowsModel::TintRole, "tint"},
        {ProductRowsModel::TagsRole, "tags"},
        {ProductRowsModel::PriceTextRole, "priceText"},
        {ProductRowsModel::NoPriceRole, "noPrice"},
        {ProductRowsModel::VatTextRole, "vatText"},
        {ProductRowsModel::StockTextRole, "stockText"},
        {ProductRowsModel::StockLevelRole, "stockLevel"},
        {ProductRowsModel::StockFractionRole, "stockFraction"},
    };
    return roles;
}

} // namespace

QVariant ProductRowsModel::field(const Product &product, int role)
{
    using Page = ProductsPageController;
    switch (role) {
    case PluIdRole:
        return product.pluId;
    case NameRole:
        return product.name;
    case ThumbSourceRole:
        return Page::thumbnailSource(product.imageUrl);
    case ThumbLetterRole:
        return Page::thumbnailLetter(product);
    case HasTintRole:
        // HasTint and Tint come from the same parse, so tint is an invalid QColor exactly when
        // hasTint is false.
        return Page::buttonColor(product.buttonColor).has_value();
    case TintRole:
        return Page::buttonColor(product.buttonColor).value_or(QColor());
    case TagsRole:
        return tagsOf(product);
    case PriceTextRole:
        return money(product.priceMinor);
    case NoPriceRole:
        // Zero and negative prices both count as no price.
        return product.priceMinor <= 0;
    case VatTextRole:
        return Page::vatText(product.taxPercentage);
    case StockTextRole:
        return Page::stockText(product.stockQuantity);
    case StockLevelRole:
        return Page::stockLevelOf(product.stockQuantity);
    case StockFractionRole: {
        const double stock = product.stockQuantity;
        // Share of a full bar clamped to [0, 1]: stock of half fullBar gives 0.5, negative stock
        // gives 0, and NaN or infinite stock gives 0.
        return std::isfinite(stock) ? std::min(1.0, std::max(0.0, stock / Page::fullBar)) : 0.0;
    }
    }
    // Unknown roles give an invalid QVariant.
    return {};
}

QVariantMap ProductRowsModel::rowOf(const Product &product)
{
    QVariantMap row;
    // Every role in names() becomes a key, so rowOf and data agree field for field.
    for (auto it = names().cbegin(); it != names().cend(); ++it)
        row.insert(QString::fromLatin1(it.value()), field(product, it.key()));
    return row;
}

ProductRowsModel::ProductRowsModel(QObject *parent)
    : QAbstractListModel(parent), m_products(std::make_shared<const std::vector<Product>>())
{
}

int ProductRowsModel::rowCount(const QModelIndex &parent) const
{
    // Flat list: a valid parent has no children.
    return parent.isValid() ? 0 : count();
}

QVariant ProductRowsModel::data(const QModelIndex &index, int role) const
{
    const Product *product = index.isValid() ? productAt(index.row()) : nullptr;
    return product ? field(*product, role) : QVariant();
}

QHash<int, QByteArray> ProductRowsModel::roleNames() const
{
    return names();
}

const Product *ProductRowsModel::productAt(int row) const
{
    // Both the row and the position it holds are checked, so a position outside the list returns
    // nullptr rather than reading past it.
    if (row < 0 || size_t(row) >= m_positions.size())
        return nullptr;
    const qsizetype position = m_positions[size_t(row)];
    return position >= 0 && size_t(position) < m_products->size() ? &(*m_products)[size_t(position)] : nullptr;
}

void ProductRowsModel::setRows(Products products, std::vector<qsizetype> positions)
{
    // A null list is treated as an empty one.
    if (!products)
        products = std::make_shared<const std::vector<Product>>();
    // Unchecked lookup: every position passed in must index into its list.
    const auto at = [](const Products &list, const std::vector<qsizetype> &order, size_t row) -> const Product & {
        return (*list)[size_t(order[row])];
    };
    const size_t before = m_positions.size();
    const size_t after = positions.size();
    // The rows both lists start and end with, by PLU; only what lies between is replaced.
    size_t head = 0;
    // Counts matching PLUs from the front.
    while (head < before && head < after
           && at(m_products, m_positions, head).pluId == at(products, positions, head).pluId)
        ++head;
    size_t tail = 0;
    // Counts matching PLUs from the back, limited to what the head left on both sides so no row is
    // counted twice. Example: old PLUs 1,2,3,4 and new 1,5,4 give head 1 and tail 1.
    while (tail < before - head && tail < after - head
           && at(m_products, m_positions, before - 1 - tail).pluId == at(products, positions, after - 1 - tail).pluId)
        ++tail;

    // Which kept rows show a changed product, read before the old list goes.
    std::vector<bool> changed(after, false);
    for (size_t row = 0; row < after; ++row) {
        const bool kept = row < head || row >= after - tail;
        if (kept) {
            // A tail row's old index keeps its distance from the end: in the example, new row 2
            // maps to old row 4 - (3 - 2) = 3.
            const size_t old = row < head ? row : before - (after - row);
            // Compared with Product's ==, so a kept row with an equal product is not reported.
            changed[row] = !(at(m_products, m_positions, old) == at(products, positions, row));
        }
    }

    // In the example, two old rows (1 and 2) are removed and one new row is inserted at 1.
    const size_t oldMiddle = before - head - tail;
    const size_t newMiddle = after - head - tail;
    if (oldMiddle > 0) {
        // Removal is reported while the old list is still current, so the view drops rows it can
        // still read.
        beginRemoveRows({}, int(head), int(head + oldMiddle - 1));
        m_positions.erase(m_positions.begin() + qsizetype(head), m_positions.begin() + qsizetype(head + oldMiddle));
        endRemoveRows();
    }
    // From here on every row reads the new list: the kept ones hold their new positions.
    for (size_t row = 0; row < head; ++row)
        m_positions[row] = positions[row];
    // Tail rows now sit right after the head, because the middle has been removed.
    for (size_t i = 0; i < tail; ++i)
        m_positions[head + i] = positions[after - tail + i];
    // No signal is sent between rewriting the kept positions and this swap, so a view never reads
    // a new position against the old list.
    m_products = std::move(products);
    if (newMiddle > 0) {
        beginInsertRows({}, int(head), int(head + newMiddle - 1));
        // Only the middle of the new positions is inserted; the head and tail are already in
        // place.
        m_positions.insert(m_positions.begin() + qsizetype(head), positions.begin() + qsizetype(head),
                           positions.begin() + qsizetype(head + newMiddle));
        endInsertRows();
    }
    // One report per run of changed rows: a pull that reprices everything is one signal.
    for (size_t row = 0; row < after;) {
        if (!changed[row]) {
            ++row;
            continue;
        }
        // Extends the run over adjacent changed rows, so changes in new rows 0 and 1 give one
        // dataChanged for 0 to 1.
        size_t last = row;
        while (last + 1 < after && changed[last + 1])
            ++last;
        // Indexes here are new rows; inserted middle rows are never marked changed, since the
        // insert already reported them.
        Q_EMIT dataChanged(index(int(row)), index(int(last)));
        row = last + 1;
    }
    // count only changes when the row total does.
    if (before != after)
        Q_EMIT countChanged();
}
