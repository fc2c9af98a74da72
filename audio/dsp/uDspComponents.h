#pragma once
// The component side of the object model: components with an owner, change
// notification with an update counter, sample-rate sources that audio
// components read their rate from, and objects that pass a change up their
// owner chain. No DSP class derives from them; owners that group DSP objects
// may.
//
// Ownership: a component frees the components it owns when it is destroyed.
// An audio component frees only the sample-rate source it created itself,
// never an external one (the owner clears SampleRateSource before freeing
// that source). Threads: as the rest of the library, one thread at a time.
#include "audio/dsp/uDspClasses.h"

#include <memory>
#include <vector>

namespace tarvo::dsp {

// A component: an owner, and the components it owns.
class TDspComponent : public TPersistent {
public:
    explicit TDspComponent(TDspComponent* AOwner = nullptr);
    ~TDspComponent() override;
    TDspComponent(const TDspComponent&) = delete;
    TDspComponent& operator=(const TDspComponent&) = delete;
    TDspComponent* Owner() const { return FOwner; }

private:
    TDspComponent* FOwner;
    std::vector<TDspComponent*> FOwned;
};

class TNotifiableComponent : public TDspComponent {
public:
    using TDspComponent::TDspComponent;
    virtual void Changed();
    virtual void BeginUpdate() { ++FUpdateCount; }
    virtual void EndUpdate() { --FUpdateCount; }
    void SetOnChange(std::function<void(TNotifiableComponent*)> Handler) { FOnChange = std::move(Handler); }
    int32_t UpdateCount() const { return FUpdateCount; }

protected:
    void AssignTo(TPersistent& Dest) const override;

    int32_t FUpdateCount = 0;
    std::function<void(TNotifiableComponent*)> FOnChange;
};

// A sample rate (44100 Hz after construction) with its reciprocal; 0 raises
// "SampleRate must be larger than 0!", a negative rate counts as its
// absolute value.
class TCustomSampleRateSource : public TDspComponent {
public:
    explicit TCustomSampleRateSource(TDspComponent* AOwner = nullptr) : TDspComponent(AOwner) {}
    double SampleRate() const { return FSampleRate; }
    void SetSampleRate(double Value);
    double SampleRateReciprocal() const { return FSampleRateReci; }

protected:
    void AssignTo(TPersistent& Dest) const override;
    virtual void SampleRateChanged() { FSampleRateReci = 1 / FSampleRate; }

    double FSampleRate = 44100;
    double FSampleRateReci = 1 / 44100.0;
};

class TSampleRateSource : public TCustomSampleRateSource {
public:
    using TCustomSampleRateSource::TCustomSampleRateSource;
};

// Reads its rate from a sample-rate source: its own, or an external one.
class TCustomAudioComponent : public TNotifiableComponent {
public:
    explicit TCustomAudioComponent(TDspComponent* AOwner = nullptr);
    double SampleRate() const { return Source().SampleRate(); }
    // Ignored while an external source is set.
    void SetSampleRate(double Value);
    TSampleRateSource* SampleRateSource() const { return FSampleRateSource; }
    // An external source, or nil for an own one (which then takes the
    // previous external source's settings).
    void SetSampleRateSource(TSampleRateSource* Value);

protected:
    void AssignTo(TPersistent& Dest) const override;
    const TSampleRateSource& Source() const { return FSampleRateSource ? *FSampleRateSource : *FOwnSource; }

    std::unique_ptr<TSampleRateSource> FOwnSource; // the source it created, if any
    TSampleRateSource* FSampleRateSource = nullptr; // the external source
};

class TAudioComponent : public TCustomAudioComponent {
public:
    using TCustomAudioComponent::TCustomAudioComponent;
};

class TDAVUpdateAbleComponent;

// Passes a change up its owner chain once no update is open.
class TDAVUpdateAbleObject : public TPersistent {
public:
    explicit TDAVUpdateAbleObject(TPersistent* AOwner = nullptr) : FOwner(AOwner) {}
    TPersistent* Owner() const { return FOwner; }
    int32_t Updating() const { return FUpdating; }
    void BeginUpdate() { ++FUpdating; }
    // Closing the last update notifies.
    void EndUpdate();
    virtual void NotifyChange(TPersistent* Sender);
    void SetOnNotifyChange(std::function<void(TPersistent*)> Handler) { FOnNotifyChange = std::move(Handler); }

private:
    TPersistent* FOwner;
    int32_t FUpdating = 0;
    std::function<void(TPersistent*)> FOnNotifyChange;
};

class TDAVCadenceAbleComponent : public TDspComponent {
public:
    using TDspComponent::TDspComponent;
};

class TDAVUpdateAbleComponent : public TDAVCadenceAbleComponent {
public:
    using TDAVCadenceAbleComponent::TDAVCadenceAbleComponent;
    // Passes the change on to an owner of the same kind.
    virtual void NotifyChange(TPersistent* Sender);
};

} // namespace tarvo::dsp
