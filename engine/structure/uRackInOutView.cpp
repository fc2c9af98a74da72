// TuRackInOutPanel: the strip on screen: where its items and main controls
// sit, which of them show, and the strip's height; and what a person drops
// on it: a device (from the devices panel, or a device's control panel), a
// patch or a rack of another rack (input strip), a grid line (input strip)
// or an item of another strip of its kind. Each becomes one more item.
#include <algorithm>
#include <exception>

#include "controls/standard/uFader.h"
#include "controls/standard/uSwitch.h"
#include "controls/standard/uVuMeter.h"
#include "controls/visual/uControlVisuals.h"
#include "controls/visual/uHintManager.h"
#include "controls/visual/uPanelVisual.h"
#include "core/log/uTrace.h"
#include "engine/patch/panControlPanel.h"
#include "engine/patch/uPatch.h"
#include "engine/structure/uRackGainFader.h"
#include "engine/structure/uRackInOut.h"
#include "engine/structure/uRackInOutHost.h"
#include "engine/structure/uRackStripItem.h"

namespace tarvo {

namespace {

// What a drop adds to a strip: the item's source, and whether a rack
// source gets its partner item in that rack's opposite strip.
struct TStripDrop {
    TuControlBase* Source = nullptr;
    bool Pending = false;
};

bool TakesPatch(const TuRackInOutPanel& AStrip, const TuPatch& APatch) {
    const TPatchType t = APatch.PatchType();
    if (AStrip.Typ() == tisOutput) return IsOutputDevicePatch(t);
    if (t == ptAudioInDevice || t == ptMIDIInDevice || t == ptDataInDevice || t == ptVideoInDevice) return true;
    // Another rack's patch sends its output here.
    TuRackStripHost* own = AStrip.Host();
    return t == ptNormal && (!own || const_cast<TuPatch&>(APatch).ParentRack() != own->RackControl());
}

TStripDrop DropOf(TuRackInOutPanel& AStrip, TuControlBase* C) {
    if (!C || !IsLive(C)) return {};
    const bool input = AStrip.Typ() == tisInput;
    TuControlBase* own = AStrip.Host() ? AStrip.Host()->RackControl() : nullptr;
    // An item of another strip of this kind: what it takes from.
    if (auto* it = dynamic_cast<TuItemDeviceRackInOut*>(C)) {
        if (it->Strip == &AStrip || it->typ != AStrip.Typ()) return {};
        if (TuPatch* p = it->SrcPatch()) return TakesPatch(AStrip, *p) ? TStripDrop{p, true} : TStripDrop{};
        if (TuRackStripHost* h = it->SrcRackHost())
            return h->RackControl() != own ? TStripDrop{h->RackControl(), true} : TStripDrop{};
        if (input && it->SrcLineSource()) return {it->srcGridHeader, true};
        return {};
    }
    TuPatch* p = dynamic_cast<TuPatch*>(C);
    if (!p)
        if (auto* cp = dynamic_cast<TuControlPanel*>(C)) p = cp->Patch();
    if (!p && StripDeviceServices().Dragged) p = StripDeviceServices().Dragged(C);
    if (p) return TakesPatch(AStrip, *p) ? TStripDrop{p, true} : TStripDrop{};
    if (TuRackStripHost* h = RackHostOf(C)) return h->RackControl() != own ? TStripDrop{C, true} : TStripDrop{};
    if (input && dynamic_cast<TRackLineSource*>(C)) return {C, false};
    return {};
}

TuControlBase* DraggedControl(const TDragObject& Data) {
    auto* v = dynamic_cast<const TuControlBaseVisual*>(Data.Source);
    return v && !v->IsDestroyed() ? v->ControlBase : nullptr;
}

class TuRackInOutVisual : public TuPanelVisual {
  public:
    explicit TuRackInOutVisual(TuRackInOutPanel& AStrip) : TuPanelVisual(AStrip), Strip(AStrip) {}

    bool doAcceptDragOver(TControl* Sender, const TDragObject& Data, const TPointF& Point) override {
        if (IsDestroyed() || Strip.GetReduced()) return false;
        if (TuPanelVisual::doAcceptDragOver(Sender, Data, Point)) return true;
        if (!DropOf(Strip, DraggedControl(Data)).Source) return false;
        SetDragHintText(this,
                        Strip.Typ() == tisOutput ? "draghint_add_to_output_of_rack" : "draghint_add_to_input_of_rack",
                        true);
        return true;
    }

    void doOnDragDrop(TControl* Sender, const TDragObject& Data, const TPointF& Point) override {
        if (IsDestroyed()) return;
        try {
            const TStripDrop d = Strip.GetReduced() ? TStripDrop{} : DropOf(Strip, DraggedControl(Data));
            if (!d.Source) {
                TuPanelVisual::doOnDragDrop(Sender, Data, Point);
                return;
            }
            Strip.AddDeviceFrom(d.Source, false, d.Pending, true);
            if (Strip.GetMinimizedProp()) Strip.SetMinimized(false);
        } catch (const std::exception& e) {
            TraceExceptionObjProcIdent(&Strip, "doOnDragDrop", Strip.FCaption, e);
        }
        if (!IsDestroyed()) SetIsDragedOver(false);
    }

  private:
    TuRackInOutPanel& Strip;
};

const bool gStripVisualAdded = [] {
    AddVisualCreator([](TuControlBase& C) -> TuControlVisualIntf* {
        auto* s = dynamic_cast<TuRackInOutPanel*>(&C);
        return s ? new TuRackInOutVisual(*s) : nullptr;
    });
    return true;
}();

constexpr float StripMargin = 4, StripGap = 2;
// A strip without items.
constexpr float RackIOMinHeight = 70;

void Show(TuControlBase* C, bool V) {
    ShowIfChanged(C, V);
}

} // namespace

void TuRackInOutPanel::ReorderChilds() {
    // Nothing is laid out on its way out: a strip that goes, or whose rack
    // goes (a workspace of thousands of racks freed at quit), keeps its place.
    if (IsDestroyed() || (FHost && FHost->RackGoing())) return;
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
    // Like the MIDI meter, the video lines show only on a strip that carries
    // video: on any other they would be eight empty rows.
    const bool video = StripVideoActive() && ContainsVideo() && !reduced;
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
        // and placed so that the turned box starts at the margin. A reduced
        // strip is as narrow as the fader, whose texts grow to stay readable.
        const float Len = reduced ? 126 : 130, Thick = reduced ? 14 : 40, margin = reduced ? 0 : StripMargin;
        Gain->CaptionFontSizeFactor = Gain->ValueFontSizeFactor = reduced ? 1.8f : 0.7f;
        Gain->SetWidth(Len);
        Gain->SetHeight(Thick);
        Gain->SetLeft(margin + Thick / 2 - Len / 2);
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
    // A strip without items keeps its empty height, yet the video lines shown
    // in it count: they would run under whatever follows the strip.
    SetHeight(std::max(RackIOMinHeight, y + StripMargin));
}

void TuRackInOutPanel::Reduce() {
    if (FReduced) return;
    if (FMinimized) Maximize();
    FReduced = LongBoolTrue;
    ReorderChilds();
    FToolBarBeforeReduce = GetToolBarSet();
    SetToolBarSet(TToolBarSet{});
    MinWidth = 14;
    SetShowCaption(false);
    uFullPaint();
}

void TuRackInOutPanel::Enlarge() {
    if (!FReduced) return;
    FReduced = 0;
    MinWidth = 114;
    SetToolBarSet(FToolBarBeforeReduce);
    SetShowCaption(true);
    ReorderChilds();
    uFullPaint();
}

} // namespace tarvo
