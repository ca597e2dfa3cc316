#pragma once

#include "data/catalogue/catalogue_store.h"
#include "data/local/records.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

// The rules of the product dialog: the price, stock and VAT rate as typed, the kitchen route, and
// reading them into an edit. A field that does not read as a number, or reads as one out of its
// range, refuses the save and carries its own error text (a typed letter must not store 0 and
// sell the product free).
class ProductDialogController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the Products screen")
    Q_PROPERTY(QString titleText READ titleText NOTIFY openedChanged)
    Q_PROPERTY(QString pluText READ pluText NOTIFY openedChanged)
    Q_PROPERTY(QString priceText READ priceText WRITE setPriceText NOTIFY fieldsChanged)
    Q_PROPERTY(QString stockText READ stockText WRITE setStockText NOTIFY fieldsChanged)
    Q_PROPERTY(QString taxText READ taxText WRITE setTaxText NOTIFY fieldsChanged)
    Q_PROPERTY(QString priceError READ priceError NOTIFY errorsChanged)
    Q_PROPERTY(QString stockError READ stockError NOTIFY errorsChanged)
    Q_PROPERTY(QString taxError READ taxError NOTIFY errorsChanged)
    // Index into routeChoices; -1 when the stored route is none of them (it is kept on save).
    Q_PROPERTY(int routeIndex READ routeIndex WRITE setRouteIndex NOTIFY fieldsChanged)
    Q_PROPERTY(QStringList routeChoices READ routeChoices CONSTANT)
    Q_PROPERTY(QString noteText READ noteText CONSTANT)

public:
    // Sane bounds; anything outside is a slip of the finger.
    static constexpr double maxPricePounds = 100000;
    static constexpr double maxStock = 1000000;
    static constexpr double maxTaxPercentage = 100;

    static inline const QString note = QStringLiteral(
        "Changes apply to this terminal only; the next catalogue refresh replaces them. Names, departments and buttons "
        "are set in the back office.");

    static QString priceFieldText(qint64 priceMinor);
    static QString stockFieldText(double stock);
    static QString taxFieldText(double rate);
    // Half away from zero from the number as typed in pounds (1.005 gives 100, as a double does).
    static std::optional<qint64> penceOf(double pounds);

    explicit ProductDialogController(QObject *parent = nullptr);

    // Sets the fields from the product; errors are cleared.
    void open(const Product &product);
    const Product &product() const { return m_product; }

    QString titleText() const { return m_product.name; }
    QString pluText() const { return QStringLiteral("PLU ") + QString::number(m_product.pluId); }
    QString priceText() const { return m_price; }
    void setPriceText(const QString &text);
    QString stockText() const { return m_stock; }
    void setStockText(const QString &text);
    QString taxText() const { return m_tax; }
    void setTaxText(const QString &text);
    QString priceError() const { return m_priceError; }
    QString stockError() const { return m_stockError; }
    QString taxError() const { return m_taxError; }
    int routeIndex() const { return m_routeIndex; }
    void setRouteIndex(int index);
    QStringList routeChoices() const;
    QString noteText() const { return note; }

    // The edit the fields read as; nullopt (with the fields' errors set) when one does not.
    std::optional<ProductEdit> read();

Q_SIGNALS:
    void openedChanged();
    void fieldsChanged();
    void errorsChanged();

private:
    Product m_product;
    QString m_price;
    QString m_stock;
    QString m_tax;
    QString m_priceError;
    QString m_stockError;
    QString m_taxError;
    int m_routeIndex = 0;
};
