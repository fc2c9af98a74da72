/*
 * Fills the shared palette from one section of a colour-set file and hands single colours out by
 * index. LoadColors picks the set from the setup and calls LoadColorSet, which resets the palette,
 * reads the entries and then lets DeriveComputedColors work from them. Palette entries are relaxed
 * atomics, so a reader during a load may meet a mix of old, default and new colours. Both
 * functions that open the file pass the ini to FinalLoadData when they are done, also after an
 * exception.
 */
#include "core/ini/uColorSets.h"

#include <algorithm>
#include <memory>

#include "core/base/uBasicUtils.h"
#include "core/base/uPolicies.h"
#include "core/base/uStringsUtils.h"
#include "core/files/uFiles.h"
#include "core/files/uFolders.h"
#include "core/ini/uSaveLoad.h"
#include "core/ini/uSetupFiles.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"

namespace tarvo {

namespace {

// Opaque dark grey, held by an entry that the chosen section does not set.
constexpr TAlphaColor DefaultEntryColor = 0xFF383838;

std::string DefaultColorSetFolder() {
    return TarvoSettings.ApplicationPath + "/Contents/Resources/";
}

} // namespace

// The name the package list resolved, else the file in the bundle, else
// (for the override) the one in the user's configuration folder. A bare name
// is never used as it is: it would be read from whatever folder the program
// was started in.
std::string ColorSetFileName() {
    // A name counts as resolved once it holds a "/".
    const auto resolved = [](const std::string& name) { return name.find('/') != std::string::npos; };
    std::vector<std::string> overrides;
    if (resolved(SetupPolicy.OverrideColorsFileName)) overrides.push_back(SetupPolicy.OverrideColorsFileName);
    overrides.push_back(DefaultColorSetFolder() + "override-colorset.ini");
    overrides.push_back(uFileGetConfigPath() + "/override-colorset.ini");
    // The first existing file wins, so the order of the pushes above is the order of precedence.
    for (const std::string& over : overrides)
        if (uFileExists(over)) return over;
    const std::string& main = SetupPolicy.ColorsFileName;
    return resolved(main) ? main : DefaultColorSetFolder() + "colorset.ini";
}

void LoadColorSet(int32_t Style) {
    TraceLog("Load Color Set", false);
    // Sections count from 1: Style 0 reads "ColorSet1". The sum is made in 64 bits, so the largest
    // Style does not overflow.
    const std::string section = "ColorSet" + std::to_string(static_cast<int64_t>(Style) + 1);
    std::unique_ptr<TuMemIniFile> ini;
    try {
        ini = InitLoadData(ColorSetFileName(), false);
        // The reset comes after the file is opened: if InitLoadData throws, the old palette stays.
        // It comes before the entries are read, so no colour of the previous set lingers where
        // this section is silent.
        for (auto& e : PaletteColors)
            e.store(DefaultEntryColor, std::memory_order_relaxed);
        if (ini) {
            for (int32_t i = 0; i < ColorSetCount; ++i) {
                const std::string v =
                    TrimControls(ini->ReadString(section, std::string(ColorSetName(i)), ""));
                if (v.empty()) continue;
                int64_t n;
                if (TextToInt64(v, n)) {
                    PaletteColors[i].store(static_cast<TAlphaColor>(n), std::memory_order_relaxed);
                } else {
                    // Text that is no number is taken as the name of another key in the same
                    // section, whose integer becomes the colour. If that key is missing, the entry
                    // keeps the default set above.
                    const TAlphaColor cur = PaletteColors[i].load(std::memory_order_relaxed);
                    PaletteColors[i].store(static_cast<TAlphaColor>(ini->ReadInteger(section, v, cur)),
                                           std::memory_order_relaxed);
                }
            }
            clRecursiveBackgroundIncrement =
                static_cast<int32_t>(ini->ReadInteger(section, "clRecursiveBackgroundIncrement", 5));
            clGlobalColorBackGroundFactor =
                static_cast<float>(ini->ReadFloat(section, "clGlobalColorBackGroundFactor", 0.3));
        } else {
            clRecursiveBackgroundIncrement = 5;
            clGlobalColorBackGroundFactor = 0.3f;
        }
        // Must follow the loop, since it works from the entries just stored.
        DeriveComputedColors();
    } catch (...) {
        // The palette keeps what was set so far.
    }
    FinalLoadData(ini, false);
}

void LoadColors() {
    LoadColorSet(ReadSetupInteger("color style", 0));
    // Also covers the case where an exception made LoadColorSet skip its own call.
    DeriveComputedColors();
    TraceLog("Colors loaded", false);
}

std::string GetColorSetNames() {
    std::string out;
    auto ini = InitLoadData(ColorSetFileName(), false);
    if (ini) {
        try {
            int64_t n = ini->ReadInteger("Global", "Numberofset", 0);
            // A count from the file is bounded by the lines it has.
            n = std::min<int64_t>(n, ini->Count());
            // Names are numbered from 1 in the file, and a missing one still yields an empty pair
            // of quotes, so positions in the list keep matching the set numbers.
            for (int64_t i = 1; i <= n; ++i) {
                out += '"' + ini->ReadString("Global", "SetName" + std::to_string(i), "") + '"';
                if (i < n) out += ',';
            }
        } catch (...) {
        }
    }
    FinalLoadData(ini, false);
    return out;
}

// An index outside the palette gives a usable colour instead of an error; the warning is traced
// only while GodMode is on.
TAlphaColor GetPaletteColor(int32_t Index) {
    if (Index >= 0 && Index < ColorSetCount) return PaletteColors[Index].load(std::memory_order_relaxed);
    if (ExpertPolicy.GodMode.IsOn()) TraceWarning(Translate("warning_invalid_color_number"));
    return Palette(clg3);
}

extern "C" uint32_t GetTarvoColor(int32_t Index) {
    return GetPaletteColor(Index);
}

} // namespace tarvo
