#pragma once
// What the leak checker's suppressions (lsan_suppressions.cpp) need of the
// process: linked into every executable that shows or measures text.

namespace tarvo {

// Keeps the GL driver libraries loaded now mapped until the process ends, so
// that the leak check at exit can still name their frames and the driver
// suppressions apply to them; the window toolkit otherwise unloads them as
// it closes its display. Only in leak-checked builds; nothing elsewhere.
void KeepGLDriversForTheLeakCheck();

} // namespace tarvo
