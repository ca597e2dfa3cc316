#pragma once

#include "data/local/app_database.h"
#include "data/local/records.h"
#include "ui/context/app_context.h"
#include "ui/management/product_dialog_controller.h"
#include "ui/management/product_rows_model.h"

#include <QColor>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <array>
#include <memory>
#include <optional>
#include <vector>

class ScreenTask;

// The rules of the Products screen: the terminal's catalogue from a live query, the summary
// cards over all products, the search, department and filter over the list, each row's texts,
// and the product and add-stock dialogs, whose writes change this terminal only. The list, the
// counts and the departments are worked out on a worker thread from each delivery of the
// catalogue, so a long one never holds up the screen.
class ProductsPageController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AppContext *appContext READ appContext WRITE setAppContext NOTIFY appContextChanged)
    // Until the first list worked out from the live query's rows.
    Q_PROPERTY(bool loading READ isLoading NOTIFY productsChanged)
    // The live query's failure; empty while it works.
    Q_PROPERTY(QString errorText READ errorText NOTIFY productsChanged)
    // Maps of filter (-1 for the stock value), label, value, colorRole and selected.
    Q_PROPERTY(QVariantList summary READ summaryList NOTIFY listChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY listChanged)
    // "" for all departments.
    Q_PROPERTY(QString department READ department WRITE setDepartment NOTIFY listChanged)
    Q_PROPERTY(int filter READ filterValue WRITE setFilterValue NOTIFY listChanged)
    // "All departments" first, then the distinct departments in code-unit order.
    Q_PROPERTY(QStringList departmentChoices READ departmentChoices NOTIFY productsChanged)
    Q_PROPERTY(bool hasDepartments READ hasDepartments NOTIFY productsChanged)
    // The products kept by the search, department and filter, by name.
    Q_PROPERTY(ProductRowsModel *rows READ rows CONSTANT)
    Q_PROPERTY(ProductDialogController *productDialog READ productDialog CONSTANT)
    // The add-stock dialog: its product's texts, the amounts and the chosen one.
    Q_PROPERTY(QString stockTitle READ stockTitle NOTIFY stockDialogChanged)
    Q_PROPERTY(QString onHandText READ onHandText NOTIFY stockDialogChanged)
    Q_PROPERTY(QString afterText READ afterText NOTIFY stockDialogChanged)
    Q_PROPERTY(QVariantList stockAmounts READ stockAmounts CONSTANT)
    Q_PROPERTY(double stockAmount READ stockAmount WRITE setStockAmount NOTIFY stockDialogChanged)

