#include "data/local/migrations.h"

#include "data/local/app_database.h"

namespace {

struct AddColumn
{
    const TableDesc &(*table)();
    const char *column;
};

struct Step
{
    int toVersion;
    QList<const TableDesc &(*)()> creates;
    QList<AddColumn> adds;
    QString plainStatement;
};

const QList<Step> &steps()
{
    static const QList<Step> all = {
        {2, {}, {{AppDatabase::orders, "discount_minor"}, {AppDatabase::orders, "covers"},
                 {AppDatabase::orders, "notes"}, {AppDatabase::orders, "customer_name"}}, {}},
        {3,
         {AppDatabase::tillSessions, AppDatabase::diningTables, AppDatabase::customers, AppDatabase::loyaltyEntries},
         {{AppDatabase::products, "button_position"}, {AppDatabase::products, "button_color"},
          {AppDatabase::products, "printer_route"}, {AppDatabase::orders, "session_id"},
          {AppDatabase::orders, "customer_id"}, {AppDatabase::orders, "split_from_order_id"}},
         {}},
        {4, {AppDatabase::mixMatchDeals, AppDatabase::mixMatchProducts},
         {{AppDatabase::orders, "manual_discount_minor"}},
         QStringLiteral("UPDATE orders SET manual_discount_minor = discount_minor")},
        {5, {}, {{AppDatabase::orderLines, "line_discount_minor"}}, {}},
        {6, {}, {{AppDatabase::orders, "customer_discount_type"}, {AppDatabase::orders, "customer_discount_value"}}, {}},
        {7, {}, {{AppDatabase::products, "emoji"}, {AppDatabase::products, "image_url"}}, {}},
    };
    return all;
}

} // namespace

void migrateToCurrent(Connection &connection)
{
    const auto rows = connection.query(QStringLiteral("PRAGMA user_version;"));
    const qint64 from = rows.empty() ? 0 : std::get<qint64>(rows.front().values().front());
    if (from == AppDatabase::kSchemaVersion)
        return;
    connection.transaction([&](Connection &c) {
        if (from == 0) {
            for (const TableDesc *table : AppDatabase::allTables())
                c.execute(table->createStatement());
        } else {
            // A version above the present one meets no step's condition and is just rewritten.
            for (const Step &step : steps()) {
                if (from >= step.toVersion)
                    continue;
                for (auto table : step.creates)
                    c.execute(table().createStatement());
                for (const AddColumn &add : step.adds)
                    c.execute(add.table().addColumnStatement(QString::fromLatin1(add.column)));
                if (!step.plainStatement.isEmpty())
                    c.execute(step.plainStatement);
            }
        }
        c.execute(QStringLiteral("PRAGMA user_version = %1;").arg(AppDatabase::kSchemaVersion));
    });
}
