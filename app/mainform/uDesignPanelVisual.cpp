// The rack container's mouse panning, zoom of its racks and file drops.
#include "app/mainform/uDesignPanelVisual.h"

#include <algorithm>
#include <exception>

#include "app/mainform/uDesignPanel.h"
#include "controls/visual/uControlUnitRoutines.h"
#include "controls/visual/uControlVisuals.h"
#include "controls/visual/uHintManager.h"
#include "core/base/uPolicies.h"
#include "core/base/uStringsUtils.h"
#include "core/files/uFiles.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "engine/editor/uPatchDropTable.h"
#include "engine/patch/uPatch.h"
#include "engine/structure/uRack.h"

namespace tarvo {

// The extension is compared in lower case, so "A.PAT" counts as a patch. An empty result makes the
// drag refused and sends a drop on to the base class.
std::string DesignDropKind(const std::string& AFileName) {
    const std::string ext = LowerCaseASCII(uFileGetExt(AFileName));
    if (ext == "pat") {
        // The program's own module patches are parts of modules, not patches to run.
        const std::string modules = TarvoSettings.ApplicationPath + "/Contents/Resources/Modules";
        return AFileName.find(modules) == std::string::npos ? "patch" : "";
    }
    if (ext == "rack") return "rack";
    if (uFileIsAudio(AFileName) || uFileIsMIDI(AFileName) || uFileIsVideo(AFileName) ||
        uFileIsImage(AFileName) || uFileIsScript(AFileName) || ext == "plugin" || ext == "samplerbank")
        return "patch-drop";
    return "";
}

TuDesignPanelVisual::TuDesignPanelVisual(TuDesignPanel& AContainer)
    : TuPanelVisual(AContainer), Container(AContainer) {}

// The base class handler may end with this view destroyed, hence the second test before any member
// is touched.
void TuDesignPanelVisual::MouseMove(TShiftState Shift, float X, float Y) {
    if (IsDestroyed()) return;
    TuPanelVisual::MouseMove(Shift, X, Y);
    if (IsDestroyed() || !MouseLeftDown) return;
    // Dragging the background moves the racks with the mouse.
    Container.SetScrollPositionX(Container.GetScrollPositionX() + X - LastMouseDownPos.X);
    // The start point follows the mouse, so each move adds just its own step: pressed at 100 and
    // moved to 110, then 125, the racks shift by 10 and 15. Left at 100, the second move would add
    // 25 again.
    LastMouseDownPos.X = X;
    Container.doReorganize(true);
    Repaint();
}

bool TuDesignPanelVisual::doAcceptDragOver(TControl* Sender, const TDragObject& Data, const TPointF& Point) {
    if (IsDestroyed()) return false;
    // The base class decides first; the file test and the hint come into play only for what it
    // does not take.
    if (TuPanelVisual::doAcceptDragOver(Sender, Data, Point)) return true;
    std::string file;
    if (!GetDragObjectFileName(Data, file) || KioskPolicy.State.IsOn()) return false;
    if (DesignDropKind(file).empty()) return false;
    SetDragHintText(this, "draghint_create_rack_add_object", true);
    return true;
}

// A file of a known kind is finished here and does not reach the base class, even when no rack
// could be made. An exception while opening is traced and ends the drop too; everything else goes
// on to the base class.
void TuDesignPanelVisual::doOnDragDrop(TControl* Sender, const TDragObject& Data, const TPointF& Point) {
    if (IsDestroyed()) return;
    std::string file;
    try {
        if (GetDragObjectFileName(Data, file)) {
            const std::string kind = DesignDropKind(file);
            if (kind == "patch") {
                if (TuRack* r = Container.AddNewRack(); r && !r->Patches.empty()) r->Patches.front()->openPatch(file);
                return;
            }
            if (kind == "rack") {
                // The rack file brings its own content, so it opens in an empty rack, while the
                // other two kinds need a patch that is already there.
                if (TuRack* r = Container.AddEmptyRack()) r->OpenName(file, true);
                return;
            }
            if (kind == "patch-drop") {
                if (TuRack* r = Container.AddNewRack(); r && !r->Patches.empty())
                    DropFilesOnPatch(*r->Patches.front(), {file}, PatchDropStep, PatchDropStep);
                return;
            }
        }
    } catch (const std::exception& e) {
        TraceExceptionObjProcIdent(&Container, "doOnDragDrop", Container.FCaption, e);
        return;
    }
    TuPanelVisual::doOnDragDrop(Sender, Data, Point);
}

// Each rack is scaled from its own zoom and stops at 5: 4.5 times 1.2 gives 5.4, which becomes 5.
// Racks not owned directly by this container keep their scale.
void TuDesignPanelVisual::doZoomPlus(float AFactor) {
    for (TuRack* r : Container.Racks())
        if (r->Owner() == &Container) r->SetZoomScale(std::min(r->GetZoomScale() * AFactor, 5.0f));
    Container.doReorganize(true);
}

// The division undoes doZoomPlus only between the limits. Racks at 4 and 5 enlarged by 1.25 both
// end at 5, and reducing by 1.25 brings both to 4, so their difference is gone.
void TuDesignPanelVisual::doZoomMoins(float AFactor) {
    for (TuRack* r : Container.Racks())
        if (r->Owner() == &Container) r->SetZoomScale(std::max(r->GetZoomScale() / AFactor, 0.2f));
    Container.doReorganize(true);
}

namespace {

// A rack's view: a rack dropped on another takes its place in the workspace.
class TuRackVisual : public TuPanelVisual {
  public:
    explicit TuRackVisual(TuRack& ARack) : TuPanelVisual(ARack) {}
    // The workspace order is changed through the container first, then the base class does its own
    // swap. When either control is not a rack, or the source's owner is not a design panel, only
    // the base class acts.
    void SwapComponentIndex(TuControlBase* ASrc, TuControlBase* ATarg) override {
        auto* src = dynamic_cast<TuRack*>(ASrc);
        auto* targ = dynamic_cast<TuRack*>(ATarg);
        if (src && targ)
            if (auto* c = dynamic_cast<TuDesignPanel*>(src->Owner())) c->MoveBefore(src, targ);
        TuPanelVisual::SwapComponentIndex(ASrc, ATarg);
    }
    // A reduced rack writes its caption upright, above its reduced output
    // strip (whose shortest height is ReducedStripHeight).
    void DrawCaption(TCanvas& Canvas) override {
        const auto* r = dynamic_cast<const TuRack*>(Panel);
        if (!r || !r->GetReduced() || !r->GetShowCaption()) {
            TuPanelVisual::DrawCaption(Canvas);
            return;
        }
        constexpr float ReducedStripHeight = 130;
        const float w = r->GetWidth(), h = r->GetHeight() - ReducedStripHeight;
        // With a height of 130 or less nothing is left above the strip, so no caption is drawn.
        if (w <= 0 || h <= 0) return;
        // Errors are caught between SaveState and RestoreState, so the turned matrix does not stay
        // on the canvas for whatever is drawn next.
        Canvas.SaveState();
        try {
            Canvas.Fill.Kind = TBrushKind::Solid;
            Canvas.Fill.Color = r->GetCaptionFontColor();
            Canvas.Font.Style = r->CaptionFontBold ? TFontStyles(fsBold) : TFontStyles(0);
            Canvas.Font.Family = TarvoSettings.DefaultFontName;
            Canvas.Font.Size = w * r->CaptionFontSizeFactor;
            const TPointF centre{w / 2, h / 2};
            // The factors apply from left to right: the centre moves to the origin, the turn
            // happens there, the centre moves back, and the canvas's own matrix comes last.
            Canvas.SetMatrix(TMatrix::Translation(-centre.X, -centre.Y) * TMatrix::Rotation(-90) *
                             TMatrix::Translation(centre.X, centre.Y) * Canvas.Matrix());
            // The area turned a quarter about its centre: as long as the column is high.
            const float d = (h - w) / 2;
            // For a rack 40 wide and 530 high, h is 400 and d is 180: the area runs from -180 to
            // 220 across and 180 to 220 down. That is 400 by 40 about the same centre (20, 200),
            // which the turn fits onto the column.
            const TRectF a{-d, d, w + d, h - d};
            uFillText(Canvas, a, r->GetCaption(), false, r->FCurrentOpacity, 0, TTextAlign::Center,
                      TTextAlign::Center);
        } catch (const std::exception& E) {
            TraceExceptionObjProc(r, "DrawCaption", E);
        }
        Canvas.RestoreState();
    }
};

} // namespace

void InstallDesignPanelVisual() {
    // A second call would register the creator again, so the flag lets just the first one through.
    static bool installed = false;
    if (installed) return;
    installed = true;
    AddVisualCreator([](TuControlBase& C) -> TuControlVisualIntf* {
        if (auto* d = dynamic_cast<TuDesignPanel*>(&C)) return new TuDesignPanelVisual(*d);
        if (auto* r = dynamic_cast<TuRack*>(&C)) return new TuRackVisual(*r);
        // A null result means that this creator has no view for the control.
        return nullptr;
    });
}

} // namespace tarvo
