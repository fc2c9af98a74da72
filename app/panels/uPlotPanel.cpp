// The plot panels, their fixtures, the show buttons and the light master's row.
#include "app/panels/uPlotPanel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "app/panels/pgMasterLightSettings.h"
#include "controls/base/uControlMessages.h"
#include "controls/panels/uFloatingForm.h"
#include "controls/standard/uSwitch.h"
#include "controls/visual/uControlBaseVisual.h"
#include "controls/visual/uControlUnitRoutines.h"
#include "controls/visual/uControlVisuals.h"
#include "controls/visual/uPanelVisual.h"
#include "core/base/uBasicUtils.h"
#include "core/base/uPolicies.h"
#include "core/base/uStringsUtils.h"
#include "core/files/uFiles.h"
#include "core/ini/uMemIniFile.h"
#include "core/ini/uTranslate.h"
#include "core/log/uMainThread.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/model/uGlobals.h"
#include "core/model/uLockers.h"
#include "core/services/uMessages.h"
#include "engine/devices/TuSetup_Panel.h"
#include "engine/devices/uDriverGuards.h"
#include "engine/modules/uPresetPanel.h"
#include "engine/patch/uPatch.h"
#include "engine/patch/uPatchFileDrop.h"
#include "engine/structure/uDocumentServices.h"
#include "modules/light/pgLightFixture.h"
#include "modules/light/uFixture.h"
#include "modules/light/uFixtureDefinition.h"
#include "modules/light/uLightMaster.h"
#include "platform/ui/uUiDialogs.h"
#include "platform/ui/uUiTimer.h"
#include "primitives/TuBitMap.h"

namespace tarvo {

namespace {

// FixtureWidth and FixtureHeight are only what a fixture's panel starts with: doReorganize works
// out its real size from the picture and the presets. GroupHeight stays the least height of a
// group in SyncItems.
constexpr float FixtureWidth = 85, FixtureHeight = 34, GroupWidth = 110, GroupHeight = 36, Margin = 2;

// "%.2d" pads to at least two digits and cuts nothing: 3 gives "plot03", 12 gives "plot12" and 120
// gives "plot120".
std::string TwoDigits(const char* APrefix, int32_t N) {
    char b[32];
    std::snprintf(b, sizeof b, "%s%.2d", APrefix, N);
    return b;
}

// This is the caption wherever none was saved: for a new panel, a section without the key, a
// cleared plot, and a plot whose panel has not been made.
std::string DefaultCaption(const TuPlot& P) {
    return tarvo::Translate("caption_plot") + " " + std::to_string(P.PlotNumber);
}

// The plot's visual: ".dmx", ".plot" and ".plotsset" files are dropped on it.
class TuPlotVisual : public TuPanelVisual {
  public:
    explicit TuPlotVisual(TuPlotPanel& APlot) : TuPanelVisual(APlot), Plot(APlot) {}
    // Dragging the plot's background with the left button moves the whole rig.
    void MouseMove(TShiftState Shift, float X, float Y) override {
        if (!IsDestroyed() && (Shift & ssLeft)) {
            const float z = Plot.GetZoomScale() > 0 ? Plot.GetZoomScale() : 1;
            // The mouse moves in screen units while fixtures are placed in unzoomed ones, hence
            // the division: at zoom 2 a drag of 10 moves the rig by 5. This must run before
            // TuPanelVisual::MouseMove, because the distance is taken from LastMouseMovePos, the
            // position of the previous move.
            Plot.MoveALLFixtures((X - LastMouseMovePos.X) / z, (Y - LastMouseMovePos.Y) / z);
        }
        TuPanelVisual::MouseMove(Shift, X, Y);
    }
    bool doAcceptDragOver(TControl*, const TDragObject& Data, const TPointF&) override {
        std::string name;
        if (IsDestroyed() || !GetDragObjectFileName(Data, name) || name.empty()) return false;
        // DropHint also decides what is accepted: an empty hint means that DropFile has no use for
        // the extension, and the drag is refused.
        const std::string hint = TuPlotPanel::DropHint(name);
        if (hint.empty()) return false;
        DragHintKey(hint);
        return true;
    }
    void doOnDragDrop(TControl* Sender, const TDragObject& Data, const TPointF& Point) override {
        if (IsDestroyed()) return;
        try {
            std::string name;
            if (!GetDragObjectFileName(Data, name))
                TuPanelVisual::doOnDragDrop(Sender, Data, Point);
            else
                Plot.DropFile(name, Point.X, Point.Y);
        } catch (const std::exception& e) {
            TraceExceptionObjProcIdent(&Plot, "doOnDragDrop", Plot.GetCaption(), e);
        }
        // A drop can replace the whole plot or set, so the visual asks again whether it is still
        // alive before it touches its own state.
        if (!IsDestroyed()) SetIsDragedOver(false);
    }

  private:
    TuPlotPanel& Plot;
};

// A group's visual: a fixture of the plot dropped on it joins the group.
class TuFixtureGroupVisual : public TuPanelVisual {
  public:
    explicit TuFixtureGroupVisual(TuFixturePanel& AGroup) : TuPanelVisual(AGroup), Group(AGroup) {}
    bool doAcceptDragOver(TControl* Sender, const TDragObject& Data, const TPointF& Point) override {
        if (IsDestroyed()) return false;
        TuItemFixtureGroupPanel *moved = nullptr, *at = nullptr;
        // The order of tests matters. Two items of this group are a reordering; after that a
        // dragged fixture may join if it is not a group, since groups do not nest; the rest is
        // left to the panel.
        if (ItemMove(Sender, Data, moved, at)) return true;
        if (TuFixturePanel* f = Dragged(Data)) return f != &Group && !f->IsGroup();
        return TuPanelVisual::doAcceptDragOver(Sender, Data, Point);
    }
    void doOnDragDrop(TControl* Sender, const TDragObject& Data, const TPointF& Point) override {
        if (IsDestroyed()) return;
        TuItemFixtureGroupPanel *moved = nullptr, *at = nullptr;
        // The Sender is the item under the mouse and Data.Source the dragged one. Their ids, not
        // their pointers, go to SwapMembers, which looks both fixtures up again in the plot.
        if (ItemMove(Sender, Data, moved, at))
            Group.SwapMembers(at->MemberID(), moved->MemberID());
        else if (TuFixturePanel* f = Dragged(Data))
            Group.AddMember(f);
        else
            TuPanelVisual::doOnDragDrop(Sender, Data, Point);
        if (!IsDestroyed()) SetIsDragedOver(false);
    }

  private:
    static TuControlBase* ControlOf(const TControl* ANode) {
        auto* v = dynamic_cast<const TuControlBaseVisual*>(ANode);
        return v && !v->IsDestroyed() ? v->ControlBase : nullptr;
    }
    // An item of this group dragged over another of its items (which forward
    // their drops here): the dragged one takes the other's place.
    bool ItemMove(TControl* Sender, const TDragObject& Data, TuItemFixtureGroupPanel*& AMoved,
                  TuItemFixtureGroupPanel*& AAt) const {
        // Both pointers are filled even when the test fails, so they may be used only after a true
        // result. Items of another group are refused here by the address of their group panel.
        AMoved = dynamic_cast<TuItemFixtureGroupPanel*>(ControlOf(Data.Source));
        AAt = dynamic_cast<TuItemFixtureGroupPanel*>(ControlOf(Sender));
        return AMoved && AAt && AMoved != AAt && IsLive(AMoved) && IsLive(AAt) &&
               &AMoved->Group() == &Group && &AAt->Group() == &Group;
    }
    // A fixture of the same plot, by its visual.
    TuFixturePanel* Dragged(const TDragObject& Data) const {
        // Comparing the plot panels keeps a fixture of another plot out: a group's members are
        // looked up by id in their own plot only.
        auto* f = dynamic_cast<TuFixturePanel*>(ControlOf(Data.Source));
        return f && IsLive(f) && &f->PlotPanel == &Group.PlotPanel ? f : nullptr;
    }
    TuFixturePanel& Group;
};

// A fixture's visual: the picture, the light zone with the live colours, the
// caption; the wheel dims the fixture and a dropped image becomes its picture.
class TuFixtureVisual : public TuPanelVisual {
  public:
    explicit TuFixtureVisual(TuFixturePanel& AFixture) : TuPanelVisual(AFixture), Fixture(AFixture) {}
    // From top to bottom a fixture shows its picture, the light zone and the caption. The same
    // heights are added up in doReorganize, so a change to one of the two needs the other as well.
    void DrawBasics(TCanvas& Canvas) override {
        if (IsDestroyed()) return;
        try {
            TuFixturePanel& p = Fixture;
            p.FCurrentOpacity = 1;
            PaintBackGround(Canvas, 0, nullptr, 0);
            const float bw = p.FBorderWidth, w = p.GetWidth() - 2 * bw, pic = p.PictureHeight();
            if (pic > 0) {
                const TRectF src = p.UserBackGroundBitmap1->BoundsF();
                // The picture is drawn at its own size and centred. In a fixture 85 wide with a
                // border of 1, w is 83, and a picture 63 wide starts at 1 + (83 - 63) / 2 = 11.
                const float l = bw + (w - src.Width()) / 2;
                const bool fast = TarvoSettings.GraphicQuality == 1 && p.CanLoGraphicQuality;
                Canvas.DrawBitmap(*p.UserBackGroundBitmap1, src, {l, bw, l + src.Width(), bw + src.Height()},
                                  1, fast);
            }
            Canvas.Fill.Kind = TBrushKind::Solid;
            Canvas.Fill.Color = p.GetCaptionFontColor();
            Canvas.Font.Style = p.GetCaptionFontStyle();
            Canvas.Font.Family = p.FCaptionFontName;
            Canvas.Font.Size = p.CaptionFontSizeFactor * FixtureCaptionHeight;
            const float top = bw + FixtureLightZoneHeight + pic;
            // The caption above, the address and level below: one row each.
            const std::string text = p.GetCaption();
            // A caption with a line break gets two rows of half the caption height. The font is
            // limited to 0.8 of a row so that the rows do not run into each other, and only the
            // first break splits the text.
            const size_t cut = text.find('\n');
            if (cut == std::string::npos) {
                uFillText(Canvas, {bw, top, bw + w, top + FixtureCaptionHeight}, text, true, 1, 0,
                          TTextAlign::Center, TTextAlign::Center);
            } else {
                const float row = FixtureCaptionHeight / 2;
                Canvas.Font.Size = std::min(Canvas.Font.Size, row * 0.8f);
                uFillText(Canvas, {bw, top, bw + w, top + row}, text.substr(0, cut), true, 1, 0,
                          TTextAlign::Center, TTextAlign::Center);
                uFillText(Canvas, {bw, top + row, bw + w, top + 2 * row}, text.substr(cut + 1), true, 1, 0,
                          TTextAlign::Center, TTextAlign::Center);
            }
            DrawLightZone(Canvas);
            DrawBorder(Canvas, p.GetBorderColor());
        } catch (const std::exception& e) {
            TraceExceptionObjProcIdent(&Fixture, "DrawBasics", Fixture.GetCaption(), e);
        }
    }
    void DrawLightZone(TCanvas& Canvas) {
        TuFixturePanel& p = Fixture;
        const float bw = p.FBorderWidth, w = p.GetWidth() - 2 * bw, top = bw + p.PictureHeight();
        Canvas.Fill.Kind = TBrushKind::Solid;
        Canvas.Fill.Color = 0;
        // The zone is painted black first, so it stays dark for a fixture that returns no cells
        // and leaves nothing of the former picture there.
        Canvas.FillRect({bw, top, bw + w, top + FixtureLightZoneHeight}, 0, 0, 0, 1);
        const std::vector<TAlphaColor> cells = p.LightZoneColors();
        if (cells.empty()) return;
        // The cells share the width evenly: 4 cells in a zone 80 wide are 20 each, starting at the
        // border plus 0, 20, 40 and 60.
        const float cw = w / float(cells.size());
        for (size_t k = 0; k < cells.size(); ++k) {
            Canvas.Fill.Color = cells[k];
            const float l = bw + cw * float(k);
            Canvas.FillRect({l, top, l + cw, top + FixtureLightZoneHeight}, 0, 0, 0, 1);
        }
    }
    void MouseWheel(TShiftState, int32_t WheelDelta, bool& Handled) override {
        if (IsDestroyed()) return;
        if (TuFixture* f = Fixture.Fixture())
            f->AddValueToMasterParameters(WheelDelta < 0 ? FixtureWheelStep : -FixtureWheelStep);
        // The wheel counts as handled even when the fixture has gone, so the movement is not
        // passed on from a fixture under the mouse.
        Handled = true;
        Fixture.uFullPaint();
    }
    bool doAcceptDragOver(TControl*, const TDragObject& Data, const TPointF&) override {
        std::string name;
        if (IsDestroyed() || !GetDragObjectFileName(Data, name) || !uFileIsImage(name)) return false;
        DragHintKey("draghint_set_fixture_image");
        return true;
    }
    void doOnDragDrop(TControl* Sender, const TDragObject& Data, const TPointF& Point) override {
        if (IsDestroyed()) return;
        try {
            std::string name;
            if (!GetDragObjectFileName(Data, name))
                TuPanelVisual::doOnDragDrop(Sender, Data, Point);
            else if (uFileIsImage(name))
                Fixture.SetUserBackGroundBitmapName1(name);
        } catch (const std::exception& e) {
            TraceExceptionObjProcIdent(&Fixture, "doOnDragDrop", Fixture.GetCaption(), e);
        }
        if (!IsDestroyed()) SetIsDragedOver(false);
    }

