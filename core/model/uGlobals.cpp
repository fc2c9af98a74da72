#include "core/model/uGlobals.h"

#include "core/model/uLockers.h"

namespace tarvo {

TTarvoSettings TarvoSettings;

void TTarvoSettings::DestroyBulkBuses() {
    for (int32_t bus = 1; bus <= BulkBusCount; ++bus)
        for (int32_t ch = 1; ch <= BulkChannelCount; ++ch) {
            TBulkAudioData& d = BulkAudioBus(bus, ch);
            if (d.Locker) FreeLocker(d.Locker);
        }
}

} // namespace tarvo
