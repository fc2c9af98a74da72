/*
 * Keeps the process's light engine in one atomic pointer and gives a module that polls it: a
 * waiting frame goes to the universe, values and trigger terminals, and a block without one only
 * lowers the trigger. Until SetLightEngine has been called, Process finds a null engine and stays
 * idle.
 */
#include "modules/light/pgLightInput.h"

#include <atomic>

#include "controls/standard/uSwitch.h"
#include "core/base/uPolicies.h"
#include "core/model/uColors.h"
#include "modules/light/uArtNetDMXManager.h"

namespace tarvo {

namespace {
std::atomic<TuArtNetDMXManager*> TheLightEngine{nullptr};
}

void SetLightEngine(TuArtNetDMXManager* AEngine) {
    // Release here and acquire in LightEngine let a reader that sees the pointer also see what was
    // written to the engine before it was set.
    TheLightEngine.store(AEngine, std::memory_order_release);
}

TuArtNetDMXManager* LightEngine() {
    return TheLightEngine.load(std::memory_order_acquire);
}

void TpgLight_ArtNet_SACN_Input::CreateControls() {
    Begin(true);
    SetBackColor(Palette(clFixtureModuleColor));
    universe =
        TArrTerm(*this, IntSlider(*this, "universe"), false, true).Range(0, ArtNetUniverseMax).NoSave();
    ArrayOut = TArrTerm(*this, ArrayField(*this, "values"), false, true).Range(0, 255).NoSave().NoCallBack();
    // Room for a whole frame: a block never grows the array.
    ArrayOut->EVT->verifyLen(int32_t(DMXSlots));
    ArrayOut->EVT->setLen(int32_t(DMXSlots));
    for (int32_t i = 0; i < int32_t(DMXSlots); ++i)
        ArrayOut->EVT->Pvalue[i] = 0;
    receiveTrigger = TriggerLed(*this, "trigger");
    receiveTrigger->SetSnapshotName("receive");
    registerControlNoCallBack(receiveTrigger, false, true, true);
    receiveTrigger->CallBackID = -1;
}

void TpgLight_ArtNet_SACN_Input::Process() {
    TuArtNetDMXManager* e = LightEngine();
    // The order matters: a null engine is caught before PopDMXIn, and in no-light mode the queue
    // is left untouched.
    if (KioskPolicy.ModeNoLight.IsOn() || !e || !e->PopDMXIn(packet)) {
        receiveTrigger->SetValueNoCallBack(0);
        return;
    }
    universe->EVT->SetIntegerValue(packet.GetUniverseNum());
    const int32_t n = std::clamp(packet.GetSize(), 0, int32_t(DMXSlots));
    TEVT& v = *ArrayOut->EVT;
    // A short frame shortens the array: 24 received slots give length 24, within the room
    // CreateControls reserved.
    v.setLen(n);
    for (int32_t i = 0; i < n; ++i)
        v.SetArrayValue(i, float(packet.Payload[size_t(i)]));
    receiveTrigger->SetValueNoCallBack(1);
    receiveTrigger->Flash();
}

void LightInputKinds(std::vector<TModuleKind>& Out) {
    Out.push_back(
        MakeKind<TpgLight_ArtNet_SACN_Input>({675, "TpgLight_ArtNet_SACN_Input", "ArtNet SACN In", "Light"}));
}

} // namespace tarvo