  private:
    TuFixturePanel& Fixture;
};

// The live fixture or group whose visual is dragged, or null.
TuFixturePanel* DraggedFixture(TControl* ASource) {
    auto* v = dynamic_cast<TuControlBaseVisual*>(ASource);
    auto* f = v && !v->IsDestroyed() ? dynamic_cast<TuFixturePanel*>(v->ControlBase) : nullptr;
    // The visual can outlive its panel for a moment, and the panel its fixture. All three must
    // still be there, as the drop code reads the id and the fixture's data right away.
    return f && IsLive(f) && f->Fixture() ? f : nullptr;
}

void InstallPlotVisual() {
    // Each plot panel calls this from its constructor. The flag keeps the drop rule and the visual
    // creator from being registered once more for each plot.
    static bool installed = false;
    if (installed) return;
    installed = true;
    // Dragged onto a patch, a fixture becomes the module that drives it (by its id).
    PatchItemDrops().push_back({[](TControl* S) { return DraggedFixture(S) != nullptr; },
                                [](TControl* S, TuPatch& P, float X, float Y) -> TuModule* {
                                    TuFixturePanel* f = DraggedFixture(S);
                                    return f ? P.AddModule(FixtureModuleType, X, Y,
                                                           std::to_string(f->FixtureID()), "", true)
                                             : nullptr;
                                }});
    // A null result says that the control is not one of ours. A group and a single fixture are
    // both a TuFixturePanel, so IsGroup picks the visual.
    AddVisualCreator([](TuControlBase& C) -> TuControlVisualIntf* {
        if (auto* p = dynamic_cast<TuPlotPanel*>(&C)) return new TuPlotVisual(*p);
        if (auto* g = dynamic_cast<TuFixturePanel*>(&C))
            return g->IsGroup() ? static_cast<TuControlVisualIntf*>(new TuFixtureGroupVisual(*g))
                                : new TuFixtureVisual(*g);
        return nullptr;
    });
}

bool DeployedMode() {
    const TuSetup_Panel* s = SetupPanel();
    return s && s->DeploymentMode;
}

// Another thread (the preset thread storing a preset or naming its target)
// reads the plot's fixtures and panels under MainAudioLock, which the main
// thread holds while it changes either list or frees a fixture. The main
// thread itself reads them without it: the engine's block never waits on it.
class TOffMainThreadScope {
  public:
    // The thread is asked once and the answer kept in FHeld, so the destructor releases exactly
    // what the constructor took.
    TOffMainThreadScope() : FHeld(!IsMainThread()) {
        if (FHeld) Lock(Lockers.MainAudioLock, nullptr);
    }
    ~TOffMainThreadScope() {
        if (FHeld) UnLock(Lockers.MainAudioLock);
    }
    TOffMainThreadScope(const TOffMainThreadScope&) = delete;
    TOffMainThreadScope& operator=(const TOffMainThreadScope&) = delete;

