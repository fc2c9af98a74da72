#pragma once
// Routine bindings: a process-wide routine variable tied to interchangeable
// implementations, each marked with the processor features it needs; Rebind
// points the variable at the last added implementation that the given
// features allow (none allowed: the variable keeps its routine).
//
// Threads: bindings are made and rebound during start-up (or by an owner
// while nothing calls the variable); afterwards the variables are only read.
#include "audio/dsp/uDspClasses.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace tarvo::dsp {

enum TProcessorFeature : uint8_t {
    pfMMX = 0,
    pfEMMX,
    pf3DNow,
    pf3DNowExt,
    pfCMOV,
    pfSSE,
    pfSSE2,
    pfSSE3,
    pfSSE3x,
    pfSSE4A,
    pfSSE4B,
    pfSSE5,
    pfAVX
};
// A set of features, bit n for the feature of value n.
using TProcessorFeatures = uint16_t;
constexpr TProcessorFeatures FeatureSet(std::initializer_list<TProcessorFeature> Features) {
    TProcessorFeatures s = 0;
    for (TProcessorFeature f : Features)
        s = TProcessorFeatures(s | (1u << f));
    return s;
}

// Any routine, stored for its address only.
using TRoutine = void (*)();

struct TFunctionInfo {
    TRoutine Proc = nullptr;
    TProcessorFeatures CPUFeatures = 0;
    uint8_t MemoryAlignment = 1; // kept, not used for the choice
};
using PFunctionInfo = TFunctionInfo*;

class TFunctionBinding : public TPersistent {
  public:
    // Sets *Prototype to DefaultProc at once and joins AllFunctionBindings.
    template <typename F>
    TFunctionBinding(F* Prototype, F DefaultProc)
        : FDefaultProc(reinterpret_cast<TRoutine>(DefaultProc)), FPrototype(Prototype),
          FSet([Prototype](TRoutine R) { *Prototype = reinterpret_cast<F>(R); }) {
        *Prototype = DefaultProc;
        Register();
    }
    ~TFunctionBinding() override;
    TFunctionBinding(const TFunctionBinding&) = delete;
    TFunctionBinding& operator=(const TFunctionBinding&) = delete;

    template <typename F>
    void Add(F Proc, TProcessorFeatures RequiredFeatures = 0, uint8_t MemoryAlignment = 1) {
        FFunctions.push_back(std::make_unique<TFunctionInfo>(
            TFunctionInfo{reinterpret_cast<TRoutine>(Proc), RequiredFeatures, MemoryAlignment}));
    }
    void Rebind(TProcessorFeatures AvailableFeatures);
    void RebindProcessorSpecific();
    void Clear() { FFunctions.clear(); }
    PFunctionInfo Functions(int32_t Index) const { return FFunctions.at(size_t(Index)).get(); }
    void SetFunctions(int32_t Index, const TFunctionInfo& Value) { *FFunctions.at(size_t(Index)) = Value; }
    int32_t FunctionCount() const { return int32_t(FFunctions.size()); }
    const void* Prototype() const { return FPrototype; }
    TRoutine DefaultProc() const { return FDefaultProc; }

  private:
    void Register();
    std::vector<std::unique_ptr<TFunctionInfo>> FFunctions;
    TRoutine FDefaultProc;
    const void* FPrototype;
    std::function<void(TRoutine)> FSet;
};

// A list of bindings that it does not own.
class TFunctionBindingList {
  public:
    TFunctionBindingList();
    ~TFunctionBindingList();
    TFunctionBindingList(const TFunctionBindingList&) = delete;
    TFunctionBindingList& operator=(const TFunctionBindingList&) = delete;

    void AddBinding(TFunctionBinding* Binding) { FList.push_back(Binding); }
    bool HasBinding(const TFunctionBinding* Binding) const;
    void RemoveBinding(const TFunctionBinding* Binding);
    int32_t BindingCount() const { return int32_t(FList.size()); }
    // The first binding whose variable is at Pointer, or one of whose
    // routines is Pointer; nil if none.
    TFunctionBinding* GetBindingByPointer(const void* Pointer) const;
    void Rebind(TProcessorFeatures AvailableFeatures);
    void RebindProcessorSpecific();

  private:
    std::vector<TFunctionBinding*> FList;
};

class TProcessorInfo;
// The features a processor information answers: MMX, extended MMX, 3DNow and
// its extension, conditional moves, and the SSE members one for one.
TProcessorFeatures ProcessorFeaturesOf(const TProcessorInfo& Info);
// The features of this processor (on first use).
TProcessorFeatures ProcessorFeatures();
// Every live binding, and every live binding list.
const std::vector<TFunctionBinding*>& AllFunctionBindings();
const std::vector<TFunctionBindingList*>& AllFunctionBindingLists();

} // namespace tarvo::dsp
