/*
 * Declares each table's row record and change record, both generated from one X-macro column list
 * per table. A row record holds one field per column in column order, can be visited by member
 * name and SQL name, and compares and hashes field by field; its table() and toJson() are defined
 * in records.cpp from the same list. A change record, named ...Companion, holds each column as a
 * Value that is absent, null or present, plus a rowid on some tables. Its static insert takes
 * exactly the columns TableDesc marks required, so one edit to a column list changes the record,
 * its description and its CREATE TABLE text together.
 */
#pragma once

#include "data/local/record_support.h"

// Row records (one per table, fields in column order) and change records (one per written table)
// are generated from one column list per table, so the records, the table descriptions and the
// CREATE TABLE texts cannot drift apart.
//
// Column list entry: X(field, "sql_name", Kind, nullable, "default", "constraint", since)

#define TILOMA_NOW "(CAST(strftime('%s', CURRENT_TIMESTAMP) AS INTEGER))"

// name and price_minor are neither nullable nor defaulted, so they are required and
// ProductsCompanion::insert takes them. plu_id, the single integer key, is not required.
#define TILOMA_PRODUCTS_COLUMNS(X) \
    X(pluId, "plu_id", Integer, false, "", "", 1) \
    X(name, "name", Text, false, "", "", 1) \
    X(departmentName, "department_name", Text, true, "", "", 1) \
    X(groupName, "group_name", Text, true, "", "", 1) \
    X(accountingCode, "accounting_code", Text, true, "", "", 1) \
    X(priceMinor, "price_minor", Integer, false, "", "", 1) \
    X(taxPercentage, "tax_percentage", Real, false, "0.0", "", 1) \
    X(stockQuantity, "stock_quantity", Real, false, "0.0", "", 1) \
    X(buttonPosition, "button_position", Integer, true, "", "", 3) \
    X(buttonColor, "button_color", Text, true, "", "", 3) \
    X(printerRoute, "printer_route", Text, true, "", "", 3) \
    X(emoji, "emoji", Text, true, "", "", 7) \
    X(imageUrl, "image_url", Text, true, "", "", 7)

// id is the only required column, because every other column is nullable or has a default; that is
// why OrdersCompanion::insert takes only id. created_at defaults to TILOMA_NOW, whole seconds
// since the epoch, which is the unit fromSql reads back.
#define TILOMA_ORDERS_COLUMNS(X) \
    X(id, "id", Text, false, "", "", 1) \
    X(status, "status", Text, false, "'open'", "", 1) \
    X(tableNumber, "table_number", Integer, true, "", "", 1) \
    X(clerkPin, "clerk_pin", Text, true, "", "", 1) \
    X(sessionId, "session_id", Text, true, "", "", 3) \
    X(customerId, "customer_id", Text, true, "", "", 3) \
    X(splitFromOrderId, "split_from_order_id", Text, true, "", "", 3) \
    X(subtotalMinor, "subtotal_minor", Integer, false, "0", "", 1) \
    X(manualDiscountMinor, "manual_discount_minor", Integer, false, "0", "", 4) \
    X(discountMinor, "discount_minor", Integer, false, "0", "", 2) \
    X(taxMinor, "tax_minor", Integer, false, "0", "", 1) \
    X(totalMinor, "total_minor", Integer, false, "0", "", 1) \
    X(covers, "covers", Integer, true, "", "", 2) \
    X(notes, "notes", Text, true, "", "", 2) \
    X(customerName, "customer_name", Text, true, "", "", 2) \
    X(customerDiscountType, "customer_discount_type", Text, false, "'none'", "", 6) \
    X(customerDiscountValue, "customer_discount_value", Integer, false, "0", "", 6) \
    X(createdAt, "created_at", DateTime, false, TILOMA_NOW, "", 1) \
    X(closedAt, "closed_at", DateTime, true, "", "", 1) \
    X(syncedAt, "synced_at", DateTime, true, "", "", 1) \
    X(gratuityMinor, "gratuity_minor", Integer, false, "0", "", 7)

// order_id must name an existing order's id through its REFERENCES clause. quantity defaults to
// 1.0 and line_discount_minor to 0, so neither has to be given on insert.
#define TILOMA_ORDER_LINES_COLUMNS(X) \
    X(id, "id", Text, false, "", "", 1) \
    X(orderId, "order_id", Text, false, "", "REFERENCES orders (id)", 1) \
    X(pluId, "plu_id", Integer, false, "", "", 1) \
    X(name, "name", Text, false, "", "", 1) \
    X(quantity, "quantity", Real, false, "1.0", "", 1) \
    X(unitPriceMinor, "unit_price_minor", Integer, false, "", "", 1) \
    X(taxPercentage, "tax_percentage", Real, false, "0.0", "", 1) \
    X(notes, "notes", Text, true, "", "", 1) \
    X(lineDiscountMinor, "line_discount_minor", Integer, false, "0", "", 5)

