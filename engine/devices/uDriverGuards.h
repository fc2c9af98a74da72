#pragma once
// Two guards every driver entry point uses: a named lock held for a scope, and
// a step whose exceptions are traced with the entry's label and go no further
// (nothing may propagate into a device library).
#include <exception>
#include <stdexcept>

#include "core/log/uTrace.h"
#include "core/model/uLockers.h"

namespace tarvo {

// Holds a named lock (created on first use) until the end of the scope.
class TLockedScope {
  public:
    explicit TLockedScope(TuLocker*& L) : FL(L) { Lock(FL, nullptr); }
    ~TLockedScope() { UnLock(FL); }
    TLockedScope(const TLockedScope&) = delete;
    TLockedScope& operator=(const TLockedScope&) = delete;

  private:
    TuLocker*& FL;
};

// Runs f; an exception is traced as "PROC:label/nERROR:..." and swallowed.
template <class F> void GuardedStep(const char* label, F&& f) {
    try {
        f();
    } catch (const std::exception& E) {
        TraceExceptionProc(label, E);
    } catch (...) {
        TraceExceptionProc(label, std::runtime_error("unknown exception"));
    }
}

} // namespace tarvo
