/*
 * Reads and writes one printer's JSON record, giving each absent field its default and throwing
 * PlainError for a field of the wrong JSON type. It also supplies the names that records and
 * screens use for printer kinds and roles.
 */
#include "printing/printer_config.h"

#include "core/json.h"
#include "core/errors.h"
#include "core/strict_json.h"

#include <QRandomGenerator>
#include <cmath>
#include <limits>

namespace {

// The message names the key, so a broken record can be traced to its field.
[[noreturn]] void unreadable(const char *key)
{
    throw PlainError(QStringLiteral("The printer list could not be read (%1).").arg(QLatin1String(key)));
}

std::optional<QString> optionalText(const Json &object, const char *key)
{
    return strict_json::optionalText(object, key, unreadable);
}

// The whole part of a number; none for one an int cannot hold, so that the field reads as its
// default and the rest of the list stays.
std::optional<int> optionalWhole(const Json &object, const char *key)
{
    const Json *value = strict_json::present(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_number())
        unreadable(key);
    // The number is truncated toward zero: 9100.9 reads as 9100 and -3.7 as -3. A value of 1e12
    // falls outside int and yields nullopt, so the field takes its default.
    const double whole = std::trunc(value->get<double>());
    if (!std::isfinite(whole) || whole < std::numeric_limits<int>::min() || whole > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(whole);
}

} // namespace

QString printerKindName(PrinterKind kind)
{
    return kind == PrinterKind::serial ? QStringLiteral("serial") : QStringLiteral("network");
}

QString printerRoleName(PrinterRole role)
{
    switch (role) {
    case PrinterRole::receipt: return QStringLiteral("receipt");
    case PrinterRole::kitchen: return QStringLiteral("kitchen");
    case PrinterRole::bar: return QStringLiteral("bar");
    }
    // This is reached only for a value outside the enum; such a role is named as a receipt
    // printer, the same fallback fromJson uses for an unknown role.
    return QStringLiteral("receipt");
}

QString printerRoleLabel(PrinterRole role)
{
    switch (role) {
    case PrinterRole::receipt: return QStringLiteral("Receipt printer");
    case PrinterRole::kitchen: return QStringLiteral("Kitchen printer");
    case PrinterRole::bar: return QStringLiteral("Bar printer");
    }
    return QStringLiteral("Receipt printer");
}

PrinterConfig PrinterConfig::fromJson(const Json &json)
{
    if (!json.is_object())
        unreadable("printer");
    PrinterConfig c;
    c.id = optionalText(json, "id").value_or(QString());
    c.name = optionalText(json, "name").value_or(QStringLiteral("Printer"));
    const QString kind = optionalText(json, "kind").value_or(QString());
    // Any kind other than "serial", whether absent or misspelt, reads as network.
    c.kind = kind == QLatin1String("serial") ? PrinterKind::serial : PrinterKind::network;
    const QString role = optionalText(json, "role").value_or(QString());
    if (role == QLatin1String("kitchen"))
        c.role = PrinterRole::kitchen;
    else if (role == QLatin1String("bar"))
        c.role = PrinterRole::bar;
    else
        c.role = PrinterRole::receipt;
    c.host = optionalText(json, "host");
    c.port = optionalWhole(json, "port").value_or(9100);
    c.serialPort = optionalText(json, "serial_port");
    c.baudRate = optionalWhole(json, "baud_rate").value_or(9600);
    // Only 58 is kept; any other width, such as 76 or an absent field, becomes 80.
    c.paperWidthMm = optionalWhole(json, "paper_width_mm").value_or(80) == 58 ? 58 : 80;
    return c;
}

Json PrinterConfig::toJson() const
{
    Json json = Json::object();
    json["id"] = toStdString(id);
    json["name"] = toStdString(name);
    json["kind"] = toStdString(printerKindName(kind));
    json["role"] = toStdString(printerRoleName(role));
    // An absent host or serial port is written as JSON null rather than left out.
    json["host"] = host ? Json(toStdString(*host)) : Json(nullptr);
    json["port"] = port;
    json["serial_port"] = serialPort ? Json(toStdString(*serialPort)) : Json(nullptr);
    json["baud_rate"] = baudRate;
    json["paper_width_mm"] = paperWidthMm;
    return json;
}

QString PrinterConfig::newId(PrinterRole role, QRandomGenerator &random)
{
    // The random number alone does not keep ids apart; giveIdsToPrintersWithout draws again until
    // it finds an id not already taken.
    return printerRoleName(role) + QLatin1Char('-') + QString::number(random.generate());
}
