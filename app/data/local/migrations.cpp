#include "data/local/migrations.h"

#include "data/local/app_database.h"

#include <QHash>
#include <QSet>
#include <algorithm>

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

QString IndexDesc::createStatement() const
{
    QStringList quoted;
    for (const QString &column : columns)
        quoted << QLatin1Char('"') + column + QLatin1Char('"');
    return QStringLiteral("CREATE INDEX IF NOT EXISTS \"%1\" ON \"%2\" (%3);")
        .arg(name, table, quoted.join(QStringLiteral(", ")));
}

const QList<IndexDesc> &storeIndexes()
{
    static const QList<IndexDesc> all = {
        // The X and Z reports walk a session's closed orders in id order, so their lines and
        // payments are met in the order of those indexes and no order row is read: every order
        // figure the reports add up is in it.
        {QStringLiteral("orders_by_session"), QStringLiteral("orders"),
         {QStringLiteral("session_id"), QStringLiteral("status"), QStringLiteral("id"), QStringLiteral("total_minor"),
          QStringLiteral("discount_minor"), QStringLiteral("tax_minor"), QStringLiteral("gratuity_minor")}},
        // Bills on tables and parked bills.
        {QStringLiteral("orders_by_status"), QStringLiteral("orders"),
         {QStringLiteral("status"), QStringLiteral("table_number")}},
        // An order's lines in the order they were rung up, without a sort on every tap.
        {QStringLiteral("order_lines_by_order"), QStringLiteral("order_lines"), {QStringLiteral("order_id")}},
        // A product's line on an order, and every figure of the lines the reports add up.
        {QStringLiteral("order_lines_by_order_and_plu"), QStringLiteral("order_lines"),
         {QStringLiteral("order_id"), QStringLiteral("plu_id"), QStringLiteral("quantity"),
          QStringLiteral("unit_price_minor")}},
        {QStringLiteral("payments_by_order"), QStringLiteral("payments"),
         {QStringLiteral("order_id"), QStringLiteral("method"), QStringLiteral("amount_minor")}},
        // The outbox in sending order, and the unsent record of an order.
        {QStringLiteral("outbox_entries_by_created_at"), QStringLiteral("outbox_entries"), {QStringLiteral("created_at")}},
        {QStringLiteral("outbox_entries_by_entity"), QStringLiteral("outbox_entries"),
         {QStringLiteral("entity_id"), QStringLiteral("entity")}},
        // A bill's tenders while it is being paid.
        {QStringLiteral("tenders_by_order"), QStringLiteral("tenders"), {QStringLiteral("order_id")}},
    };
    return all;
}

namespace {

// The text SQLite keeps for an index once it is made.
QString storedStatement(const IndexDesc &index)
{
    QString sql = index.createStatement();
    sql.replace(QStringLiteral("CREATE INDEX IF NOT EXISTS"), QStringLiteral("CREATE INDEX"));
    sql.chop(1);
    return sql;
}

} // namespace

void ensureIndexes(Connection &connection)
{
    try {
        QHash<QString, QSet<QString>> columns;
        for (const IndexDesc &index : storeIndexes()) {
            if (columns.contains(index.table))
                continue;
            QSet<QString> &names = columns[index.table];
            for (const SqlRow &row : connection.query(QStringLiteral("SELECT name FROM pragma_table_info(?)"), {index.table})) {
                if (const auto *name = std::get_if<QString>(&row.values().front()))
                    names.insert(*name);
            }
        }
        // An index of ours kept by an earlier build under the same name but with other columns
        // is made again, else the lookups it was widened for would still read the table rows.
        QHash<QString, QString> existing;
        for (const SqlRow &row : connection.query(
                 QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL"))) {
            const auto *name = std::get_if<QString>(&row.values()[0]);
            const auto *sql = std::get_if<QString>(&row.values()[1]);
            if (name && sql)
                existing.insert(*name, *sql);
        }
        // One transaction, so a file that needs them all pays for one commit.
        connection.transaction([&](Connection &c) {
            for (const IndexDesc &index : storeIndexes()) {
                const QSet<QString> &present = columns.value(index.table);
                if (!std::all_of(index.columns.begin(), index.columns.end(),
                                 [&](const QString &column) { return present.contains(column); }))
                    continue;
                try {
                    const auto kept = existing.constFind(index.name);
                    if (kept != existing.cend() && *kept != storedStatement(index))
                        c.execute(QStringLiteral("DROP INDEX \"%1\"").arg(index.name));
                    c.execute(index.createStatement());
                } catch (const StoreError &) {
                    // Without this index the file is slower, not wrong.
                }
            }
        });
    } catch (const std::exception &) {
        // As above: a full disk or a locked file must not keep the till from opening.
    }
}

void addMissingTablesAndColumns(Connection &connection)
{
    QList<QPair<const TableDesc *, QString>> missing;
    for (const TableDesc *table : AppDatabase::allTables()) {
        QSet<QString> present;
        for (const SqlRow &row : connection.query(QStringLiteral("SELECT name FROM pragma_table_info(?)"), {table->name()})) {
            if (const auto *name = std::get_if<QString>(&row.values().front()))
                present.insert(*name);
        }
        if (present.isEmpty()) {
            missing.append({table, QString()});
            continue;
        }
        for (const ColumnDesc &column : table->columns()) {
            if (!present.contains(column.name))
                missing.append({table, column.name});
        }
    }
    if (missing.isEmpty())
        return; // the usual opening writes nothing
    // Every read names these, so a file that cannot take one cannot be used: the opening fails as
    // a failed upgrade does, and the next opening tries again.
    connection.transaction([&](Connection &c) {
        for (const auto &[table, column] : missing)
            c.execute(column.isEmpty() ? table->createStatement() : table->addColumnStatement(column));
    });
}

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
