/*
 * Keeps two process-wide registries, one of live bindings and one of live binding lists, and turns
 * processor capabilities into the bit set that rebinding tests against. Constructors enter objects
 * in the registries and destructors take them out. A binding that is destroyed also withdraws from
 * every live list, so no list is left with a dangling pointer to it. Rebinding a list passes down
 * to its bindings, which write the routine variable through the setter captured at construction.
 */
#include "audio/dsp/uDspBindings.h"

#include "audio/dsp/uDspProcessorInfo.h"

#include <algorithm>

namespace tarvo::dsp {

namespace {
// A function-local static is built on first call, so bindings constructed during static
// initialisation elsewhere already find a usable vector.
std::vector<TFunctionBinding*>& Bindings() {
    static std::vector<TFunctionBinding*> v;
    return v;
}
std::vector<TFunctionBindingList*>& Lists() {
    static std::vector<TFunctionBindingList*> v;
    return v;
}
} // namespace

const std::vector<TFunctionBinding*>& AllFunctionBindings() {
    return Bindings();
}
const std::vector<TFunctionBindingList*>& AllFunctionBindingLists() {
    return Lists();
}

TProcessorFeatures ProcessorFeaturesOf(const TProcessorInfo& info) {
    TProcessorFeatures f = 0;
    auto put = [&](bool Has, TProcessorFeature Feature) {
        if (Has) f = TProcessorFeatures(f | (1u << Feature));
    };
    put(info.HasMMX(), pfMMX);
    put(info.HasExMMX(), pfEMMX);
    put(info.Has3DNow(), pf3DNow);
    put(info.HasEx3DNow(), pf3DNowExt);
    put(info.HasConditionalMove(), pfCMOV);
    const TSSESupports sse = info.SupportsSSE();
    // Relies on both enums listing the SSE members in the same order: bit 1 of sse becomes feature
    // 5 + 1 = 6 (pfSSE2), mask 64.
    for (int s = 0; s <= int(TSSESupport::ssAVX); ++s)
        put((sse >> s) & 1, TProcessorFeature(pfSSE + s));
    return f;
}

TProcessorFeatures ProcessorFeatures() {
    static const TProcessorFeatures features = ProcessorFeaturesOf(ProcessorInfo());
    return features;
}

void TFunctionBinding::Register() {
    Bindings().push_back(this);
}

TFunctionBinding::~TFunctionBinding() {
    Clear();
    auto& all = Bindings();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
    for (TFunctionBindingList* l : Lists())
        l->RemoveBinding(this);
}

void TFunctionBinding::Rebind(TProcessorFeatures AvailableFeatures) {
    // There is no early exit, so a later match overwrites an earlier one. An entry needing 0x60
    // with 0x20 available leaves 0x40 and is skipped.
    for (const auto& f : FFunctions)
        if ((f->CPUFeatures & ~AvailableFeatures) == 0) FSet(f->Proc);
}

void TFunctionBinding::RebindProcessorSpecific() {
    Rebind(ProcessorFeatures());
}

TFunctionBindingList::TFunctionBindingList() {
    Lists().push_back(this);
}

TFunctionBindingList::~TFunctionBindingList() {
    auto& all = Lists();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

bool TFunctionBindingList::HasBinding(const TFunctionBinding* Binding) const {
    return std::find(FList.begin(), FList.end(), Binding) != FList.end();
}

void TFunctionBindingList::RemoveBinding(const TFunctionBinding* Binding) {
    FList.erase(std::remove(FList.begin(), FList.end(), Binding), FList.end());
}

TFunctionBinding* TFunctionBindingList::GetBindingByPointer(const void* Pointer) const {
    for (TFunctionBinding* b : FList) {
        if (b->Prototype() == Pointer) return b;
        for (int32_t i = 0; i < b->FunctionCount(); ++i)
            if (reinterpret_cast<const void*>(b->Functions(i)->Proc) == Pointer) return b;
    }
    return nullptr;
}

void TFunctionBindingList::Rebind(TProcessorFeatures AvailableFeatures) {
    for (TFunctionBinding* b : FList)
        b->Rebind(AvailableFeatures);
}

void TFunctionBindingList::RebindProcessorSpecific() {
    Rebind(ProcessorFeatures());
}

} // namespace tarvo::dsp
