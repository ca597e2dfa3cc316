/*
 * Holds the printer dialog's entries as typed text. open() seeds them from an existing
 * PrinterConfig or from the role's defaults, and result() turns them back into a config. The text
 * setters share setText and signal entriesChanged, kind and width signal choicesChanged, and open
 * emits all three. Port and baud are parsed only in result, through wholeNumber.
 */
#include "ui/management/printer_dialog_controller.h"

#include <QRandomGenerator>

PrinterDialogController::PrinterDialogController(QObject *parent) : QObject(parent)
{
    // Starts as "add receipt printer", so every property has a value before the first open.
    open(PrinterRole::receipt, std::nullopt);
}

void PrinterDialogController::open(PrinterRole role, const std::optional<PrinterConfig> &printer)
{
    m_role = role;
    m_printer = printer;
    if (printer) {
        m_name = printer->name;
        m_host = printer->host.value_or(QString());
        m_port = QString::number(printer->port);
        m_serial = printer->serialPort.value_or(QString());
        m_baud = QString::number(printer->baudRate);
        m_kind = printer->kind;
        // Any stored width other than 58 is shown as 80 (76 becomes 80), so m_width only ever
        // holds the two values setWidthMm accepts.
        m_width = printer->paperWidthMm == 58 ? 58 : 80;
    } else {
        // A new printer is named after its role, and defaults to serial at 80 mm.
        m_name = printerRoleLabel(role);
        m_host.clear();
        m_port = QString::number(defaultPort);
        m_serial.clear();
        m_baud = QString::number(defaultBaudRate);
        m_kind = PrinterKind::serial;
        m_width = 80;
    }
    emit openedChanged();
    emit entriesChanged();
    emit choicesChanged();
}

QString PrinterDialogController::titleText() const
{
    // For example, editing gives "Edit " followed by the role's label in lower case.
    return (isEditing() ? QStringLiteral("Edit ") : QStringLiteral("Add ")) + printerRoleLabel(m_role).toLower();
}

void PrinterDialogController::setText(QString &field, const QString &text)
{
    // Unchanged text emits nothing, so a QML binding that writes back cannot loop.
    if (field == text)
        return;
    field = text;
    emit entriesChanged();
}

void PrinterDialogController::setNameText(const QString &text) { setText(m_name, text); }
void PrinterDialogController::setHostText(const QString &text) { setText(m_host, text); }
void PrinterDialogController::setPortText(const QString &text) { setText(m_port, text); }
void PrinterDialogController::setSerialText(const QString &text) { setText(m_serial, text); }
void PrinterDialogController::setBaudText(const QString &text) { setText(m_baud, text); }

void PrinterDialogController::setKind(PrinterKind kind)
{
    if (m_kind == kind)
        return;
    m_kind = kind;
    emit choicesChanged();
}

void PrinterDialogController::setKindName(const QString &name)
{
    // Names other than the two kinds leave the kind unchanged.
    if (name == printerKindName(PrinterKind::network))
        setKind(PrinterKind::network);
    else if (name == printerKindName(PrinterKind::serial))
        setKind(PrinterKind::serial);
}

void PrinterDialogController::setWidthMm(int width)
{
    // For example, 76 is ignored and the width stays as it was.
    if ((width != 58 && width != 80) || width == m_width)
        return;
    m_width = width;
    emit choicesChanged();
}

std::optional<int> PrinterDialogController::wholeNumber(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // Plain ASCII digits with an optional sign only: no hex, no grouping, no exponent.
    for (qsizetype i = 0; i < trimmed.size(); ++i) {
        const QChar c = trimmed.at(i);
        // A sign counts only in the first place and only when something follows it: "+12" passes,
        // "-" alone and "1-2" do not.
        const bool sign = i == 0 && (c == QLatin1Char('+') || c == QLatin1Char('-')) && trimmed.size() > 1;
        if (!sign && (c < QLatin1Char('0') || c > QLatin1Char('9')))
            return std::nullopt;
    }
    bool ok = false;
    // Out-of-range digits fail here, so "99999999999" gives none.
    const int value = trimmed.toInt(&ok, 10);
    if (!ok)
        return std::nullopt; // beyond what the stored record can hold
    return value;
}

PrinterConfig PrinterDialogController::result(QRandomGenerator &random) const
{
    PrinterConfig config;
    // The edited printer keeps its id; only a new printer draws one from random.
    config.id = m_printer ? m_printer->id : PrinterConfig::newId(m_role, random);
    const QString name = m_name.trimmed();
    config.name = name.isEmpty() ? printerRoleLabel(m_role) : name;
    config.kind = m_kind;
    config.role = m_role;
    const QString host = m_host.trimmed();
    config.host = host.isEmpty() ? std::nullopt : std::optional<QString>(host);
    // Text that is not a whole number, such as "abc", falls back to 9100 (and to 9600 for the baud
    // rate).
    config.port = wholeNumber(m_port).value_or(defaultPort);
    const QString serialPort = m_serial.trimmed();
    config.serialPort = serialPort.isEmpty() ? std::nullopt : std::optional<QString>(serialPort);
    config.baudRate = wholeNumber(m_baud).value_or(defaultBaudRate);
    // Taken as it is, since only 58 or 80 ever reach m_width.
    config.paperWidthMm = m_width;
    return config;
}
