/*
 * Turns the back office's branding answer into a Branding and checks each key strictly. Text keys
 * become single lines or capped notes. Flags accept true, 1 or "1", and the paper width snaps to
 * 58 or 80 mm. A missing footer message gets the default thanks, and the address lines drop blank
 * entries.
 */
#include "data/venue/branding.h"

#include "core/json.h"
#include "core/errors.h"
#include "core/strict_json.h"
#include "core/server_text.h"

#include <cmath>

namespace {

// Every read failure goes through here, so the message names the offending key. Because it is also
// passed as the strict reader's error handler, it must not return.
[[noreturn]] void unreadable(const char *key)
{
    throw PlainError(QStringLiteral("The branding could not be read (%1).").arg(QLatin1String(key)));
}

std::optional<QString> optionalText(const Json &object, const char *key)
{
    return strict_json::optionalText(object, key, unreadable);
}

// A line of the receipt's head or foot.
QString text(const Json &object, const char *key, const QString &fallback = QString())
{
    return server_text::line(optionalText(object, key).value_or(fallback));
}

// A note the venue may write over a few lines.
QString note(const Json &object, const char *key, const QString &fallback = QString())
{
    return server_text::lines(optionalText(object, key).value_or(fallback), server_text::kMaxNoteLength);
}

// An absent key reads false. A boolean counts as itself and a number only when it equals 1, so 2
// or 0.5 read false. A string counts only when it is exactly "1". Any other type reads false
// rather than failing.
bool flag(const Json &object, const char *key)
{
    const Json *value = strict_json::present(object, key);
    if (!value)
        return false;
    if (value->is_boolean())
        return value->get<bool>();
    if (value->is_number())
        return value->get<double>() == 1.0;
    return value->is_string() && value->get_ref<const std::string &>() == "1";
}

// Any width but 58 falls back to 80, and a missing key also gives 80. A float is truncated first,
// so 58.9 gives 58 and 57.9 gives 80. A value that is not a number is unreadable.
int paperWidth(const Json &object)
{
    const Json *value = strict_json::present(object, "paper_width_mm");
    if (!value)
        return 80;
    if (!value->is_number())
        unreadable("paper_width_mm");
    if (value->is_number_float())
        return std::trunc(value->get<double>()) == 58.0 ? 58 : 80;
    // Unsigned and signed integers are read apart, so an unsigned value above the signed range is
    // compared without being converted.
    if (value->is_number_unsigned())
        return value->get<std::uint64_t>() == 58 ? 58 : 80;
    return value->get<std::int64_t>() == 58 ? 58 : 80;
}

} // namespace

Branding Branding::defaults()
{
    Branding b;
    b.showLogo = true;
    b.showVatBreakdown = true;
    b.showBarcode = true;
    b.showServedBy = true;
    b.showPoweredBy = true;
    return b;
}

Branding Branding::fromJson(const Json &json)
{
    if (!json.is_object())
        throw PlainError(QStringLiteral("The branding could not be read."));
    Branding b;
    b.venueName = text(json, "venue_name");
    b.logoUrl = optionalText(json, "logo_url");
    b.addressLine1 = text(json, "address_line1");
    b.addressLine2 = text(json, "address_line2");
    b.city = text(json, "city");
    b.postcode = text(json, "postcode");
    b.phone = text(json, "phone");
    b.website = text(json, "website");
    b.vatNumber = text(json, "vat_number");
    b.companyNumber = text(json, "company_number");
    b.headerNote = note(json, "header_note");
    b.footerMessage = note(json, "footer_message", QStringLiteral("Thank you for your custom"));
    b.footerNote = note(json, "footer_note");
    b.socialLine = text(json, "social_line");
    b.paperWidthMm = paperWidth(json);
    b.showLogo = flag(json, "show_logo");
    b.showVatBreakdown = flag(json, "show_vat_breakdown");
    b.showBarcode = flag(json, "show_barcode");
    b.showQr = flag(json, "show_qr");
    // An address for the code, not text to read: kept as sent.
    b.qrUrl = optionalText(json, "qr_url").value_or(QString());
    b.showServedBy = flag(json, "show_served_by");
    b.showPoweredBy = flag(json, "show_powered_by");
    return b;
}

Branding Branding::withLogoBytes(std::optional<QByteArray> bytes) const
{
    Branding copy = *this;
    copy.logoBytes = std::move(bytes);
    return copy;
}

QStringList Branding::addressLines() const
{
    QStringList cityLine;
    if (!city.isEmpty())
        cityLine << city;
    if (!postcode.isEmpty())
        cityLine << postcode;
    QStringList lines;
    // City and postcode share one line, for example "Leeds LS1". When both are empty the joined
    // line is blank and dropped. A line of only spaces is dropped too, while kept lines stay
    // untrimmed.
    for (const QString &entry : {addressLine1, addressLine2, cityLine.join(QLatin1Char(' '))}) {
        if (!entry.trimmed().isEmpty())
            lines << entry;
    }
    return lines;
}
