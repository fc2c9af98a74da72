/*
 * Builds the jacks and per-channel processing objects of multichannel audio modules and gives
 * their per-block code its early exits. Each CreateControls fixes nbChannels first and then calls
 * nbChannelsChanged, which resizes input and output through CreateMeters and drops the DSP objects
 * past the count. The jack lists and DSP slots are shared with the block processing, so they
 * change under TPatchLock. Entries can be null after ForgetControl, and the loops here test for
 * that.
 */
#include "modules/operators/pgAudioModule.h"

#include <algorithm>

#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "core/model/uColors.h"
#include "core/model/uFlowTypes.h"

namespace tarvo {

namespace {

// Trims from the back, pads with nulls, then makes a jack for each null entry. Going from 4 to 2
// deletes the fourth and third jacks; going back to 4 makes only those two again. An N of 0 or
// less removes them all.
void CreateMeters(TuModule& M, std::vector<TuVuMeter*>& Meters, int32_t N, bool In, const std::string& Prefix,
                  const std::string& Separator) {
    N = std::clamp(N, 0, AudioModuleMaxChannels);
    while (int32_t(Meters.size()) > N) {
        // The entry is popped after the deletion. ForgetControl only nulls entries and never
        // shortens the list, so pop_back still removes the right one.
        M.DeleteControl(Meters.back());
        Meters.pop_back();
    }
    Meters.resize(size_t(N), nullptr);
    for (int32_t i = 0; i < N; ++i) {
        if (Meters[size_t(i)]) continue;
        TuVuMeter* m = CreateAudioJack(M, AudioChannelCaption(Prefix, i + 1), In);
        if (i == 0) M.SetSeparator(m, true, Separator);
        Meters[size_t(i)] = m;
    }
}

} // namespace

TuVuMeter* CreateAudioJack(TuModule& Owner, const std::string& Capt, bool In) {
    TuVuMeter* m = TuVuMeter::CreateHorPCM(&Owner, Capt, 0, 0);
    m->EVT->ClearAudio();
    m->DontNeedSave = LongBoolTrue;
    // An inlet of a module that sets InletsReadOnly before making its jacks
    // takes no limits (a jack clips nothing), so a single wire lends it its
    // block instead of a copy.
    if (In && Owner.InletsReadOnly) m->EVT->MinMaxNoLimit = LongBoolTrue;
    // A new block never calls the module: it works in Process.
    Owner.registerControlNoCallBack(m, In, !In, true);
    return m;
}

// The starting item, index 2, is "medium slow", which SmoothSpeedFactor turns into 0.999.
void CreateSmoothControls(TuModule& M, TuSwitch*& Smooth, TuListBox*& Mode) {
    Smooth = TuSwitch::CreateRightLed(&M, "smooth", 0, 0);
    M.registerControl(Smooth, true, false, false);
    Smooth->SetValue(1, false);
    Smooth->DefaultValue = 1;
    M.SetSeparator(Smooth, true, "smoothing");
    Mode = TuListBox::CreateComboBox(&M, "smooth speed", 0, 0, "fast,medium,medium slow,slow,very slow");
    M.registerControl(Mode, true, false, false);
    Mode->setItemIndex(2);
}

void CreateAudioInlets(TuModule& Owner, std::vector<TuVuMeter*>& Items, int32_t N) {
    CreateMeters(Owner, Items, N, true, "in", "audio in");
}

void CreateAudioOutlets(TuModule& Owner, std::vector<TuVuMeter*>& Items, int32_t N) {
    CreateMeters(Owner, Items, N, false, "out", "audio out");
}

void CreateAudioInlets(TuModule& Owner, std::vector<TuVuMeter*>& Items, int32_t N,
                       const std::string& Prefix) {
    CreateMeters(Owner, Items, N, true, Prefix, Prefix);
}

// The table follows the item order of the list in CreateSmoothControls, so the two must change
// together.
float SmoothSpeedFactor(int32_t Index) {
    static const float f[] = {0.9f, 0.99f, 0.999f, 0.9995f, 0.9999f};
    return Index >= 0 && Index < 5 ? f[Index] : 0.9999f;
}

template <class TBase> void TAudioModuleBase<TBase>::onQuery() {
    if (!QueryCaption.empty()) this->SetCaption(QueryCaption);
    this->QueryLabel1 = "caption_number_of_channels";
    this->QueryMinValue1 = 1;
    this->QueryMaxValue1 = AudioModuleMaxChannels;
    this->QueryDefaultValue1 = 2;
}

// One lock spans both lists, so a block never sees new inlets beside old outlets. CallBack already
// holds the lock when it comes here, so TPatchLock must allow nesting.
template <class TBase> void TAudioModuleBase<TBase>::nbChannelsChanged() {
    {
        TPatchLock lock(*this);
        CreateAudioIn(nbChannels);
        CreateAudioOut(nbChannels);
    }
    FreeDSPFromCount();
    this->NeedFullRepaint = LongBoolTrue;
    if (TuModuleOwner* p = this->Patch())
        if (TuControlBase* pc = p->PatchControl(); pc && pc->GetVisible()) pc->uFullPaint();
}

// The loop follows the outlets: with 2 inlets and 4 outlets, the last two outlets are silenced.
template <class TBase> bool TAudioModuleBase<TBase>::ProcessActive() {
    const TEVT* b = this->BypassEvent;
    if (!b || !TuSwitch::IsOnEvent(*b)) return false;
    for (size_t c = 0; c < output.size(); ++c) {
        if (!output[c]) continue;
        if (c < input.size() && input[c])
            input[c]->EVT->copyto(*output[c]->EVT);
        else
            output[c]->EVT->ClearAudio();
    }
    return true;
}

// The whole array is swapped, so a count going from 4 to 2 replaces slots 0 and 1 and leaves 2 and
// 3 null.
template <class TBase>
void TAudioModuleBase<TBase>::SetChannelDSP(
    const std::function<std::unique_ptr<TAudioChannelDSP>(int32_t)>& Make) {
    std::array<std::unique_ptr<TAudioChannelDSP>, AudioModuleMaxChannels> fresh;
    const int32_t n = std::clamp(nbChannels, 0, AudioModuleMaxChannels);
    for (int32_t c = 0; c < n; ++c)
        fresh[size_t(c)] = Make(c);
    {
        TPatchLock lock(*this);
        DSP.swap(fresh);
    }
    // fresh now holds the replaced objects, freed here, off the lock.
}

template <class TBase> void TAudioModuleBase<TBase>::FreeDSPFromCount() {
    // Declared outside the lock's scope, so the objects moved into it are destroyed after this
    // lock is released.
    std::array<std::unique_ptr<TAudioChannelDSP>, AudioModuleMaxChannels> old;
    {
        TPatchLock lock(*this);
        for (int32_t c = std::max(0, nbChannels); c < AudioModuleMaxChannels; ++c)
            old[size_t(c)] = std::move(DSP[size_t(c)]);
    }
}

// Nulls the entry instead of erasing it, which keeps each index equal to its channel; the next
// CreateMeters fills the gap.
template <class TBase> void TAudioModuleBase<TBase>::ForgetControl(const TuFader* AControl) {
    TBase::ForgetControl(AControl);
    for (auto* list : {&input, &output})
        for (TuVuMeter*& m : *list)
            if (m && static_cast<const TuFader*>(m) == AControl) m = nullptr;
}

// The member templates are defined in this source and declared extern in the header, so another
// base class needs its own line here.
template class TAudioModuleBase<TuModule>;
template class TAudioModuleBase<TuModuleWithCtrl>;

void TpgAudioModule::CreateControls() {
    SetBackColor(Palette(clAudioModuleColor));
    nbChannels = std::clamp(QueryIdx1, 0, AudioModuleMaxChannels);
    CreateBypass(false);
    // A virtual call: a subclass override runs here, before the subclass has made its own controls
    // if it calls this base first.
    nbChannelsChanged();
}

// The sender must have set nbChannels beforehand, since the message carries no count.
void TpgAudioModule::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (WParam == idAudioChannelsChanged && LParam == 0) {
        TPatchLock lock(*this);
        nbChannelsChanged();
        return;
    }
    TuModule::CallBack(Sender, Msg, WParam, LParam);
}

void TpgAudioModuleWithCtrl::CreateControls() {
    SetBackColor(Palette(clAudioModuleColor));
    // With a minimum of 1, a missing answer of 0 still gives one channel.
    nbChannels = std::clamp(std::max(QueryMinValue1, QueryIdx1), 0, AudioModuleMaxChannels);
    CreateControlLocation();
    CreateBypass(false);
    SetSeparator(Bypass, true, "");
    nbChannelsChanged();
}

bool TpgAudioModuleWithCtrl::ProcessOnOff() {
    if (!OnOff || !OnOff->IsOff()) return false;
    for (TuVuMeter* m : output)
        if (m) m->EVT->ClearAudio();
    return true;
}

} // namespace tarvo
