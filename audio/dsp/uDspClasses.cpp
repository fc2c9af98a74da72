/*
 * Assignment climbs from the most derived AssignTo to the base, each level copying the fields it
 * shares with the target, and ends in EConvertError when nothing matches. Rate changes pass
 * through one setter that calls a virtual hook. The sink records the sample type, points InputData
 * at the data and lets a handler do the work. Class lists hold plain pointers to class
 * descriptions, and two such registries are filled with the basic filters before anything is read
 * from or added to them.
 */
#include "audio/dsp/uDspClasses.h"

#include <cmath>
#include <cxxabi.h>
#include <typeinfo>

namespace tarvo::dsp {

// typeid on *this gives the dynamic type, so a base-class reference still reports the derived
// name; "tarvo::dsp::TDspChorus" becomes "TDspChorus".
std::string TPersistent::ClassName() const {
    int status = 0;
    char* name = abi::__cxa_demangle(typeid(*this).name(), nullptr, nullptr, &status);
    std::string s = status == 0 && name ? name : typeid(*this).name();
    // The demangler allocates its result with malloc, so it must go back through free; on failure
    // the pointer is null and free does nothing.
    std::free(name);
    if (const size_t p = s.rfind("::"); p != std::string::npos) s.erase(0, p + 2);
    return s;
}

void TPersistent::AssignTo(TPersistent& Dest) const {
    throw EConvertError("Cannot assign a " + ClassName() + " to a " + Dest.ClassName() + ".");
}

void TNotifiablePersistent::Changed() {
    // Only a count of exactly 0 notifies, so an unmatched EndUpdate, which leaves -1, silences the
    // object just as an open update does.
    if (FUpdateCount == 0 && FOnChange) FOnChange(this);
}

void TNotifiablePersistent::AssignTo(TPersistent& Dest) const {
    if (auto* d = dynamic_cast<TNotifiablePersistent*>(&Dest)) {
        // The count is copied along with the handler, so a source inside an update leaves the
        // target silent until its own EndUpdate.
        d->FUpdateCount = FUpdateCount;
        d->FOnChange = FOnChange;
    } else {
        AssignBase(*this, Dest);
    }
}

void TDspSampleRatePersistent::SetSampleRate(double Value) {
    // This also catches -0.0. The comparison below uses the absolute value, so -44100 on an object
    // at 44100 is no change.
    if (Value == 0) throw EDspError("Invalid Samplerate!");
    // A NaN compares unequal to everything and so is never taken as a change.
    const double v = std::fabs(Value);
    if (FSampleRate != v && !std::isnan(v)) {
        FSampleRate = v;
        SampleRateChanged();
    }
}

void TDspSampleRatePersistent::AssignTo(TPersistent& Dest) const {
    // Writes the field without calling SampleRateChanged; a derived AssignTo has to refresh
    // whatever it computes from the rate, as the chorus does.
    if (auto* d = dynamic_cast<TDspSampleRatePersistent*>(&Dest)) d->FSampleRate = FSampleRate;
    TDspPersistent::AssignTo(Dest);
}

// The sink.

void TDspSampleRateSink::RunFrame(TFloatingPointAccuracy Type) {
    // Set before the handler runs, so that the handler can read DataType to learn how to interpret
    // InputData.
    SetDataType(Type);
    if (FProcessSampleFrame) FProcessSampleFrame();
}

void TDspSampleRateSink::RunFrames(TFloatingPointAccuracy Type, int32_t SampleCount) {
    SetDataType(Type);
    if (FProcessSampleFrames) FProcessSampleFrames(SampleCount);
}

void TDspSampleRateSink::ProcessSample32() {
    RunFrame(TFloatingPointAccuracy::fpaSingle);
    // The pointer is read again after the handler and advances even when no handler is set. The
    // cast sets the stride: one float here, one double in the 64-bit version.
    if (FAutoAdvancePointers) FInputData = static_cast<float*>(FInputData) + 1;
}

void TDspSampleRateSink::ProcessSample64() {
    RunFrame(TFloatingPointAccuracy::fpaDouble);
    if (FAutoAdvancePointers) FInputData = static_cast<double*>(FInputData) + 1;
}

void TDspSampleRateSink::ProcessBlock32(int32_t SampleCount) {
    RunFrames(TFloatingPointAccuracy::fpaSingle, SampleCount);
    if (FAutoAdvancePointers) FInputData = static_cast<float*>(FInputData) + SampleCount;
}

void TDspSampleRateSink::ProcessBlock64(int32_t SampleCount) {
    RunFrames(TFloatingPointAccuracy::fpaDouble, SampleCount);
    if (FAutoAdvancePointers) FInputData = static_cast<double*>(FInputData) + SampleCount;
}

void TDspSampleRateSink::ProcessSample32(float Input) {
    // Points at the parameter itself, which lives only for this call, so a handler must not keep
    // the address. Any InputData set earlier is lost, and auto-advance plays no part here.
    FInputData = &Input;
    RunFrame(TFloatingPointAccuracy::fpaSingle);
    FInputData = nullptr;
}

void TDspSampleRateSink::ProcessSample64(double Input) {
    FInputData = &Input;
    RunFrame(TFloatingPointAccuracy::fpaDouble);
    FInputData = nullptr;
}

void TDspSampleRateSink::ProcessBlock32(PDAVSingleFixedArray Data, int32_t SampleCount) {
    FInputData = Data;
    RunFrames(TFloatingPointAccuracy::fpaSingle, SampleCount);
    FInputData = nullptr;
}

void TDspSampleRateSink::ProcessBlock64(PDAVDoubleFixedArray Data, int32_t SampleCount) {
    FInputData = Data;
    RunFrames(TFloatingPointAccuracy::fpaDouble, SampleCount);
    FInputData = nullptr;
}

// The class list.

void TClassList::CheckIndex(int32_t Index, bool AllowEnd) const {
    // Count itself is valid only with AllowEnd, which Insert uses to append: a list of 3 accepts 0
    // to 2 for access and 0 to 3 for insertion.
    if (Index < 0 || Index > Count() || (!AllowEnd && Index == Count()))
        throw EDspError("List index out of bounds (" + std::to_string(Index) + ")");
}

int32_t TClassList::Add(TDspPersistentClass AClass) {
    FItems.push_back(AClass);
    return Count() - 1;
}

// Returns the item itself, or null if it is absent, where Remove returns the index it had or -1.
// Both take out the first match only, and later entries move down by one.
TDspPersistentClass TClassList::Extract(TDspPersistentClass Item) {
    const int32_t i = IndexOf(Item);
    if (i < 0) return nullptr;
    FItems.erase(FItems.begin() + i);
    return Item;
}

int32_t TClassList::Remove(TDspPersistentClass AClass) {
    const int32_t i = IndexOf(AClass);
    if (i >= 0) FItems.erase(FItems.begin() + i);
    return i;
}

int32_t TClassList::IndexOf(TDspPersistentClass AClass) const {
    for (int32_t i = 0; i < Count(); ++i)
        if (FItems[size_t(i)] == AClass) return i;
    return -1;
}

TDspPersistentClass TClassList::First() const {
    CheckIndex(0, false);
    return FItems.front();
}

TDspPersistentClass TClassList::Last() const {
    // An empty list asks for index -1 here and 0 in First, so both raise before the vector is
    // touched.
    CheckIndex(Count() - 1, false);
    return FItems.back();
}

void TClassList::Insert(int32_t Index, TDspPersistentClass AClass) {
    CheckIndex(Index, true);
    FItems.insert(FItems.begin() + Index, AClass);
}

TDspPersistentClass TClassList::Items(int32_t Index) const {
    CheckIndex(Index, false);
    return FItems[size_t(Index)];
}

void TClassList::SetItems(int32_t Index, TDspPersistentClass AClass) {
    CheckIndex(Index, false);
    FItems[size_t(Index)] = AClass;
}

TDspPersistentClass TClassList::Find(const std::string& AClassName) const {
    // Null entries can be stored in the list, so they are skipped here; the comparison is by text,
    // not by pointer.
    for (TDspPersistentClass c : FItems)
        if (c && AClassName == c->ClassName) return c;
    return nullptr;
}

void TClassList::GetClassNames(std::vector<std::string>& Strings) const {
    // Appends without clearing Strings. A null entry yields an empty name, so the names keep step
    // with the list's indices.
    for (TDspPersistentClass c : FItems)
        Strings.emplace_back(c ? c->ClassName : "");
}

// The registries.

std::vector<TDspPersistentClass> BasicFilterClasses(); // the basic biquad unit

namespace {
// A static inside a function is built on first call, so code running during static initialisation
// can already use the registry.
std::vector<TDspPersistentClass>& Registry32() {
    static std::vector<TDspPersistentClass> list;
    return list;
}
std::vector<TDspPersistentClass>& Registry64() {
    static std::vector<TDspPersistentClass> list;
    return list;
}
// The units that register their classes do so once, before the first read.
void FillRegistries() {
    // The static's initialiser runs once, and both registries get the same classes in the same
    // order. BasicFilterClasses must not call the registry functions below, as that would re-enter
    // this initialisation.
    static const bool filled = [] {
        const std::vector<TDspPersistentClass> basics = BasicFilterClasses();
        Registry32().insert(Registry32().end(), basics.begin(), basics.end());
        Registry64().insert(Registry64().end(), basics.begin(), basics.end());
        return true;
    }();
    (void)filled;
}
} // namespace

// The reference stays valid, but a later Add may reallocate the vector and invalidate iterators
// taken from it.
const std::vector<TDspPersistentClass>& DspProcessorClasses32() {
    FillRegistries();
    return Registry32();
}
const std::vector<TDspPersistentClass>& DspProcessorClasses64() {
    FillRegistries();
    return Registry64();
}
void AddDspProcessorClass32(TDspPersistentClass AClass) { AddDspProcessorClasses32({AClass}); }
void AddDspProcessorClasses32(const std::vector<TDspPersistentClass>& Classes) {
    // Filling first keeps the basic classes at the front even when an Add is the first use of the
    // registry.
    FillRegistries();
    Registry32().insert(Registry32().end(), Classes.begin(), Classes.end());
}
void AddDspProcessorClass64(TDspPersistentClass AClass) { AddDspProcessorClasses64({AClass}); }
void AddDspProcessorClasses64(const std::vector<TDspPersistentClass>& Classes) {
    FillRegistries();
    Registry64().insert(Registry64().end(), Classes.begin(), Classes.end());
}

} // namespace tarvo::dsp