// taken_at is filled with the insert time by default, so a payment insert needs id, order_id,
// method and amount_minor.
#define TILOMA_PAYMENTS_COLUMNS(X) \
    X(id, "id", Text, false, "", "", 1) \
    X(orderId, "order_id", Text, false, "", "REFERENCES orders (id)", 1) \
    X(method, "method", Text, false, "", "", 1) \
    X(amountMinor, "amount_minor", Integer, false, "", "", 1) \
    X(takenAt, "taken_at", DateTime, false, TILOMA_NOW, "", 1)

// A bill's tenders as they are taken, until its closing turns them into payments. kind is the
// tender kind's name ("cash", "card", "manualCard", "giftCard", "deposit"); reference the gift
// card's code, the deposit's reference or the card payment's intent id; state "taken", or
// "pending" for a card payment whose outcome the till has not heard; session_id the card
// machine's terminal session of a card payment sent to one; change_minor the change handed back
// with it to the payer of a split bill's share (amount_minor stays what was tendered).
#define TILOMA_TENDERS_COLUMNS(X) \
    X(id, "id", Text, false, "", "", 7) \
    X(orderId, "order_id", Text, false, "", "REFERENCES orders (id)", 7) \
    X(kind, "kind", Text, false, "", "", 7) \
    X(amountMinor, "amount_minor", Integer, false, "", "", 7) \
    X(reference, "reference", Text, true, "", "", 7) \
    X(state, "state", Text, false, "'taken'", "", 7) \
    X(takenAt, "taken_at", DateTime, false, TILOMA_NOW, "", 7) \
    X(sessionId, "session_id", Text, true, "", "", 7) \
    X(changeMinor, "change_minor", Integer, true, "", "", 7)

// attempts starts at 0 and created_at at the insert time, so an outbox insert needs only id,
// entity, entity_id and payload.
#define TILOMA_OUTBOX_ENTRIES_COLUMNS(X) \
    X(id, "id", Text, false, "", "", 1) \
    X(entity, "entity", Text, false, "", "", 1) \
    X(entityId, "entity_id", Text, false, "", "", 1) \
    X(payload, "payload", Text, false, "", "", 1) \
    X(attempts, "attempts", Integer, false, "0", "", 1) \
    X(lastError, "last_error", Text, true, "", "", 1) \
    X(createdAt, "created_at", DateTime, false, TILOMA_NOW, "", 1)

// Only id is required; opened_at takes the insert time, and opening_float_minor takes 0.
#define TILOMA_TILL_SESSIONS_COLUMNS(X) \
    X(id, "id", Text, false, "", "", 3) \
    X(openedAt, "opened_at", DateTime, false, TILOMA_NOW, "", 3) \
    X(closedAt, "closed_at", DateTime, true, "", "", 3) \
    X(zNumber, "z_number", Integer, true, "", "", 3) \
    X(openingFloatMinor, "opening_float_minor", Integer, false, "0", "", 3)

// number is the single integer key and label is nullable, which leaves no required column.
#define TILOMA_DINING_TABLES_COLUMNS(X) \
    X(number, "number", Integer, false, "", "", 3) \
    X(label, "label", Text, true, "", "", 3)

// id and name are required, and points_balance starts at 0.
#define TILOMA_CUSTOMERS_COLUMNS(X) \
    X(id, "id", Text, false, "", "", 3) \
    X(name, "name", Text, false, "", "", 3) \
    X(phone, "phone", Text, true, "", "", 3) \
    X(email, "email", Text, true, "", "", 3) \
    X(cardNumber, "card_number", Text, true, "", "", 3) \
    X(pointsBalance, "points_balance", Integer, false, "0", "", 3) \
    X(membershipExpiry, "membership_expiry", DateTime, true, "", "", 3) \
    X(syncedAt, "synced_at", DateTime, true, "", "", 3)

// customer_id must name an existing customer through its REFERENCES clause, while order_id is free
// text and may be null.
#define TILOMA_LOYALTY_ENTRIES_COLUMNS(X) \
    X(id, "id", Text, false, "", "", 3) \
    X(customerId, "customer_id", Text, false, "", "REFERENCES customers (id)", 3) \
    X(orderId, "order_id", Text, true, "", "", 3) \
    X(points, "points", Integer, false, "", "", 3) \
    X(reason, "reason", Text, false, "", "", 3) \
    X(createdAt, "created_at", DateTime, false, TILOMA_NOW, "", 3)

