/*
 * Implements the timeline panel, the clip panels that lie on it and the mouse handling of both.
 * The panels find the timeline module and its clips through Module(), so most methods first check
 * for null. Horizontal places come from the displayed range and vertical ones from numbered lines,
 * which GetLineFromTop and SetLine convert to and from pixels. A drop or a mouse release runs
 * SnapToGrid, then ApplyMagnetic, then SetXYInfos, in that order. Copy and paste go through a
 * clipboard file, and LatestPastePos carries the place of the next paste between calls.
 */
#include "modules/audio/uTimeLinePanel.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "controls/visual/uControlUnitRoutines.h"
#include "core/base/uPointTypes.h"
#include "core/base/uPolicies.h"
#include "core/files/uFiles.h"
#include "core/ini/uMemIniFile.h"
#include "core/ini/uSaveLoad.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "modules/audio/pgAudioTimeLine.h"

namespace tarvo {

namespace {
constexpr float ResizeMargin = 4;
} // namespace

// ---- the timeline panel ----

TuTimeLinePanel::TuTimeLinePanel(TuComponent* AOwner, float L, float T, float W, float H)
    : TuCursorPanel(AOwner, L, T, W, H) {
    BufferedCanvas = LongBoolTrue;
    SetClipChildren(true);
    SetCaption("");
    CanResize = LongBoolTrue;
    ResizeGripEnabled = LongBoolTrue;
    CanEditSettings = CanEditCommands = CanEditDesign = LongBoolTrue;
    ReportEnabledOpacity = LongBoolTrue;
    CanRecord = 0;
    CanChangeToolBarSettings = 0;
    CanSaveSettingSnapshots = 0;
    CanSendToTrash = LongBoolTrue;
    HasEnabledSettings = 0;
    // The clips go into presets through the module; the panel itself does not.
    SavedInPreset = 0;
    HasSaveInPresetOptions = LongBoolTrue;
    MinWidth = 110;
    SetShowHeader(true);
    SetCommentText(tarvo::Translate("comment_timeline"));
    CommentTextLeftMargin = 2;
    CommentTextTopMargin = 40;
    ShowGrid = LongBoolTrue;
    SetToolBarSet(TToolBarSet{tbsMinimize, tbsLock, tbsEnable});
    ShowPatchOnDblClick = LongBoolTrue;
    FnbVGridDivisions = 4;
    FullSizeGrid = LongBoolTrue;
    FnbHGridDivisions = 64;
    FHelpKey = "timeline-panel";
    SetQuickColor(Palette(clDataFlow));
    SetVisible(true);
}

// Null when the module is missing or of another type, so callers test the result before using it.
TpgAudio_TimeLine* TuTimeLinePanel::TimeLine() const {
    return dynamic_cast<TpgAudio_TimeLine*>(Module());
}

// The visual is made once, and only when a visual factory exists; without one the panel simply has
// no visual.
void TuTimeLinePanel::TestAndCreateCtrl() {
    if (!ControlVisual() && GetVisualFactory()) AdoptControlVisual(new TuTimeLinePanelVisual(*this));
}

void TuTimeLinePanel::CreateCommands() {
    TuCursorPanel::CreateCommands();
    const TCallBackProc cb = MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this));
    AddCommSep("timeline");
    AddCommand("clear timeline", cb, idTimeLineCmdClear, 0, "cm-clear.png", false, false);
    AddCommand("paste timeline item", cb, idTimeLineCmdPaste, 0x1056, "cm-paste.png", false, false);
}

