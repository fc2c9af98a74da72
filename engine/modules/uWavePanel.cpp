// TuWavePanel: the built-in curves, the loop section, the markers, the
// commands, settings and saved keys. The visual is in uWavePanelVisual.cpp.
#include "engine/modules/uWavePanel.h"

#include <algorithm>
#include <memory>

#include "core/base/uPolicies.h"
#include "core/ini/uMemIniFile.h"
#include "core/ini/uTranslate.h"
#include "core/model/uColors.h"
#include "engine/modules/uModule.h"

namespace tarvo {

namespace {
constexpr const char* TabDesign = "tab_design";

// The built-in curves, in their order.
struct TBuiltInCurve {
    const char* CaptionKey;
    // Added after the translated caption, which tells the two curves sharing "caption_user" apart.
    const char* Suffix;
    // Min and Max become the limits MovePoint clamps to, so a moved pitch point stays within
    // -24..24 although its allowed range is -48..48.
    float Min, Max, AllowedMin, AllowedMax, Default;
    int32_t LogScale;
    TColorSet Line;
    const char* Format;
};
constexpr TBuiltInCurve BuiltInCurves[] = {
    {"caption_volume", "", -80, 12, -80, 12, 0, 2, clRed, "%.1f"},
    {"caption_pitch", "", -24, 24, -48, 48, 0, 0, clColorFlow, "%.2f"},
    {"caption_pan", "", -1, 1, -1, 1, 0, 0, clMIDIFlow, "%.2f"},
    {"caption_user", "1", 0, 1, -100000000, 100000000, 0.5f, 0, clDataFlow, "%.2f"},
    {"caption_user", "2", 0, 1, -100000000, 100000000, 0.5f, 0, clDataFlow, "%.2f"},
};
} // namespace

// Position alone decides, so markers at one place compare equal whatever their captions, and the
// stable sort keeps their order.
int32_t TuMarkerRecComparer::Compare(const TuMarkerRec& Left, const TuMarkerRec& Right) {
    return Left.pos < Right.pos ? -1 : Left.pos > Right.pos ? 1 : 0;
}

TuWavePanel::TuWavePanel(TuComponent* AOwner, float L, float T, float W, float H)
    : TuCurvePanel(AOwner, L, T, W, H) {
    SetShowBorder(true);
    SetShowHeader(true);
    SetToolBarSet(TToolBarSet{tbsLock, tbsPrevious, tbsNext, tbslist});
    ShowTopBar = LongBoolTrue;
    SelectorCacheOpacity = 0.5f;
    SetLeftTop(L, T);
    CreateCurves();
    // These name the X and Y of a record, which carry the two ends of the loop section in
    // ProcessRecord and SetRecordedValue.
    EditExtras().RecordCaptionX = "start pos";
    EditExtras().RecordCaptionY = "end pos";
    LastWavePathHash = -1;
}

TuWavePanel::~TuWavePanel() = default;

void TuWavePanel::CreateCurves() {
    for (const TBuiltInCurve& b : BuiltInCurves) {
        auto c = std::make_unique<TuWaveCurve>();
        c->caption = tarvo::Translate(b.CaptionKey) + b.Suffix;
        c->visible = false;
        c->MinValue = b.Min;
        c->MaxValue = b.Max;
        c->AllowedMinValue = b.AllowedMin;
        c->AllowedMaxValue = b.AllowedMax;
        c->Default = b.Default;
        c->LogScale = b.LogScale;
        c->LineColor = Palette(b.Line);
        c->PointsColor = Palette(clWhite);
        c->formatString = b.Format;
        // Default has to be set by now: each release of the curve's lock compares the points with
        // it. After the first point the curve counts as modified, and after the second, with both
        // at Default, as unmodified.
        c->AddPoint(0, b.Default);
        c->AddPoint(1, b.Default);
        AddCurve(std::move(c));
    }
}

// ---- loop section ----

void TuWavePanel::setStartPos(float p, bool doRecord) {
    p = std::clamp(p, 0.0f, 1.0f);
    // A start at or beyond the end is dropped, not moved to fit: with EndPos 0.5, a request for
    // 0.5 changes nothing. This keeps the section from becoming empty. An unchanged value also
    // stops here, without repaint, notification or record.
    if (!(p < EndPos) || p == StartPos) return;
    StartPos = p;
    uFullPaint();
    NotifyModule();
    // Both ends are recorded even though one moved, so a single record describes the whole
    // section.
    if (doRecord) ProcessRecord(StartPos, EndPos, 0);
    LastWavePathHash = -1;
}

void TuWavePanel::setEndPos(float p, bool doRecord) {
    p = std::clamp(p, 0.0f, 1.0f);
    // The mirror of the test in setStartPos: with StartPos 0.25, a request for 0.1 leaves the end
    // where it was.
    if (!(p > StartPos) || p == EndPos) return;
    EndPos = p;
    uFullPaint();
    NotifyModule();
    if (doRecord) ProcessRecord(StartPos, EndPos, 0);
    LastWavePathHash = -1;
}

// While a floating panel is set for X or Y, the values belong to the base class. Otherwise X is
// the start and Y the end, passed with doRecord false so that playing back a record does not
// record it again.
void TuWavePanel::SetRecordedValue(float X, float Y, float Z) {
    if (FloatingPanelX || FloatingPanelY) {
        TuCurvePanel::SetRecordedValue(X, Y, Z);
        return;
    }
    setStartPos(X, false);
    setEndPos(Y, false);
    // The setters return before notifying when an end does not change; this call informs the
    // module in that case too.
    NotifyModule();
}

// ---- markers ----

void TuWavePanel::InsertNewMarker(float P) {
    // The marker goes to the end of the list with an empty caption, and P is stored as given.
    // Sorting is left to SortMarkers.
    MarkersList.push_back({P, {}});
    UpdateMarkers();
}

void TuWavePanel::InsertNewMarkerAtCursorPos() {
    InsertNewMarker(CursorPos());
}

void TuWavePanel::DeleteMarker(int32_t idx) {
    // An index outside the list erases nothing, but the repaint and the notification still follow.
    if (idx >= 0 && idx < MarkerCount()) MarkersList.erase(MarkersList.begin() + idx);
    UpdateMarkers();
}

void TuWavePanel::SetMarkerPos(int32_t N, float p) {
    // The list is not sorted again here, so N still names the same marker on the next call.
    if (N >= 0 && N < MarkerCount()) MarkersList[size_t(N)].pos = std::clamp(p, 0.0f, 1.0f);
    UpdateMarkers();
}

void TuWavePanel::RenameMarker(const std::string& Text) {
    // Tag selects the marker, so it must hold the marker's index before the call; outside the
    // list, no caption changes.
    if (Tag >= 0 && Tag < MarkerCount()) MarkersList[size_t(Tag)].caption = Text;
    UpdateMarkers();
}

// With AutoSortMarkers off the order stays as it is and only the repaint happens. The module is
// not notified from here.
void TuWavePanel::SortMarkers() {
    if (AutoSortMarkers)
        std::stable_sort(MarkersList.begin(), MarkersList.end(),
                         [](const TuMarkerRec& a, const TuMarkerRec& b) {
                             return TuMarkerRecComparer::Compare(a, b) < 0;
                         });
    uFullPaint();
}

void TuWavePanel::UpdateMarkers() {
    uFullPaint();
    NotifyModule();
}

// Returns the index before the first marker beyond pos, which relies on the list being in position
// order. For markers at 0.2 and 0.6, pos 0.1 gives -1, 0.4 gives 0, and 0.6 gives 1, as a marker
// counts from its own position on. With ShowMarkers off the result is the last index whatever pos
// is, and -1 without markers.
int32_t TuWavePanel::GetCurrentMarkerNum(float pos) const {
    const int32_t count = MarkerCount();
    if (ShowMarkers)
        for (int32_t i = 0; i < count; ++i)
            if (MarkersList[size_t(i)].pos > pos) return i - 1;
    return count - 1;
}

void TuWavePanel::AddWavePoint(float X, float Y) {
    ::tarvo::AddWavePoint(WaveFormPoints, X, Y);
}

void TuWavePanel::ClearWavePoints() {
    ::tarvo::ClearWavePoints(WaveFormPoints);
    // Refilling with the same samples brings back the same stamp; the reset makes the path be
    // built again even then.
    LastWavePathHash = -1;
}

void TuWavePanel::RequestFill() {
    doCallBackParent(idWavePanelRefill, 0, qtMain);
}

TuWaveFilesOwner* TuWavePanel::FilesOwner() const {
    // The cast gives null when there is no module or it does not implement TuWaveFilesOwner, so
    // callers must test the result.
    return dynamic_cast<TuWaveFilesOwner*>(Module());
}

// ---- commands and callback ----

void TuWavePanel::CreateCommands() {
    TuCurvePanel::CreateCommands();
    const TCallBackProc cb = MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this));
    AddCommSep("cmd_edition_file");
    AddCommand("cmd_edit_file", cb, idWaveEditFile, 0, "", false, false);
    AddCommand("cmd_stretch_file", cb, idWaveStretchFile, 0, "", false, false);
}