// active is a Boolean stored as INTEGER. The CHECK limits the stored value to 0 or 1, and id, the
// single integer key, is not required on insert.
#define TILOMA_MIX_MATCH_DEALS_COLUMNS(X) \
    X(id, "id", Integer, false, "", "", 4) \
    X(name, "name", Text, false, "", "", 4) \
    X(triggerQty, "trigger_qty", Integer, false, "2", "", 4) \
    X(dealPriceMinor, "deal_price_minor", Integer, false, "", "", 4) \
    X(active, "active", Boolean, false, "1", "CHECK (\"active\" IN (0, 1))", 4)

// The two columns together form the primary key, so each pair of deal_id and plu_id is unique and
// both columns are required on insert.
#define TILOMA_MIX_MATCH_PRODUCTS_COLUMNS(X) \
    X(dealId, "deal_id", Integer, false, "", "", 4) \
    X(pluId, "plu_id", Integer, false, "", "", 4)

// In TILOMA_REC_FIELD and TILOMA_CMP_FIELD fld names a member, which cannot take parentheses.
#define TILOMA_REC_FIELD(fld, sql, kind, nullable, def, cons, since) \
    RecordField<ColumnKind::kind, nullable> fld{}; // NOLINT(bugprone-macro-parentheses)
// Passes the member name as text, the SQL name and the field itself. Row records use it in both
// visit and visitMutable, and change records use it in visit.
#define TILOMA_REC_VISIT(fld, sql, kind, nullable, def, cons, since) visitor(#fld, sql, fld);
// Each column adds "&& fieldEqual(...)" after the leading true in operator==, so a row compares
// equal only when every field does.
#define TILOMA_REC_EQ(fld, sql, kind, nullable, def, cons, since) &&records::fieldEqual(fld, other.fld)
// A change field carries no nullability of its own: it may hold null even for a NOT NULL column,
// and checkWrite is what refuses that.
#define TILOMA_CMP_FIELD(fld, sql, kind, nullable, def, cons, since) Value<KindType<ColumnKind::kind>> fld; // NOLINT(bugprone-macro-parentheses)

// Field initialisers are value-initialised through {}, so a default-built row record starts from
// each field type's empty value.
#define TILOMA_DEFINE_ROW_RECORD(Name, COLUMNS) \
    struct Name \
    { \
        COLUMNS(TILOMA_REC_FIELD) \
        static constexpr const char *recordName = #Name; \
        static const TableDesc &table(); \
        template<typename V> void visit(V &&visitor) const { COLUMNS(TILOMA_REC_VISIT) } \
        template<typename V> void visitMutable(V &&visitor) { COLUMNS(TILOMA_REC_VISIT) } \
        bool operator==(const Name &other) const { return true COLUMNS(TILOMA_REC_EQ); } \
        ColumnValues columnValues() const { return records::rowColumnValues(*this); } \
        Json toJson() const; \
        QString toString() const { return records::rowText(*this); } \
    }; \
    inline size_t qHash(const Name &record, size_t seed = 0) { return records::rowHash(record) ^ seed; }

// operator== and qHash both go through columnValues, so two changes that yield the same column
// list compare equal and hash alike. __VA_ARGS__ places the static insert declaration inside the
// struct.
#define TILOMA_DEFINE_CHANGE_RECORD(Name, Row, COLUMNS, ROWID_FIELD, ROWID_VISIT, ...) \
    struct Name \
    { \
        COLUMNS(TILOMA_CMP_FIELD) \
        ROWID_FIELD \
        static constexpr const char *recordName = #Name; \
        static const TableDesc &table() { return Row::table(); } \
        template<typename V> void visit(V &&visitor) const { COLUMNS(TILOMA_REC_VISIT) ROWID_VISIT } \
        ColumnValues columnValues() const { return records::changeColumnValues(*this); } \
        QString toString() const { return records::changeText(*this); } \
        bool operator==(const Name &other) const \
        { \
            return records::columnValuesEqual(columnValues(), other.columnValues()); \
        } \
        __VA_ARGS__; \
    }; \
    inline size_t qHash(const Name &change, size_t seed = 0) \
    { \
        return records::columnValuesHash(change.columnValues()) ^ seed; \
    }

// Used for tables whose description passes hasRowid true. The field is visited as "rowid" under
// both its member name and its SQL name.
#define TILOMA_ROWID Value<qint64> rowid;
#define TILOMA_ROWID_VISIT visitor("rowid", "rowid", rowid);
#define TILOMA_NO_ROWID

