#pragma once

#include "printing/printer_settings_controller.h"
#include "ui/management/printer_dialog_controller.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QRandomGenerator>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

class ScreenTask;

// The rules of the page that sets up this terminal's printers: one card per role showing the
// first printer of that role, the add/edit dialog and the writes through the printer settings.
// It keeps no list of its own: every change is written through the settings controller, whose
// new value redraws the page. A failed write is not shown; the page keeps the previous list.
class PrintersPageController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The terminal's PrinterSettingsController (a QObject property so QML can hand it on).
    Q_PROPERTY(QObject *settings READ settingsObject WRITE setSettingsObject NOTIFY settingsChanged)
    Q_PROPERTY(bool loading READ isLoading NOTIFY sectionsChanged)
    // One map per role, receipt, kitchen, bar: role (int), label, icon ("receipt" or "kitchen"),
    // hasPrinter, printerId, name, widthText, connectionText, charactersText.
    Q_PROPERTY(QVariantList sections READ sections NOTIFY sectionsChanged)
    Q_PROPERTY(PrinterDialogController *dialog READ dialog CONSTANT)
    Q_PROPERTY(bool dialogOpen READ isDialogOpen NOTIFY dialogOpenChanged)
    Q_PROPERTY(QString titleText READ titleText CONSTANT)
    Q_PROPERTY(QString explanationText READ explanationText CONSTANT)

public:
    static inline const QString title = QStringLiteral("Printers on this terminal");
    static inline const QString explanation = QStringLiteral(
        "Each till keeps its own printers, because they are physically plugged into it. Set the roll width to match "
        "the paper actually loaded \u2014 an 80mm layout on a 58mm roll loses the price column.");

    explicit PrintersPageController(QObject *parent = nullptr);

    PrinterSettingsController *settingsController() const { return m_settings; }
    void setSettingsController(PrinterSettingsController *settings);
    QObject *settingsObject() const;
    void setSettingsObject(QObject *settings);
    // New ids are drawn from this generator (tests seed it).
    void setRandomSeed(quint32 seed) { m_random.seed(seed); }

    bool isLoading() const;
    QVariantList sections() const;
    // The printer a role's card shows: the first of that role, or none (also while loading).
    std::optional<PrinterConfig> printerFor(PrinterRole role) const;
    PrinterDialogController *dialog() const { return m_dialog; }
    bool isDialogOpen() const { return m_dialogOpen; }
    QString titleText() const { return title; }
    QString explanationText() const { return explanation; }

    // The lines a card shows for a printer.
    static QString widthText(int paperWidthMm);
    static QString connectionText(const PrinterConfig &printer);
    static QString charactersText(int paperWidthMm);

    // Opens the dialog for the role: editing the printer, or adding one when it is none.
    void edit(PrinterRole role, const std::optional<PrinterConfig> &printer);
    // A card's edit or add button: the role's card printer, or a new one when it has none.
    Q_INVOKABLE void editRole(int role);
    // "Save": closes the dialog and writes the printer it built. Ignored while it is closed.
    Q_INVOKABLE void saveDialog();
    // "Cancel", a tap outside or Escape: closes the dialog; nothing is written.
    Q_INVOKABLE void cancelDialog();
    // Takes the printer away at once, without asking.
    Q_INVOKABLE void remove(const QString &printerId);

    // The same as tasks that end when the write has (for tests and C++ callers).
    QCoro::Task<> saveDialogTask();
    QCoro::Task<> removeTask(QString printerId);

Q_SIGNALS:
    void settingsChanged();
    void sectionsChanged();
    void dialogOpenChanged();

private:
    std::optional<PrinterSettings> current() const;
    void setDialogOpen(bool open);
    QCoro::Task<> write(PrinterConfig config);

    QPointer<PrinterSettingsController> m_settings;
    PrinterDialogController *m_dialog = nullptr;
    // Saves and removals run beside each other; a failure shows nothing.
    ScreenTask *m_writes;
    bool m_dialogOpen = false;
    QRandomGenerator m_random;
};