  private:
    bool FHeld;
};

} // namespace

// ---- TMainThreadRecalls ----

bool TMainThreadRecalls::Handover(TuComponent* ATarget, const TCallBackProc& AProc, intptr_t AId,
                                  TuMemIniFile& AIniFile, const std::string& AContext, float AFadeTime,
                                  int32_t AShape) {
    if (IsMainThread()) return false;
    {
        std::lock_guard<std::mutex> g(FGuard);
        // The recall is stored as text, because the posted message may run after the caller has
        // finished with its ini file. It is queued before the message is posted, so the handler
        // finds it there.
        FList.push_back({AIniFile.Items().Text(), AContext, AFadeTime, AShape});
    }
    if (TuMessagesHandler* h = MessagesHandler(qtMain))
        h->uPostMessage(ATarget, ATarget, AProc, MsgControl, AId, 0, 0);
    return true;
}

void TMainThreadRecalls::Run(const TRecallProc& ARecall) {
    std::vector<TRecall> recalls;
    {
        std::lock_guard<std::mutex> g(FGuard);
        // The queue is emptied in one step and the recalls run without FGuard, so another thread
        // can queue more while these are applied. If three recalls are waiting, the first message
        // runs all three in order and the two later ones find an empty list.
        recalls.swap(FList);
    }
    for (const TRecall& r : recalls) {
        TuMemIniFile ini("");
        ini.Items().SetText(r.Text);
        ARecall(ini, r.Context, r.FadeTime, r.Shape);
    }
}

size_t TMainThreadRecalls::Pending() const {
    std::lock_guard<std::mutex> g(FGuard);
    return FList.size();
}

// ---- TuFixturePanel ----

TuFixturePanel::TuFixturePanel(TuPlotPanel& APlotPanel, TuFixture& AFixture)
    : TuPanel(&APlotPanel, AFixture.Left, AFixture.Top, AFixture.IsGroup ? GroupWidth : FixtureWidth,
              AFixture.IsGroup ? GroupHeight : FixtureHeight),
      PlotPanel(APlotPanel), FPlot(APlotPanel.Plot), FID(AFixture.FUID), FIsGroup(AFixture.IsGroup) {
    CanDrag = CanSendToTrash = CanEditSettings = CanEditCommands = LongBoolTrue;
    CanEditDesign = 0;
    SetAutoReorganization(false);
    SetShowHeader(false);
    SetCanShow(true);
    SetBorderWidth(FIsGroup ? 2 : 1);
    FHelpKey = FIsGroup ? "fixtures-group-panel" : "fixture-panel";
    MinWidth = FIsGroup ? GroupWidth : FixtureWidth;
    // The name over the first channel and the master level; a group's name in its header.
    HeaderHeight = FIsGroup ? 18 : FixtureHeight;
    CaptionFontSizeFactor = FIsGroup ? 0.6f : 0.32f;
    if (FIsGroup) CaptionVAlignment = 1;
    WordWrapCaption = LongBoolTrue;
    SetCaptionFontColor(Palette(clWhite));
    CallBackProc = MakeCallBack<&TuFixturePanel::CallBack>(this);
    if (!FIsGroup) {
        // Groups get none of this: their members take part in presets and the VCA one by one, so a
        // group saving too would store the same values twice.
        HasSaveInPresetOptions = HasFadePresetOptions = SavedInPreset = FadePresets = LongBoolTrue;
        CanVCA = LongBoolTrue;
        EditRemoteLine().VCAType = tvcatLinear;
        // The coefficient the VCA list sets reaches the fixture the block
        // reads, on the main thread, where fixtures are looked up and freed.
        EditRemoteLine().OnVCAChanged = [this] {
            if (IsMainThread())
                CallBack(this, MsgControl, idFixtureVCAChanged, 0);
            else if (TuMessagesHandler* h = MessagesHandler(qtMain))
                h->uPostMessage(this, this, MakeCallBack<&TuFixturePanel::CallBack>(this), MsgControl,
                                idFixtureVCAChanged, 0, 0);
        };
    }
    if (!FIsGroup && !KioskPolicy.ModeNoPreset.IsOn()) {
        // The fixture's own preset panel is made hidden. ShowPresets opens it from the menu, and
        // only then does doReorganize make room for it.
        Presets = new TuPresetPanel(this, 2, 0, 160, 20);
        Presets->Target = this;
        Presets->CanBeAlsoVisibleInIB = Presets->CanZoom = Presets->HasZoomSettings = Presets->CanResize =
            Presets->HasFloatingSettings = Presets->CanSaveSettingSnapshots = 0;
        Presets->HeaderHeight = 18;
        Presets->SetBackColor(Palette(clDarkPanelBack));
        Presets->SetCanShow(false);
        Presets->SetVisible(false);
        PresetPanel = Presets;
        SetToolBarSet(TToolBarSet{tbsPreset});
        // The presets stay with the fixture: kept ones come back, and the
        // fixture's file and the plot's sections carry them.
        if (!AFixture.PresetsText.empty()) {
            TuMemIniFile kept("");
            kept.Items().SetText(AFixture.PresetsText);
            Presets->LoadData(kept, "PRESETS");
        }
        // A fixture without presets writes no sections for them.
        AFixture.PresetKeys.Save = [this](TuMemIniFile& F, const std::string& N) {
            if (Presets->GetNbPresets() > 0) Presets->SaveData(F, N);
        };
        AFixture.PresetKeys.Load = [this](TuMemIniFile& F, const std::string& N) {
            if (F.SectionExists(N))
                Presets->LoadData(F, N);
            else
                Presets->ClearAll();
        };
    }
    Sync();
}

TuFixturePanel::~TuFixturePanel() {
    // Without a preset panel there are no handlers to take back and no presets to keep, so nothing
    // is left to do.
    if (!Presets) return;
    // A fixture that stays keeps its presets for the next panel.
    if (TuFixture* f = Fixture()) {
        TuMemIniFile kept("");
        if (Presets->GetNbPresets() > 0) Presets->SaveData(kept, "PRESETS");
        f->PresetsText = kept.SectionExists("PRESETS") ? kept.Items().Text() : std::string();
        f->PresetKeys.Save = nullptr;
        f->PresetKeys.Load = nullptr;
    }
    if (IsLive(Presets)) Presets->Free();
    Presets = nullptr;
    PresetPanel = nullptr;
}

void TuFixturePanel::GetPresetStrRecursif(TuMemIniFile& AIniFile, const std::string& AContext, int32_t) {
    TOffMainThreadScope lock;
    // The lock covers the lookup as well as the reading. On another thread the fixture could
    // otherwise be freed between Fixture() and the call.
    if (TuFixture* f = Fixture()) f->GetPresetStrRecursif(AIniFile, AContext);
}

void TuFixturePanel::RecallNow(TuMemIniFile& AIniFile, const std::string& AContext, float AFadeTime,
                               int32_t AShape) {
    if (TuFixture* f = Fixture())
        f->SetPresetStrRecursif(AIniFile, AContext, FadePresets ? AFadeTime : 0, AShape);
    uFullPaint();
}

void TuFixturePanel::SetPresetStrRecursif(TuMemIniFile& AIniFile, const std::string& AContext,
                                          float AFadeTime, int32_t, int32_t AShape) {
    // On the main thread Handover returns false and the recall is applied here. On any other
    // thread it is queued, and idFixtureRecallPosted brings it to RecallNow on the main thread,
    // where fixtures may be looked up without the lock.
    if (!FRecalls.Handover(this, MakeCallBack<&TuFixturePanel::CallBack>(this), idFixtureRecallPosted,
                           AIniFile, AContext, AFadeTime, AShape))
        RecallNow(AIniFile, AContext, AFadeTime, AShape);
}

std::string TuFixturePanel::GetCaption() const {
    TOffMainThreadScope lock;
    const TuFixture* f = Fixture();
    if (!f) return FCaption;
    const auto& params = f->Params();
    const auto direct = [&](const TuFixtureParameter* p) { return PlotPanel.Plot.SlotIsDirect(p->Channel); };
    // The level shown differs from the fixture's own only where a direct send holds one of its
    // channels. Groups, other threads and fixtures without such a channel take the plain caption,
    // which also keeps FPaintedFrame a matter of the main thread.
    if (FIsGroup || !IsMainThread() || !std::any_of(params.begin(), params.end(), direct)) return f->GetCaption();
    // Where a direct send holds a master's channel its level is what goes out.
    float m = 0;
    {
        std::lock_guard<TTokensLock> g(f->TokensLock());
        m = f->MasterOf([&](const TuFixtureParameter& P) {
            // A directly held channel shows what goes out and is not scaled again; the others are
            // scaled by the VCA. With a coefficient of 0.5, a value of 0.8 counts as 0.4. The
            // result is limited to 1 below, since a coefficient may lift it beyond.
            return direct(&P) ? PlotPanel.ShownLevel(P) : P.Value() * f->VCACoeff;
        });
    }
    return f->CaptionAt(std::min(1.f, m));
}

TuFixture* TuFixturePanel::Fixture() const {
    return FPlot.GetFixtureByID(FID);
}

// The fixture is the source here and the panel the copy. Call this after any change made directly
// to the fixture, such as a new position, definition or caption.
void TuFixturePanel::Sync() {
    TuFixture* f = Fixture();
    if (!f) return;
    FCaption = f->Caption();
    SetBackColor(f->BorderColor);
    // The base setters are used on purpose: this class's own SetLeft and SetTop write the position
    // back into the fixture, which is where it comes from here.
    TuPanel::SetLeft(f->Left);
    TuPanel::SetTop(f->Top);
    RampCount = f->RampCount;
    if (FIsGroup) {
        Compact = static_cast<TuFixtureGroup*>(f)->CompactMode() ? LongBoolTrue : 0;
        SyncItems();
    } else {
        SetBorderColor(f->BorderColor);
        if (f->Picture != GetUserBackGroundBitmapName1()) TuPanel::SetUserBackGroundBitmapName1(f->Picture);
        // A loaded or pasted fixture's VCA: the panel joins it.
        if (CanVCA && f->VCAName != RemoteLine().VCAString) {
            // The name has to be set before updateVCA, which joins the VCA of that name and then
            // copies it back into the fixture. The comparison above keeps an unchanged name from
            // joining again at each Sync.
            EditRemoteLine().VCAString = f->VCAName;
            updateVCA();
            CalcNeedSaveRemote();
        }
        doReorganize(true);
    }
    uFullPaint();
}

void TuFixturePanel::updateVCA() {
    TuPanel::updateVCA();
    // The name is kept in the fixture as well, so it outlives this panel and is there for Sync to
    // compare with.
    if (TuFixture* f = Fixture(); f && !FIsGroup) f->VCAName = RemoteLine().VCAString;
}

float TuFixturePanel::PictureHeight() const {
    const TuBitMap* b = UserBackGroundBitmap1;
    return b && !b->IsDestroyed() ? b->BoundsF().Height() : 0;
}

void TuFixturePanel::SetUserBackGroundBitmapName1(const std::string& S) {
    TuPanel::SetUserBackGroundBitmapName1(S);
    // The name is stored in the fixture too, so the picture stays when the panel is made anew. The
    // panel is then laid out again, because the picture's height is part of its own.
    if (TuFixture* f = Fixture()) f->Picture = S;
    doReorganize(true);
    uFullPaint();
}

void TuFixturePanel::doReorganize(bool AForce) {
    const float bw = FBorderWidth;
    float w = FixtureBaseWidth + 2 * bw;
    MinWidth = w;
    // A group, a hidden panel and a minimized one keep the plain layout, so a fixture has to be
    // visible before its size is worked out. SyncFixtures therefore shows the panel before it
    // calls Sync.
    if (FIsGroup || !GetVisible() || GetMinimized()) {
        TuPanel::doReorganize(AForce);
        return;
    }
    // The height is built up from the parts in use. With a border of 1 and a picture 40 high it is
    // the light zone plus the caption plus 42; visible presets add their height and one gap.
    float h = FixtureLightZoneHeight + FixtureCaptionHeight + 2 * bw;
    if (const float pic = PictureHeight(); pic > 0) {
        h += pic;
        w = std::max(w, UserBackGroundBitmap1->BoundsF().Width());
    }
    if (Presets && IsLive(Presets) && Presets->GetVisible()) {
        h += Presets->GetHeight() + ReorganizeInterspaceV;
        w = std::max(w, Presets->GetWidth() + 2 * bw);
        Presets->SetLeft(bw);
        // h already contains the presets here, so taking off their height and the border puts them
        // at the bottom, right inside the border.
        Presets->SetTop(h - Presets->GetHeight() - bw);
        Presets->BringToFront();
    }
    // The least height is set before the height itself, so that the limit left from a taller
    // layout does not hold the panel open when its picture or presets go.
    MinHeight = h;
    SetHeight(h);
    SetWidth(w);
}

std::vector<TAlphaColor> TuFixturePanel::LightZoneColors() const {
    std::vector<TAlphaColor> cells;
    const TuFixture* f = Fixture();
    if (!f || FIsGroup) return cells;
    const auto byte = [&](const TuFixtureParameter* P) {
        // Levels run from 0 to 1 and are rounded to a byte: 0.5 gives 127.5 and so 128. Red 1,
        // green 0.5 and blue 0 make the cell FFFF8000.
        return uint32_t(std::lround(PlotPanel.ShownLevel(*P) * 255)) & 0xFF;
    };
    const auto lit = [&](float V) {
        return AdjustColorLight(f->BorderColor, std::max(0.0f, V * f->VCACoeff), 0);
    };
    const auto& params = f->Params();
    // The values of one moment: the engine's fold may be writing them now.
    std::lock_guard<TTokensLock> g(f->TokensLock());
    // There are three ways to fill the zone: one cell for each complete RGB triple; one for each
    // parameter when the fixture has as many ramps as parameters; otherwise one for each ramp,
    // taken from its master value. Ramps are numbered from 1, hence k + 1.
    if (f->HasRGBParams) {
        // The shortest of the three lists decides, so a fixture with 4 reds, 4 greens and 3 blues
        // shows 3 cells and no index runs past its list.
        const size_t n = std::min({f->R.size(), f->G.size(), f->B.size()});
        for (size_t k = 0; k < n; ++k)
            cells.push_back(0xFF000000u | byte(f->R[k]) << 16 | byte(f->G[k]) << 8 | byte(f->B[k]));
    } else if (size_t(f->RampCount) == params.size()) {
        for (const TuFixtureParameter* p : params)
            cells.push_back(lit(PlotPanel.ShownLevel(*p)));
    } else {
        for (int32_t k = 0; k < f->RampCount; ++k)
            cells.push_back(lit(f->GetMasterValueForRamp(k + 1)));
    }
    return cells;
}

// The item panels are matched to the group's members by id: items of former members are freed, the
// others are used again, and new ones are made where needed. FItems is then filled in member
// order, so a swap of members shows as a swap of rows.
void TuFixturePanel::SyncItems() {
    auto* g = static_cast<TuFixtureGroup*>(Fixture());
    std::vector<TuItemFixtureGroupPanel*> kept;
    for (TuItemFixtureGroupPanel* it : FItems) {
        const bool member = g && std::any_of(g->Members().begin(), g->Members().end(),
                                             [&](const TuFixture* m) { return m->FUID == it->MemberID(); });
        if (member)
            kept.push_back(it);
        else
            it->Free();
    }
    FItems.clear();
    if (!g) return;
    // The rows start below the header of 18 and are 18 apart. Three members stand at 18, 36 and 54
    // and give a height of 74; an empty group keeps GroupHeight.
    float top = 18;
    for (const TuFixture* m : g->Members()) {
        auto k = std::find_if(kept.begin(), kept.end(),
                              [&](const TuItemFixtureGroupPanel* it) { return it->MemberID() == m->FUID; });
        TuItemFixtureGroupPanel* it = k != kept.end() ? *k : new TuItemFixtureGroupPanel(*this, m->FUID);
        it->SetLeft(2);
        it->SetTop(top);
        if (it->GetVisible() != GetVisible()) it->SetVisible(GetVisible());
        top += 18;
        FItems.push_back(it);
    }
    SetHeight(std::max(GroupHeight, top + 2));
}

bool TuFixturePanel::AddMember(TuFixturePanel* AMember) {
    auto* g = FIsGroup ? static_cast<TuFixtureGroup*>(Fixture()) : nullptr;
    TuFixture* f = AMember ? AMember->Fixture() : nullptr;
    // Refused are a panel whose fixture has gone, the group itself, any other group, and a fixture
    // that is already a member, so a member appears in a group once.
    if (!g || !f || f == g || f->IsGroup || g->FixtureAlreadyExists(f)) return false;
    g->AddFixture(f);
    SyncItems();
    return true;
}

void TuFixturePanel::SwapMembers(int64_t AAt, int64_t AMoved) {
    auto* g = FIsGroup ? static_cast<TuFixtureGroup*>(Fixture()) : nullptr;
    // The ids come from a drag and may be out of date, so both fixtures are looked up again and
    // nothing happens unless both are found and differ.
    TuFixture *a = FPlot.GetFixtureByID(AAt), *b = FPlot.GetFixtureByID(AMoved);
    if (!g || !a || !b || a == b) return;
    g->SwapItems(a, b);
    SyncItems();
}

void TuFixturePanel::SetLeft(float L) {
    TuPanel::SetLeft(L);
    // GetLeft() is stored and not L, so the fixture gets the position the panel really took.
    if (TuFixture* f = Fixture()) f->Left = GetLeft();
}

void TuFixturePanel::SetTop(float T) {
    TuPanel::SetTop(T);
    if (TuFixture* f = Fixture()) f->Top = GetTop();
}

void TuFixturePanel::ProcessSendToTrash(TuControlBase*) {
    if (TuFixture* f = Fixture()) {
        // The undo state must be taken while the fixture is still in the plot. After RemoveFixture
        // the id finds nothing, so SyncFixtures counts this panel among those that went and frees
        // it: nothing may touch members afterwards.
        FPlot.StoreForUndo();
        FPlot.RemoveFixture(f);
        PlotPanel.SyncFixtures();
    }
}

void TuFixturePanel::CreateCommands() {
    TuPanel::CreateCommands();
    const TCallBackProc own = MakeCallBack<&TuFixturePanel::CallBack>(this);
    AddCommSep("cmd_fixture");
    AddCommand("cmd_copy_fixture", own, idFixtureCopy, 0x1043, "cm-copy.png", false, false);
    AddCommand("cmd_paste_fixture", own, idFixturePaste, 0x1056, "cm-paste.png", false, false);
    AddCommand("cmd_cut_fixture", own, idFixtureDelete, 0x1058, "cm-cut.png", false, false);
    AddCommand("cmd_duplicate_fixture", own, idFixtureDuplicate, 0x1044, "cm-duplicate.png", false, false);
    AddCommand("cmd_duplicate_fixture_nth", own, idFixtureDuplicateNth, 0, "", false, false);
    AddCommand("cmd_delete_fixture", own, idFixtureDelete, 8, "cm-delete.png", false, false);
    // Ctrl+Z with a fixture chosen takes back the plot's last change (a duplicate, a paste, a move).
    AddUndoCommands(true);
    // A fixture has no header to hold the tool bar's preset button: its menu does.
    if (Presets && IsLive(Presets))
        AddCommand("toolbar-preset", own, idFixtureShowPresets, 0, "", false, false);
}

void TuFixturePanel::ShowPresets(bool AShow) {
    if (!Presets || !IsLive(Presets)) return;
    // doReorganize counts the presets only while they are visible, so the fixture grows or shrinks
    // in the layout that follows, not here.
    Presets->SetCanShow(AShow);
    Presets->SetVisible(AShow);
    doReorganize(true);
    uFullPaint();
}

void TuFixturePanel::CreateSettings() {
    // The preset options come near the end, not with the panel's own lines.
    const TLongBool presets = HasSaveInPresetOptions;
    // TuPanel::CreateSettings adds the preset options when this flag is set. It is cleared for
    // that call only and put back after it, and CreatePresetOptionsSettings adds them further
    // down.
    HasSaveInPresetOptions = 0;
    TuPanel::CreateSettings();
    HasSaveInPresetOptions = presets;
    TuFixture* f = Fixture();
    if (!f) return;
    auto* g = FIsGroup ? static_cast<TuFixtureGroup*>(f) : nullptr;
    const TCallBackProc own = MakeCallBack<&TuFixturePanel::CallBack>(this);
    const int32_t t = AddSettingsTab("tab_properties");
    AddLineCaption(t, "general", 0);
    // The lines are bound to fields of the panel and not to the fixture. An edit changes the field
    // first, and the callback id then tells CallBack which part of the fixture to bring up to
    // date.
    AddLineString(t, &FCaption, "caption");
    TranslateSetting();
    SetLastSettingNotSavedInSnapshot();
    SetLastSettingCallback(this, own, idFixtureCaption);
    if (!FIsGroup) {
        AddPropertyFileName(t, "UserBackGroundBitmapName1", "image", this,
                            TarvoSettings.ApplicationPath + "/Contents/Resources/Images/Fixtures/");
        Verbose = f->VerboseMode ? LongBoolTrue : 0;
        AddLineLongBool(t, &Verbose, "see all parameters");
        SetLastSettingHiddenInModule();
        SetLastSettingNotSavedInSnapshot();
        SetLastSettingCallback(this, own, idFixtureVerbose);
        TranslateSetting();
    } else {
        Compact = g->CompactMode() ? LongBoolTrue : 0;
        AddLineLongBool(t, &Compact, "compact");
        SetLastSettingHiddenInModule();
        SetLastSettingCallback(this, own, idGroupCompact);
        SetLastSettingNotSavedInSnapshot();
        // The master dimmer line is offered only outside compact mode, so a change of mode needs
        // the page built anew.
        if (!g->CompactMode()) {
            GroupMasterDimmer = g->GroupMasterDimmer;
            AddLineFloat(t, &GroupMasterDimmer, "master dimmer", 1, "", 0, 2, 1, "%.3f");
            SetLastSettingNotSavedInSnapshot();
            SetLastSettingCallback(this, own, idGroupMasterDimmer);
        }
    }
    const auto& params = f->Params();
    if (!params.empty() && !f->HasSubParameters) {
        AddLineCaption(t, "parameters", 0);
        TranslateSetting();
    }
    // Every bound field is sized before the first line takes its address.
    const size_t n = std::min<size_t>(params.size(), 0x501);
    Values.assign(n, 0);
    Channels.assign(n, 0);
    Additional.assign(n, {});
    SubLines.assign(n, {});
    const bool verbose = !FIsGroup && f->VerboseMode;
    for (size_t i = 0; i < n; ++i) {
        TuFixtureParameter* prm = params[i];
        const std::string& cap = prm->Caption;
        if (f->HasSubParameters && verbose) {
            AddLineCaption(t, "[" + cap + "]", 0);
        }
        Values[i] = prm->Value();
        Channels[i] = prm->Channel;
        const char* fmt = prm->IsInteger ? "%.0f" : "%.3f";
        if (FIsGroup)
            AddLineFloat(t, &Values[i], FixtureParamLineCaption(*f, i), 1, "", 0, 1, 0, fmt);
        else
            AddLineFloatMedSize(t, &Values[i], cap, 1, "", 0, 1, 0, fmt);
        // The parameter's index travels in the id: the line of parameter 7 reports idFixtureValue
        // + 7, and CallBack takes the base off again.
        SetLastSettingDirectCallback(this, own, idFixtureValue + intptr_t(i));
        SetLastSettingForceUpdateInPatch(true);
        SetLastSettingIsFixtureSetting(true);
        const int64_t id = FID;
        TuPlot* plot = &FPlot;
        // The symbol is asked for later, when the fixture may have gone or have fewer parameters.
        // So the function keeps the plot, the id and the index, and gives an empty text when the
        // parameter is no longer there.
        SetLastSettingDefferedSymbol([plot, id, i]() -> std::string {
            const TuFixture* h = plot->GetFixtureByID(id);
            return h && i < h->Params().size() ? h->Params()[i]->GetSymbol() : std::string();
        });
        if (prm->SymbolList && !prm->SymbolList->empty()) SetLastSettingHideValue();
        if (!FIsGroup) {
            AddLineIntegerValueSmallSize(t, &Channels[i], "chan " + cap, 0, 512, "", 0);
            SetLastSettingCallback(this, own, idFixtureChannel);
            SetLastSettingHiddenInModule();
            SetLastSettingNotSavedInSnapshot();
        }
        if (!FIsGroup && !prm->IsInteger) {
            // The lines below take addresses inside this element, so Additional must not change
            // its size as long as they exist.
            TAdditional& a = Additional[i];
            a.Shown = prm->AdditionalSettingsVisible ? LongBoolTrue : 0;
            a.Master = prm->Master ? LongBoolTrue : 0;
            a.Inverse = prm->Inverse ? LongBoolTrue : 0;
            a.RangeMin = prm->rangeMin;
            a.RangeMax = prm->rangeMax;
            std::copy(std::begin(prm->AdditionalChannels), std::end(prm->AdditionalChannels),
                      a.Channels.begin());
            // Folded lines stay on the page, hidden until the "+" opens them.
            const auto folded = [&] {
                SetLastSettingHiddenInModule();
                if (!a.Shown) SetLastSettingInvisible();
            };
            AddLineLongBoolSmallSize(t, &a.Shown, "+");
            SetLastSettingNotSaved();
            SetLastSettingHiddenInModule();
            // The id carries the place of the "+" line in Settings, which at this point is the
            // last one. Fold starts from that line, so the block has to follow it directly and end
            // with the separator.
            SetLastSettingCallback(this, own, idFixtureFold + intptr_t(Settings.size() - 1));
            AddLineCaption(t, "additional settings " + cap, 0);
            folded();
            SetLastSettingNotSavedInSnapshot();
            AddLineLongBool(t, &a.Master, "master " + cap);
            SetLastSettingDisplayedCaption(tarvo::Translate("master"));
            folded();
            SetLastSettingCallback(this, own, idFixtureMaster);
            SetLastSettingNotSavedInSnapshot();
            AddLineCaption(t, "additional channels " + cap, 0);
            folded();
            SetLastSettingNotSavedInSnapshot();
            for (size_t j = 0; j < a.Channels.size(); ++j) {
                AddLineIntegerValueSmallSize(t, &a.Channels[j],
                                             "add chan " + std::to_string(j + 1) + " " + cap, 0, 512, "", 0);
                folded();
                SetLastSettingNotSavedInSnapshot();
                SetLastSettingCallback(this, own, idFixtureChannel);
            }
            AddLineCaption(t, "mapping " + cap, 0);
            folded();
            AddLineLongBool(t, &a.Inverse, "inverse " + cap);
            SetLastSettingDisplayedCaption("inverse");
            folded();
            SetLastSettingCallback(this, own, idFixtureMapping);
            AddLineFloat(t, &a.RangeMin, "range min " + cap, 1, "", 0, 1, 0, "%.3f");
            SetLastSettingDisplayedCaption("range min");
            folded();
            SetLastSettingCallback(this, own, idFixtureMapping);
            AddLineFloat(t, &a.RangeMax, "range max " + cap, 1, "", 0, 2, 1, "%.3f");
            SetLastSettingDisplayedCaption("range max");
            folded();
            SetLastSettingCallback(this, own, idFixtureMapping);
            AddLineSeparator(t);
            folded();
        }
        if (!verbose || !prm->SubParameters) continue;
        const auto& subs = *prm->SubParameters;
        SubLines[i].resize(subs.size());
        // The id holds both indexes: sub-parameter 5 of parameter 2 is 2 * 256 + 5 = 517, which
        // CallBack splits into 517 / 256 = 2 and 517 % 256 = 5. Index 256 would read as
        // sub-parameter 0 of the next parameter, hence the limit.
        for (size_t j = 0; j < subs.size() && j < 256; ++j) {
            TSubLine& sl = SubLines[i][j];
            sl.On = subs[j].valueLongBool ? LongBoolTrue : 0;
            sl.Position = subs[j].valueFloat;
            // A sub-parameter is a switch, a position or has no line at all. One without a line
            // still has its element in SubLines, so j stays the same index on both sides.
            if (subs[j].typ == stb || subs[j].typ == sts)
                AddLineLongBoolLargeSize(t, &sl.On, subs[j].caption);
            else if (subs[j].typ == stv || subs[j].typ == std_)
                AddLineFloatMedSize(t, &sl.Position, subs[j].caption, 1, "", 0, 1, 0, "%.3f");
            else
                continue;
            SetLastSettingDirectCallback(this, own, idFixtureSubValue + intptr_t(i * 256 + j));
            SetLastSettingIsFixtureSetting(true);
            SetLastSettingIsFixtureSubParam(true);
        }
    }
    AddLineCaption(t, "various", 0);
    TranslateSetting();
    AddLineButton(t, tarvo::Translate("cmd_reset"), own, idFixtureReset);
    SetLastSettingInOutletMode(siomIn);
    if (!FIsGroup) {
        AddLineInteger(t, &RampCount, "ramp count", 1, FixtureRampMax, 1, "", 1);
        SetLastSettingDirectCallback(this, own, idFixtureRampCount);
        SetLastSettingHiddenInModule();
        SetLastSettingNotSavedInSnapshot();
    }
    AddLineSeparator(t);
    DefinitionText = f->CommatextFile;
    AddLineCommaText(t, &DefinitionText, "file", 120, false);
    SetLastSettingHiddenInModule();
    SetLastSettingNotSavedInSnapshot();
    SetLastSettingDirectCallback(this, own, idFixtureFile);
    if (!FIsGroup) CreatePresetOptionsSettings();
    if (!SettingNameExists("VCA")) CreateVCASettings();
    // Lines that the panel's own settings brought in and that do not apply to a fixture are taken
    // out at the end, once all of them exist.
    for (const char* line : {"on top", "vertical", "caption align", "global", "opacity", "blur softness",
                             "edit enabled", "shape layout", "shape type"})
        DeleteSettingLine(line);
}

void TuFixturePanel::RebuildSettings() {
    // The rebuild is posted because it is asked for from within a settings line's callback.
    // Building anew replaces the lines and resizes the fields they are bound to, which must wait
    // until that callback has returned.
    if (TuMessagesHandler* h = MessagesHandler(qtMain))
        h->uPostMessage(this, this, MakeCallBack<&TuFixturePanel::CallBack>(this), MsgControl,
                        idFixtureRebuildSettings, 0, 0);
}

void TuFixturePanel::ApplyChannels(TuFixture& F) {
    const auto& params = F.Params();
    // The fields were sized when the page was built. If the fixture has since got another set of
    // parameters, the indexes no longer match and the edit is dropped.
    if (Channels.size() != params.size() || Additional.size() != params.size()) return;
    TuMasterLightPanel* master = FPlot.ParentMasterDMXPanel;
    std::vector<int32_t> dropped;
    // This has to be found out before the loop writes the new numbers, as the old channel of the
    // first parameter is gone afterwards.
    const bool first = !Channels.empty() && Channels[0] != params[0]->Channel;
    {
        TLockedScope lock(Lockers.MainAudioLock);
        for (size_t i = 0; i < Channels.size(); ++i) {
            TuFixtureParameter& p = *params[i];
            // Channels run from 1 to 512 and 0 stands for none. An entry of 600 becomes 512 and -1
            // becomes 0, and the page is given the corrected numbers at the end.
            p.Channel = std::clamp(Channels[i], 0, 512);
            if (p.IsInteger) continue; // no additional lines
            for (size_t j = 0; j < Additional[i].Channels.size(); ++j) {
                const int32_t c = std::clamp(Additional[i].Channels[j], 0, 512);
                // A channel no longer repeated would keep its last byte.
                if (p.AdditionalChannels[j] != 0 && p.AdditionalChannels[j] != c)
                    dropped.push_back(p.AdditionalChannels[j]);
                p.AdditionalChannels[j] = c;
            }
        }
        // The followers move with the first in the same locked step.
        if (first && !TarvoSettings.LoadingOrSaving.IsOn()) F.IncrementChannelsFromFirst();
        F.CountAdditionalChannels();
    }
    // Only repeated channels that were dropped or changed are cleared here, after the lock has
    // been released. A parameter that repeated on 20 and now repeats on 30 leaves 20 to be
    // cleared.
    if (master)
        for (int32_t c : dropped)
            master->doClearChannel(c);
    F.ChannelsChanged(false);
    // The page is read back from the fixture: numbers may have been limited, and the followers may
    // have moved with the first channel.
    for (size_t i = 0; i < Channels.size(); ++i) {
        Channels[i] = params[i]->Channel;
        std::copy(std::begin(params[i]->AdditionalChannels), std::end(params[i]->AdditionalChannels),
                  Additional[i].Channels.begin());
    }
    uFullPaint();
}

void TuFixturePanel::ApplyAdditional(TuFixture& F, size_t AIndex) {
    if (AIndex >= Additional.size() || AIndex >= F.Params().size()) return;
    TAdditional& a = Additional[AIndex];
    // The fields are limited before they are copied, so the page shows the same numbers that the
    // fixture uses. The upper end may reach 2, the lower one only 1.
    a.RangeMin = std::clamp(a.RangeMin, 0.f, 1.f);
    a.RangeMax = std::clamp(a.RangeMax, 0.f, 2.f);
    TuFixtureParameter& p = *F.Params()[AIndex];
    {
        TLockedScope lock(Lockers.MainAudioLock);
        p.Master = a.Master != 0;
        p.Inverse = a.Inverse != 0;
        p.rangeMin = a.RangeMin;
        p.rangeMax = a.RangeMax;
        // The new mapping shows at once, not with the next value change.
        F.needSendDMX = true;
    }
    uFullPaint();
}

void TuFixturePanel::ApplySubValue(TuFixture& F, size_t AIndex, size_t ASub) {
    // The page and the fixture are checked separately, for the definition may have changed since
    // the lines were made. A stale index is dropped without an effect.
    if (AIndex >= SubLines.size() || ASub >= SubLines[AIndex].size() || AIndex >= F.Params().size()) return;
    TuFixtureParameter& p = *F.Params()[AIndex];
    if (!p.SubParameters || ASub >= p.SubParameters->size()) return;
    (*p.SubParameters)[ASub].valueLongBool = SubLines[AIndex][ASub].On != 0;
    (*p.SubParameters)[ASub].valueFloat = std::clamp(SubLines[AIndex][ASub].Position, 0.f, 1.f);
    // A group sets the sub-parameter through its own method, a single fixture through the
    // parameter itself. Both need the new state and position already stored in SubParameters,
    // which is why the two lines above come first.
    if (FIsGroup)
        static_cast<TuFixtureGroup&>(F).SetSubParameterValue(int32_t(AIndex), int32_t(ASub));
    else
        p.SetSubParameterValue(int32_t(ASub));
    // Choosing one sub-parameter resets the others: the lines follow.
    for (size_t j = 0; j < SubLines[AIndex].size() && j < p.SubParameters->size(); ++j) {
        SubLines[AIndex][j].On = (*p.SubParameters)[j].valueLongBool ? LongBoolTrue : 0;
        SubLines[AIndex][j].Position = (*p.SubParameters)[j].valueFloat;
    }
}

void TuFixturePanel::Fold(TuFixture& F, intptr_t ALine) {
    if (ALine < 0 || size_t(ALine) >= Settings.size()) return;
    const TSettingsType& plus = Settings[size_t(ALine)];
    for (size_t i = 0; i < Additional.size() && i < F.Params().size(); ++i) {
        // The parameter is found by the address the "+" line is bound to. An id whose line is no
        // longer a "+" therefore matches nothing and changes nothing.
        if (plus.PValBoolean != &Additional[i].Shown) continue;
        const bool shown = Additional[i].Shown != 0;
        // The state is kept in the parameter too, so the block is open or folded as before when
        // the page is built again.
        F.Params()[i]->AdditionalSettingsVisible = shown;
        // The block runs from the "+" to its separator.
        for (size_t k = size_t(ALine) + 1; k < Settings.size(); ++k) {
            Settings[k].Invisible = shown ? 0 : LongBoolTrue;
            if (Settings[k].SettingType == llSeparator) break;
        }
        TryRefreshEditSettings();
        return;
    }
}

void TuFixturePanel::ApplyDefinition(TuFixture& F) {
    if (FIsGroup || DefinitionText == F.CommatextFile || TarvoSettings.LoadingOrSaving.IsOn()) return;
    const std::string old = F.CommatextFile;
    // The undo state is taken before the new text goes in, so undo brings back the old definition
    // together with its parameters.
    FPlot.StoreForUndo();
    F.CommatextFile = DefinitionText;
    // A refused definition leaves the fixture as it was.
    if (!F.doApplyRampCount(F.RampCount)) {
        F.CommatextFile = old;
        DefinitionText = old;
    }
    PlotPanel.SyncFixtures();
    RebuildSettings();
}

void TuFixturePanel::DuplicateNth() {
    TuFixture* f = Fixture();
    if (!f || FIsGroup) return;
    std::string answer = "1";
    if (!UiDialogs::InputQuery("duplicate", "num", answer)) return;
    answer = TrimControls(answer);
    // Beyond 512 no copy fits anyway.
    if (!IsIntegerText(answer) || answer.size() > 4) return;
    const size_t before = FPlot.FixturesList().size();
    f->duplicate_nth(std::stoi(answer));
    PlotPanel.SyncFixtures();
    // The copies are appended: each finds its spot after the ones before it.
    const std::vector<TuFixture*> all = FPlot.FixturesList();
    for (size_t k = before; k < all.size(); ++k)
        PlotPanel.PlaceOnFreeSpot(*all[k]);
}

void TuFixturePanel::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (Msg != MsgControl || LParam != 0) {
        TuPanel::CallBack(Sender, Msg, WParam, LParam);
        return;
    }
    // The lookup comes first for all ids, so a message that was posted while the fixture still
    // existed is dropped once it has gone.
    TuFixture* f = Fixture();
    if (!f) return;
    // The three ranges of ids with an index in them are taken apart before the switch, which
    // handles the single ids.
    if (WParam >= idFixtureSubValue && WParam < idFixtureSubValue + 0x500 * 256) {
        const auto k = size_t(WParam - idFixtureSubValue);
        ApplySubValue(*f, k / 256, k % 256);
        return;
    }
    if (WParam >= idFixtureFold && WParam <= idFixtureFold + 0x10000) {
        Fold(*f, WParam - idFixtureFold);
        return;
    }
    if (WParam >= idFixtureValue && WParam <= idFixtureValue + 0x500) {
        const size_t i = size_t(WParam - idFixtureValue);
        // The index is checked against the page and the fixture, as either may have been built
        // anew since the line was made.
        if (i >= Values.size() || i >= f->Params().size()) return;
        if (FIsGroup) {
            static_cast<TuFixtureGroup*>(f)->SetGroupParameterValue(int32_t(i), 0, Values[i], Values[i]);
        } else {
            // The value the user gives wins over a recall's fade.
            StopFixtureFade(f->Params()[i]);
            f->Params()[i]->SetValue(Values[i]);
        }
        return;
    }
    switch (WParam) {
    case idFixtureDelete:
        ProcessSendToTrash(nullptr); // frees this panel: nothing after it
        return;
    case idFixtureDuplicate:
        if (FIsGroup) break;
        // A duplicate is a copy followed by a paste, so it replaces what the fixture clipboard
        // held. PasteFixture also finds the free spot for it.
        f->Copy();
        PlotPanel.PasteFixture();
        break;
    case idFixtureDuplicateNth:
        DuplicateNth();
        break;
    case idFixtureCopy:
        if (!FIsGroup) f->Copy();
        break;
    case idFixturePaste:
        PlotPanel.PasteFixture();
        break;
    case idFixtureReset:
        f->ResetAllParams();
        break;
    case idFixtureRampCount:
        if (!FIsGroup && RampCount != f->RampCount) {
            FPlot.StoreForUndo();
            // When the fixture refuses the new count, the field goes back to the count in use, so
            // the page does not show a number that was not applied.
            if (!f->doApplyRampCount(RampCount)) RampCount = f->RampCount;
            PlotPanel.SyncFixtures();
        }
        break;
    case idFixtureCaption:
        f->SetCaption(FCaption);
        // The caption is read back because SetCaption may store another text than the one typed.
        FCaption = f->Caption();
        uFullPaint();
        break;
    case idFixtureChannel:
        if (!FIsGroup) ApplyChannels(*f);
        break;
    case idFixtureMaster:
    // Master, inverse and the range share one path: the ids do not say which parameter was edited,
    // so the lines of all parameters are applied again. Those without a change are written with
    // the values they have.
    case idFixtureMapping:
        if (!FIsGroup)
            for (size_t i = 0; i < Additional.size(); ++i)
                ApplyAdditional(*f, i);
        break;
    case idFixtureVerbose:
        if (!FIsGroup) {
            f->VerboseMode = Verbose != 0;
            RebuildSettings();
            if (FPlot.ParentMasterDMXPanel) FPlot.postHasChangedMessage();
        }
        break;
    case idFixtureFile:
        ApplyDefinition(*f);
        break;
    case idFixtureRebuildSettings:
        // A page on show is refreshed where it stands. Otherwise the lines are cleared and created
        // anew, so that the next one to open them finds the present set of parameters.
        if (ControlServices().SettingsPanelShows && ControlServices().SettingsPanelShows(this)) {
            TryRefreshEditSettings();
        } else {
            ClearSettings();
            CreateSettings();
        }
        break;
    case idFixtureShowPresets:
        // Without a preset panel this asks to show it, and ShowPresets returns without doing
        // anything.
        ShowPresets(!(Presets && Presets->GetVisible()));
        break;
    case idFixtureRecallPosted:
        FRecalls.Run(
            [this](TuMemIniFile& F, const std::string& C, float T, int32_t S) { RecallNow(F, C, T, S); });
        break;
    case idFixtureVCAChanged: {
        // The coefficient is written under the lock because the engine's block reads it. The scope
        // ends before doVCAChanged, so the follow-up work and the painting do not hold the engine
        // up.
        TLockedScope lock(Lockers.MainAudioLock);
        f->VCACoeff = RemoteLine().VCACoeff;
    }
        f->doVCAChanged();
        uFullPaint();
        break;
    case idGroupMasterDimmer:
        if (FIsGroup) {
            TLockedScope lock(Lockers.MainAudioLock);
            // The field is limited to 0 to 2 before it is copied, so the page and the group hold
            // the same number.
            GroupMasterDimmer = std::clamp(GroupMasterDimmer, 0.f, 2.f);
            static_cast<TuFixtureGroup*>(f)->GroupMasterDimmer = GroupMasterDimmer;
        }
        break;
    case idGroupCompact:
        if (FIsGroup) {
            static_cast<TuFixtureGroup*>(f)->SetCompactMode(Compact != 0);
            RebuildSettings(); // "master dimmer" and the value lines' names follow the mode
        }
        break;
    case idUndo:
        PlotPanel.Undo();
        break;
    case idRedo:
        PlotPanel.Redo();
        break;
    default:
        TuPanel::CallBack(Sender, Msg, WParam, LParam);
    }
}