void TuWavePanel::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (LParam == 0) {
        switch (WParam) {
        case idWaveEditFile:
            if (TuWaveFilesOwner* o = FilesOwner()) o->EditWaveFile();
            break;
        case idWaveStretchFile:
            // In this mode the stretch command does nothing, while editing the file stays
            // available.
            if (!KioskPolicy.ModeNoAudio.IsOn())
                if (TuWaveFilesOwner* o = FilesOwner()) o->StretchWaveFile();
            break;
        // The tool bar buttons are passed on to the parent under the wave panel's own ids.
        case idToolBarPrevious:
            doCallBackParent(idWaveToolBarPrevious, 0, qtMain);
            break;
        case idToolBarNext:
            doCallBackParent(idWaveToolBarNext, 0, qtMain);
            break;
        case idToolBarList:
            doCallBackParent(idWaveToolBarList, 0, qtMain);
            break;
        default:
            break;
        }
    }
    // The base class gets every message, including those handled above.
    TuCurvePanel::CallBack(Sender, Msg, WParam, LParam);
}

// ---- saved keys ----

void TuWavePanel::SaveData(TuMemIniFile& AIniFile, const std::string& nam) {
    TuCurvePanel::SaveData(AIniFile, nam);
}

void TuWavePanel::LoadData(TuMemIniFile& AIniFile, const std::string& nam) {
    TuCurvePanel::LoadData(AIniFile, nam);
    LastWavePathHash = -1;
}

