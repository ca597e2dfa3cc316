#pragma once

#include "printing/printer_config.h"

#include <QList>

// The terminal's printers in the order they were added.
class PrinterSettings
{
public:
    QList<PrinterConfig> printers;

    std::optional<PrinterConfig> forRole(PrinterRole role) const;
    std::optional<PrinterConfig> receiptPrinter() const { return forRole(PrinterRole::receipt); }
    std::optional<PrinterConfig> kitchenPrinter() const { return forRole(PrinterRole::kitchen); }

    // Replaces the first printer with config's id in place, or appends config.
    PrinterSettings upsert(const PrinterConfig &config) const;
    // Drops every printer with that id.
    PrinterSettings remove(const QString &id) const;

    static PrinterSettings fromJson(const Json &json);
    Json toJson() const;
};
