// TuRackInOutPanel: the strip on screen: where its items and main controls
// sit, which of them show, and the strip's height.
#include <algorithm>

#include "controls/standard/uFader.h"
#include "controls/standard/uSwitch.h"
#include "controls/standard/uVuMeter.h"
#include "engine/structure/uRackGainFader.h"
#include "engine/structure/uRackInOut.h"
#include "engine/structure/uRackStripItem.h"

namespace tarvo {

namespace {

constexpr float StripMargin = 4, StripGap = 2;
// A strip without items.
constexpr float RackIOMinHeight = 70;

void Show(TuControlBase* C, bool V) {
    ShowIfChanged(C, V);
}

} // namespace

void TuRackInOutPanel::ReorderChilds() {
    UpdateMIDIDevicesList();
    UpdateVumeterList();
    const bool audio = ContainsAudio();
    const bool reduced = GetReduced();
    const bool output = ftyp == tisOutput;
    float y = StripMargin + 14; // under the caption
    for (TuItemDeviceRackInOut* it : Devices) {
        it->SetLeft(StripMargin);
        it->SetTop(y);
        Show(it, !reduced);
        if (!reduced) y += it->GetHeight() + StripGap;
    }
    Show(MIDIVumeter, ContainsMIDI() && !reduced);
    if (MIDIVumeter && MIDIVumeter->GetVisible()) {
        MIDIVumeter->SetLeft(StripMargin);
        MIDIVumeter->SetTop(y);
        y += MIDIVumeter->GetHeight() + StripGap;
    }
    const bool video = StripVideoActive() && !reduced;
    for (TuFader* v : VideoVumeter)
        Show(v, video);
    if (video)
        for (TuFader* v : VideoVumeter) {
            v->SetLeft(StripMargin);
            v->SetTop(y);
            y += v->GetHeight() + StripGap;
        }
    Show(Gain, audio);
    if (output) {
        // The master fader stands upright: a horizontal fader turned a
        // quarter about its centre, so its own box is Len long and Thick high
        // and placed so that the turned box starts at the margin.
        constexpr float Len = 130, Thick = 40;
        Gain->SetWidth(Len);
        Gain->SetHeight(Thick);
        Gain->SetLeft(StripMargin + Thick / 2 - Len / 2);
        Gain->SetTop(y + Len / 2 - Thick / 2);
        const float side = StripMargin + Thick + StripGap;
        for (TuSwitch* s : {Mute, Solo}) {
            Show(s, audio && !reduced);
            if (!s) continue;
            s->SetWidth(35);
            s->SetLeft(side);
        }
        if (Mute) Mute->SetTop(y);
        if (Solo) Solo->SetTop(y + 16);
        if (Onoff) {
            Show(Onoff, !IsAdditional);
            Onoff->SetWidth(35);
            Onoff->SetHeight(25);
            Onoff->SetLeft(side);
            Onoff->SetTop(audio ? y + Len - 25 : 20);
        }
        if (audio) y += Len + StripGap;
    } else {
        Gain->SetWidth(106);
        Gain->SetHeight(25);
        Gain->SetLeft(StripMargin);
        Gain->SetTop(y);
        if (audio) y += 25 + StripGap;
    }
    MasterGain()->ANumVisibleVumeters = int32_t(VuMeters.size());
    if (!GetVisible() || GetMinimizedProp()) return;
    SetHeight(Devices.empty() ? RackIOMinHeight : std::max(RackIOMinHeight, y + StripMargin));
}

} // namespace tarvo
