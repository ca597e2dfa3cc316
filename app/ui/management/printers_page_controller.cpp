/*
 * Backs the printers page: for each of the three roles it builds a card map from the current
 * printer settings, opens the add/edit dialog and hands finished or removed printers to the
 * settings controller as background writes. The page holds no printer list of its own; sections
 * are rebuilt from the settings value on every read. The settings controller's valueChanged is
 * relayed as sectionsChanged, so a stored write redraws the cards. The dialog is opened with edit
 * or editRole and closed by saveDialog or cancelDialog, and dialogOpen tracks which state the page
 * is in.
 */
#include "ui/management/printers_page_controller.h"

#include "ui/common/screen_task.h"

#include <QVariantMap>
#include <array>

namespace {

// The card order, and the only role values editRole accepts.
constexpr std::array<PrinterRole, 3> kRoles = {PrinterRole::receipt, PrinterRole::kitchen, PrinterRole::bar};

} // namespace

PrintersPageController::PrintersPageController(QObject *parent)
    : QObject(parent),
      m_dialog(new PrinterDialogController(this)),
      m_writes(new ScreenTask(this)),
      m_random(QRandomGenerator::global()->generate())
{
}

void PrintersPageController::setSettingsController(PrinterSettingsController *settings)
{
    // Setting the same controller again does nothing, so no duplicate connection is made.
    if (m_settings == settings)
        return;
    // Drops every connection from the old controller to this page before the new one is attached.
    if (m_settings)
        disconnect(m_settings, nullptr, this, nullptr);
    m_settings = settings;
    if (settings)
        connect(settings, &PrinterSettingsController::valueChanged, this, &PrintersPageController::sectionsChanged);
    // Both signals fire even when the new controller is null, so the page falls back to loading
    // with empty cards.
    emit settingsChanged();
    emit sectionsChanged();
}

QObject *PrintersPageController::settingsObject() const
{
    return m_settings;
}

void PrintersPageController::setSettingsObject(QObject *settings)
{
    // A QObject that is not a PrinterSettingsController casts to null and detaches the page.
    setSettingsController(qobject_cast<PrinterSettingsController *>(settings));
}

std::optional<PrinterSettings> PrintersPageController::current() const
{
    if (!m_settings)
        return std::nullopt;
    return m_settings->value();
}

bool PrintersPageController::isLoading() const
{
    // Loading lasts while no settings controller is attached or while it has no value yet.
    return !current().has_value();
}

std::optional<PrinterConfig> PrintersPageController::printerFor(PrinterRole role) const
{
    const std::optional<PrinterSettings> settings = current();
    if (!settings)
        return std::nullopt;
    return settings->forRole(role);
}

QString PrintersPageController::widthText(int paperWidthMm)
{
    return QString::number(paperWidthMm) + QStringLiteral("mm");
}

QString PrintersPageController::connectionText(const PrinterConfig &printer)
{
    // Serial printers show their port and baud rate, for example "ttyS0 @ 9600 (serial)"; every
    // other kind is shown as host and port.
    if (printer.kind == PrinterKind::serial) {
        return printer.serialPort.value_or(QStringLiteral("(no port)")) + QStringLiteral(" @ ")
               + QString::number(printer.baudRate) + QStringLiteral(" (serial)");
    }
    return printer.host.value_or(QStringLiteral("(no address)")) + QLatin1Char(':') + QString::number(printer.port)
           + QStringLiteral(" (network)");
}

QString PrintersPageController::charactersText(int paperWidthMm)
{
    // Only a 58mm roll gives 32 characters; every other width, 80mm included, is reported as 48.
    return QString::number(paperWidthMm == 58 ? 32 : 48) + QStringLiteral(" characters per line");
}

QVariantList PrintersPageController::sections() const
{
    QVariantList list;
    for (PrinterRole role : kRoles) {
        QVariantMap section;
        section.insert(QStringLiteral("role"), static_cast<int>(role));
        section.insert(QStringLiteral("label"), printerRoleLabel(role));
        // Only the receipt card gets the receipt icon; kitchen and bar both use the kitchen icon.
        section.insert(QStringLiteral("icon"), role == PrinterRole::receipt ? QStringLiteral("receipt")
                                                                            : QStringLiteral("kitchen"));
        // Each key is present on every card; without a printer the texts are empty strings and
        // hasPrinter is false.
        const std::optional<PrinterConfig> printer = printerFor(role);
        section.insert(QStringLiteral("hasPrinter"), printer.has_value());
        section.insert(QStringLiteral("printerId"), printer ? printer->id : QString());
        section.insert(QStringLiteral("name"), printer ? printer->name : QString());
        section.insert(QStringLiteral("widthText"), printer ? widthText(printer->paperWidthMm) : QString());
        section.insert(QStringLiteral("connectionText"), printer ? connectionText(*printer) : QString());
        section.insert(QStringLiteral("charactersText"), printer ? charactersText(printer->paperWidthMm) : QString());
        list << section;
    }
    return list;
}

void PrintersPageController::setDialogOpen(bool open)
{
    if (m_dialogOpen == open)
        return;
    m_dialogOpen = open;
    emit dialogOpenChanged();
}

void PrintersPageController::edit(PrinterRole role, const std::optional<PrinterConfig> &printer)
{
    // The dialog is filled before dialogOpen turns true, so the page never shows it with stale
    // fields.
    m_dialog->open(role, printer);
    setDialogOpen(true);
}

void PrintersPageController::editRole(int role)
{
    // An int that matches no known role is ignored and the dialog stays as it was.
    for (PrinterRole known : kRoles) {
        if (static_cast<int>(known) == role) {
            edit(known, printerFor(known));
            return;
        }
    }
}

void PrintersPageController::cancelDialog()
{
    setDialogOpen(false);
}

QCoro::Task<> PrintersPageController::write(PrinterConfig config)
{
    // Taken once, so the write goes to the controller attached when it was asked for, even if
    // another is attached meanwhile.
    QPointer<PrinterSettingsController> settings = m_settings;
    if (!settings)
        co_return;
    // A failure leaves the previous list, which the page goes on showing.
    auto saving = m_writes->runBeside([settings, config] { return settings->save(config); });
    co_await saving;
}

void PrintersPageController::saveDialog()
{
    saveDialogTask();
}

QCoro::Task<> PrintersPageController::saveDialogTask()
{
    // A save with the dialog already closed, such as a second tap, writes nothing.
    if (!m_dialogOpen)
        co_return;
    // The printer is built from the dialog before it closes; the page's generator is passed in for
    // any id it needs.
    const PrinterConfig config = m_dialog->result(m_random);
    // Closed before the write starts, so the dialog goes without waiting on the settings.
    setDialogOpen(false);
    auto writing = write(config);
    co_await writing;
}

void PrintersPageController::remove(const QString &printerId)
{
    removeTask(printerId);
}

QCoro::Task<> PrintersPageController::removeTask(QString printerId)
{
    // Same pattern as write: the removal targets the controller attached at the time of the call,
    // and without one nothing happens.
    QPointer<PrinterSettingsController> settings = m_settings;
    if (!settings)
        co_return;
    // As with a failed save: nothing is shown and the previous list stays.
    auto removing = m_writes->runBeside([settings, printerId] { return settings->remove(printerId); });
    co_await removing;
}
