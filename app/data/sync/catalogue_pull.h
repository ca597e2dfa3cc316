#pragma once

#include "data/sync/back_office_client.h"
#include "data/local/app_database.h"

#include <QCoroTask>
#include <QStringList>
#include <functional>
#include <vector>

// A deal as the back office sends it, with the PLUs it covers.
struct PulledDeal
{
    MixMatchDealsCompanion deal;
    std::vector<qint64> pluIds;
};

// How a pull that did not fail ended: written, or left alone because the server did not answer
// with a success (status) or the answer was no longer wanted (status 0). A written catalogue may
// have left some products as they were: one reason each, as staff read it.
struct PullOutcome
{
    bool written = false;
    int status = 0;
    QStringList refused;

    bool operator==(const PullOutcome &) const = default;
};

// Refreshes the local catalogue and deals from the back office. A pull that gets no 200 changes
// nothing; one whose answer cannot be read fails and writes nothing.
namespace catalogue_pull {

// The highest PLU taken: a GTIN-14 barcode number used as a PLU fits, and every PLU stays exact
// as a number on screen (exact to 2^53).
inline constexpr qint64 kMaxPlu = 99'999'999'999'999;

// The products of an answer that may be written, and the rows refused one by one (a PLU, price
// or VAT rate that no product can have, a PLU listed twice), one reason each in answer order.
struct ProductsAnswer
{
    std::vector<ProductsCompanion> products;
    QStringList refused;
};

// Reads the products answer; throws PlainError naming the first value it cannot read (a wrong
// type spoils the whole answer). Every text staff see is cleaned (core/server_text.h).
ProductsAnswer readProducts(const QByteArray &body, const QString &apiBase);
// The same reading through nlohmann's parser alone, which readProducts leaves every answer to
// that simdjson does not take. The fuzzer holds the two to each other.
ProductsAnswer readProductsPlainly(const QByteArray &body, const QString &apiBase);
std::vector<PulledDeal> readDeals(const QByteArray &body);

void writeProducts(Connection &c, const std::vector<ProductsCompanion> &products);
void replaceDeals(Connection &c, const std::vector<PulledDeal> &deals);

// Asked once the answer is in: false drops it unwritten, and client is not touched again (its
// owner may be gone by then). db must outlive the pull.
using StillWanted = std::function<bool()>;

QCoro::Task<PullOutcome> pullCatalogue(const BackOfficeClient &client, AppDatabase &db, QString office,
                                       StillWanted stillWanted = {});
QCoro::Task<PullOutcome> pullDeals(const BackOfficeClient &client, AppDatabase &db, QString office,
                                   StillWanted stillWanted = {});

} // namespace catalogue_pull
