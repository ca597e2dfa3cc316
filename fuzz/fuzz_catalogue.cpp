// The back office's product and deal lists, as the catalogue and deal pulls read them.
#include "core/json.h"
#include "fuzz_support.h"

#include "data/sync/catalogue_pull.h"
#include "core/errors.h"
#include "core/rounding.h"
#include "core/server_text.h"

#include <QSet>

#include <cmath>
#include <optional>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body = fuzzBytes(data, size);
    const QString apiBase = QStringLiteral("http://127.0.0.1:8765");
    // The fast reading agrees with nlohmann's alone on every answer: the same rows and reasons, or
    // the same failure.
    std::optional<catalogue_pull::ProductsAnswer> plain;
    QString plainFailure;
    try {
        plain = catalogue_pull::readProductsPlainly(body, apiBase);
    } catch (const TillError &failure) {
        plainFailure = QString::fromUtf8(failure.what());
    }
    try {
        const catalogue_pull::ProductsAnswer answer = catalogue_pull::readProducts(body, apiBase);
        FUZZ_CHECK(plain && answer.products == plain->products && answer.refused == plain->refused);
        QSet<qint64> plus;
        for (const ProductsCompanion &product : answer.products) {
            // Every column is written by a pull; the price is whole pence a double can hold, never
            // below zero, and each PLU is listed once and in range.
            FUZZ_CHECK(product.pluId.present() && product.name.present());
            const qint64 plu = product.pluId.value();
            FUZZ_CHECK(plu >= 1 && plu <= catalogue_pull::kMaxPlu && !plus.contains(plu));
            plus.insert(plu);
            FUZZ_CHECK(product.priceMinor.present());
            const qint64 price = product.priceMinor.value();
            FUZZ_CHECK(price >= 0 && price <= qint64(rounding::kMaxSafeMinor));
            FUZZ_CHECK(product.taxPercentage.value() >= 0.0 && product.taxPercentage.value() <= 100.0);
            // The name staff see is clean and fits a receipt.
            FUZZ_CHECK(product.name.value() == server_text::line(product.name.value()));
            FUZZ_CHECK(std::isfinite(product.stockQuantity.value()));
            // An empty image address is stored as none.
            if (product.imageUrl.present() && !product.imageUrl.isNullValue())
                FUZZ_CHECK(!product.imageUrl.value().isEmpty());
        }
        for (const QString &reason : answer.refused)
            FUZZ_CHECK(reason.startsWith(QLatin1String("PLU ")));
    } catch (const TillError &failure) {
        FUZZ_CHECK(!plain && QString::fromUtf8(failure.what()) == plainFailure);
    }
    try {
        const std::vector<PulledDeal> deals = catalogue_pull::readDeals(body);
        const Json list = Json::parse(body.constBegin(), body.constEnd());
        for (size_t i = 0; i < deals.size(); ++i) {
            FUZZ_CHECK(deals[i].deal.id.present());
            // Every PLU is the number the answer holds, never a wrapped one.
            const auto plus = list[i].find("plu_ids");
            if (plus == list[i].end() || !plus->is_array())
                continue;
            FUZZ_CHECK(plus->size() == deals[i].pluIds.size());
            for (size_t j = 0; j < plus->size(); ++j) {
                const Json &plu = (*plus)[j];
                FUZZ_CHECK(!plu.is_number_unsigned() || plu.get<std::uint64_t>() <= std::uint64_t(INT64_MAX));
                FUZZ_CHECK(plu.get<std::int64_t>() == deals[i].pluIds[j]);
            }
        }
    } catch (const TillError &) {
    }
    return 0;
}