void TuTimeLinePanel::CreateSettings() {
    TuCursorPanel::CreateSettings();
    CreateCursorSettings();
    // The lines of the grid are its tracks: the cursor panel's own line for
    // them takes the bounds a timeline keeps.
    if (PTSettingsType s = GetSetting("V divisions")) {
        s->Min = 2;
        s->Max = 32;
    }
    const int32_t t = AddSettingsTab("tab_properties");
    AddLineCaption(t, "grid options", 0);
    AddLineLongBool(t, &SnaptoGrid, "snap to grid");
    AddLineLongBool(t, &Magnetic, "magnetic elements");
    AddLineFloat(t, &MagneticThreshold, "magnetic threshold", 0, "pix", 0, 20, 0, "%.0f");
    AddLineInteger(t, &FnbVGridDivisions, "number of lines", 2, 32, 0, "", 4);
    // LastSetting() is the line just added, so these two assignments must directly follow "number
    // of lines". They lead a change of the count to nbLinesChanged through CallBack.
    LastSetting().CallbackID = idTimeLineNbLines;
    LastSetting().CallbackProc = MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this));
    AddLineInteger(t, &FnbHGridDivisions, "number of rows", 0, 256, 0, "", 64);
    AddLineLongBool(t, &CanZoom, "can zoom");
}

// The base class sees each message first. The commands and the line count arrive with an LParam of
// 0; other notifications stop at the test.
void TuTimeLinePanel::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    TuCursorPanel::CallBack(Sender, Msg, WParam, LParam);
    if (LParam != 0) return;
    switch (WParam) {
    case idTimeLineCmdClear:
        if (TpgAudio_TimeLine* m = TimeLine()) m->Clear(false);
        break;
    case idTimeLineCmdPaste:
        Paste();
        break;
    case idTimeLineNbLines:
        nbLinesChanged();
        break;
    default:
        break;
    }
}

void TuTimeLinePanel::LoadData(TuMemIniFile& AIniFile, const std::string& nam) {
    TuCursorPanel::LoadData(AIniFile, nam);
    // Values read from a file do not pass through the limits of the settings, so they are clamped
    // here, before CalcSizes runs.
    FnbVGridDivisions = std::clamp(FnbVGridDivisions, 2, 32);
    FnbHGridDivisions = std::clamp(FnbHGridDivisions, 0, 256);
    CalcSizes();
}

// At least one line and at least one pixel, so GetLineFromTop can divide by the result even when
// the panel has no height. A working height of 200 with 4 lines gives 50.
float TuTimeLinePanel::GetLineHeight() const {
    return std::max(1.0f, GetWorkingHeight() / float(std::max(1, FnbVGridDivisions)));
}

int32_t TuTimeLinePanel::GetLineFromTop(float ATop) const {
    const float n = std::nearbyint((ATop - GetRealCaptionHeight()) / GetLineHeight());
    return int32_t(std::clamp(n, 0.0f, float(std::max(1, FnbVGridDivisions) - 1)));
}

TpgSampler_TimeLine* TuTimeLinePanel::Paste() {
    TpgAudio_TimeLine* m = TimeLine();
    if (!m) return nullptr;
    // The undo state is taken before the clipboard is read, so it holds the timeline without the
    // new clip.
    StoreForUndo();
    TpgSampler_TimeLine* it = nullptr;
    std::unique_ptr<TuMemIniFile> ini;
    try {
        ini = InitLoadData(GetClipboardFilename(""), false);
        // The file is anyone's: a clip needs its section and place, and lands inside the timeline.
        if (ini && ini->SectionExists(TimeLineClipboardSection) &&
            ini->ValueExists(TimeLineClipboardSection, "XPOS") &&
            ini->ValueExists(TimeLineClipboardSection, "YPos")) {
            const float lines = float(std::max(1, FnbVGridDivisions));
            it = m->LoadItem(*ini, TimeLineClipboardSection, true, [&](TpgSampler_TimeLine& I) {
                // The clip goes to LatestPastePos, not to the place it was copied from; the limit
                // of 0.9 keeps its start inside the timeline. YPos stops at the top of the last
                // line, which is 0.75 with 4 lines, and a value that is not finite becomes 0.
                I.XPos = std::clamp(LatestPastePos, 0.0f, 0.9f);
                I.YPos = std::isfinite(I.YPos) ? std::clamp(I.YPos, 0.0f, (lines - 1) / lines) : 0.0f;
                if (TuTimeLineWavePanel* p = I.ItemPanel())
                    p->numLine = std::clamp(p->numLine, 0, int32_t(lines) - 1);
            });
            if (it) {
                if (TuControlBase* p = it->PanelCtrl()) {
                    p->TryEditCommands();
                    p->TryEditSettings("", false, false, false, false, false);
                }
                // The next paste starts where this clip ends, so repeated pastes line up one after
                // another. A clip at 0.3 lasting 0.2 moves the place to 0.5.
                LatestPastePos = it->XPos + it->GetDurationPc();
            }
        } else {
            TraceWarning(tarvo::Translate("warning_clipboard_empty"));
        }
    } catch (const std::exception&) {
        it = nullptr; // a paste that fails leaves the timeline as it was
    }
    // Placed after the try block so that an opened file is also handed back when loading has
    // thrown.
    if (ini) FinalLoadData(ini, false);
    return it;
}

