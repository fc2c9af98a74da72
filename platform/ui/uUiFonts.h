#pragma once
// Getting the system's fonts ready before the main thread first draws text.
// What the toolkit keeps for every thread (the font database, and the fallback
// list of each family and style) is loaded once per process, by whichever
// thread asks first; font engines (one per family, size and style) belong to
// the thread that made them. A worker loads the shared part, so that the main
// thread's first texts only make their own engines.
#include <string>
#include <vector>

#include "platform/ui/uUiCanvas.h"

namespace tarvo {

// Has the system's font configuration read on a worker from now on: the
// font database reads it when the toolkit first needs it, milliseconds of
// files to parse that the first text then waits for. Before the application
// object exists, as early as the program can (any thread, once); nothing
// where the configuration library is not in the process.
void LoadFontConfigurationEarly();

// Waits until the configuration read by LoadFontConfigurationEarly is there
// (at once when none is being read). A thread that draws or measures text
// first waits for it: the font database would otherwise read the whole
// configuration a second time alongside. Any thread.
void WaitForFontConfiguration();

// Resolves each font on a worker thread, as the canvas asks for it, and
// measures a short text in it. After UiApplication::Initialize; main thread.
// A second call waits for the first one's worker.
void PrepareFontsLater(std::vector<TFont> Fonts);

// Waits for the workers. Before the application object goes (Finalize calls
// it) and before the program exits: the worker uses what the toolkit keeps
// for every thread, and what it made for the worker itself goes at exit.
// Main thread.
void WaitForFontWorker();

// The families the last PrepareFontsLater's fonts resolved to, in their order
// (empty while its worker runs). Main thread.
std::vector<std::string> PreparedFontFamilies();

} // namespace tarvo