// ---- TuItemFixtureGroupPanel ----

TuItemFixtureGroupPanel::TuItemFixtureGroupPanel(TuFixturePanel& AGroup, int64_t AMemberID)
    : TuPanel(&AGroup, 0, 0, GroupWidth - 4, 18), FGroup(AGroup), FMember(AMemberID) {
    CanDrag = CanSendToTrash = CanEditCommands = LongBoolTrue;
    CanEditDesign = CanZoom = 0;
    // What is dropped on an item is forwarded to the group, whose visual decides whether it is a
    // reordering or a new member.
    DropTarget = &AGroup;
    SetAutoReorganization(false);
    SetShowHeader(false);
    SetBorderWidth(0);
    HeaderHeight = 17;
    CaptionFontSizeFactor = 0.6f;
    SetCanShow(true);
    CallBackProc = MakeCallBack<&TuItemFixtureGroupPanel::CallBack>(this);
}

std::string TuItemFixtureGroupPanel::GetCaption() const {
    const TuFixture* m = FGroup.PlotPanel.Plot.GetFixtureByID(FMember);
    return m ? m->Caption() : std::string();
}

TAlphaColor TuItemFixtureGroupPanel::GetBackColor() const {
    const TuFixture* m = FGroup.PlotPanel.Plot.GetFixtureByID(FMember);
    // The colour comes from the member at each call, so it follows a change of the fixture's
    // colour. Red marks an item whose fixture has left the plot.
    return m ? m->BorderColor : Palette(clRed);
}

