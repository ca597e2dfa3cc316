#pragma once

#include "core/json_fwd.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

// The venue's receipt header, footer, paper width and show flags.
class Branding
{
public:
    QString venueName;
    std::optional<QString> logoUrl;
    QString addressLine1;
    QString addressLine2;
    QString city;
    QString postcode;
    QString phone;
    QString website;
    QString vatNumber;
    QString companyNumber;
    QString headerNote;
    QString footerMessage = QStringLiteral("Thank you for your custom");
    QString footerNote;
    QString socialLine;
    int paperWidthMm = 80;
    bool showLogo = false;
    bool showVatBreakdown = false;
    bool showBarcode = false;
    bool showQr = false;
    QString qrUrl;
    bool showServedBy = false;
    bool showPoweredBy = false;
    std::optional<QByteArray> logoBytes;

    // The built-in branding used until a load succeeds.
    static Branding defaults();

    // Reads a back-office answer; a text key holding anything but a text (or null) makes it
    // unreadable (PlainError). Flags absent from the answer read false.
    static Branding fromJson(const Json &json);

    Branding withLogoBytes(std::optional<QByteArray> bytes) const;

    // Line 1, line 2, then city and postcode joined by a space; blank entries dropped.
    QStringList addressLines() const;
};
