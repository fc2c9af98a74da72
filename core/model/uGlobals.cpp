#include "core/model/uGlobals.h"

#include "core/model/uLockers.h"

namespace tarvo {

TTarvoSettings TarvoSettings;
TVideoPolicy VideoPolicy;
TLightPolicy LightPolicy;
TLaserPolicy LaserPolicy;
TNetworkPolicy NetworkPolicy;
TKioskPolicy KioskPolicy;
TExpertPolicy ExpertPolicy;
TTouchPolicy TouchPolicy;
TSetupPolicy SetupPolicy;
TCommandLine CommandLine;

void TTarvoSettings::DestroyBulkBuses() {
    for (int32_t bus = 1; bus <= BulkBusCount; ++bus)
        for (int32_t ch = 1; ch <= BulkChannelCount; ++ch) {
            TBulkAudioData& d = BulkAudioBus(bus, ch);
            if (d.Locker) FreeLocker(d.Locker);
        }
}

} // namespace tarvo