void TuItemFixtureGroupPanel::CreateCommands() {
    TuPanel::CreateCommands();
    AddCommSep("cmd_group_item");
    AddCommand("cmd_delete_group_item", MakeCallBack<&TuItemFixtureGroupPanel::CallBack>(this),
               idFixtureDelete, 8, "", false, false);
}

void TuItemFixtureGroupPanel::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (Msg == MsgControl && LParam == 0 && WParam == idFixtureDelete) {
        RemoveFromGroup(); // frees this item: nothing after it
        return;
    }
    TuPanel::CallBack(Sender, Msg, WParam, LParam);
}

void TuItemFixtureGroupPanel::ProcessSendToTrash(TuControlBase*) {
    RemoveFromGroup();
}

void TuItemFixtureGroupPanel::RemoveFromGroup() {
    auto* g = static_cast<TuFixtureGroup*>(FGroup.Fixture());
    TuFixture* m = FGroup.PlotPanel.Plot.GetFixtureByID(FMember);
    // Only the membership ends: the fixture stays in the plot. Sync then finds that this item's id
    // is no longer a member's and frees the item, even when the fixture itself had already gone.
    if (g && m) g->removeFixture(m);
    FGroup.Sync();
}

// ---- TuPlotPanel ----

TuPlotPanel::TuPlotPanel(TuComponent* AOwner, TuPlot& APlot, TuMasterLightBar* AMaster)
    : TuPanel(AOwner, 0, 0, 200, 200), Plot(APlot), Master(AMaster) {
    InstallPlotVisual();
    MinWidth = MinHeight = 200;
    AutoSizeMargin = 20;
    WindowBorderStyle = TFmxFormBorderStyle::SizeToolWin;
    SetAutoReorganization(false);
    SetShowHeader(false);
    SetCommentText(tarvo::Translate("comment_plot"));
    CommentTextTopMargin = 50;
    SetCaption(DefaultCaption(Plot));
    FHelpKey = "plot-panel";
    SetSnapshotName("TARVO_PLOT_PANEL");
    CanZoom = CanEditSettings = CanEditCommands = LongBoolTrue;
    CanEditDesign = 0;
    dontDrawSelected = LongBoolTrue;
    const TCallBackProc own = MakeCallBack<&TuPlotPanel::CallBack>(this);
    ChannelsList = TuButton::CreateBigMenuButton<TuChannelsListButton>(this, "channels list", 5, 5,
                                                                       "settings list.png", false);
    ChannelsList->Plot = this;
    ChannelsList->SetWidth(18);
    ChannelsList->SetHeight(28);
    ChannelsList->SetSnapshotName("TARVO_PLOT_PANEL_SHOW_CHANNELS");
    ChannelsList->AsyncCallBackProc = own;
    ChannelsList->CallBackID = idPlotChannelsList;
    ChannelsList->SetVisible(true);
    LockSwitch = TuSwitch::CreateBigMenuSwitch(this, tarvo::Translate("cmd_lock"), 25, 5, "lock.png", false);
    LockSwitch->SetWidth(28);
    LockSwitch->SetHeight(28);
    LockSwitch->SetSnapshotName("TARVO_PLOT_PANEL_LOCK");
    LockSwitch->CallBackProc = own;
    LockSwitch->CallBackID = idPlotLock;
    LockSwitch->SetVisible(true);
    if (!KioskPolicy.ModeNoPreset.IsOn()) {
        // The preset panel and its UID exist with the plot's panel (preset
        // recalls find it by UID), its strip of controls when the plot is
        // shown or the presets used, saved or loaded.
        Presets = new TuPresetPanel(this, 0, HeaderHeight, 160, 10, nullptr, false, true);
        Presets->Target = this;
        Presets->CanBeAlsoVisibleInIB = Presets->CanZoom = Presets->HasZoomSettings = Presets->CanResize =
            Presets->HasFloatingSettings = Presets->CanSaveSettingSnapshots = 0;
        Presets->AlignAtBottom = true;
        Presets->SetAlign(TAlignLayout::Bottom);
        Presets->SetCanShow(true);
        // The preset strip waits until ShowWaitingPresets is called. Until then the panel exists
        // and can be found, but it is not visible.
        FPresetsWaiting = true;
        PresetPanel = Presets;
    }
    SetCanShow(false);
    SetFloatingWindow(true);
    // The settings lines work on copies of the plot's values. They are filled here so that the
    // copies are valid before any page is opened.
    PullFromPlot();
    // The engine's blocks move the levels: the panels follow what goes out, a few times a second.
    FLevelsTimer = std::make_unique<TUiTimer>();
    FLevelsTimer->SetInterval(PlotLevelsRefreshMs);
    FLevelsTimer->OnTimer = [this](TUiTimer*) { RepaintMovedLevels(); };
    FLevelsTimer->SetEnabled(true);
}

TuPlotPanel::~TuPlotPanel() {
    // The timer goes first, because its function captures this panel and walks FPanels and
    // FListed.
    FLevelsTimer.reset();
    // No recall may reach a plot being taken down.
    if (Presets && IsLive(Presets)) Presets->Free();
    Presets = nullptr;
    PresetPanel = nullptr;
    // Only the pointers are dropped: the fixture panels are components of this panel and are freed
    // with it.
    FPanels.clear();
}

// The caption and the enabled state travel in the plot's section; a loaded
// plot (workspace, plot or plot-set file, undo) shows at once.
void TuPlotPanel::SaveKeys(TuMemIniFile& F, const std::string& N) {
    F.WriteString(N, "caption", FCaption);
    F.WriteBool(N, "enabled", GetEnabled());
    // Whether the window is open, and its place and size once it was made.
    F.WriteBool(N, "VISIBLE", GetVisible());
    if (TuFloatingFormIntf* f = LiveFloatingForm()) f->SaveForm(F, N + "FORM");
    // The strip is brought up before it is saved, so the file holds the same visibility whether or
    // not the plot was ever shown.
    ShowWaitingPresets();
    if (Presets && IsLive(Presets)) Presets->SaveData(F, N + "PRESETS");
}

// The sections belong together by name: for N = "PLOT" the window is in "PLOTFORM" and the presets
// in "PLOTPRESETS". The plot's values are pulled and the fixtures synced before the window is
// shown, so it opens with its content in place.
void TuPlotPanel::LoadKeys(TuMemIniFile& F, const std::string& N) {
    SetCaption(F.ReadString(N, "caption", DefaultCaption(Plot)));
    SetEnabled(F.ReadBool(N, "enabled", true));
    // The window opens where and as large as it was saved.
    if (const std::string form = N + "FORM"; F.SectionExists(form)) {
        CreateTheForm();
        if (TuFloatingFormIntf* f = LiveFloatingForm()) f->LoadForm(F, form);
    }
    if (Presets && IsLive(Presets)) {
        if (F.SectionExists(N + "PRESETS")) {
            // The section's own visibility wins over the shown state it starts from.
            ShowWaitingPresets();
            Presets->LoadData(F, N + "PRESETS");
        } else {
            // A section without presets empties the list; otherwise the presets of the plot loaded
            // before would stay with the new one.
            Presets->ClearAll();
        }
    }
    PullFromPlot();
    SyncFixtures();
    // A plot saved open opens again, one saved closed closes; without the
    // key (older files) the window stays as it is.
    if (F.ValueExists(N, "VISIBLE")) {
        // Visibility is touched only when it differs, because showing a plot again would run the
        // centring in SetVisible once more.
        const bool shown = F.ReadBool(N, "VISIBLE", false);
        if (shown != GetVisible()) {
            SetCanShow(shown);
            SetVisible(shown);
        }
    }
}

void TuPlotPanel::KeysCleared() {
    SetCaption(DefaultCaption(Plot));
    if (Presets && IsLive(Presets)) Presets->ClearAll();
    PullFromPlot();
    SyncFixtures();
}

void TuPlotPanel::ShowWaitingPresets() {
    if (!FPresetsWaiting) return;
    // The flag is dropped first, so this works once: a strip that the user hides later is not
    // brought back by the next save or show.
    FPresetsWaiting = false;
    // Shown as it would have been from the start; a shown plot's children
    // are shown already.
    if (Presets && IsLive(Presets) && !Presets->GetVisible()) Presets->SetVisible(true);
}

std::string TuPlotPanel::GetTarvoObjectCaption() const {
    return TwoDigits("plot", Plot.PlotNumber);
}

bool TuPlotPanel::CanShowCommentText() const {
    // The comment area serves two purposes: the hint on an empty plot, and the notice that the
    // engine is off, which is shown over a filled plot as well.
    return Plot.IsEmpty() || FEngineOffShown;
}

// Net and the fields around it are copies for the settings lines. Call this after anything that
// changes the plot from outside, or PushToPlot would later write the old values back over the new
// ones.
void TuPlotPanel::PullFromPlot() {
    Net = *Plot.NetworkSettings();
    UniverseNum = Plot.UniverseNum;
    NumDMXID = std::max(1, Plot.NumDMXID);
    MasterDimmer = Plot.MasterDimmer;
    FAlwaysSend = Net.AlwaysSend ? LongBoolTrue : 0;
    FArtNetsend = Net.ArtNetsend ? LongBoolTrue : 0;
    FArtNetBroadcast = Net.ArtNetBroadcast ? LongBoolTrue : 0;
    FsACNsend = Net.sACNsend ? LongBoolTrue : 0;
    FsACNPriority = Net.sACNPriority;
}

// This is the way back from PullFromPlot. The network part goes only when ANetwork is set;
// universe, device number and dimmer go each time, as they are cheap to set.
void TuPlotPanel::PushToPlot(bool ANetwork) {
    if (ANetwork) {
        Net.AlwaysSend = FAlwaysSend != 0;
        Net.ArtNetsend = FArtNetsend != 0;
        Net.ArtNetBroadcast = FArtNetBroadcast != 0;
        Net.sACNsend = FsACNsend != 0;
        Net.sACNNetworkMode = std::clamp(Net.sACNNetworkMode, 0, 2);
        Net.sACNPriority = uint8_t(std::clamp(FsACNPriority, 0, 200));
        // The list of addresses for single universes was edited as text. It is worked through
        // before the settings are handed over, so the plot gets the text and its result together.
        Net.IPAddressesOverrideChanged();
        Plot.SetNetworkSettings(Net);
    }
    TLockedScope lock(Lockers.MainAudioLock);
    // The engine reads these four while it sends, so they change together under the lock. Out of
    // range entries are limited: a universe of 40000 becomes 32767, a dimmer of 1.5 becomes 1.
    Plot.UniverseNum = std::clamp(UniverseNum, 0, 32767);
    Plot.ArtNetPacket.SetUniverseNum(Plot.UniverseNum & 0xFFFF);
    Plot.NumDMXID = std::clamp(NumDMXID, 1, 1024);
    Plot.MasterDimmer = std::clamp(MasterDimmer, 0.f, 1.f);
}

void TuPlotPanel::SetEnabled(bool V) {
    TuPanel::SetEnabled(V);
    // The flag in the plot is what the engine reads, so it is written under the lock; the panel's
    // own state is set before and needs none.
    TLockedScope lock(Lockers.MainAudioLock);
    Plot.Enabled = V;
}

