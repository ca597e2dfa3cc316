#pragma once

#include "printing/printer_config.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>

class QRandomGenerator;

// The rules of the dialog that adds or edits the printer of one role: the entries it starts
// with, its title and roll hint, and the printer that "Save" builds from what was typed. The
// entries of the hidden connection stay as typed and are saved too.
class PrinterDialogController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString nameText READ nameText WRITE setNameText NOTIFY entriesChanged)
    Q_PROPERTY(QString hostText READ hostText WRITE setHostText NOTIFY entriesChanged)
    Q_PROPERTY(QString portText READ portText WRITE setPortText NOTIFY entriesChanged)
    Q_PROPERTY(QString serialText READ serialText WRITE setSerialText NOTIFY entriesChanged)
    Q_PROPERTY(QString baudText READ baudText WRITE setBaudText NOTIFY entriesChanged)
    // "network" or "serial"; other values are ignored.
    Q_PROPERTY(QString kind READ kindName WRITE setKindName NOTIFY choicesChanged)
    Q_PROPERTY(bool serial READ isSerial NOTIFY choicesChanged)
    // 80 or 58; other values are ignored.
    Q_PROPERTY(int widthMm READ widthMm WRITE setWidthMm NOTIFY choicesChanged)
    Q_PROPERTY(QString widthHint READ widthHint NOTIFY choicesChanged)
    Q_PROPERTY(QString titleText READ titleText NOTIFY openedChanged)
    Q_PROPERTY(bool editing READ isEditing NOTIFY openedChanged)

public:
    static inline const QString wideHint = QStringLiteral("Standard receipt roll \u2014 48 characters per line.");
    static inline const QString narrowHint = QStringLiteral("Narrow roll \u2014 32 characters per line.");
    static constexpr int defaultPort = 9100;
    static constexpr int defaultBaudRate = 9600;

    explicit PrinterDialogController(QObject *parent = nullptr);

    // Starts a fresh dialog for the role: the printer's values when editing, the defaults when
    // adding (printer is none).
    void open(PrinterRole role, const std::optional<PrinterConfig> &printer);

    PrinterRole role() const { return m_role; }
    const std::optional<PrinterConfig> &editedPrinter() const { return m_printer; }
    bool isEditing() const { return m_printer.has_value(); }
    QString titleText() const;

    QString nameText() const { return m_name; }
    void setNameText(const QString &text);
    QString hostText() const { return m_host; }
    void setHostText(const QString &text);
    QString portText() const { return m_port; }
    void setPortText(const QString &text);
    QString serialText() const { return m_serial; }
    void setSerialText(const QString &text);
    QString baudText() const { return m_baud; }
    void setBaudText(const QString &text);

    PrinterKind kind() const { return m_kind; }
    void setKind(PrinterKind kind);
    QString kindName() const { return printerKindName(m_kind); }
    void setKindName(const QString &name);
    bool isSerial() const { return m_kind == PrinterKind::serial; }
    int widthMm() const { return m_width; }
    void setWidthMm(int width);
    QString widthHint() const { return m_width == 58 ? narrowHint : wideHint; }

    // What "Save" stores: the edited printer's id or a new one drawn from random, the trimmed
    // name (the role's label when blank), the trimmed host and serial port (none when blank),
    // and the port and baud rate as whole numbers (their defaults when the text is not one).
    PrinterConfig result(QRandomGenerator &random) const;

    // A typed whole number, or none (surrounding spaces are ignored).
    static std::optional<int> wholeNumber(const QString &text);

Q_SIGNALS:
    void entriesChanged();
    void choicesChanged();
    void openedChanged();

private:
    void setText(QString &field, const QString &text);

    PrinterRole m_role = PrinterRole::receipt;
    std::optional<PrinterConfig> m_printer;
    QString m_name;
    QString m_host;
    QString m_port;
    QString m_serial;
    QString m_baud;
    PrinterKind m_kind = PrinterKind::serial;
    int m_width = 80;
};
