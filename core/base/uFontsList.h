#pragma once
// The font families that text settings can choose from. The system's list
// comes from the drawing layer, which installs its provider at start-up;
// without one the list holds only "Default". Main thread, except where said.
#include <functional>
#include <string>
#include <vector>

namespace tarvo {

// The provider may be called on any thread; off the main thread it may give
// nothing when the families can only be read on the main thread then.
using TFontFamiliesProc = std::vector<std::string> (*)();
void SetFontFamiliesProvider(TFontFamiliesProc provider);

// Adds "Default", then every family in the order the system gives them.
void FillFontsList(std::vector<std::string>& list);

// The same list and its comma text, with the families read on a worker
// thread: List and CommaText stay empty until CompleteFontsList() has run,
// and must outlive it. A list still pending is completed first. AHoldStart,
// when given, may take the worker's start to run it later (true when it
// did); a reader before then reads the families itself.
void FillFontsListLater(std::vector<std::string>& List, std::string& CommaText,
                        const std::function<bool(std::function<void()>)>& AHoldStart = {});
// Waits for the families of a pending list and fills it; at once when none
// is pending. Any thread.
void CompleteFontsList();
// Waits for the worker of a pending list and leaves the list as it is: at
// the end, where nothing reads it any more. Any thread.
void EndFontsList();

} // namespace tarvo
