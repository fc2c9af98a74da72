/*
 * Maintains component ownership, sample rates and change notices. A component joins its owner's
 * list when constructed and leaves it when destroyed. An audio component reads its rate from its
 * own source or an external one, and update-able objects and components pass changes up the owner
 * chain.
 */
#include "audio/dsp/uDspComponents.h"

#include <algorithm>
#include <cmath>

namespace tarvo::dsp {

TDspComponent::TDspComponent(TDspComponent* AOwner) : FOwner(AOwner) {
    if (FOwner) FOwner->FOwned.push_back(this);
}

TDspComponent::~TDspComponent() {
    // Owned components go first, the last one made first.
    while (!FOwned.empty()) {
        TDspComponent* c = FOwned.back();
        FOwned.pop_back();
        // The child is off the list already; without an owner its destructor skips the search
        // there.
        c->FOwner = nullptr;
        delete c;
    }
    // A component deleted on its own leaves the list, or its owner would delete it again.
    if (FOwner) std::erase(FOwner->FOwned, this);
}

void TNotifiableComponent::Changed() {
    if (FUpdateCount == 0 && FOnChange) FOnChange(this);
}

void TNotifiableComponent::AssignTo(TPersistent& Dest) const {
    if (auto* d = dynamic_cast<TNotifiableComponent*>(&Dest)) {
        d->FUpdateCount = FUpdateCount;
        d->FOnChange = FOnChange;
    } else {
        TDspComponent::AssignTo(Dest);
    }
}

void TCustomSampleRateSource::SetSampleRate(double Value) {
    const double v = std::fabs(Value);
    // NaN is dropped silently, and -44100 matches a stored 44100, so neither recomputes the
    // reciprocal.
    if (FSampleRate == v || std::isnan(v)) return;
    if (Value == 0) throw EDspError("SampleRate must be larger than 0!");
    FSampleRate = v;
    SampleRateChanged();
}

void TCustomSampleRateSource::AssignTo(TPersistent& Dest) const {
    if (auto* d = dynamic_cast<TCustomSampleRateSource*>(&Dest)) {
        d->FSampleRate = FSampleRate;
        d->FSampleRateReci = FSampleRateReci;
    } else {
        TDspComponent::AssignTo(Dest);
    }
}

TCustomAudioComponent::TCustomAudioComponent(TDspComponent* AOwner)
    : TNotifiableComponent(AOwner), FOwnSource(std::make_unique<TSampleRateSource>()) {}

void TCustomAudioComponent::SetSampleRate(double Value) {
    if (!FSampleRateSource) FOwnSource->SetSampleRate(Value);
}

// Just one of FOwnSource and FSampleRateSource is set at a time; Source() relies on that.
void TCustomAudioComponent::SetSampleRateSource(TSampleRateSource* Value) {
    if (Value == FSampleRateSource) return;
    TSampleRateSource* previous = FSampleRateSource;
    FSampleRateSource = Value;
    if (Value) {
        FOwnSource.reset(); // reads from the external source from now on
    } else {
        FOwnSource = std::make_unique<TSampleRateSource>();
        // The previous source cannot be null here: two nulls would have returned at the equality
        // test.
        FOwnSource->Assign(*previous);
    }
}

void TCustomAudioComponent::AssignTo(TPersistent& Dest) const {
    TNotifiableComponent::AssignTo(Dest);
    if (auto* d = dynamic_cast<TCustomAudioComponent*>(&Dest)) {
        // The destination reads the same source as an external one: it
        // frees only a source it created itself.
        d->SetSampleRateSource(FSampleRateSource ? FSampleRateSource : FOwnSource.get());
    }
}

void TDAVUpdateAbleObject::EndUpdate() {
    if (--FUpdating <= 0) NotifyChange(this);
}

void TDAVUpdateAbleObject::NotifyChange(TPersistent*) {
    // Changes inside an open update stay silent; the EndUpdate that brings the count to 0 sends
    // one notice for them.
    if (FUpdating != 0 || !FOwner) return;
    if (auto* o = dynamic_cast<TDAVUpdateAbleObject*>(FOwner))
        o->NotifyChange(this);
    else if (auto* c = dynamic_cast<TDAVUpdateAbleComponent*>(FOwner))
        c->NotifyChange(this);
    if (FOnNotifyChange) FOnNotifyChange(this);
}

// Passes itself on as the sender, not the one it received.
void TDAVUpdateAbleComponent::NotifyChange(TPersistent*) {
    if (auto* o = dynamic_cast<TDAVUpdateAbleComponent*>(Owner())) o->NotifyChange(this);
}

} // namespace tarvo::dsp