void TuTimeLinePanel::Delete(TpgSampler_TimeLine* AToDelete) {
    if (TpgAudio_TimeLine* m = TimeLine()) m->DeleteItem(AToDelete);
}

void TuTimeLinePanel::doMagnetic(TuTimeLineWavePanel* WavePanel) {
    TpgAudio_TimeLine* m = TimeLine();
    if (!m || !WavePanel) return;
    const float border = GetBorderWidth();
    // The left border wins over the neighbours, which are not looked at once it applies. With a
    // border of 1 and a threshold of 8, a left edge at 8 goes to 1 while one at 9 does not. A clip
    // dragged out past the left side is caught by the same test.
    if (border + MagneticThreshold > WavePanel->GetLeft()) {
        WavePanel->SetLeft(border);
        return;
    }
    float best = FLT_MAX, target = WavePanel->GetLeft();
    for (TpgSampler_TimeLine* it : m->Items()) {
        TuControlBase* o = it->PanelCtrl();
        if (!o || o == WavePanel) continue;
        const float d1 = std::fabs(WavePanel->GetLeft() - o->GetLeft());
        if (d1 < MagneticThreshold && d1 < best) {
            best = d1;
            target = o->GetLeft();
        }
        const float right = o->GetLeft() + o->GetWidth();
        const float d2 = std::fabs(WavePanel->GetLeft() - right);
        if (d2 < MagneticThreshold && d2 < best) {
            best = d2;
            target = right;
        }
        if (best != FLT_MAX) WavePanel->SetLeft(target);
    }
}

void TuTimeLinePanel::nbLinesChanged() {
    TpgAudio_TimeLine* m = TimeLine();
    if (!m) return;
    for (TpgSampler_TimeLine* it : m->Items())
        if (TuTimeLineWavePanel* p = it->ItemPanel()) {
            // The panel takes its new top and height first, so SetXYInfos runs on the clip's new
            // place.
            p->UpdateLinePos();
            it->SetXYInfos();
        }
}

void TuTimeLinePanel::ZoomChanged() {
    if (TpgAudio_TimeLine* m = TimeLine())
        for (TpgSampler_TimeLine* it : m->Items())
            it->UpdateSizeAndPos();
}

// The hint shows only while the timeline has no clips, and not when it is minimized or tips are
// switched off.
bool TuTimeLinePanel::CanShowCommentText() const {
    const TpgAudio_TimeLine* m = TimeLine();
    return !FMinimized && (!m || m->Items().empty()) && !ExpertPolicy.DisableTips.IsOn();
}

bool TuTimeLinePanel::AcceptsDrop(const std::string& AFileName) const {
    return GetEnabled() && uFileIsAudio(AFileName);
}

// The drop handler calls this without testing the file, so AcceptsDrop is asked again here. Null
// means that no clip was made, or that an exception ended the drop.
TpgSampler_TimeLine* TuTimeLinePanel::DropFile(const std::string& AFileName, float X, float Y) {
    TpgAudio_TimeLine* m = TimeLine();
    if (!m || !AcceptsDrop(AFileName)) return nullptr;
    try {
        TpgSampler_TimeLine* it = m->CreateAndAddSampler(AFileName, TPointF{X, Y}, true);
        if (!it) return nullptr;
        if (TuTimeLineWavePanel* p = it->ItemPanel()) {
            // The same placement as after a mouse release: the grid first, then the neighbours,
            // and SetXYInfos once the panel has stopped moving.
            p->ShowVolumeCurveIfAuto();
            p->SnapToGrid();
            p->ApplyMagnetic();
        }
        it->SetXYInfos();
        return it;
    } catch (const std::exception&) {
        return nullptr;
    }
}

