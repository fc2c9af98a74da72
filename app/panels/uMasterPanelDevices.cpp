// TuMasterPanel: which device channels and MIDI ports are in use, their
// captions, and the look-ups from a port caption to its number.
#include <algorithm>

#include "app/panels/uMasterPanel.h"
#include "controls/standard/uFader.h"
#include "controls/standard/uVuMeter.h"
#include "core/base/uPolicies.h"
#include "core/base/uStringsUtils.h"
#include "core/log/uTrace.h"
#include "core/model/uAudioDriverLayout.h"
#include "core/model/uGlobals.h"
#include "core/model/uLockers.h"
#include "engine/devices/TuSetup_Panel.h"
#include "engine/devices/uDeviceModule.h"
#include "engine/devices/uDriverGuards.h"

namespace tarvo {

namespace {

// The port caption: the prefix and the control's caption, upper case, with
// what file names may not hold turned into blanks.
std::string PortCaption(const char* APrefix, const std::string& ACaption) {
    // An empty control caption leaves the prefix alone. ListMIDIPorts recognises such a port by
    // comparing the result with the same prefix passed through TrimControls.
    return TrimControls(UpperValidFileName(std::string(APrefix) + ACaption, ' '));
}

// The run of the device's port switches whose saved names start with
// APrefix ("In ", "Out "): the index of the first in the table, -1 when none,
// and the length of the run (what follows it is no port of that side).
int32_t PortRun(const std::vector<TDeviceControl>& AControls, const char* APrefix, int32_t& ALength) {
    // Once the run has begun, the first name without the prefix ends it, so a later group with the
    // same prefix is not counted. For the saved names Rate, In 1, In 2, Out 1, the prefix "In "
    // gives index 1 and length 2. The length is 0 whenever the result is -1.
    ALength = 0;
    const std::string p = APrefix;
    int32_t first = -1;
    for (size_t i = 0; i < AControls.size(); ++i) {
        const bool port = AControls[i].SavedName.rfind(p, 0) == 0;
        if (first < 0 && port) first = int32_t(i);
        if (first >= 0) {
            if (!port) break;
            ++ALength;
        }
    }
    return first;
}

// APort counts from the start of the run, so the table index is AOffset + APort: with a run at 5,
// port 2 is entry 7. No run (offset -1), a negative port or one past the run gives false before
// the table is indexed.
bool PortActive(const std::vector<TDeviceControl>& AControls, int32_t AOffset, int32_t ALength,
                int32_t APort) {
    if (AOffset < 0 || APort < 0 || APort >= ALength || size_t(AOffset + APort) >= AControls.size())
        return false;
    const TDeviceControl& c = AControls[size_t(AOffset + APort)];
    return c.InModulePanel && c.Value == 1.0f;
}

} // namespace

// The order of the stages matters: new meters are built before the lock is taken, pointers and
// lists are exchanged under it, and the layout is redone after it is released. Meters outlive a
// smaller device: going from 8 inputs to 2 hides meters 2 to 7 and keeps them for a later growth.
void TuMasterPanel::ChangeDisplayAudioFromAudioDevice() {
    if (KioskPolicy.ModeNoAudio.IsOn()) return;
    // The clamp keeps the loops inside the fixed arrays: a count of 300 is treated as 256, a
    // negative one as none.
    const int32_t ins = std::clamp<int32_t>(TarvoSettings.AudioNumOfInputs, 0, MasterAudioChannels);
    const int32_t outs = std::clamp<int32_t>(TarvoSettings.AudioNumOfOutputs, 0, MasterAudioChannels);
    // The meters of channels used for the first time are made whole before
    // the block can see them.
    std::array<TuVuMeter*, MasterAudioChannels> newIns{}, newOuts{};
    for (int32_t r = 0; r < ins; ++r)
        if (!inputsAudio[size_t(r)]) newIns[size_t(r)] = MakeAudioMeter(false, r);
    for (int32_t r = 0; r < outs; ++r)
        if (!outputsAudio[size_t(r)]) newOuts[size_t(r)] = MakeAudioMeter(true, r);
    {
        // The block never sees a half-built list.
        TLockedScope lock(Lockers.MainAudioLock);
        // The counts double as write positions, so with 2 inputs the list starts 0, 1 and the
        // count ends at 2. Entries past the count keep old values and must not be read.
        ActiveInputsCount = ActiveOutputsCount = 0;
        for (int32_t r = 0; r < MasterAudioChannels; ++r) {
            if (newIns[size_t(r)]) inputsAudio[size_t(r)] = newIns[size_t(r)];
            if (newOuts[size_t(r)]) outputsAudio[size_t(r)] = newOuts[size_t(r)];
            if (TuVuMeter* in = inputsAudio[size_t(r)]) in->SetCanShow(r < ins);
            if (r < ins) ActiveInputsAudioList[size_t(ActiveInputsCount++)] = r;
            if (TuVuMeter* out = outputsAudio[size_t(r)]) out->SetCanShow(r < outs);
            if (r < outs) ActiveOutputsAudioList[size_t(ActiveOutputsCount++)] = r;
        }
        // Set before updateCaptionsLists runs, because it takes the lengths of its lists from
        // these two.
        FBuiltInputs = ins;
        FBuiltOutputs = outs;
        for (auto* list : {&inputsAudio, &outputsAudio})
            for (TuVuMeter* m : *list)
                if (m) m->SetVisible(m->GetCanShow());
        updateCaptionsLists();
    }
    doReorganize(false);
}

// Under MainAudioLock (the block may rebuild the active lists).
void TuMasterPanel::updateCaptionsLists() {
    // Meters 0 to ACount - 1 are used without a null test, so a built count may be raised only
    // once the meters up to it are in the array.
    auto lists = [](const std::array<TuVuMeter*, MasterAudioChannels>& AMeters, int32_t ACount,
                    std::string& ACaptions, std::vector<float>& AVisible) {
        std::vector<std::string> names;
        // The built counts are -1 until the first build; without the max, that would become a huge
        // unsigned size.
        AVisible.assign(size_t(std::max(0, ACount)), 0.0f);
        for (int32_t i = 0; i < ACount; ++i) {
            names.push_back(AMeters[size_t(i)]->GetCaption());
            AVisible[size_t(i)] = AMeters[size_t(i)]->GetCanShow() ? 1.0f : 0.0f;
        }
        ACaptions.clear();
        for (size_t i = 0; i < names.size(); ++i)
            ACaptions += (i ? "," : "") + names[i];
    };
    lists(inputsAudio, FBuiltInputs, AudioInCaptionsCommaText, AudioInVisible);
    lists(outputsAudio, FBuiltOutputs, AudioOutCaptionsCommaText, AudioOutVisible);
    // Published after both sides are filled, so the counts, captions and visibility handed over
    // belong to the same build.
    PublishAudioDriverLayout({FBuiltInputs, FBuiltOutputs, AudioInCaptionsCommaText,
                              AudioOutCaptionsCommaText, AudioInVisible, AudioOutVisible});
}

// A module set in MIDIDeviceModule wins over the setup's. With none set and UseSetupMIDIDevice
// off, the result is null even when a setup panel exists, so every caller has to test it.
TuDeviceModule* TuMasterPanel::MIDIDevice() const {
    if (MIDIDeviceModule) return MIDIDeviceModule;
    if (!UseSetupMIDIDevice) return nullptr;
    TuSetup_Panel* setup = SetupPanel();
    return setup ? static_cast<TuDeviceModule*>(setup->MIDIDevice) : nullptr;
}

void TuMasterPanel::ChangeDisplayMIDI() {
    TuDeviceModule* device = MIDIDevice();
    if (!device) return;
    // The lock is taken and released inside this call, which is what lets the callback below run
    // without it.
    ListMIDIPorts(*device);
    if (OnMIDIPortsListed) OnMIDIPortsListed();
}

void TuMasterPanel::ListMIDIPorts(TuDeviceModule& ADevice) {
    // One copy of the switches serves the whole listing, so offsets, captions and values agree
    // although part of the work is done before the lock.
    const std::vector<TDeviceControl> controls = ADevice.Controls();
    int32_t inLen = 0, outLen = 0;
    const int32_t inOffset = PortRun(controls, "In ", inLen);
    const int32_t outOffset = PortRun(controls, "Out ", outLen);
    // The meters of the ports the device has; no block reads them.
    for (int32_t e = 0; e < std::min(inOffset < 0 ? 0 : inLen, MasterMIDIPorts); ++e)
        if (!inputsMIDI[size_t(e)]) inputsMIDI[size_t(e)] = MakeMIDIMeter(false, e);
    for (int32_t e = 0; e < std::min(inOffset < 0 || outOffset < 0 ? 0 : outLen, MasterMIDIPorts); ++e)
        if (!outputsMIDI[size_t(e)]) outputsMIDI[size_t(e)] = MakeMIDIMeter(true, e);
    // Modules read the captions and the active outputs inside the block.
    TLockedScope lock(Lockers.MainAudioLock);
    MIDIInIdxOffset = inOffset;
    if (inOffset < 0) return;
    std::vector<std::string> names;
    // Goes over all 64 ports of one side. A port inside the run had its meter made above, so m is
    // used unchecked there; a port past the run may never have had one, hence the null test in the
    // other branch.
    auto side = [&](const char* APrefix, int32_t AOffset, int32_t ALength,
                    std::array<std::string, MasterMIDIPorts>& ACaptions,
                    std::array<TuFader*, MasterMIDIPorts>& AMeters) {
        const std::string bare = TrimControls(APrefix);
        names.clear();
        for (int32_t e = 0; e < MasterMIDIPorts; ++e) {
            TuFader* m = AMeters[size_t(e)];
            if (e < ALength) {
                ACaptions[size_t(e)] = PortCaption(APrefix, controls[size_t(AOffset + e)].Caption);
                m->SetCanShow(PortActive(controls, AOffset, ALength, e));
                // A port without a name of its own stays out of names but keeps its place in
                // ACaptions, so a position in the joined text is not a port number.
                if (!ACaptions[size_t(e)].empty() && ACaptions[size_t(e)] != bare)
                    names.push_back(ACaptions[size_t(e)]);
            } else {
                ACaptions[size_t(e)] = "not connected";
                if (!m) continue;
                m->SetCanShow(false);
            }
            m->SetVisible(m->GetCanShow());
        }
    };
    side("IN ", inOffset, inLen, captionsInMIDI, inputsMIDI);
    // Both sides share names, and each call of side clears it, so the input text and count are
    // taken before the outputs are listed.
    MIDIInPortsCommaText = JoinCommaText(names, true);
    MIDIInPortsCount = int32_t(names.size());
    MIDIOutIdxOffset = outOffset;
    if (outOffset < 0) return;
    ActiveOutputsMIDIListID.clear();
    // These are port numbers within the output run, not table indices: with the run at 5 and the
    // switch in entry 7 on, 2 is stored.
    for (int32_t e = 0; e < std::min(outLen, MasterMIDIPorts); ++e)
        if (controls[size_t(outOffset + e)].Value == 1.0f) ActiveOutputsMIDIListID.push_back(e);
    side("OUT ", outOffset, outLen, captionsOutMIDI, outputsMIDI);
    MIDIOutPortsCommaText = JoinCommaText(names, true);
    // Copies captions by the ids of the active list, so it has to follow both the filling of that
    // list and the side call for the outputs.
    CreateMIDIOutDevicesList();
    doReorganize(false);
}

// Reads the device's switches afresh instead of the lists made by ListMIDIPorts, so a switch
// changed since the last listing already counts.
bool TuMasterPanel::MIDIInActive(int32_t APort) const {
    TuDeviceModule* device = MIDIDevice();
    if (!device) return false;
    const std::vector<TDeviceControl> controls = device->Controls();
    int32_t len = 0;
    const int32_t offset = PortRun(controls, "In ", len);
    return PortActive(controls, offset, len, APort);
}

bool TuMasterPanel::MIDIOutActive(int32_t APort) const {
    TuDeviceModule* device = MIDIDevice();
    if (!device) return false;
    const std::vector<TDeviceControl> controls = device->Controls();
    int32_t len = 0;
    const int32_t offset = PortRun(controls, "Out ", len);
    return PortActive(controls, offset, len, APort);
}

int32_t TuMasterPanel::CaptionToDeviceMIDIInNum(const std::string& ACaption) const {
    // This source has number 64, one past the last index of the port arrays, so the result must be
    // checked before it is used as an index.
    if (ACaption == "MIDI from Tarvo") return MIDIFromTarvoPort;
    const std::string c = UpperCaseASCII(ACaption);
    for (int32_t i = 0; i < MasterMIDIPorts; ++i)
        if (UpperCaseASCII(captionsInMIDI[size_t(i)]) == c) return i;
    return -1;
}

// Compares exactly, unlike the input look-up, so the caption has to be in the upper-case form that
// ListMIDIPorts stores. The lowest port wins when two share a caption.
int32_t TuMasterPanel::CaptionToDeviceMIDIOutNum(const std::string& ACaption) const {
    for (int32_t i = 0; i < MasterMIDIPorts; ++i)
        if (captionsOutMIDI[size_t(i)] == ACaption) return i;
    return -1;
}

std::string TuMasterPanel::GetMIDIOutputDevicesList() const {
    try {
        std::vector<std::string> names;
        for (int32_t id : ActiveOutputsMIDIListID)
            if (id >= 0 && id < MasterMIDIPorts) names.push_back(captionsOutMIDI[size_t(id)]);
        return JoinCommaText(names, true);
    } catch (const std::exception&) {
        return {};
    }
}

// Matches the end of the stored caption, so a name with or without its prefix is found: "Keys" and
// "OUT Keys" both find "OUT KEYS". Only active ports are searched, and the first match in list
// order wins.
int32_t TuMasterPanel::GetMIDIOutputIDByCaption(const std::string& ACaption) const {
    const std::string c = UpperCaseASCII(ACaption);
    for (int32_t id : ActiveOutputsMIDIListID) {
        if (id < 0 || id >= MasterMIDIPorts) continue;
        const std::string& name = captionsOutMIDI[size_t(id)];
        // The length test comes first because the start position would wrap below zero for a name
        // shorter than the one asked for.
        if (name.size() >= c.size() && name.compare(name.size() - c.size(), c.size(), c) == 0) return id;
    }
    return -1;
}

void TuMasterPanel::CreateMIDIOutDevicesList() {
    MIDIOutDevices.clear();
    for (int32_t id : ActiveOutputsMIDIListID)
        if (id >= 0 && id < MasterMIDIPorts) MIDIOutDevices.push_back({id, captionsOutMIDI[size_t(id)]});
}

} // namespace tarvo
