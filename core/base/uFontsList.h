#pragma once
// The font families that text settings can choose from. The system's list
// comes from the drawing layer, which installs its provider at start-up;
// without one the list holds only "Default". Main thread.
#include <string>
#include <vector>

namespace tarvo {

using TFontFamiliesProc = std::vector<std::string> (*)();
void SetFontFamiliesProvider(TFontFamiliesProc provider);

// Adds "Default", then every family in the order the system gives them.
void FillFontsList(std::vector<std::string>& list);

} // namespace tarvo
