/*
 * Holds the process-wide edit hooks and each thread's depth of nested block marks.
 */
#include "controls/values/uParameterEdit.h"

namespace tarvo {

std::atomic<const TParameterEditHooks*> ParameterEditHooks{nullptr};
thread_local int32_t ParameterEditsInBlock = 0;

void SetParameterEditHooks(void* (*Enter)(TuControlBase*, bool&), void (*Leave)(void*)) {
    // The record outlives every control.
    static const TParameterEditHooks hooks{Enter, Leave};
    // Pairs with the edit scope's acquire load, so readers see both pointers filled.
    ParameterEditHooks.store(&hooks, std::memory_order_release);
}

} // namespace tarvo
