#pragma once
// What the widget modules draw changes on the main thread only: a callback
// that a patch thread runs (a wire set the inlet) hands itself over.
#include <cstdint>

namespace tarvo {

class TuComponent;

// False on the main thread; elsewhere posts (AMsg, AWParam, 0) to AModule's
// CallBack on the main queue and returns true.
bool HandOverToMainThread(TuComponent* AModule, intptr_t AMsg, intptr_t AWParam);

} // namespace tarvo
