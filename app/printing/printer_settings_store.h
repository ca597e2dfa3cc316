#pragma once

#include "printing/printer_settings.h"

#include <QCoroTask>

class Preferences;

// Reads and writes the whole printer list under the preference "tiloma_printers".
class PrinterSettingsStore
{
public:
    static constexpr const char *kKey = "tiloma_printers";

    explicit PrinterSettingsStore(Preferences &preferences);

    // Missing, empty or unreadable stored text gives an empty list.
    QCoro::Task<PrinterSettings> load();
    // Replaces the stored list; a failing store fails the task.
    QCoro::Task<> save(PrinterSettings settings);

private:
    Preferences &m_preferences;
};
