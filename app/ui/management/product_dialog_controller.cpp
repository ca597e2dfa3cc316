/*
 * Holds the product dialog's editable texts and turns them into a ProductEdit. open fills the
 * texts from a stored product with the same formatting helpers the fields are later read back
 * from, and the setters keep the raw typed text. read parses each field against its bounds, sets
 * or clears that field's error, and returns an edit only when all three read. The route is chosen
 * by index into a fixed table of labels and stored values.
 */
#include "ui/management/product_dialog_controller.h"

#include "core/rounding.h"

#include <cmath>

namespace {

// A routing choice: the label shown and the value stored, where nullopt means the product goes to
// no printer.
struct Route
{
    QString label;
    std::optional<QString> value;
};

const QList<Route> &routes()
{
    static const QList<Route> list{
        {QStringLiteral("Not sent to kitchen"), std::nullopt},
        {QStringLiteral("Kitchen"), QStringLiteral("kitchen")},
        {QStringLiteral("Bar"), QStringLiteral("bar")},
    };
    return list;
}

bool hasFraction(double value)
{
    // Infinite and NaN values count as whole, so they are printed with no decimals.
    return std::isfinite(value) && std::floor(value) != value;
}

// The typed number within [lo, hi]; the error text otherwise.
std::optional<double> readField(const QString &text, double lo, double hi, const QString &unreadable,
                                const QString &outOfRange, QString *error)
{
    // Any text finiteDecimal cannot read, empty text included, gets the unreadable message.
    const std::optional<double> value = rounding::finiteDecimal(text);
    if (!value) {
        *error = unreadable;
        return std::nullopt;
    }
    // Both bounds are inclusive: 0 and the maximum are accepted.
    if (*value < lo || *value > hi) {
        *error = outOfRange;
        return std::nullopt;
    }
    // Success clears the field's old error; error must not be null.
    error->clear();
    return value;
}

} // namespace

QString ProductDialogController::priceFieldText(qint64 priceMinor)
{
    // Whole-number arithmetic: exact for every stored price.
    const bool negative = priceMinor < 0;
    // Negating in unsigned arithmetic stays defined even for the smallest qint64. Example: -450
    // gives magnitude 450, shown as "-4.50"; 5 shows as "0.05".
    const quint64 magnitude = negative ? 0 - static_cast<quint64>(priceMinor) : static_cast<quint64>(priceMinor);
    return (negative ? QStringLiteral("-") : QString()) + QString::number(magnitude / 100) + QLatin1Char('.')
           + QStringLiteral("%1").arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}

QString ProductDialogController::stockFieldText(double stock)
{
    // 12 shows as "12" and 12.5 as "12.50".
    return QString::number(stock, 'f', hasFraction(stock) ? 2 : 0);
}

QString ProductDialogController::taxFieldText(double rate)
{
    // 20 shows as "20" and 17.5 as "17.5".
    return QString::number(rate, 'f', hasFraction(rate) ? 1 : 0);
}

std::optional<qint64> ProductDialogController::penceOf(double pounds)
{
    return rounding::roundHalfAway(pounds * 100);
}

ProductDialogController::ProductDialogController(QObject *parent) : QObject(parent) {}

void ProductDialogController::open(const Product &product)
{
    m_product = product;
    m_price = priceFieldText(product.priceMinor);
    m_stock = stockFieldText(product.stockQuantity);
    m_tax = taxFieldText(product.taxPercentage);
    // Stays -1 when the stored route matches no entry; if several match, the last one wins.
    m_routeIndex = -1;
    for (int i = 0; i < routes().size(); ++i) {
        if (routes().at(i).value == product.printerRoute)
            m_routeIndex = i;
    }
    m_priceError.clear();
    m_stockError.clear();
    m_taxError.clear();
    Q_EMIT openedChanged();
    Q_EMIT fieldsChanged();
    Q_EMIT errorsChanged();
}

void ProductDialogController::setPriceText(const QString &text)
{
    if (m_price == text)
        return;
    m_price = text;
    Q_EMIT fieldsChanged();
}

void ProductDialogController::setStockText(const QString &text)
{
    if (m_stock == text)
        return;
    m_stock = text;
    Q_EMIT fieldsChanged();
}

void ProductDialogController::setTaxText(const QString &text)
{
    if (m_tax == text)
        return;
    m_tax = text;
    Q_EMIT fieldsChanged();
}

void ProductDialogController::setRouteIndex(int index)
{
    // -1 is allowed so the view can show no choice; other out-of-range indexes are ignored.
    if (index < -1 || index >= routes().size() || index == m_routeIndex)
        return;
    m_routeIndex = index;
    Q_EMIT fieldsChanged();
}

QStringList ProductDialogController::routeChoices() const
{
    QStringList labels;
    for (const Route &route : routes())
        labels << route.label;
    return labels;
}

std::optional<ProductEdit> ProductDialogController::read()
{
    // All three fields are read even when one fails, so every bad field shows its error at once.
    const std::optional<double> price =
        readField(m_price, 0, maxPricePounds, QStringLiteral("Enter the price in pounds, such as 4.50."),
                  QStringLiteral("Enter a price from 0 to 100000."), &m_priceError);
    const std::optional<double> stock =
        readField(m_stock, -maxStock, maxStock, QStringLiteral("Enter the stock as a number, such as 12."),
                  QStringLiteral("Enter a stock from -1000000 to 1000000."), &m_stockError);
    const std::optional<double> tax =
        readField(m_tax, 0, maxTaxPercentage, QStringLiteral("Enter the VAT rate as a number, such as 20."),
                  QStringLiteral("Enter a VAT rate from 0 to 100."), &m_taxError);
    Q_EMIT errorsChanged();
    // penceOf can still refuse a price that passed its range check; read then returns nullopt.
    const std::optional<qint64> pence = price ? penceOf(*price) : std::nullopt;
    if (!pence || !stock || !tax)
        return std::nullopt;
    ProductEdit edit;
    edit.priceMinor = *pence;
    edit.stockQuantity = *stock;
    edit.taxPercentage = *tax;
    // With no route chosen (-1), the product's stored route is written back unchanged.
    edit.printerRoute = m_routeIndex >= 0 ? routes().at(m_routeIndex).value : m_product.printerRoute;
    return edit;
}
