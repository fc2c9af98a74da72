// Bar lists and time texts as workspace files, presets, settings lines and
// other computers send them: the compiled list is never empty and every bar
// has a positive finite length; the counts and summaries stay finite.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/synchro/uBarList.h"
#include "engine/synchro/uSynchroTime.h"
#include "fuzz/fuzz_check.h"

using namespace tarvo;

using tarvo::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    TBarList bars;
    CompileBarList(text, DefaultBarList, bars);
    Check(!bars.empty());
    for (const TBarRec& b : bars) {
        Check(std::isfinite(b.DurPPQPos) && b.DurPPQPos > 0);
        Check(b.numerator > 0 && b.denominator > 0 && b.tempo >= 0);
    }
    GetNbTicksCycle(text);
    GetNbBarsCycle(text);
    const TSynchroInfo i = GetSyncInfo(text, TextToTempo(text));
    Check(i.nbbars == static_cast<int32_t>(bars.size()));
    Check(!std::isnan(i.cycledurationPPQ));
    const double ms = TimecodeTextToMs(text);
    Check(std::fabs(ms) <= 26 * 3600000.0);
    MsToTimeString(ms);
    DurationToText(ms / 1000, (size & 1) != 0);
    return 0;
}
