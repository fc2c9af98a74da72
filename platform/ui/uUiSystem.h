#pragma once
// What the user-interface layer lends the core: the system's font families
// (behind the font-list provider) and the fatal-message box (behind the
// trace's hook). The program installs both at start-up.
#include <string>
#include <vector>

namespace tarvo {

// The font families installed on the system, in the system's order. Main
// thread; creates the application object when there is none yet.
std::vector<std::string> UiFontFamilies();

// Installs the font-family provider and the trace's fatal-message hook.
void InstallUiCoreServices();

} // namespace tarvo