void TuWavePanel::SaveBasicData(TuMemIniFile& AIniFile, const std::string& nam) {
    TuCurvePanel::SaveBasicData(AIniFile, nam);
    AIniFile.WriteData(nam, "ST", StartPos);
    AIniFile.WriteData(nam, "END", EndPos);
    AIniFile.WriteInteger(nam, "MKRCOUNT", MarkerCount());
    // Two markers give MKRPOS-0, MKRCAP-0, MKRPOS-1 and MKRCAP-1; LoadBasicData builds the same
    // names, so both must change together.
    for (int32_t i = 0; i < MarkerCount(); ++i) {
        const std::string n = std::to_string(i);
        AIniFile.WriteData(nam, "MKRPOS-" + n, MarkersList[size_t(i)].pos);
        AIniFile.WriteString(nam, "MKRCAP-" + n, MarkersList[size_t(i)].caption);
    }
}

void TuWavePanel::LoadBasicData(TuMemIniFile& AIniFile, const std::string& nam) {
    TuCurvePanel::LoadBasicData(AIniFile, nam);
    // The fields are assigned directly because setStartPos would test the new start against the
    // old end: replacing 0..0.3 by 0.5..0.8 would lose the start. Missing keys give the full range
    // 0..1.
    StartPos = AIniFile.ReadData(nam, "ST", 0);
    EndPos = AIniFile.ReadData(nam, "END", 1);
    MarkersList.clear();
    // A count from a damaged file must not make a huge list of empty markers:
    // only the markers the file holds are read.
    const int64_t count = AIniFile.ReadInteger(nam, "MKRCOUNT", 0);
    for (int64_t i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        // Reading stops at the first index with neither key. A marker with just one of them is
        // kept, with position 0 or an empty caption for the other.
        if (!AIniFile.ValueExists(nam, "MKRPOS-" + n) && !AIniFile.ValueExists(nam, "MKRCAP-" + n)) break;
        MarkersList.push_back(
            {AIniFile.ReadData(nam, "MKRPOS-" + n, 0), AIniFile.ReadString(nam, "MKRCAP-" + n, "")});
    }
    SortMarkers();
}