// ---- its visual ----

TuTimeLinePanelVisual::TuTimeLinePanelVisual(TuTimeLinePanel& APanel)
    : TuCursorPanelVisual(APanel), FPanel(APanel) {}

// The range is noted before the base class handles the move, since that is where it may scroll.
// The clips are laid out again only if it really changed, not on every mouse move.
void TuTimeLinePanelVisual::MouseMove(TShiftState Shift, float X, float Y) {
    const float s = FPanel.DisplayStartPos, e = FPanel.DisplayEndPos;
    TuCursorPanelVisual::MouseMove(Shift, X, Y);
    // The clips follow a scroll of the displayed range.
    if (s != FPanel.DisplayStartPos || e != FPanel.DisplayEndPos) FPanel.ZoomChanged();
}

bool TuTimeLinePanelVisual::doAcceptDragOver(TControl* Sender, const TDragObject& Data,
                                             const TPointF& Point) {
    if (!FPanel.GetEnabled()) return false;
    // The base class may accept other kinds of drag. Only what it declines is tested as an audio
    // file, and the hint is set for that case alone.
    if (TuCursorPanelVisual::doAcceptDragOver(Sender, Data, Point)) return true;
    std::string name;
    if (!GetDragObjectFileName(Data, name) || !FPanel.AcceptsDrop(name)) return false;
    DragHintKey("draghint_open_file_timeline");
    return true;
}

void TuTimeLinePanelVisual::doOnDragDrop(TControl* Sender, const TDragObject& Data, const TPointF& Point) {
    TuCursorPanelVisual::doOnDragDrop(Sender, Data, Point);
    std::string name;
    if (GetDragObjectFileName(Data, name)) FPanel.DropFile(name, Point.X, Point.Y);
}

void TuTimeLinePanelVisual::doZoomPlus(float Afactor) {
    TuCursorPanelVisual::doZoomPlus(Afactor);
    FPanel.ZoomChanged();
}

void TuTimeLinePanelVisual::doZoomMoins(float Afactor) {
    TuCursorPanelVisual::doZoomMoins(Afactor);
    FPanel.ZoomChanged();
}

// Any point of the panel's own surface selects with the cursor, whatever the mouse position or
// keys.
void TuTimeLinePanelVisual::GetSelectionState(TShiftState /*Shift*/, float /*X*/, float /*Y*/) {
    SetSelectionState(ssCursorSelect);
}

// ---- a clip's panel ----

TuTimeLineWavePanel::TuTimeLineWavePanel(TuComponent* AOwner, float L, float T, float W, float H)
    : TuWavePanel(AOwner, L, T, W, H) {
    BufferedCanvas = LongBoolTrue;
    CanSendToTrash = LongBoolTrue;
    SetBorderWidth(0);
    SetRoundSize(0);
    SetShowBorder(false);
    SetOpacity(0.7f);
    CanEditSettings = CanEditCommands = CanEditDesign = LongBoolTrue;
    CanSaveSettingSnapshots = 0;
    ForceQuickColorSet = LongBoolTrue;
    // Dragged anywhere along the timeline, kept between its top and bottom.
    FloatingPanelX = FloatingPanelY = LongBoolTrue;
    FloatingContentParentX = 0;
    FloatingContentParentY = LongBoolTrue;
    ReportEnabledOpacity = LongBoolTrue;
    ShowTopBar = 0;
    // The edges trim the clip (the visual), the framework does not resize it.
    CanResize = ResizeGripEnabled = 0;
    CanResizeLeft = CanResizeRight = CanResizeTop = CanResizeBottom = 0;
    CanDrag = LongBoolTrue;
    CanZoom = 0;
    CursorWidth = 1;
    CanHaveCursorSettings = LongBoolTrue;
    CanRecord = 0;
    SetShowHeader(false);
    MinWidth = 10;
    CanEditCaption = CaptionFontBold = LongBoolTrue;
    FShowCaption = 0;
    CanBeAlsoVisibleInIB = 0;
    ShowCursor = 0;
    // The volume curve alone.
    if (Curves.size() > 1) Curves.resize(1);
}

