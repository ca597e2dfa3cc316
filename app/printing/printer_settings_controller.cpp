#include "printing/printer_settings_controller.h"

#include <QCoroSignal>
#include <QRandomGenerator>
#include <QSet>

namespace {

// Edit and Remove find a printer by its id, so printers kept without one (all sharing "") would
// be edited and removed together: each is given its own.
bool giveIdsToPrintersWithout(PrinterSettings &settings)
{
    QSet<QString> taken;
    for (const PrinterConfig &printer : settings.printers)
        taken.insert(printer.id);
    bool given = false;
    for (PrinterConfig &printer : settings.printers) {
        if (!printer.id.isEmpty())
            continue;
        QString id;
        do {
            id = PrinterConfig::newId(printer.role, *QRandomGenerator::global());
        } while (taken.contains(id));
        taken.insert(id);
        printer.id = id;
        given = true;
    }
    return given;
}

} // namespace

PrinterSettingsController::PrinterSettingsController(PrinterSettingsStore store, QObject *parent)
    : QObject(parent), m_store(store)
{
    load();
}

QCoro::Task<> PrinterSettingsController::load()
{
    PrinterSettings loaded = co_await m_store.load();
    if (giveIdsToPrintersWithout(loaded)) {
        // Kept at once, so the ids stay the same from this run to the next.
        try {
            co_await m_store.save(loaded);
        } catch (...) {
            // Each printer keeps its id for this run and the next change writes them all.
        }
    }
    m_value = loaded;
    m_latest = loaded;
    emit valueChanged();
}

QCoro::Task<> PrinterSettingsController::waitForLoad()
{
    // Saving before the stored list is known would write over the printers already kept.
    while (!m_value)
        co_await qCoro(this, &PrinterSettingsController::valueChanged);
}

QCoro::Task<> PrinterSettingsController::save(PrinterConfig config)
{
    co_await waitForLoad();
    co_await apply(m_latest->upsert(config));
}

QCoro::Task<> PrinterSettingsController::remove(QString id)
{
    co_await waitForLoad();
    co_await apply(m_latest->remove(id));
}

QCoro::Task<> PrinterSettingsController::apply(PrinterSettings next)
{
    m_latest = next;
    const quint64 generation = ++m_generation;
    try {
        co_await m_store.save(next);
    } catch (...) {
        // Not swallowed: the list goes back and the failure on.
        m_latest = m_value;
        throw;
    }
    // A later change already includes this one; only the newest write is published.
    if (generation == m_generation) {
        m_value = next;
        emit valueChanged();
    }
}
