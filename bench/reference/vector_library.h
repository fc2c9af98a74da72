#pragma once
// Binds the vector library's build for this processor from the build's bundle
// for the life of the scope, as the program's own block benchmark and its
// "UVECTOR" word bind it, then the built-in loops again. A benchmark that
// finds no build skips with an error.
#include <benchmark/benchmark.h>

#include <string>

#include "core/model/uGlobals.h"
#include "primitives/uBlockRoutines.h"

namespace tarvo::bench {

class TVectorLibraryScope {
  public:
    TVectorLibraryScope(benchmark::State& State, bool Bind) : FBound(Bind) {
        if (!FBound) return;
        FApp = TarvoSettings.ApplicationPath;
        TarvoSettings.ApplicationPath = TARVO_BENCH_BUNDLE;
        InitVector(true);
        if (VectorLibraryLoaded())
            State.SetLabel(CurrentVectorLibraryFileName());
        else
            State.SkipWithError("no build of the vector library opened");
    }
    ~TVectorLibraryScope() {
        if (!FBound) return;
        InitVector(false);
        TarvoSettings.ApplicationPath = FApp;
    }
    TVectorLibraryScope(const TVectorLibraryScope&) = delete;
    TVectorLibraryScope& operator=(const TVectorLibraryScope&) = delete;
    // Bound as asked (always when not asked to bind).
    bool Ready() const { return !FBound || VectorLibraryLoaded(); }

  private:
    bool FBound;
    std::string FApp;
};

} // namespace tarvo::bench