public:
    enum class Filter { All, LowStock, OutOfStock, NoPrice, Unassigned };
    Q_ENUM(Filter)

    static inline const QString allDepartments = QStringLiteral("All departments");
    static inline const QString searchHint = QStringLiteral("Search by name, PLU or department");
    static constexpr double lowStockLimit = 5;
    // The stock that fills a row's bar.
    static constexpr double fullBar = 20;

    using Products = ProductRowsModel::Products;
    // What the summary cards and the department drop-down show of one delivery.
    struct Overview
    {
        std::array<qsizetype, 5> counts{}; // by filter
        std::optional<qint64> stockValueMinor = 0;
        QStringList departments;
    };
    // One delivery's list for the chosen search, department and filter.
    struct Listing
    {
        Products products;
        std::shared_ptr<const std::vector<qsizetype>> byName; // positions in name order
        std::vector<qsizetype> kept;                            // positions shown, in name order
        std::optional<Overview> overview;                       // when worked out afresh
    };

    static QString labelOf(Filter filter);
    static bool matches(Filter filter, const Product &product);
    // Sum of price × stock over the products, half away from zero; nullopt beyond what pence hold.
    static std::optional<qint64> stockValueMinor(const std::vector<Product> &products);
    // Department, filter, then search (as typed; case ignored; also the PLU's digits), by name.
    static std::vector<Product> kept(const std::vector<Product> &products, const QString &department, Filter filter,
                                     const QString &search);
    // Positions of the products by name, comparing code units; equal names keep the store's order.
    static std::vector<qsizetype> nameOrder(const std::vector<Product> &products);
    // kept() as positions, given the name order.
    static std::vector<qsizetype> keptPositions(const std::vector<Product> &products,
                                                const std::vector<qsizetype> &byName, const QString &department,
                                                Filter filter, const QString &search);
    static Overview overviewOf(const std::vector<Product> &products);
    // The list of a delivery; its name order and overview are worked out when byName is null.
    static Listing listingOf(Products products, std::shared_ptr<const std::vector<qsizetype>> byName,
                             const QString &department, Filter filter, const QString &search);
    static QStringList departmentsOf(const std::vector<Product> &products);
    // A button colour text: "#" removed, hex digits; six or fewer are opaque, seven or eight carry
    // alpha; more than eight, or anything not hex, is no colour.
    static std::optional<QColor> buttonColor(const std::optional<QString> &text);
    // The picture a row shows: an http or https address only (no credentials are sent with it).
    static QString thumbnailSource(const std::optional<QString> &imageUrl);
    // The emoji, else the first user-perceived character of the name in upper case.
    static QString thumbnailLetter(const Product &product);
    // "Out", or the stock with no decimals when whole, else one.
    static QString stockText(double stock);
    static QString quantityText(double quantity);
    // "20% VAT", "12.5% VAT".
    static QString vatText(double rate);
    // "out" (none on hand), "low" (above 0 and at most lowStockLimit) or "ok".
    static QString stockLevelOf(double stock);
    static QVariantMap rowOf(const Product &product) { return ProductRowsModel::rowOf(product); }

    explicit ProductsPageController(QObject *parent = nullptr);

    AppContext *appContext() const { return m_context; }
    void setAppContext(AppContext *context);

    bool isLoading() const;
    QString errorText() const;
    const std::vector<Product> &products() const;
    QVariantList summaryList() const;
    QString searchText() const { return m_search; }
    void setSearchText(const QString &text);
    QString department() const { return m_department; }
    void setDepartment(const QString &department);
    int filterValue() const { return static_cast<int>(m_filter); }
    void setFilterValue(int filter);
    QStringList departmentChoices() const;
    bool hasDepartments() const;
    ProductRowsModel *rows() const { return m_rows; }
    ProductDialogController *productDialog() const { return m_productDialog; }

    QString stockTitle() const;
    QString onHandText() const;
    QString afterText() const;
    QVariantList stockAmounts() const;
    double stockAmount() const { return m_stockAmount; }
    void setStockAmount(double amount);

    // The department drop-down: index 0 is all departments.
    Q_INVOKABLE void chooseDepartment(int index);
    // Opens the product dialog or the add-stock dialog on the product with this PLU.
    Q_INVOKABLE bool openProduct(qint64 pluId);
    Q_INVOKABLE bool openStock(qint64 pluId);
    // "Save" of the product dialog: false (dialog stays open, fields marked) when a field does
    // not read; otherwise writes and returns true.
    Q_INVOKABLE bool saveProduct();
    // "Add" of the add-stock dialog.
    Q_INVOKABLE void addStock();

    QCoro::Task<bool> saveProductTask();
    // Works the list out again for the latest delivery and choices; a newer call wins.
    QCoro::Task<> refreshTask();
    QCoro::Task<> addStockTask();

Q_SIGNALS:
    void appContextChanged();
    void productsChanged();
    void listChanged();
    void stockDialogChanged();
    // For the shell's message bar.
    void message(const QString &text, int durationMs);

private:
    std::optional<Product> productWith(qint64 pluId) const;
    void refresh();
    void show(Listing listing);

    QPointer<AppContext> m_context;
    QString m_search;
    QString m_department;
    Filter m_filter = Filter::All;
    ProductRowsModel *m_rows;
    // The delivery the list was worked out from, with its name order and overview.
    Products m_listed;
    std::shared_ptr<const std::vector<qsizetype>> m_byName;
    Overview m_overview;
    bool m_ready = false;
    ProductDialogController *m_productDialog;
    std::optional<Product> m_stockProduct;
    double m_stockAmount = 1;
    ScreenTask *m_listing;
    ScreenTask *m_saving;
    ScreenTask *m_stocking;
};
