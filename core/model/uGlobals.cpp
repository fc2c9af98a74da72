#include "core/model/uGlobals.h"

#include <cstdlib>
#include <new>

#include "core/base/uFontsList.h"
#include "core/model/uLockers.h"

namespace tarvo {

TTarvoSettings TarvoSettings;

const TStringList* TarvoFontList() {
    CompleteFontsList();
    return TarvoSettings.FontList;
}

const std::string& TarvoFontListCommaText() {
    CompleteFontsList();
    return TarvoSettings.FontListCommaText;
}

TBulkAudioData* TTarvoSettings::AllocateBulkBuses() {
    // Zero bytes are each channel's initial state (no stamp, no lock, silence):
    // the record lives in memory the allocation hands over, as an aggregate may.
    static_assert(std::is_aggregate_v<TBulkAudioData> && std::is_trivially_destructible_v<TBulkAudioData>);
    void* p = std::calloc(size_t(BulkBusCount) * BulkChannelCount, sizeof(TBulkAudioData));
    if (!p) throw std::bad_alloc();
    return static_cast<TBulkAudioData*>(p);
}

void TTarvoSettings::TFreeBulkBuses::operator()(TBulkAudioData* p) const {
    std::free(p);
}

void TTarvoSettings::DestroyBulkBuses() {
    for (int32_t bus = 1; bus <= BulkBusCount; ++bus)
        for (int32_t ch = 1; ch <= BulkChannelCount; ++ch) {
            TBulkAudioData& d = BulkAudioBus(bus, ch);
            if (d.Locker) FreeLocker(d.Locker);
        }
}

} // namespace tarvo