TpgSampler_TimeLine* TuTimeLineWavePanel::Item() const {
    return dynamic_cast<TpgSampler_TimeLine*>(Module());
}

// Null while the clip is missing, so the placing methods below return without doing anything.
TuTimeLinePanel* TuTimeLineWavePanel::TimeLinePanel() const {
    TpgSampler_TimeLine* it = Item();
    return it ? it->TimeLinePanel() : nullptr;
}

void TuTimeLineWavePanel::TestAndCreateCtrl() {
    if (!ControlVisual() && GetVisualFactory()) AdoptControlVisual(new TuTimeLineWavePanelVisual(*this));
    LastWavePathHash = -1;
}

void TuTimeLineWavePanel::SetQuickColor(TAlphaColor Col) {
    TuWavePanel::SetQuickColor(Col);
    SetBackColor(Col);
}

void TuTimeLineWavePanel::SaveData(TuMemIniFile& AIniFile, const std::string& nam) {
    TuWavePanel::SaveData(AIniFile, nam);
    AIniFile.WriteInteger(nam, "NUMLINE", numLine);
}

void TuTimeLineWavePanel::LoadData(TuMemIniFile& AIniFile, const std::string& nam) {
    TuWavePanel::LoadData(AIniFile, nam);
    numLine = int32_t(std::clamp<int64_t>(AIniFile.ReadInteger(nam, "NUMLINE", 0), 0, 31));
}

void TuTimeLineWavePanel::CreateCommands() {
    TuWavePanel::CreateCommands();
    const TCallBackProc cb = MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this));
    AddCommSep("cmd_item");
    AddCommand("cmd_copy", cb, idItemCopy, 0x1043, "cm-copy.png", false, false);
    AddCommand("cmd_paste", cb, idItemPaste, 0x1056, "cm-paste.png", false, false);
    AddCommand("cmd_duplicate", cb, idItemDuplicate, 0, "cm-duplicate.png", false, false);
    AddCommand("cmd_cut", cb, idItemCut, 0x1058, "cm-save.png", false, false);
    AddCommand("cmd_delete", cb, idItemDelete, 8, "cm-delete.png", false, false);
}

void TuTimeLineWavePanel::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    TuWavePanel::CallBack(Sender, Msg, WParam, LParam);
    // Sent by the framework when the panel is released, and handled before the LParam test because
    // its LParam is not 0. The grid comes first, so a neighbour within reach can still pull the
    // clip off it.
    if (WParam == CallBackID && LParam == ncMouseUp) {
        // Released: onto the grid, a neighbour and a line.
        SnapToGrid();
        ApplyMagnetic();
        if (TpgSampler_TimeLine* it = Item()) it->SetXYInfos();
        return;
    }
    if (WParam == CallBackID && LParam == ncMoved) {
        if (TpgSampler_TimeLine* it = Item()) it->SetXYInfos();
        return;
    }
    if (LParam != 0) return;
    switch (WParam) {
    case idItemCopy:
        CopyToClipboard();
        break;
    case idItemPaste:
        PasteAfter();
        break;
    case idItemDuplicate:
        // Duplicating goes through the clipboard and replaces what it held. PasteAfter then puts
        // the copy right behind this clip.
        CopyToClipboard();
        PasteAfter();
        break;
    case idItemCut:
        CopyToClipboard();
        DeleteFromTimeline(); // this panel is gone
        return;
    case idItemDelete:
        DeleteFromTimeline();
        return;
    default:
        break;
    }
}

// The control passed in is not used: trashing this panel deletes its clip from the timeline.
// Exceptions stop here and do not reach the caller.
void TuTimeLineWavePanel::ProcessSendToTrash(TuControlBase* /*ACtrl*/) {
    try {
        DeleteFromTimeline();
    } catch (const std::exception&) {
    }
}

