/*
 * Builds the fixtures shared by the sale screen's tests and writes them into a running till. Item
 * rows become Product values through productOf and productsOf. promotion turns a few arguments
 * into a Promotion by way of Promotion::fromJson. putProducts replaces the whole products table of
 * the context's database. loadPromotions sets the harness server's list and then waits for the
 * session scope to pick it up, so the list must be in place before the refresh starts.
 */
#pragma once

// What the sale screen's controller tests share: catalogue products, promotions that run all
// day, and a catalogue and promotions put into a whole till.

#include "support/till_harness.h"

#include "core/json.h"
#include "data/local/records.h"
#include "data/pricing/promotion.h"
#include "ui/context/session_scope.h"

#include <QList>
#include <QSignalSpy>
#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

namespace sale_test {

// One catalogue row as a test writes it; its optional fields reach the Product unchanged, and
// emoji and image default to none.
struct Item
{
    qint64 plu;
    const char *name;
    std::optional<QString> department;
    std::optional<qint64> position;
    std::optional<QString> emoji = std::nullopt;
    std::optional<QString> image = std::nullopt;
};

// Every product made here has 20 % tax and a group named after it, so "Tea" lands in "Group of
// Tea"; the price defaults to 250 minor units.
inline Product productOf(const Item &item, qint64 priceMinor = 250)
{
    Product p;
    p.pluId = item.plu;
    p.name = QString::fromUtf8(item.name);
    p.departmentName = item.department;
    p.groupName = QStringLiteral("Group of ") + p.name;
    p.buttonPosition = item.position;
    p.emoji = item.emoji;
    p.imageUrl = item.image;
    p.priceMinor = priceMinor;
    p.taxPercentage = 20.0;
    return p;
}

// Uses productOf's default price, so every product in the list costs 250.
inline std::vector<Product> productsOf(const QList<Item> &items)
{
    std::vector<Product> products;
    for (const Item &item : items)
        products.push_back(productOf(item));
    return products;
}

inline QStringList namesOf(const std::vector<Product> &products)
{
    QStringList names;
    for (const Product &p : products)
        names << p.name;
    return names;
}

// A promotion that runs all day every day.
inline Promotion promotion(qint64 id, const char *kind, qint64 value, const char *scope, Json scopeValue,
                           Json badgeText = nullptr, Json badgeColour = "#d81b60", Json products = Json::array())
{
    // The priority equals the id and the name is built from it, so promotion(3, ...) is named
    // "Promotion 3" with priority 3.
    return Promotion::fromJson(Json{{"id", id},
                                    {"name", std::string("Promotion ") + std::to_string(id)},
                                    {"kind", kind},
                                    {"value", value},
                                    {"scope", scope},
                                    {"scope_value", scopeValue},
                                    {"days_of_week", "1111111"},
                                    {"badge_text", badgeText},
                                    {"badge_colour", badgeColour},
                                    {"priority", id},
                                    {"products", products}});
}

// The catalogue holds exactly these products.
inline void putProducts(AppContext &context, const std::vector<Product> &products)
{
    // The delete and all the inserts run in one transaction, and the lambda holds its own copy of
    // the list; buttonColor is copied too, though productOf never sets it.
    result(context.database().transaction([products](Connection &c) {
        c.deleteAll(AppDatabase::products());
        for (const Product &p : products) {
            auto row = ProductsCompanion::insert(p.name, p.priceMinor);
            row.pluId = p.pluId;
            row.departmentName = p.departmentName;
            row.groupName = p.groupName;
            row.buttonPosition = p.buttonPosition;
            row.buttonColor = p.buttonColor;
            row.emoji = p.emoji;
            row.imageUrl = p.imageUrl;
            row.taxPercentage = p.taxPercentage;
            c.insert(row);
        }
    }));
}

// The office's promotions, loaded into the session scope; false when they did not arrive.
inline bool loadPromotions(TillHarness &till, const Json &promotions)
{
    till.server.promotions() = promotions;
    SessionScope *scope = till.context->scope();
    // The spy is connected before the refresh starts; wait gives false when no promotionsChanged
    // comes within 15 seconds.
    QSignalSpy loaded(scope, &SessionScope::promotionsChanged);
    scope->commerceRefresh()->watch();
    return loaded.wait(15000);
}

} // namespace sale_test