void TuPlotPanel::CreateSettings() {
    TuPanel::CreateSettings();
    // The lines are bound to the copies, so these are refreshed before the page is built from
    // them.
    PullFromPlot();
    const TCallBackProc own = MakeCallBack<&TuPlotPanel::CallBack>(this);
    auto callback = [&](intptr_t AId) { SetLastSettingCallback(this, own, AId); };
    const int32_t t = AddSettingsTab("tab_properties");
    AddLineCaption(t, "global", 0);
    AddPropertyLongBool(t, nullptr, "Enabled", "enabled");
    AddPropertyString(t, "Caption", "caption");
    // A reset gives the dimmer the plot starts with, not a dark rig.
    AddLineFloat(t, &MasterDimmer, "master dimmer", 1, "", 0, 1, 1, "%.2f");
    callback(idPlotMasterDimmer);
    AddLineButton(t, tarvo::Translate("cmd_reset"), own, idPlotReset);
    SetLastSettingInOutletMode(siomIn);
    AddLineCaption(t, "caption_settings", 0);
    AddLineIntegerValue(t, &UniverseNum, "universe num", 0, 32767, "", 0);
    callback(idPlotUniverse);
    AddLineLongBool(t, &FAlwaysSend, "always send");
    callback(idPlotNetwork);
    AddLineCaption(t, "ArtNet network settings", 0);
    AddLineLongBool(t, &FArtNetsend, "send ArtNet");
    callback(idPlotNetwork);
    AddLineString(t, &Net.ArtNetIPAddress, "ArtNet IP address");
    callback(idPlotNetwork);
    AddLineLongBool(t, &FArtNetBroadcast, "ArtNet broadcast");
    callback(idPlotNetwork);
    AddLineString(t, &Net.ArtNetBroadcastMask, "ArtNet broadcast mask");
    callback(idPlotNetwork);
    AddLineCaption(t, "ArtNet devices", 0);
    // No device is chosen when the page opens. A number is set only when the user picks one, and
    // AffectDevicesListChange turns it back to -1.
    selectedDevice = -1;
    const TuArtNetDMXManager* engine = Engine();
    AddLineListBox(t, &selectedDevice, "ArtNet devices list",
                   engine ? engine->ArtNetDevicesListToCommaText() : "");
    SetLastSettingNotSaved();
    SetLastSettingInOutletMode(siomIn);
    callback(idPlotDevicesList);
    AddLineCaption(t, "IP per universe", 0);
    AddLineCommaText(t, &Net.ArtNetIPAddressOverrideCommaText, "ArtNet IP addresses per universe", 120,
                     false);
    callback(idPlotIPPerUniverse);
    AddLineCaption(t, "sACN network settings", 0);
    AddLineLongBool(t, &FsACNsend, "send sACN");
    callback(idPlotNetwork);
    AddLineComboBox(t, &Net.sACNNetworkMode, "sACN mode", "unicast,multicast,broadcast");
    callback(idPlotNetwork);
    AddLineString(t, &Net.sACNUnicastIPAddress, "sACN unicast IP");
    callback(idPlotNetwork);
    AddLineString(t, &Net.sACNBroadcastMask, "sACN broadcast mask");
    callback(idPlotNetwork);
    AddLineInteger(t, &FsACNPriority, "sACN priority", 0, 200, 1, "", 100);
    callback(idPlotNetwork);
    AddLineCaption(t, "USB devices", 0);
    AddLineIntegerValue(t, &NumDMXID, "DMX USB device", 1, 1024, "", 1);
    callback(idPlotNetwork);
    AddLineCaption(t, "test ArtNet sACN", 0);
    AddLineAsyncButton(t, "start test", own, idPlotStartTest);
    SetLastSettingInOutletMode(siomIn);
    AddLineAsyncButton(t, "ping", own, idPlotPing);
}

void TuPlotPanel::CreateCommands() {
    TuPanel::CreateCommands();
    const TCallBackProc own = MakeCallBack<&TuPlotPanel::CallBack>(this);
    AddCommSep("cmd_plot");
    AddCommand("cmd_clear_plot", own, idPlotClear, 0, "cm-clear.png", false, false);
    AddCommand("cmd_open_plot", own, idPlotOpen, 0, "cm-open.png", false, false);
    AddCommand("cmd_save_plot_as", own, idPlotSaveAs, 0, "cm-save.png", false, false);
    AddCommSep("cmd_groups");
    AddCommand("cmd_create_fixture_group", own, idPlotCreateGroup, 0, "", false, false);
    AddCommSep("cmd_edit");
    AddCommand("cmd_paste_fixture", own, idPlotPaste, 4182, "cm-paste.png", false, false);
    AddUndoCommands(true);
    if (Master && IsLive(Master)) {
        // The bar's commands are made anew before they are merged in, so the plot's menu offers
        // those of the whole set too. They keep the bar's callback, so the bar handles them and
        // not this panel.
        Master->ClearCommands();
        Master->CreateCommands();
        MergeCommandsFrom(Master);
    }
}

void TuPlotPanel::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    TuPanel::CallBack(Sender, Msg, WParam, LParam);
    // The base class has already handled the message, and this may have taken the panel down. So
    // the state is checked after the call and before any member is used.
    if (IsDestroyed() || LParam != 0) return;
    // Ids with a line's index in them go to ChannelListEdited, which tells values from channel
    // numbers and checks the index against FListed.
    if (WParam >= idPlotChannelValue && WParam < idPlotChannelChan + idPlotChannelValue) {
        ChannelListEdited(WParam);
        return;
    }
    switch (WParam) {
    case idPlotClear:
        ClearAll(false);
        break;
    case idPlotOpen:
        Open();
        break;
    case idPlotSaveAs:
        SaveAs();
        break;
    case idPlotCreateGroup:
        addFixtureGroup();
        break;
    case idPlotPaste:
        PasteFixture();
        break;
    case idPlotChannelsList:
    case idPlotChannelsListReedit:
        // The second id comes from ResetChannelsTo0 and makes the page open again even when it is
        // already on show.
        ShowChannelsList(WParam == idPlotChannelsListReedit);
        break;
    case idPlotResetChannels:
        ResetChannelsTo0();
        break;
    case idPlotDevicesList:
        AffectDevicesListChange();
        break;
    case idPlotRecallPosted:
        FRecalls.Run(
            [this](TuMemIniFile& F, const std::string& C, float T, int32_t S) { RecallNow(F, C, T, S); });
        break;
    case idPlotUniverse:
    case idPlotMasterDimmer:
        PushToPlot(false);
        if (WParam == idPlotMasterDimmer) Plot.MainMasterChanged();
        break;
    case idPlotIPPerUniverse:
    case idPlotNetwork:
        PushToPlot(true);
        break;
    case idPlotReset:
        resetPlot();
        break;
    case idPlotStartTest:
        Plot.ArtNetTest().Toggle();
        break;
    case idPlotPing:
        Ping();
        break;
    case idPlotLock:
        DragHintKey("");
        // In deployment mode the switch has no effect: the plot stays locked or unlocked as it is.
        if (!DeployedMode()) SetLocked(!LockSwitch->IsOn());
        break;
    case idPlotHasChanged:
        SyncFixtures();
        break;
    default:
        break;
    }
}

void TuPlotPanel::GetPresetStrRecursif(TuMemIniFile& AIniFile, const std::string& AContext, int32_t) {
    TOffMainThreadScope lock;
    const auto& l = Plot.FixturesList();
    for (size_t i = 0; i < l.size(); ++i) {
        const TuFixturePanel* fp = PanelOf(l[i]);
        if (!l[i]->IsGroup && (!fp || fp->SavedInPreset))
            l[i]->GetPresetStrRecursif(AIniFile, AContext + std::to_string(i));
    }
}

void TuPlotPanel::RecallNow(TuMemIniFile& AIniFile, const std::string& AContext, float AFadeTime,
                            int32_t AShape) {
    const auto& l = Plot.FixturesList();
    for (size_t i = 0; i < l.size(); ++i) {
        const TuFixturePanel* fp = PanelOf(l[i]);
        // A fixture without a panel counts as saved and fades normally. One that is kept out of
        // presets is skipped here as well, so an older preset that holds values for it does not
        // move it.
        if (!l[i]->IsGroup && (!fp || fp->SavedInPreset))
            l[i]->SetPresetStrRecursif(AIniFile, AContext + std::to_string(i),
                                       fp && !fp->FadePresets ? 0 : AFadeTime, AShape);
    }
    for (TuFixturePanel* fp : FPanels)
        fp->uFullPaint();
}

void TuPlotPanel::SetPresetStrRecursif(TuMemIniFile& AIniFile, const std::string& AContext, float AFadeTime,
                                       int32_t, int32_t AShape) {
    // As with a single fixture, the recall of a plot is applied at once on the main thread and
    // queued on any other, to come back as idPlotRecallPosted.
    if (!FRecalls.Handover(this, MakeCallBack<&TuPlotPanel::CallBack>(this), idPlotRecallPosted, AIniFile,
                           AContext, AFadeTime, AShape))
        RecallNow(AIniFile, AContext, AFadeTime, AShape);
}

size_t TuPlotPanel::PendingRecalls() const {
    return FRecalls.Pending();
}

TuArtNetDMXManager* TuPlotPanel::Engine() const {
    return Plot.ParentMasterDMXPanel ? Plot.ParentMasterDMXPanel->EngineInUse() : nullptr;
}

void TuPlotPanel::AffectDevicesListChange() {
    const TuArtNetDMXManager* engine = Engine();
    // A choice outside the node list keeps the address the plot has.
    const std::string ip = engine ? engine->ArtNetDevicesListGetIP(selectedDevice) : std::string();
    // The choice is cleared on both paths, so it does not stay on a device when the list changes.
    selectedDevice = -1;
    if (ip.empty()) return;
    Net.ArtNetIPAddress = ip;
    PushToPlot(true);
}

void TuPlotPanel::Ping() {
    // The trace panel is opened first, so the reply written at the end can be seen.
    if (const auto show = GetTraceHooks().ShowTracePanel) show();
    const std::string ip = Plot.NetworkSettings()->GetUniverseIP(Plot.UniverseNum);
    TuSetup_Panel* s = SetupPanel();
    const std::string reply = s ? s->Ping(ip, "") : "ping error, not reachable";
    TraceToPanel("ping " + ip + " : " + reply, false, tmTraceOnly);
}

void TuChannelsListButton::CreateSettings() {
    TuButton::CreateSettings();
    // The page belongs to the button while its lines and callbacks are the plot's, so the lines
    // are built only as long as the plot is alive.
    if (Plot && IsLive(Plot)) Plot->AddChannelsListLines(*this);
}

void TuPlotPanel::ShowChannelsList(bool AForceReedit) {
    // The page is emptied and built anew each time, because the fixtures, their order and their
    // channels may have changed since the last time.
    ChannelsList->ClearSettings();
    ChannelsList->CreateSettings();
    ChannelsList->TryEditSettings("tab_properties", true, AForceReedit, true, false, false);
}

void TuPlotPanel::AddChannelsListLines(TuControlBase& APage) {
    Plot.CreateChannelsListSettings();
    FListed.clear();
    // Groups are left out, as their channels are those of their members. The index in FListed is
    // also the index of both value lists and the one carried in the ids.
    for (const TSortedChannelsListToken& k : Plot.SortedChannelsList())
        if (!k.isGroup) FListed.push_back(k);
    // Sized before the first line takes an address.
    ChannelValues.assign(FListed.size(), 0);
    ChannelNumbers.assign(FListed.size(), 1);
    const TCallBackProc own = MakeCallBack<&TuPlotPanel::CallBack>(this);
    const int32_t t = APage.AddSettingsTab("tab_properties");
    APage.AddLineCaption(t, "channels list", 0);
    APage.AddLineButton(t, "reset to 0", own, idPlotResetChannels);
    for (size_t k = 0; k < FListed.size(); ++k) {
        const TuFixture* f = Plot.GetFixtureByID(FListed[k].fixtureID);
        const auto i = size_t(FListed[k].parameterIndex);
        // A token whose fixture has gone gets no line but keeps its place, so the ids of the lines
        // after it still fit their index.
        if (!f || i >= f->Params().size()) continue;
        const TuFixtureParameter& p = *f->Params()[i];
        ChannelValues[k] = p.Value();
        ChannelNumbers[k] = p.Channel;
        APage.AddLineFloatMedSize(t, &ChannelValues[k], FListed[k].caption, 1, "", 0, 1, 0,
                                  p.IsInteger ? "%.0f" : "%.3f");
        APage.SetLastSettingCallback(this, own, idPlotChannelValue + intptr_t(k));
        APage.AddLineIntegerValueSmallSize(t, &ChannelNumbers[k], "chan-" + FListed[k].caption, 1, 512, "",
                                           1);
        APage.SetLastSettingCallback(this, own, idPlotChannelChan + intptr_t(k));
    }
}

void TuPlotPanel::ChannelListEdited(intptr_t AId) {
    const bool chan = AId >= idPlotChannelChan;
    const auto k = size_t(AId - (chan ? idPlotChannelChan : idPlotChannelValue));
    if (k >= FListed.size()) return;
    // The line names its fixture by id: one removed since the page was built is skipped.
    TuFixture* f = Plot.GetFixtureByID(FListed[k].fixtureID);
    const auto i = size_t(FListed[k].parameterIndex);
    if (!f || f->IsGroup || i >= f->Params().size()) return;
    TuFixtureParameter& p = *f->Params()[i];
    if (!chan) {
        // A value goes straight to the parameter, which passes it on itself; a channel number
        // takes the longer way below, under the lock.
        p.SetValue(std::clamp(ChannelValues[k], 0.f, 1.f));
        return;
    }
    {
        TLockedScope lock(Lockers.MainAudioLock);
        p.Channel = std::clamp(ChannelNumbers[k], 0, 512);
    }
    f->ChannelsChanged(false);
    // The limited number goes back to the line, and Sync brings the fixture's own panel up to date
    // with it.
    ChannelNumbers[k] = p.Channel;
    if (TuFixturePanel* fp = PanelOf(f)) fp->Sync();
}

float TuPlotPanel::ShownLevel(const TuFixtureParameter& AParam) const {
    if (!Plot.SlotIsDirect(AParam.Channel)) return AParam.Value();
    // Channels count from 1 and the frame's bytes from 0, so channel 1 is byte 0. A byte of 51
    // gives 51 / 255 = 0.2. The frame is the copy made by RepaintMovedLevels, so no lock is needed
    // here on the main thread.
    return float(FPaintedFrame[size_t(AParam.Channel - 1)]) / 255.f;
}

void TuPlotPanel::RepaintMovedLevels() {
    if (IsDestroyed() || !GetVisible()) return;
    // Fixtures played from a patch do nothing while the engine is off: the plot says so.
    bool waiting = false;
    if (!TarvoSettings.AudioRunning.IsOn())
        for (const TpgLight_Fixture* m : FixtureModulesList())
            if (m->Target() && Plot.GetFixtureByID(m->TargetFixtureUID)) {
                waiting = true;
                break;
            }
    // The comment is changed only when the state turns, not at each tick of the timer.
    if (waiting != FEngineOffShown) {
        FEngineOffShown = waiting;
        SetCommentText(tarvo::Translate(waiting ? "comment_plot_engine_off" : "comment_plot"));
        uFullPaint();
    }
    TDMXByteArray now;
    {
        // The engine's final step writes the frame under this lock.
        TLockedScope lock(Lockers.MainAudioLock);
        now = Plot.ArtNetPacket.Payload;
    }
    // Nothing moved since the last tick, so nothing is painted. FPaintedFrame must be replaced
    // before the fixtures are painted, because ShownLevel reads it for them.
    if (now == FPaintedFrame) return;
    FPaintedFrame = now;
    for (TuFixturePanel* p : FPanels)
        if (IsLive(p)) p->uFullPaint();
    // An open channels list shows the values that go out.
    bool listed = false;
    for (size_t k = 0; k < FListed.size() && k < ChannelValues.size(); ++k) {
        const TuFixture* f = Plot.GetFixtureByID(FListed[k].fixtureID);
        const auto i = size_t(FListed[k].parameterIndex);
        if (!f || i >= f->Params().size()) continue;
        const float v = ShownLevel(*f->Params()[i]);
        // Only lines whose level changed set the flag, so an open page is not refreshed for a
        // movement in channels it does not show.
        if (v != ChannelValues[k]) {
            ChannelValues[k] = v;
            listed = true;
        }
    }
    if (listed && ChannelsList && IsLive(ChannelsList)) ChannelsList->TryRefreshEditSettings();
}

