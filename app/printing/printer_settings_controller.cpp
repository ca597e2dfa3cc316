#include "printing/printer_settings_controller.h"

#include <QCoroSignal>

PrinterSettingsController::PrinterSettingsController(PrinterSettingsStore store, QObject *parent)
    : QObject(parent), m_store(store)
{
    load();
}

QCoro::Task<> PrinterSettingsController::load()
{
    PrinterSettings loaded = co_await m_store.load();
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
