#pragma once

#include "data/local/records.h"

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <vector>

// The Products screen's list: some products of one delivery of the catalogue, in the order
// given. A row's texts are worked out when the view asks for them, so a long catalogue costs
// the view only the rows it shows.
class ProductRowsModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the Products screen's controller")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        PluIdRole = Qt::UserRole + 1,
        NameRole,
        ThumbSourceRole,
        ThumbLetterRole,
        HasTintRole,
        TintRole,
        TagsRole,
        PriceTextRole,
        NoPriceRole,
        VatTextRole,
        StockTextRole,
        StockLevelRole,
        StockFractionRole,
    };
    Q_ENUM(Role)

    using Products = std::shared_ptr<const std::vector<Product>>;

    // One field of a product's row, by role.
    static QVariant field(const Product &product, int role);
    // Every field of a product's row, by role name.
    static QVariantMap rowOf(const Product &product);

    explicit ProductRowsModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_positions.size()); }
    // The product of a row; nullptr out of range.
    const Product *productAt(int row) const;

    // Shows the products at these positions of the list. Rows kept at the head and the tail
    // (by PLU) stay, and only those whose product changed are reported, so the view keeps its
    // delegates and its place.
    void setRows(Products products, std::vector<qsizetype> positions);

Q_SIGNALS:
    void countChanged();

private:
    Products m_products;
    std::vector<qsizetype> m_positions;
};
