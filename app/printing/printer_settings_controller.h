#pragma once

#include "printing/printer_settings_store.h"

#include <QObject>
#include <optional>

// Holds the terminal's printer list: loading at first, then the stored list, replaced after
// each save or remove has been written. A printer stored without an id is given one when the
// list is read, and the list written back with it.
class PrinterSettingsController : public QObject
{
    Q_OBJECT
public:
    // Starts loading at once.
    explicit PrinterSettingsController(PrinterSettingsStore store, QObject *parent = nullptr);

    bool isLoading() const { return !m_value.has_value(); }
    // nullopt while loading.
    std::optional<PrinterSettings> value() const { return m_value; }

    // Each change starts from the list with every earlier change applied, and waits for the
    // first load, so none is lost; a failed write leaves the published list and fails the task.
    QCoro::Task<> save(PrinterConfig config);
    QCoro::Task<> remove(QString id);

signals:
    void valueChanged();

private:
    QCoro::Task<> load();
    QCoro::Task<> waitForLoad();
    QCoro::Task<> apply(PrinterSettings next);

    PrinterSettingsStore m_store;
    std::optional<PrinterSettings> m_value;
    std::optional<PrinterSettings> m_latest;
    quint64 m_generation = 0;
};
