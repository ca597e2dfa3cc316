// A message on the back office's WebSocket, as the sync service reads its announcement type.
#include "fuzz_support.h"

#include "data/sync/sync_service.h"

#include <QString>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(fuzzBytes(data, size));
    const std::optional<QString> type = SyncService::eventType(text);
    // Only an object can announce anything.
    if (type)
        FUZZ_CHECK(text.contains(QLatin1Char('{')));
    return 0;
}