bool TuPlotPanel::ResetChannelsTo0() {
    if (!DocumentConfirm(tarvo::Translate("cmd_clear_channels_list") + " ?")) return false;
    std::vector<TuFixture*> reset;
    std::vector<int32_t> repeated;
    {
        TLockedScope lock(Lockers.MainAudioLock);
        for (TuFixture* f : Plot.FixturesList()) {
            if (f->IsGroup) continue;
            for (TuFixtureParameter* p : f->Params()) {
                p->Channel = 0;
                for (int32_t& a : p->AdditionalChannels) {
                    // The repeated channels are noted before they are set to 0, since their
                    // numbers are needed below to clear them.
                    if (a != 0) repeated.push_back(a);
                    a = 0;
                }
            }
            reset.push_back(f);
        }
    }
    // The old channels (the repeated ones too) are cleared and the groups follow.
    if (TuMasterLightPanel* m = Plot.ParentMasterDMXPanel)
        for (int32_t c : repeated)
            m->doClearChannel(c);
    // This runs after the lock has been released and for a list made under it, so the longer work
    // does not keep the engine waiting.
    for (TuFixture* f : reset)
        f->ChannelsChanged(false);
    SyncFixtures();
    // The page is built anew once the button that asked is done.
    if (TuMessagesHandler* h = MessagesHandler(qtMain))
        h->uPostMessage(this, this, MakeCallBack<&TuPlotPanel::CallBack>(this), MsgControl,
                        idPlotChannelsListReedit, 0, 0);
    return true;
}

void TuPlotPanel::SetVisible(bool V) {
    TuPanel::SetVisible(V);
    if (!V) return;
    if (GetVisible()) ShowWaitingPresets();
    SyncFixtures();
    // The fixtures stay where they were placed (and saved); only a rig of
    // which nothing is in view is centred, so that it can be found.
    const float z = GetZoomScale() > 0 ? GetZoomScale() : 1;
    // The size is taken in the fixtures' own units: a plot 800 wide at zoom 2 shows 400 of them. A
    // fixture counts as in view when its top left corner lies inside.
    const float w = GetWidth() / z, h = GetHeight() / z;
    const auto& l = Plot.FixturesList();
    const bool inView = std::any_of(l.begin(), l.end(), [&](const TuFixture* f) {
        return f->Left >= 0 && f->Left < w && f->Top >= 0 && f->Top < h;
    });
    if (FPanels.empty() || inView) return;
    float x = 0, y = 0;
    CalcFixturesBarycenter(x, y);
    // The mean of the positions is moved to the middle. With a view of 400 by 300 and a mean at
    // (1000, 50), the rig moves by (-800, 100).
    MoveALLFixtures(w / 2 - x, h / 2 - y);
}

void TuPlotPanel::SetZoomScale(float S) {
    const float z0 = GetZoomScale() > 0 ? GetZoomScale() : 1;
    // The visible size before the change has to be taken before the base class sets the new scale.
    // For a width of 800, going from zoom 1 to 2 shrinks the view from 800 to 400, and the rig
    // moves by (400 - 800) / 2 = -200.
    const float w0 = GetWidth() / z0, h0 = GetHeight() / z0;
    TuPanel::SetZoomScale(S);
    const float z = GetZoomScale() > 0 ? GetZoomScale() : 1;
    // The rig stays centred in what the new scale shows.
    if (!FPanels.empty()) MoveALLFixtures((GetWidth() / z - w0) / 2, (GetHeight() / z - h0) / 2);
}

TuFixturePanel* TuPlotPanel::PanelOf(const TuFixture* AFixture) const {
    // The search goes by id. A null fixture finds nothing, and so does a fixture added since the
    // last SyncFixtures, for which callers must be prepared.
    for (TuFixturePanel* p : FPanels)
        if (AFixture && p->FixtureID() == AFixture->FUID) return p;
    return nullptr;
}

void TuPlotPanel::SyncFixtures() {
    // Panels of fixtures that went, then panels for the new ones, in the plot's order.
    std::vector<TuFixturePanel*> kept, gone, panels;
    for (TuFixturePanel* p : FPanels)
        (p->Fixture() ? kept : gone).push_back(p);
    for (TuFixture* f : Plot.FixturesList()) {
        auto it = std::find_if(kept.begin(), kept.end(),
                               [&](const TuFixturePanel* p) { return p->FixtureID() == f->FUID; });
        TuFixturePanel* p = it != kept.end() ? *it : new TuFixturePanel(*this, *f);
        if (p->GetVisible() != GetVisible()) p->SetVisible(GetVisible());
        p->Sync(); // shown first: a hidden fixture keeps the plain panel layout
        panels.push_back(p);
    }
    {
        // The preset thread reads the list (see TOffMainThreadScope).
        TLockedScope lock(Lockers.MainAudioLock);
        FPanels.swap(panels);
    }
    // Panels are freed only after the new list is in place and the lock has been released, so a
    // reader of FPanels on another thread cannot meet one of them.
    for (TuFixturePanel* p : gone)
        p->Free();
    FSeenChanges = Plot.Changes();
    uFullPaint();
}

TuFixture* TuPlotPanel::PasteFixture() {
    TuFixture* f = Plot.Paste(TuFixture::FixtureClipboardFileName(), false, 0, 0, true);
    // The panel has to exist before a place is looked for, because PlaceOnFreeSpot works with its
    // real size. When nothing was pasted f is null, and that is also the result.
    SyncFixtures();
    if (f) PlaceOnFreeSpot(*f);
    return f;
}

void TuPlotPanel::PlaceOnFreeSpot(TuFixture& AFixture) {
    TuFixturePanel* placed = PanelOf(&AFixture);
    if (!placed) return;
    constexpr float Margin = 2;
    const float w = placed->GetWidth(), h = placed->GetHeight();
    // Written this way the test also turns away a size that is not a number, with which the steps
    // below would lead nowhere.
    if (!(w > 0) || !(h > 0)) return;
    // The other fixtures and the plot's own buttons and preset strip.
    std::vector<const TuControlBase*> taken;
    for (const TuFixturePanel* p : FPanels)
        if (p != placed && IsLive(p)) taken.push_back(p);
    for (const TuControlBase* c : {static_cast<const TuControlBase*>(ChannelsList),
                                   static_cast<const TuControlBase*>(LockSwitch),
                                   static_cast<const TuControlBase*>(Presets)})
        if (c && IsLive(c) && c->GetVisible()) taken.push_back(c);
    const auto freeAt = [&](float L, float T) {
        for (const TuControlBase* p : taken) {
            const float pl = p->GetLeft(), pt = p->GetTop();
            // Two rectangles overlap when each starts before the other ends, and Margin widens
            // both ends. Next to a fixture from 10 to 95, a left edge of 97 is free, because 97 is
            // not less than 85 + 10 + 2.
            if (L < pl + p->GetWidth() + Margin && pl < L + w + Margin && T < pt + p->GetHeight() + Margin &&
                pt < T + h + Margin)
                return false;
        }
        return true;
    };
    // The row the copy was pasted in, from its place rightwards, then the rows
    // below from the plot's left edge; a plot too full for it keeps the place given.
    const float right = std::max(GetWidth(), AFixture.Left + w);
    float left = AFixture.Left, top = AFixture.Top;
    for (int tries = 0; tries < 4096; ++tries) {
        if (freeAt(left, top)) {
            // The place given was free, so nothing changes and no message about a change is sent.
            if (left == AFixture.Left && top == AFixture.Top) return;
            AFixture.Left = left;
            AFixture.Top = top;
            placed->Sync();
            Plot.postHasChangedMessage();
            return;
        }
        // With a width of 85, a start at 10 and a right end at 400 the places tried are 10, 97,
        // 184 and 271. The next one, 358, would end at 443, so the search goes on at 2 in the row
        // below.
        left += w + Margin;
        if (left + w > right) {
            left = Margin;
            top += h + Margin;
        }
    }
}

void TuPlotPanel::StoreForUndo() {
    Plot.StoreForUndo();
}

void TuPlotPanel::Undo() {
    // Undo may bring back other values for the plot itself, so the copies for the settings lines
    // are read again; without a step to undo they stay as they are. The panels are synced in both
    // cases.
    if (Plot.Undo()) PullFromPlot();
    SyncFixtures();
}

void TuPlotPanel::Redo() {
    if (Plot.Redo()) PullFromPlot();
    SyncFixtures();
}

void TuPlotPanel::MoveALLFixtures(float DX, float DY) {
    // The fixtures are moved first and the panels then follow through Sync. Moving the panels
    // instead would write each position back into its fixture and count the step there.
    for (TuFixture* f : Plot.FixturesList()) {
        f->Left += DX;
        f->Top += DY;
    }
    for (TuFixturePanel* p : FPanels)
        p->Sync();
}

void TuPlotPanel::CalcFixturesBarycenter(float& X, float& Y) const {
    // The result is the mean of the top left corners, not of the middles: fixtures at (0, 0) and
    // (100, 50) give (50, 25). An empty plot gives (0, 0), which also avoids dividing by zero.
    X = Y = 0;
    const auto& l = Plot.FixturesList();
    if (l.empty()) return;
    for (const TuFixture* f : l) {
        X += f->Left;
        Y += f->Top;
    }
    X /= float(l.size());
    Y /= float(l.size());
}

void TuPlotPanel::resetPlot() {
    for (TuFixture* f : Plot.FixturesList())
        f->ResetAllParams();
}

void TuPlotPanel::addFixtureGroup() {
    Plot.StoreForUndo();
    ++Plot.Pasteincrement;
    // The count is taken before the group is made, so the group's colour follows from how many
    // fixtures and groups were there already.
    const int32_t before = int32_t(Plot.FixturesList().size());
    TuFixtureGroup* g = Plot.CreateGroup();
    g->Left = g->Top = Margin;
    const std::string base = "GROUP" + std::to_string(Plot.Pasteincrement);
    // With a master the name passes through GetGoodCaption, which has the captions of all its
    // plots in reach; a plot without one uses the plain name.
    g->SetCaption(Plot.ParentMasterDMXPanel ? Plot.ParentMasterDMXPanel->GetGoodCaption(base) : base);
    g->BorderColor = GetCycledColor(before);
    SyncFixtures();
}

bool TuPlotPanel::ClearAll(bool ANoPrompt) {
    // False means that the user said no, and callers that want to open a file must then stop. An
    // empty plot is cleared without a question.
    if (!ANoPrompt && !Plot.IsEmpty() && !DocumentConfirm(tarvo::Translate("cmd_clear_plot") + " ?"))
        return false;
    try {
        DocumentInfoLine(tarvo::Translate("cmd_clear_plot"), 3000);
        Plot.ClearAll();
    } catch (const std::exception& e) {
        TraceExceptionObjProcIdent(this, "ClearAll", GetCaption(), e);
    }
    SyncFixtures();
    return true;
}

std::string TuPlotPanel::DropHint(const std::string& AFileName) {
    // The extension is compared in lower case and without its dot, so "RIG.PLOT" is accepted too.
    // DropFile must know the same three extensions.
    const std::string ext = LowerCaseASCII(uFileGetExt(AFileName));
    if (ext == "dmx") return "draghint_add_fixture_to_plot";
    if (ext == "plot") return "draghint_open_plot";
    if (ext == "plotsset") return "draghint_open_plots_group";
    return {};
}

void TuPlotPanel::DropFile(const std::string& AFileName, float X, float Y) {
    const std::string ext = LowerCaseASCII(uFileGetExt(AFileName));
    if (ext == "dmx") {
        Plot.StoreForUndo();
        Plot.CreateFixtureFromFile(AFileName, X, Y);
    } else if (ext == "plotsset") {
        // A set replaces all plots, so the bar asks and clears, not this plot. When the user
        // refuses, nothing is opened.
        if (Master && IsLive(Master) && Master->ClearAll(false)) Master->OpenName(AFileName);
    } else if (ext == "plot") {
        if (ClearAll(false)) {
            Plot.OpenName(AFileName, true);
            PullFromPlot();
        }
    }
    SyncFixtures();
}

void TuPlotPanel::Open() {
    std::string name, folder;
    if (!DocumentServices().OpenFile || !DocumentServices().OpenFile(name, folder, PlotOrFixtureFilter)) return;
    // A fixture definition joins the rig (at the plot's top left, clear of
    // its buttons); only a plot file takes the plot's place.
    if (LowerCaseASCII(uFileGetExt(name)) == "dmx") {
        DropFile(name, 10, 40);
        return;
    }
    if (ClearAll(false)) {
        // A plot file replaces the plot's own settings as well, so these are pulled before the
        // fixtures are synced.
        Plot.OpenName(name, true);
        PullFromPlot();
        SyncFixtures();
    }
}

void TuPlotPanel::SaveAs() {
    std::string name, folder;
    if (DocumentServices().SaveFile && DocumentServices().SaveFile(name, folder, PlotFilter, "plot"))
        Plot.SaveName(name);
}

// ---- TuShowPlotButton ----

std::string TuShowPlotButton::GetTarvoObjectCaption() const {
    return TwoDigits("show-plot", Bar && IsLive(Bar) ? Bar->Master.Plot(Index).PlotNumber : 0);
}

std::string TuShowPlotButton::GetCaption() const {
    // The bar knows the plot's caption even when its panel has not been made; the button's own
    // caption is only used once the bar has gone.
    return Bar && IsLive(Bar) ? Bar->PlotCaption(size_t(Index)) : FCaption;
}

// ---- TuMasterLightBar ----

namespace {
std::vector<TuMasterLightBar*>& LiveBars() {
    // Each bar puts itself in at the end of its constructor and takes itself out in its
    // destructor, so a bar found here is complete.
    static std::vector<TuMasterLightBar*> v;
    return v;
}
} // namespace

TuMasterLightBar* MasterLightBarOf(const TuMasterLightPanel* AMaster) {
    if (!AMaster) return nullptr;
    for (TuMasterLightBar* b : LiveBars())
        if (&b->Master == AMaster) return b;
    return nullptr;
}