// Writes the clip to the section that the timeline's Paste looks for, in the same clipboard file.
// Both the clip and its timeline are needed, since the timeline supplies the file name.
void TuTimeLineWavePanel::CopyToClipboard() {
    TpgSampler_TimeLine* it = Item();
    TuTimeLinePanel* T = TimeLinePanel();
    if (!it || !T) return;
    std::unique_ptr<TuMemIniFile> ini;
    try {
        ini = InitSaveDataRewrite(T->GetClipboardFilename(""), false);
        if (ini) {
            it->SaveData(*ini, TimeLineClipboardSection);
            TraceToPanel(tarvo::Translate("trace_copy_clipboard"), false, tmTraceOnly);
        }
    } catch (const std::exception& E) {
        TraceExceptionObjProc(this, "CopyToClipboard", E);
    }
    if (ini) FinalSaveData(std::move(ini), "", false);
}

void TuTimeLineWavePanel::PasteAfter() {
    TpgSampler_TimeLine* it = Item();
    TuTimeLinePanel* T = TimeLinePanel();
    if (!it || !T) return;
    try {
        T->StoreForUndo();
        // Paste takes its place from LatestPastePos, so it is set to the end of this clip first. A
        // clip at 0.2 lasting 0.1 puts the new one at 0.3.
        T->LatestPastePos = it->XPos + it->GetDurationPc();
        T->Paste();
    } catch (const std::exception&) {
    }
}

// Deleting the clip takes this panel with it, so a caller must not touch any member afterwards;
// CallBack returns at once for that reason.
void TuTimeLineWavePanel::DeleteFromTimeline() {
    TuTimeLinePanel* T = TimeLinePanel();
    if (TpgSampler_TimeLine* it = Item(); it && T) T->Delete(it);
}

void TuTimeLineWavePanel::SnapToGrid() {
    TuTimeLinePanel* T = TimeLinePanel();
    if (!T) return;
    const int32_t div = T->GetHDivision();
    if (T->SnaptoGrid && div > 0) {
        // The step spans the whole timeline, not the visible part, so it grows as the view is
        // zoomed in. With x0 at 10, x1 at 650 and 64 divisions it is 10, and a left edge at 47
        // goes to 10 + 4 x 10 = 50.
        const float x0 = T->PosPCtoX(0), x1 = T->PosPCtoX(1);
        const float step = (x1 - x0) / float(div);
        if (step > 0) SetLeft(x0 + step * std::nearbyint((GetLeft() - x0) / step));
    }
    // The line is set even when snapping is off, so a clip never rests between two lines.
    SetLine(T->GetLineFromTop(GetTop()));
}

void TuTimeLineWavePanel::ApplyMagnetic() {
    TuTimeLinePanel* T = TimeLinePanel();
    if (!T) return;
    if (T->Magnetic) T->doMagnetic(this);
    SetLine(T->GetLineFromTop(GetTop()));
}

void TuTimeLineWavePanel::SetLine(int32_t n) {
    TuTimeLinePanel* T = TimeLinePanel();
    if (!T) return;
    numLine = n;
    const float h = T->GetLineHeight();
    SetTop(T->GetRealCaptionHeight() + float(n) * h);
    SetHeight(h);
}

void TuTimeLineWavePanel::UpdateLinePos() {
    SetLine(numLine);
}

// Moves the first and last points of the volume curve to the edges of the clip's displayed range
// and leaves their levels alone. Both writes happen while the curve is locked. A curve with a
// single point ends up at DisplayEndPos, because the second write lands on the same point.
void TuTimeLineWavePanel::PinVolumeCurveEnds() {
    if (CurveCount() < 1) return;
    TuWaveCurve& c = Curve(pcVolume);
    if (c.Count() < 1) return;
    c.LockCurve();
    c.Points(0).Point.X = DisplayStartPos;
    c.Points(c.Count() - 1).Point.X = DisplayEndPos;
    c.UnLockCurve();
}

void TuTimeLineWavePanel::ShowVolumeCurveIfAuto() {
    TpgSampler_TimeLine* it = Item();
    if (!it || !it->TimeLine() || !it->TimeLine()->AutoShowVolumeCurve) return;
    // Hiding comes first, as it covers the curves of the whole timeline and would otherwise hide
    // the one shown here.
    it->TimeLine()->HideAllCurves();
    PinVolumeCurveEnds();
    ShowCurve(pcVolume);
}

