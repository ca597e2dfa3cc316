/*
 * Holds the printer list as a value: upsert and remove return edited copies and leave the original
 * untouched. The list round-trips through a JSON array of printer records, kept in order.
 */
#include "printing/printer_settings.h"

#include "core/json.h"
#include "core/errors.h"

std::optional<PrinterConfig> PrinterSettings::forRole(PrinterRole role) const
{
    // The first printer with the role wins, so with two kitchen printers the one added earlier is
    // used.
    for (const PrinterConfig &printer : printers) {
        if (printer.role == role)
            return printer;
    }
    return std::nullopt;
}

PrinterSettings PrinterSettings::upsert(const PrinterConfig &config) const
{
    PrinterSettings next = *this;
    for (PrinterConfig &printer : next.printers) {
        if (printer.id == config.id) {
            printer = config;
            return next;
        }
    }
    next.printers.append(config);
    return next;
}

PrinterSettings PrinterSettings::remove(const QString &id) const
{
    PrinterSettings next = *this;
    next.printers.removeIf([&](const PrinterConfig &printer) { return printer.id == id; });
    return next;
}

PrinterSettings PrinterSettings::fromJson(const Json &json)
{
    if (!json.is_array())
        throw PlainError(QStringLiteral("The printer list could not be read."));
    PrinterSettings settings;
    // One unreadable record throws from PrinterConfig::fromJson and fails the whole list.
    for (const Json &element : json)
        settings.printers.append(PrinterConfig::fromJson(element));
    return settings;
}

Json PrinterSettings::toJson() const
{
    Json array = Json::array();
    for (const PrinterConfig &printer : printers)
        array.push_back(printer.toJson());
    return array;
}
