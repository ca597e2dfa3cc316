#pragma once

#include "core/json_fwd.h"

#include <QString>
#include <optional>

class QRandomGenerator;

enum class PrinterKind { network, serial };

enum class PrinterRole { receipt, kitchen, bar };

QString printerKindName(PrinterKind kind);
QString printerRoleName(PrinterRole role);
// "Receipt printer", "Kitchen printer", "Bar printer".
QString printerRoleLabel(PrinterRole role);

// One printer attached to this terminal.
class PrinterConfig
{
public:
    QString id;
    QString name = QStringLiteral("Printer");
    PrinterKind kind = PrinterKind::network;
    PrinterRole role = PrinterRole::receipt;
    std::optional<QString> host;
    int port = 9100;
    std::optional<QString> serialPort;
    int baudRate = 9600;
    int paperWidthMm = 80;

    // Numbers by their whole part, one beyond an int as the field's default; a field of the wrong
    // JSON type throws PlainError.
    static PrinterConfig fromJson(const Json &json);
    Json toJson() const;

    // The role's name, "-" and a random number below 2^32, as in "kitchen-417".
    static QString newId(PrinterRole role, QRandomGenerator &random);
};