// X is measured from the panel's own left edge, which moves with the drag. Both initial values are
// therefore updated after every step, so that the next X counts from the new edge. With a range of
// 1, a total width of 400 and X at 20, a start of 0.1 becomes 0.15 and the panel moves 20 pixels
// right.
bool TuTimeLineWavePanel::DragLeftEdge(float& InitialLeft, float& InitialStartPos, float X) {
    TpgSampler_TimeLine* it = Item();
    TuTimeLinePanel* T = TimeLinePanel();
    if (!it || !T) return false;
    const float v = T->DisplayEndPos - T->DisplayStartPos, w = it->GetTotalWidth();
    if (w <= 0) return false;
    const float newLeft = InitialLeft + X, newStart = InitialStartPos + X * v / w;
    // Written as a negation so that a NaN is refused as well. A refused step changes nothing, and
    // the drag can go on from the last good place.
    if (!(newStart >= 0 && newStart < 1)) return false;
    SetLeft(newLeft);
    InitialLeft = newLeft;
    setStartPos(newStart, false);
    it->SetXYInfos();
    InitialStartPos = newStart;
    return true;
}

bool TuTimeLineWavePanel::DragRightEdge(float X) {
    TpgSampler_TimeLine* it = Item();
    TuTimeLinePanel* T = TimeLinePanel();
    if (!it || !T) return false;
    const float v = T->DisplayEndPos - T->DisplayStartPos, w = it->GetTotalWidth();
    if (w <= 0) return false;
    // The left edge stands for the start of the selection.
    const float e = StartPos + X * v / w;
    if (!(e > 0 && e <= 1)) return false;
    setEndPos(e, false);
    return true;
}

// ---- its visual ----

TuTimeLineWavePanelVisual::TuTimeLineWavePanelVisual(TuTimeLineWavePanel& APanel)
    : TuWavePanelVisual(APanel), FPanel(APanel) {}

void TuTimeLineWavePanelVisual::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
    TuWavePanelVisual::MouseDown(Button, Shift, X, Y);
    FPanel.ShowVolumeCurveIfAuto();
    // DragLeftEdge works from these two values, so they are taken at every press, before a move
    // can arrive.
    InitialStartPos = FPanel.StartPos;
    InitialLeft = FPanel.GetLeft();
    if (Button == TMouseButton::mbLeft) FLeftDown = true;
}

void TuTimeLineWavePanelVisual::GetResizeState(float X, float Y) {
    // The zone is frozen while the left button is down, so an edge drag stays one even when the
    // mouse leaves the margin. A selected curve point also keeps it from changing. On a clip 100
    // wide, the edges are X below 4 and X from 96 up.
    if (FLeftDown || GetSelectedPoint() >= 0) return;
    if (X < ResizeMargin)
        ResizeState = trsLeft;
    else if (X >= FPanel.GetWidth() - ResizeMargin)
        ResizeState = trsRight;
    else
        TuWavePanelVisual::GetResizeState(X, Y);
}

void TuTimeLineWavePanelVisual::MouseMove(TShiftState Shift, float X, float Y) {
    GetResizeState(X, Y);
    ChangeCursor(X, Y);
    // Dragging a curve point goes to the base class even near an edge. An edge drag does not reach
    // the base class, so it trims the clip without also moving it.
    if (!FLeftDown || SelectionState() == ssPointCurve) return TuWavePanelVisual::MouseMove(Shift, X, Y);
    if (ResizeState == trsLeft) {
        FPanel.DragLeftEdge(InitialLeft, InitialStartPos, X);
    } else if (ResizeState == trsRight) {
        FPanel.DragRightEdge(X);
    } else {
        TuWavePanelVisual::MouseMove(Shift, X, Y);
    }
}

void TuTimeLineWavePanelVisual::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
    TuWavePanelVisual::MouseUp(Button, Shift, X, Y);
    // Lowered only after the base class has handled the release; from then on GetResizeState
    // follows the mouse again.
    if (Button == TMouseButton::mbLeft) FLeftDown = false;
    // The placement after a left release comes with the framework's notification (CallBack).
    FPanel.ShowVolumeCurveIfAuto();
}

} // namespace tarvo