// The record name must match the one given to TILOMA_TABLE in records.cpp, which defines table()
// and toJson() for it.
TILOMA_DEFINE_ROW_RECORD(Product, TILOMA_PRODUCTS_COLUMNS)
TILOMA_DEFINE_ROW_RECORD(Order, TILOMA_ORDERS_COLUMNS)
TILOMA_DEFINE_ROW_RECORD(OrderLine, TILOMA_ORDER_LINES_COLUMNS)
TILOMA_DEFINE_ROW_RECORD(Payment, TILOMA_PAYMENTS_COLUMNS)
TILOMA_DEFINE_ROW_RECORD(OutboxEntry, TILOMA_OUTBOX_ENTRIES_COLUMNS)
TILOMA_DEFINE_ROW_RECORD(TillSession, TILOMA_TILL_SESSIONS_COLUMNS)
TILOMA_DEFINE_ROW_RECORD(DiningTable, TILOMA_DINING_TABLES_COLUMNS)
TILOMA_DEFINE_ROW_RECORD(Customer, TILOMA_CUSTOMERS_COLUMNS)
TILOMA_DEFINE_ROW_RECORD(LoyaltyEntry, TILOMA_LOYALTY_ENTRIES_COLUMNS)
TILOMA_DEFINE_ROW_RECORD(MixMatchDeal, TILOMA_MIX_MATCH_DEALS_COLUMNS)
TILOMA_DEFINE_ROW_RECORD(MixMatchProduct, TILOMA_MIX_MATCH_PRODUCTS_COLUMNS)
TILOMA_DEFINE_ROW_RECORD(Tender, TILOMA_TENDERS_COLUMNS)

TILOMA_DEFINE_CHANGE_RECORD(ProductsCompanion, Product, TILOMA_PRODUCTS_COLUMNS, TILOMA_NO_ROWID, TILOMA_NO_ROWID, static ProductsCompanion insert(QString name, qint64 priceMinor))
TILOMA_DEFINE_CHANGE_RECORD(OrdersCompanion, Order, TILOMA_ORDERS_COLUMNS, TILOMA_ROWID, TILOMA_ROWID_VISIT, static OrdersCompanion insert(QString id))
TILOMA_DEFINE_CHANGE_RECORD(OrderLinesCompanion, OrderLine, TILOMA_ORDER_LINES_COLUMNS, TILOMA_ROWID, TILOMA_ROWID_VISIT, static OrderLinesCompanion insert(QString id, QString orderId, qint64 pluId, QString name, qint64 unitPriceMinor))
TILOMA_DEFINE_CHANGE_RECORD(PaymentsCompanion, Payment, TILOMA_PAYMENTS_COLUMNS, TILOMA_ROWID, TILOMA_ROWID_VISIT, static PaymentsCompanion insert(QString id, QString orderId, QString method, qint64 amountMinor))
TILOMA_DEFINE_CHANGE_RECORD(OutboxEntriesCompanion, OutboxEntry, TILOMA_OUTBOX_ENTRIES_COLUMNS, TILOMA_ROWID, TILOMA_ROWID_VISIT, static OutboxEntriesCompanion insert(QString id, QString entity, QString entityId, QString payload))
TILOMA_DEFINE_CHANGE_RECORD(TillSessionsCompanion, TillSession, TILOMA_TILL_SESSIONS_COLUMNS, TILOMA_ROWID, TILOMA_ROWID_VISIT, static TillSessionsCompanion insert(QString id))
TILOMA_DEFINE_CHANGE_RECORD(DiningTablesCompanion, DiningTable, TILOMA_DINING_TABLES_COLUMNS, TILOMA_NO_ROWID, TILOMA_NO_ROWID, static DiningTablesCompanion insert())
TILOMA_DEFINE_CHANGE_RECORD(MixMatchDealsCompanion, MixMatchDeal, TILOMA_MIX_MATCH_DEALS_COLUMNS, TILOMA_NO_ROWID, TILOMA_NO_ROWID, static MixMatchDealsCompanion insert(QString name, qint64 dealPriceMinor))
TILOMA_DEFINE_CHANGE_RECORD(MixMatchProductsCompanion, MixMatchProduct, TILOMA_MIX_MATCH_PRODUCTS_COLUMNS, TILOMA_ROWID, TILOMA_ROWID_VISIT, static MixMatchProductsCompanion insert(qint64 dealId, qint64 pluId))
TILOMA_DEFINE_CHANGE_RECORD(TendersCompanion, Tender, TILOMA_TENDERS_COLUMNS, TILOMA_ROWID, TILOMA_ROWID_VISIT, static TendersCompanion insert(QString id, QString orderId, QString kind, qint64 amountMinor))

// The insert forms (static insert) take the columns an insert must supply as arguments; the
// optional fields are set on the result before it is written.
