#pragma once
// The colour-set files that fill the palette of core/model/uColors.h.
//
// Threads: loads run on the main thread (start-up, setup panel); the palette
// they fill is read without a lock from any thread.
#include <cstdint>
#include <string>

#include "core/model/uColors.h"

namespace tarvo {

void LoadColors();                // setup "color style", its set, the derived entries; logs "Colors loaded"
void LoadColorSet(int32_t Style); // fills the palette from section "ColorSet" + (Style + 1)
std::string GetColorSetNames();   // "\"Dark\",\"Light\""
// The colour-set file in use: the override file when it exists, else the default one.
std::string ColorSetFileName();
TAlphaColor GetPaletteColor(int32_t Index); // clg3's colour outside 0..106
// Entry for user-module libraries.
extern "C" uint32_t GetTarvoColor(int32_t Index);

} // namespace tarvo
