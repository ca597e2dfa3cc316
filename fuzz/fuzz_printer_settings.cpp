// The stored "tiloma_printers" preference, loaded by the printer settings store.
#include "core/json.h"
#include "fuzz_app.h"
#include "fuzz_support.h"

#include "fakes/await_task.h"
#include "platform/preferences.h"
#include "printing/printer_settings_store.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Creates the Qt application once, before any input, for the store tasks awaited below.
    ensureApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    MemoryPreferences preferences;
    preferences.setString(QString::fromLatin1(PrinterSettingsStore::kKey),
                          QString::fromUtf8(fuzzBytes(data, size)));
    PrinterSettingsStore store(preferences);
    // The load is not wrapped in a try: whatever the entry holds, it must give settings, and every
    // printer's paper is 58 or 80 mm.
    const PrinterSettings settings = awaitTask(store.load());
    for (const PrinterConfig &printer : settings.printers)
        FUZZ_CHECK(printer.paperWidthMm == 58 || printer.paperWidthMm == 80);
    // What a save writes loads back the same.
    awaitTask(store.save(settings));
    const PrinterSettings again = awaitTask(store.load());
    // Saved and reloaded settings must write the same JSON as those first loaded.
    FUZZ_CHECK(again.toJson() == settings.toJson());
    settings.receiptPrinter();
    settings.kitchenPrinter();
    return 0;
}
