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

// Resolves each font on a worker thread, as the canvas asks for it, and
// measures a short text in it. After UiApplication::Initialize; main thread.
// A second call waits for the first one's worker.
void PrepareFontsLater(std::vector<TFont> Fonts);

// Waits for the worker. Before the application object goes (Finalize calls
// it) and before the program exits: the worker uses what the toolkit keeps
// for every thread, and what it made for the worker itself goes at exit.
// Main thread.
void WaitForFontWorker();

// The families the last PrepareFontsLater's fonts resolved to, in their order
// (empty while its worker runs). Main thread.
std::vector<std::string> PreparedFontFamilies();

} // namespace tarvo