TuMasterLightBar::TuMasterLightBar(TuComponent* AOwner, TuComponent* APlotsOwner, TuMasterLightPanel& AMaster)
    : TuPanel(AOwner, 0, 0, 400, 34), Master(AMaster), FPlotsOwner(APlotsOwner) {
    SetSnapshotName("TARVO_MASTER_LIGHT_PANEL");
    // One row: the buttons of the plots in use, then panic (placed by nbPlotsChanged).
    SetAutoReorganization(false);
    CanEditCommands = CanEditSettings = LongBoolTrue;
    CanEditDesign = 0;
    SetShowHeader(false);
    SetBorderWidth(1);
    ReorganizeMargin = 1;
    ReorgSeparatorSize = 1;
    MinHeight = 34;
    FHelpKey = "master-light-panel";
    const TCallBackProc own = MakeCallBack<&TuMasterLightBar::CallBack>(this);
    for (int32_t i = 0; i < LightPlotsMax; ++i) {
        TuPlot& plot = AMaster.Plot(i);
        const auto k = size_t(i);
        // These handlers let the plots save and load the panels' keys without knowing the panels.
        // They capture this bar, so the destructor has to clear them before the bar goes.
        plot.PanelKeys.Save = [this, k](TuMemIniFile& F, const std::string& N) { SavePlotKeys(k, F, N); };
        plot.PanelKeys.Load = [this, k](TuMemIniFile& F, const std::string& N) { LoadPlotKeys(k, F, N); };
        plot.PanelKeys.Cleared = [this, k] { PlotKeysCleared(k); };
        // Buttons are made for all possible plots at once. nbPlotsChanged then shows those in use,
        // so a change in the number of plots creates and frees no buttons.
        auto* b = TuButton::CreateButton<TuShowPlotButton>(this, "", 62.f * float(i), 2, false);
        b->Bar = this;
        b->Index = i;
        b->SetWidth(60);
        b->CallBackID = idLightShowPlot + i;
        b->AsyncCallBackProc = own;
        b->CanEditSettings = LongBoolTrue;
        b->CanEditCommands = 0;
        b->SetSnapshotName("TARVO_PLOT_PANEL_SHOW");
        ShowPlot[size_t(i)] = b;
    }
    Panic = TuButton::CreateButton(this, tarvo::Translate("panic"), 0, 2, false);
    Panic->CallBackID = idLightPanic;
    Panic->AsyncCallBackProc = own;
    Panic->SetWidth(60);
    Panic->CanEditSettings = Panic->CanEditCommands = LongBoolTrue;
    Panic->SetSnapshotName("TARVO_PLOT_PANEL_PANIC");
    Panic->SetCanShow(true);
    Panic->SetVisible(true);
    nbPlotsChanged();
    AMaster.PlotsCountChanged = [this] { nbPlotsChanged(); };
    LiveBars().push_back(this);
}

void TuMasterLightBar::SetVisible(bool V) {
    // The count may have changed while the row was hidden.
    if (V) nbPlotsChanged();
    TuPanel::SetVisible(V);
}

TuMasterLightBar::~TuMasterLightBar() {
    MasterLightBarGoing(*this);
    auto& bars = LiveBars();
    bars.erase(std::remove(bars.begin(), bars.end(), this), bars.end());
    // The master goes on living without its row. From here on neither it nor its plots may call
    // back, and this has to be done before the panels below are freed.
    Master.PlotsCountChanged = nullptr;
    for (int32_t i = 0; i < LightPlotsMax; ++i) {
        TuPlot& plot = Master.Plot(i);
        plot.PanelKeys.Save = nullptr;
        plot.PanelKeys.Load = nullptr;
        plot.PanelKeys.Cleared = nullptr;
    }
    // The plots belong to the back panel; they must not outlive the master's row.
    for (TuPlotPanel*& p : FPlots) {
        if (p && IsLive(p)) p->Free();
        p = nullptr;
    }
}

TuPlotPanel* TuMasterLightBar::MadePlotPanel(size_t AIndex) const {
    if (AIndex >= FPlots.size()) return nullptr;
    TuPlotPanel* p = FPlots[AIndex];
    // Anyone who must not cause a panel to be made asks here; null means that it was not made yet
    // or has been freed by its owner.
    return p && IsLive(p) ? p : nullptr;
}

TuPlotPanel* TuMasterLightBar::PlotPanel(size_t AIndex) {
    if (AIndex >= FPlots.size()) return nullptr;
    // A panel is made at its first real use. Until then the keys read from a file wait in
    // FWaiting, and calls after that get the same panel back.
    if (TuPlotPanel* p = MadePlotPanel(AIndex)) return p;
    TuPlot& plot = Master.Plot(int32_t(AIndex));
    auto* p = new TuPlotPanel(FPlotsOwner, plot, this);
    // The panel is entered before LoadKeys runs, so a request for the same index in the meantime
    // finds it and does not make a second one.
    FPlots[AIndex] = p;
    // The waiting keys are taken out as they are used. From now on the panel holds the state, and
    // a later save must not find the old text.
    const TWaitingKeys w = std::exchange(FWaiting[AIndex], {});
    if (w.Read) {
        // What was read, as the panel would have read it.
        TuMemIniFile kept("");
        kept.WriteString("PLOT", "caption", w.Caption);
        // An enabled state that was not in the file is left out here as well, so that LoadKeys
        // uses its own default.
        if (!w.Enabled.empty()) kept.WriteString("PLOT", "enabled", w.Enabled);
        TuMemIniFile sections("");
        sections.Items().SetText(w.Sections);
        // The sections were kept under "PRESETS"; LoadKeys with the name "PLOT" looks for
        // "PLOTPRESETS", hence the new prefix.
        CopyIniSections(sections, "PRESETS", kept, "PLOTPRESETS");
        p->LoadKeys(kept, "PLOT");
    } else if (!plot.Enabled) {
        p->SetEnabled(false);
    }
    return p;
}

std::string TuMasterLightBar::PlotCaption(size_t AIndex) const {
    if (AIndex >= FPlots.size()) return {};
    if (const TuPlotPanel* p = MadePlotPanel(AIndex)) return p->GetCaption();
    const TWaitingKeys& w = FWaiting[AIndex];
    return w.Read ? w.Caption : DefaultCaption(Master.Plot(int32_t(AIndex)));
}

void TuMasterLightBar::SavePlotKeys(size_t AIndex, TuMemIniFile& F, const std::string& N) {
    TuPlotPanel* p = MadePlotPanel(AIndex);
    const TWaitingKeys& w = FWaiting[AIndex];
    // Nothing read: what a new panel writes.
    if (!p && !w.Read) p = PlotPanel(AIndex);
    if (p) {
        p->SaveKeys(F, N);
        return;
    }
    F.WriteString(N, "caption", w.Caption);
    if (w.Enabled.empty())
        F.WriteBool(N, "enabled", true);
    else
        F.WriteString(N, "enabled", w.Enabled);
    // A panel not made was never shown.
    F.WriteBool(N, "VISIBLE", false);
    TuMemIniFile sections("");
    sections.Items().SetText(w.Sections);
    // The presets go back under the name of the section being written, which need not be the one
    // they were read from.
    CopyIniSections(sections, "PRESETS", F, N + "PRESETS");
}

void TuMasterLightBar::LoadPlotKeys(size_t AIndex, TuMemIniFile& F, const std::string& N) {
    if (TuPlotPanel* p = MadePlotPanel(AIndex)) {
        p->LoadKeys(F, N);
        return;
    }
    TuPlot& plot = Master.Plot(int32_t(AIndex));
    const std::string presets = N + "PRESETS";
    const bool listed = F.SectionExists(presets);
    // What an earlier file left waiting is dropped before the new one is looked at, so it cannot
    // end up in a panel made further down.
    FWaiting[AIndex] = {};
    // Fixtures or presets to show or recall, or keys without their preset
    // list: the panel is made now.
    if (!plot.IsEmpty() || (listed && F.ReadInteger(presets, "NBPRESETS", -1) != 0) ||
        (!listed && F.ValueExists(N, "caption")) || F.SectionExists(N + "FORM") ||
        F.ReadBool(N, "VISIBLE", false)) {
        PlotPanel(AIndex)->LoadKeys(F, N);
        return;
    }
    if (!listed) {
        // Nothing of the panel's: a new one's keys.
        TLockedScope lock(Lockers.MainAudioLock);
        plot.Enabled = F.ReadBool(N, "enabled", true);
        return;
    }
    TWaitingKeys& w = FWaiting[AIndex];
    w.Read = true;
    // The keys are kept as text until PlotPanel or SavePlotKeys needs them. The enabled state is
    // held as it was written, and empty when the file has none.
    w.Caption = F.ReadString(N, "caption", DefaultCaption(plot));
    w.Enabled = F.ReadString(N, "enabled", "");
    TuMemIniFile sections("");
    CopyIniSections(F, presets, sections, "PRESETS");
    w.Sections = sections.Items().Text();
    {
        TLockedScope lock(Lockers.MainAudioLock);
        // The plot itself must know at once whether it is enabled, as the engine reads this flag
        // even while no panel exists.
        plot.Enabled = F.ReadBool(N, "enabled", true);
    }
    if (TuShowPlotButton* b = ShowPlot[AIndex]) b->uFullPaint();
}

void TuMasterLightBar::PlotKeysCleared(size_t AIndex) {
    if (TuPlotPanel* p = MadePlotPanel(AIndex))
        p->KeysCleared();
    else
        FWaiting[AIndex] = {};
}

void TuMasterLightBar::nbPlotsChanged() {
    const int32_t n = TuMasterLightPanel::ActivePlots();
    // With 4 plots the buttons are 60 wide and start at 2, 64, 126 and 188, and panic stands at 2
    // + 62 * 4 + 8 = 258. With 12 plots they shrink to 40, and panic stands at 514.
    const float w = n > 10 ? 40 : 60;
    for (int32_t i = 0; i < LightPlotsMax; ++i) {
        TuShowPlotButton* b = ShowPlot[size_t(i)];
        const bool used = i < n;
        b->SetWidth(w);
        b->SetLeft(2 + (w + 2) * float(i));
        b->SetCanShow(used);
        b->SetVisible(used);
        TuPlotPanel* p = MadePlotPanel(size_t(i));
        // A plot that is no longer in use is hidden but not freed, so its fixtures and settings
        // are there when the number goes up again.
        if (!used && p && p->GetVisible()) {
            p->SetCanShow(false);
            p->SetVisible(false);
        }
    }
    Panic->SetLeft(2 + (w + 2) * float(n) + 8);
}

void TuMasterLightBar::ToggleShowPlot(int32_t AIndex) {
    if (AIndex < 0 || AIndex >= LightPlotsMax) return;
    // This makes the panel if it is the first time the plot is asked for. The index was checked
    // before, so the result is not null.
    TuPlotPanel* p = PlotPanel(size_t(AIndex));
    if (p->GetVisible()) {
        p->SetCanShow(false);
        p->SetVisible(false);
        return;
    }
    p->SetCanShow(true);
    p->SetVisible(true);
    // The commands and the settings of the plot are brought up only when it opens, not when it is
    // hidden.
    p->TryEditCommands();
    p->TryEditSettings("", false, false, false, false, false);
}

void TuMasterLightBar::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    TuPanel::CallBack(Sender, Msg, WParam, LParam);
    if (IsDestroyed() || LParam != 0) return;
    if (WParam >= idLightShowPlot && WParam < idLightShowPlot + LightPlotsMax) {
        ToggleShowPlot(int32_t(WParam - idLightShowPlot));
        return;
    }
    switch (WParam) {
    case idLightClearSet:
        ClearAll(false);
        break;
    case idLightOpenSet:
        Open();
        break;
    case idLightSaveSetAs:
        SaveAs();
        break;
    case idLightPanic:
        Master.doPanic();
        break;
    default:
        break;
    }
}

void TuMasterLightBar::CreateSettings() {
    TuPanel::CreateSettings();
    const int32_t t = AddSettingsTab("tab_properties");
    AddLineCaption(t, tarvo::Translate("visible controls"), 0);
    AddPropertyLongBool(t, nullptr, "CanShow", tarvo::Translate("show panic"), Panic);
}

void TuMasterLightBar::CreateCommands() {
    TuPanel::CreateCommands();
    // The commands that the base class has just added are removed again, so the bar offers those
    // of the set alone. TuPlotPanel merges exactly these into its own menu.
    ClearCommands();
    const TCallBackProc own = MakeCallBack<&TuMasterLightBar::CallBack>(this);
    AddCommSep("cmd_plots_set");
    AddCommand("cmd_clear_plots_set", own, idLightClearSet, 0, "cm-clear.png", false, false);
    AddCommand("cmd_open_plots_set", own, idLightOpenSet, 0, "cm-open.png", false, false);
    AddCommand("cmd_save_plots_set_as", own, idLightSaveSetAs, 0, "cm-save.png", false, false);
}

bool TuMasterLightBar::ClearAll(bool ANoPrompt) {
    bool empty = true;
    for (int32_t i = 0; i < LightPlotsMax; ++i)
        empty = empty && Master.Plot(i).IsEmpty();
    // One question covers the whole set, and none is asked when all plots are empty. The plots
    // below are therefore cleared without asking again.
    if (!ANoPrompt && !empty && !DocumentConfirm(tarvo::Translate("cmd_clear_plots_group") + " ?"))
        return false;
    DocumentInfoLine(tarvo::Translate("cmd_clear_plots_group"), 3000);
    for (int32_t i = 0; i < LightPlotsMax; ++i) {
        // Where a panel exists it does the clearing, so its fixtures follow. Otherwise the plot is
        // cleared directly, and no panel is made just for that.
        if (TuPlotPanel* p = MadePlotPanel(size_t(i))) {
            p->ClearAll(true);
            continue;
        }
        try {
            Master.Plot(i).ClearAll();
        } catch (const std::exception& e) {
            // A failure in one plot is traced and the loop goes on, so the remaining plots are
            // still cleared.
            TraceExceptionObjProcIdent(this, "ClearAll", GetCaption(), e);
        }
    }
    return true;
}

void TuMasterLightBar::HideAllPlots() {
    for (size_t i = 0; i < FPlots.size(); ++i)
        if (TuPlotPanel* p = MadePlotPanel(i)) {
            p->SetCanShow(false);
            p->SetVisible(false);
        }
}

bool TuMasterLightBar::OpenName(const std::string& AFileName) {
    const bool ok = Master.OpenName(AFileName);
    // The panels are synced whether or not the file could be opened, as a load that stopped
    // halfway may have changed some of the plots.
    SyncAll();
    return ok;
}

void TuMasterLightBar::SyncAll() {
    // A panel not made follows its plot when it is.
    for (size_t i = 0; i < FPlots.size(); ++i)
        if (TuPlotPanel* p = MadePlotPanel(i)) {
            // The settings go before the fixtures, in the same order as for a single plot.
            p->PullFromPlot();
            p->SyncFixtures();
        }
}

void TuMasterLightBar::Open() {
    std::string name, folder;
    // The file is chosen before the question about clearing is asked, so a cancelled dialog leaves
    // the set as it is. OpenName runs only when both were answered.
    if (DocumentServices().OpenFile && DocumentServices().OpenFile(name, folder, PlotsSetFilter) &&
        ClearAll(false))
        OpenName(name);
}

void TuMasterLightBar::SaveAs() {
    std::string name, folder;
    if (DocumentServices().SaveFile && DocumentServices().SaveFile(name, folder, PlotsSetFilter, "plotsset"))
        Master.SaveName(name);
}

} // namespace tarvo