// ---- visual, colours and settings ----

void TuWavePanel::TestAndCreateCtrl() {
    // The visual is made once, and only where a visual factory exists, so the panel also works
    // without one.
    if (!ControlVisual() && GetVisualFactory()) AdoptControlVisual(new TuWavePanelVisual(*this));
    if (TuWaveFilesOwner* o = FilesOwner())
        if (TuControlBase* list = o->FilesListDisplay()) DropTarget = list;
    LastWavePathHash = -1;
}

// Derives the marker, selector and marker bar colours from one colour, replacing what was chosen
// for them in the design settings.
void TuWavePanel::SetQuickColor(TAlphaColor Col) {
    TuCurvePanel::SetQuickColor(Col);
    MarkerColor = VeryLightColor(Col);
    SelectorColor = MuchLighterColor(Col);
    BottomBarColor = DarkerColor(Col);
}

void TuWavePanel::EditSettingsCallBackProc() {
    // The settings lines write straight into the fields through pointers, so no setter has run.
    // The steps below catch up: marker order, waveform path and sizes.
    TuCurvePanel::EditSettingsCallBackProc();
    SortMarkers();
    LastWavePathHash = -1;
    CalcSizes();
}

void TuWavePanel::CreateSettings() {
    TuCurvePanel::CreateSettings();
    // Without design rights the panel offers just the base class's settings.
    if (!CanEditDesign) return;
    const int32_t t = AddSettingsTab(TabDesign);
    AddLineCaption(t, "top bar", 0);
    AddLineLongBool(t, &ShowTopBar, "show top bar");
    AddLineColor(t, &TopBarColor, "top bar color");
    AddLineFloat(t, &TopBarHeight, "top Bar height", 1, "pix", 0, 200, 10, "%.0f");
    AddLineColor(t, &SelectorColor, "selector color");
    AddLineFloat(t, &SelectorCacheOpacity, "selector opacity", 0, "", 0, 1, 0.5f, "%.4f");
    AddLineFloat(t, &TopBarSelectorWidth, "selector width", 1, "pix", 0, 200, 8, "%.0f");
    if (CanHaveMarkers) {
        AddLineCaption(t, "markers", 0);
        AddLineLongBool(t, &ShowMarkers, "show markers");
        AddLineColor(t, &BottomBarColor, "marker bar color");
        AddLineColor(t, &MarkerColor, "marker color");
        AddLineLongBool(t, &MarkerRandomColor, "marker random color");
        AddLineFloat(t, &MarkerWidth, "marker width", 0, "pix", 0, 10, 2, "%.0f");
        AddLineLongBool(t, &ShowMarkerCaption, "show marker caption");
    }
}

} // namespace tarvo
