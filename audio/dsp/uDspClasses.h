#pragma once
// The object model every DSP class stands on: a persistent base with
// assignment, change notification with an update counter, the common DSP base
// with a sample rate, the processing interfaces and the two registries of DSP
// classes.
//
// Ownership: a DSP object is owned and freed by whoever created it. The
// processing interfaces are views: holding or dropping one never frees the
// object (their destructors are protected, so nothing can delete through
// them).
//
// Threads: nothing here locks. An owner sets the rate and parameters and runs
// processing on one thread at a time. The registries are filled once, on
// first use, and only read afterwards.
#include "audio/dsp/uDspTypes.h"

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarvo::dsp {

// The general exception of the library, with its fixed English messages
// ("Invalid Samplerate!", "Order is fixed!" ...).
class EDspError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// An operation that a class leaves abstract was called.
class EAbstractError : public EDspError {
public:
    EAbstractError() : EDspError("Abstract Error") {}
};
// Assign between objects of unrelated classes.
class EConvertError : public EDspError {
public:
    using EDspError::EDspError;
};

// Assignment between objects: Dest.Assign(Source) asks Source.AssignTo(Dest),
// which copies what the two have in common or raises EConvertError.
class TPersistent {
public:
    virtual ~TPersistent() = default;
    void Assign(const TPersistent& Source) { Source.AssignTo(*this); }
    // The class name without namespace, for messages and class lists.
    std::string ClassName() const;

protected:
    TPersistent() = default;
    TPersistent(const TPersistent&) = default;
    TPersistent& operator=(const TPersistent&) = default;
    virtual void AssignTo(TPersistent& Dest) const;
    friend class TNotifiablePersistent;
};

class TNotifiablePersistent;
using TNotifyEvent = std::function<void(TNotifiablePersistent* Sender)>;

// Change notification: Changed raises OnChange while no update is open.
// BeginUpdate/EndUpdate only count (EndUpdate does not stop at 0 and does not
// notify); they are for owners that group several changes.
class TNotifiablePersistent : public TPersistent {
public:
    virtual void Changed();
    virtual void BeginUpdate() { ++FUpdateCount; }
    virtual void EndUpdate() { --FUpdateCount; }
    const TNotifyEvent& OnChange() const { return FOnChange; }
    void SetOnChange(TNotifyEvent Handler) { FOnChange = std::move(Handler); }
    int32_t UpdateCount() const { return FUpdateCount; }

protected:
    void AssignTo(TPersistent& Dest) const override;
    static void AssignBase(const TPersistent& Source, TPersistent& Dest) { Source.TPersistent::AssignTo(Dest); }

    int32_t FUpdateCount = 0;
    TNotifyEvent FOnChange;
};

// The base of every DSP class.
class TDspPersistent : public TNotifiablePersistent {};

// A DSP object with a sample rate: 44100 Hz after construction; 0 raises
// "Invalid Samplerate!"; a negative rate is stored as its absolute value; only
// a real change calls SampleRateChanged.
class TDspSampleRatePersistent : public TDspPersistent {
public:
    TDspSampleRatePersistent() = default;
    double SampleRate() const { return FSampleRate; }
    void SetSampleRate(double Value);

protected:
    void AssignTo(TPersistent& Dest) const override;
    virtual void SampleRateChanged() { Changed(); }

    double FSampleRate = 44100.0;
};

// How a DSP class is created from its class: its name and a factory.
struct TDspClassInfo {
    const char* ClassName;
    std::unique_ptr<TDspSampleRatePersistent> (*Create)();
};
using TDspPersistentClass = const TDspClassInfo*;

// Processing interfaces. Each keeps its identity as a constant.
class IDspSink32 {
public:
    static constexpr const char* IID = "{BF61746A-29F6-445C-A051-1FC0F75F9F3F}";
    virtual void ProcessSample32(float Input) = 0;

protected:
    ~IDspSink32() = default;
};
class IDspSink64 {
public:
    static constexpr const char* IID = "{A636DBE8-FDFD-4B2C-ADC7-AC7A0F1F5975}";
    virtual void ProcessSample64(double Input) = 0;

protected:
    ~IDspSink64() = default;
};
class IDspProcessor32 {
public:
    static constexpr const char* IID = "{7D9E5AC0-5AFA-4C18-9015-84F5C9338C0C}";
    // In place. Real-time safe.
    virtual void ProcessBlock32(PDAVSingleFixedArray Data, int32_t SampleCount) = 0;
    virtual float ProcessSample32(float Input) = 0;

protected:
    ~IDspProcessor32() = default;
};
class IDspProcessor64 {
public:
    static constexpr const char* IID = "{A331B34E-EFEB-42D5-8DBE-4120C7902E9E}";
    // In place. Real-time safe.
    virtual void ProcessBlock64(PDAVDoubleFixedArray Data, int32_t SampleCount) = 0;
    virtual double ProcessSample64(double Input) = 0;

protected:
    ~IDspProcessor64() = default;
};
// No class generates through these yet; the identities are kept.
inline constexpr const char* IID_IDspGenerator32 = "{46C2D222-361E-40E6-A21B-C05F6FFD4327}";
inline constexpr const char* IID_IDspGenerator64 = "{4701B987-CE0F-4E7A-BE9D-BA3899114EC0}";
class IDspSplitter32 {
public:
    static constexpr const char* IID = "{C2751A2B-CDB7-45A6-A498-65AAB2556C62}";
    virtual void ProcessSample32(float Input, float& Lowpass, float& Highpass) = 0;

protected:
    ~IDspSplitter32() = default;
};
class IDspSplitter64 {
public:
    static constexpr const char* IID = "{AC181993-E8EE-4D0B-9E41-D3F362A58E57}";
    virtual void ProcessSample64(double Input, double& Lowpass, double& Highpass) = 0;

protected:
    ~IDspSplitter64() = default;
};

using TProcessingSampleFrameEvent = std::function<void()>;
using TProcessingSampleFramesEvent = std::function<void(int32_t SampleFrames)>;

// A DSP object whose processing is handed to two handlers, set by derived
// classes.
class TDspSampleRateProcessing : public TDspSampleRatePersistent {
public:
    const TProcessingSampleFrameEvent& ProcessSampleFrame() const { return FProcessSampleFrame; }
    const TProcessingSampleFramesEvent& ProcessSampleFrames() const { return FProcessSampleFrames; }

protected:
    TProcessingSampleFrameEvent FProcessSampleFrame;
    TProcessingSampleFramesEvent FProcessSampleFrames;
};

// A sink that points InputData at what it is fed and raises the handlers;
// with AutoAdvancePointers the pointer moves on by what was consumed.
class TDspSampleRateSink : public TDspSampleRateProcessing {
public:
    TFloatingPointAccuracy DataType() const { return FDataType; }
    void SetDataType(TFloatingPointAccuracy Value) { FDataType = Value; }
    bool AutoAdvancePointers() const { return FAutoAdvancePointers; }
    void SetAutoAdvancePointers(bool Value) { FAutoAdvancePointers = Value; }
    void* InputData() const { return FInputData; }
    void SetInputData(void* Value) { FInputData = Value; }

    // Consume the sample or block at InputData.
    void ProcessSample32();
    void ProcessSample64();
    void ProcessBlock32(int32_t SampleCount);
    void ProcessBlock64(int32_t SampleCount);
    // Consume the given sample or block; InputData is nil afterwards.
    void ProcessSample32(float Input);
    void ProcessSample64(double Input);
    void ProcessBlock32(PDAVSingleFixedArray Data, int32_t SampleCount);
    void ProcessBlock64(PDAVDoubleFixedArray Data, int32_t SampleCount);

private:
    void RunFrame(TFloatingPointAccuracy Type);
    void RunFrames(TFloatingPointAccuracy Type, int32_t SampleCount);

    TFloatingPointAccuracy FDataType = TFloatingPointAccuracy::fpaMini;
    bool FAutoAdvancePointers = false;
    void* FInputData = nullptr;
};

// A list of DSP classes.
class TClassList {
public:
    int32_t Add(TDspPersistentClass AClass);
    TDspPersistentClass Extract(TDspPersistentClass Item);
    int32_t Remove(TDspPersistentClass AClass);
    int32_t IndexOf(TDspPersistentClass AClass) const;
    TDspPersistentClass First() const;
    TDspPersistentClass Last() const;
    void Insert(int32_t Index, TDspPersistentClass AClass);
    TDspPersistentClass Items(int32_t Index) const;
    void SetItems(int32_t Index, TDspPersistentClass AClass);
    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
    // The first class named exactly AClassName (case-sensitive), or nil.
    TDspPersistentClass Find(const std::string& AClassName) const;
    void GetClassNames(std::vector<std::string>& Strings) const;

private:
    void CheckIndex(int32_t Index, bool AllowEnd) const;
    std::vector<TDspPersistentClass> FItems;
};

// The registries of processing classes: filled once, on first use, with the
// twelve registered basic biquad types (gain, peak, all-pass, low shelf, low
// shelf A and B, high shelf A and B, high-cut, low-cut, band-pass, notch).
const std::vector<TDspPersistentClass>& DspProcessorClasses32();
const std::vector<TDspPersistentClass>& DspProcessorClasses64();
// Appending, after the registered classes, with no duplicate check.
void AddDspProcessorClass32(TDspPersistentClass AClass);
void AddDspProcessorClasses32(const std::vector<TDspPersistentClass>& Classes);
void AddDspProcessorClass64(TDspPersistentClass AClass);
void AddDspProcessorClasses64(const std::vector<TDspPersistentClass>& Classes);

} // namespace tarvo::dsp
