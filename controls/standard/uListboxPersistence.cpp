// TuListBox: construction defaults, saved keys, list files, design lines,
// quick colour and the export of image items.
#include <algorithm>
#include <cmath>
#include <exception>

#include "controls/standard/uListbox.h"
#include "controls/standard/uOwnRecord.h"
#include "core/base/uPolicies.h"
#include "core/base/uStringsUtils.h"
#include "core/files/uFiles.h"
#include "core/ini/uMemIniFile.h"
#include "core/ini/uSaveLoad.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/model/uFlowTypes.h"
#include "core/model/uGlobals.h"

namespace tarvo {

// ---- construction ----

void TuListBox::InitListBox(float W, float H, const std::string& St) {
    *Listvalue = SplitCommaText(St, true);
    // Only fields are set here, and the combo box and comma text editor start from these values
    // too. Whatever differs for them has to be set after this call.
    CurrentDragOverIndex = -1;
    ReArrangeSeparatorColor = 0xFFFF0000u;
    DefaultWidth = W;
    DefaultHeight = H;
    FDispItemIndex = -2;
    // Written straight into the event, so construction sets no choice without going through
    // setItemIndex and its report.
    EVT->Pvalue[0] = -1.0f; // no choice
    SetFlowType(LISTBOX);
    CanDrag = 0;
    CanSendToTrash = LongBoolTrue;
    SetBorderWidth(0);
    SetRoundSize(0);
    FShowBorder = 0;
    FBackColor = Palette(clg1);
    FaderColor = Palette(clg5);
    ItemHeight = 14.0f;
    // Whole rows that fit at the default height of 14: H = 100 gives 7.14, so 7 rows, and a combo
    // box's 14 gives 1. This is computed once here and does not follow a later change of
    // ItemHeight by itself.
    nbItemsDisp = static_cast<int32_t>(std::nearbyint(H / 14.0f));
    ScrollerWidth = 0.8f;
    ScrollerHeight = 25.0f;
    minScrollerHeight = 25.0f;
    // Both work from the items, which were assigned directly above, so they have to run after that
    // assignment.
    ProcessImagesList();
    AnalyseMappingValues();
    nbItemsDisplayCombo = 10;
    showScroller = showSelector = LongBoolTrue;
    StartZoneDisplay = 0;
    ValueFontSizeFactor = 1.0f;
    SetEditEnabled(true);
    // By default only the choice is saved, not the items. An owner whose items must survive a
    // reload has to clear this flag, otherwise doSaveData and doLoadData leave the list alone.
    DontSaveList = LongBoolTrue;
    CanMapValue = 0;
    CanAnimate = CanOSCLearn = LongBoolTrue;
    TextAlignment = 1;
    MinimizedNames = LongBoolTrue;
    ValueFontColor = Palette(clFontLight);
    ValueFontIndex = -1;
    ValueFontName = TarvoSettings.DefaultFontName;
    MouseWheelEnabled = LongBoolTrue;
    autoSelectOnDropItem = LongBoolTrue;
}

void TuListBox::InitComboBox(const std::string& Capt, const std::string& St) {
    // Comes first because it also sets ValueFontColor, ValueFontSizeFactor, ScrollerWidth and
    // nbItemsDisplayCombo; called later it would overwrite the combo box's own values.
    InitListBox(160, 14, St);
    IsComboBox = LongBoolTrue;
    AscColor = Palette(clSwitchOnColored);
    ValueFontColor = Palette(clFontColored);
    // The pop-up's row count comes from the items given at construction: 3 items give 3 rows, 25
    // give 10, and an empty list gives 0.
    nbItemsDisplayCombo = std::min(Count(), 10);
    // Without a caption none is shown.
    FShowCaption = ToLongBool(!Capt.empty());
    if (!Capt.empty()) SetCaption(Capt);
    ValueHAlignment = 2;
    SetBorderWidth(0);
    FShowBorder = 0;
    SetRoundSize(0);
    ValueFontSizeFactor = 0.82f;
    ScrollerWidth = 0.7f;
}

// A null ATarget gives an empty list. The pointer is kept and not owned, so the string has to stay
// alive for as long as CommaTextTarget is used.
void TuListBox::InitCommatextEditor(float W, float H, std::string* ATarget) {
    InitListBox(W, H, ATarget ? *ATarget : std::string());
    CommaTextTarget = ATarget;
    DisableMapping = LongBoolTrue;
    AnalyseMappingValues(); // the items were analysed before mapping was switched off
}

// ---- saved keys ----

void TuListBox::doSaveData(TuMemIniFile& AIniFile, const std::string& S, bool AIsPreset) {
    // K is the suffix of this control's keys in section S: with K = "abc" the count is "CNTabc",
    // the first item "Iabc_0" and the choice "INDEXabc". Without a name nothing can be stored.
    const std::string K = SavedKeyName();
    if (K.empty()) return;
    // Written before the DontNeedSave test, so a control that saves no value still keeps its own
    // record. Presets leave this record out.
    if (!AIsPreset) SaveOwnRecord(*this, AIniFile, S + K);
    if (DontNeedSave) return;
    if (CanRecord && !KioskPolicy.ModeNoRecAutomation.IsOn()) SaveRecord(AIniFile, S + K);
    if (!DontSaveList) {
        AIniFile.WriteInteger(S, "CNT" + K, static_cast<int64_t>(Count()));
        for (int32_t n = 0; n < Count(); ++n)
            AIniFile.WriteString(S, "I" + K + "_" + std::to_string(n), (*Listvalue)[n]);
    }
    // Stores the raw item text, including any "=number" part, because doLoadData compares it with
    // the raw items. It is skipped while no valid row is displayed, as with the initial -2.
    if (StoreByName && FDispItemIndex >= 0 && FDispItemIndex < Count())
        AIniFile.WriteString(S, "NAME" + K, (*Listvalue)[FDispItemIndex]);
    AIniFile.WriteInteger(S, "INDEX" + K, static_cast<int64_t>(getItemIndex()));
    if (!IsComboBox) AIniFile.WriteInteger(S, "SZD" + K, static_cast<int64_t>(StartZoneDisplay));
}

namespace {

int32_t ToIndex(int64_t v) {
    // Limits instead of letting the cast wrap: a stored 5000000000 becomes 2147483647 rather than
    // an unrelated index.
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

} // namespace

// Mirrors doSaveData key for key, so a change to a key name or a condition has to be made in both.
// The items are read before the choice because setItemIndex works against the list as it is at
// that moment.
void TuListBox::doLoadData(TuMemIniFile& AIniFile, const std::string& S, bool AIsPreset) {
    const std::string K = SavedKeyName();
    if (K.empty()) return;
    if (!AIsPreset) LoadOwnRecord(*this, AIniFile, S + K);
    if (DontNeedSave) return;
    if (CanRecord && !KioskPolicy.ModeNoRecAutomation.IsOn()) LoadRecord(AIniFile, S + K);
    // Without a stored count the present items stay; a stored count of 0 empties the list.
    if (!DontSaveList && AIniFile.ValueExists(S, "CNT" + K)) {
        Listvalue->clear();
        const int64_t n = AIniFile.ReadStoredCount(S, "CNT" + K);
        // A missing entry becomes an empty item rather than being skipped, so the following rows
        // keep their numbers and the stored index still fits.
        for (int64_t i = 0; i < n; ++i)
            Listvalue->push_back(AIniFile.ReadString(S, "I" + K + "_" + std::to_string(i), ""));
    }
    if (StoreByName) {
        const std::string t = AIniFile.ReadString(S, "NAME" + K, "");
        const int32_t i = ToIndex(AIniFile.ReadInteger(S, "INDEX" + K, int64_t{-1}));
        // An index of -1, stored or assumed because the key is missing, means no choice and
        // overrides a stored name.
        if (!t.empty() && i != -1) {
            // The stored row is tried first, so among items with equal text the one that was saved
            // wins. With "Piano" saved at row 2 and now found at rows 0 and 4, the search below
            // ends on 4.
            if (i >= 0 && i < Count() && (*Listvalue)[i] == t) {
                setItemIndex(i);
            } else {
                // The text moved: the last item that reads so, else none.
                int32_t found = -1;
                for (int32_t j = 0; j < Count(); ++j)
                    if ((*Listvalue)[j] == t) found = j;
                setItemIndex(found);
            }
        } else {
            setItemIndex(i);
        }
    } else if (AIniFile.ValueExists(S, "INDEX" + K)) {
        setItemIndex(ToIndex(AIniFile.ReadInteger(S, "INDEX" + K, int64_t{getItemIndex()})));
    }
    // setItemIndex reports the change, and the receiver may free this box in response. No member
    // may be touched after it until this test has passed.
    if (!IsLive(this)) return;
    if (!IsComboBox) StartZoneDisplay = ToIndex(AIniFile.ReadInteger(S, "SZD" + K, int64_t{0}));
    // The items may have been replaced, so pictures and mapping are rebuilt first; the displayed
    // row is then looked up with the new mapping.
    ProcessImagesList();
    AnalyseMappingValues();
    FDispItemIndex = FindDispItemIndex();
    // This key is not spelled like the "hide filename path" design line. A file that holds it
    // overrides the current setting, and one without it changes nothing.
    if (AIniFile.ValueExists(S + K + "SE", "hide filname path"))
        HideFileNamePath = ToLongBool(AIniFile.ReadBool(S + K + "SE", "hide filname path", false));
}

// ---- list files ----

bool TuListBox::SaveList(const std::string& fname) {
    std::unique_ptr<TuMemIniFile> ini = InitSaveDataRewrite(fname, true);
    if (!ini) return false;
    try {
        ini->WriteInteger("LIST", "CNTDISPLAY", static_cast<int64_t>(Count()));
        for (int32_t n = 0; n < Count(); ++n)
            ini->WriteString("LIST", "IDISPLAY_" + std::to_string(n), (*Listvalue)[n]);
    } catch (const std::exception& E) {
        // An error while writing entries is traced and not passed on, so the file object still
        // reaches FinalSaveData.
        TraceExceptionObjProc(this, "SaveList", E);
    }
    // Ownership of ini moves into the call, so it must not be used afterwards.
    return FinalSaveData(std::move(ini), "LISTBOX-LIST", true);
}

void TuListBox::LoadList(const std::string& fname) {
    std::unique_ptr<TuMemIniFile> ini = InitLoadData(fname, false);
    try {
        if (ini) {
            const int64_t n = ini->ReadStoredCount("LIST", "CNTDISPLAY");
            // Items are added to those already present, so row 0, chosen after the loop, is the
            // first loaded item only if the list was empty before.
            for (int64_t k = 0; k < n; ++k)
                addItem(ini->ReadString("LIST", "IDISPLAY_" + std::to_string(k), ""), true);
            setItemIndex(0);
        }
    } catch (const std::exception& E) {
        TraceExceptionObjProc(this, "LoadList", E);
    }
    // From here on everything also runs when no file could be opened or reading threw. Report 6
    // therefore does not prove that items were added. The owner's onAfterDrop hook runs before the
    // report.
    FinalLoadData(ini, false);
    if (onAfterDrop) onAfterDrop(this);
    doCallBack1(6);
}

int32_t TuListBox::ExportMedia(const std::string& Dir) {
    // A result of 0 thus means either that every copy succeeded or that there was nothing to
    // export.
    if (!FImageMode) return 0;
    int32_t failures = 0;
    // Taken by reference because a successful copy renames the item in place.
    for (std::string& item : *Listvalue) {
        const std::string target = Dir + "/Medias/Images/" + uFileExtractName(item);
        if (!uFileCopy(item, target, true)) {
            // The item keeps naming a file that exists.
            TraceError("ExportMedia: " + item + " could not be copied to " + target, true);
            ++failures;
            continue;
        }
        if (!TarvoSettings.DisableRenameExportedMedias.IsOn()) item = target;
    }
    // Items may now name the copied files, so their pictures are looked up again.
    ProcessImagesList();
    return failures;
}

// ---- look ----

std::string TuListBox::GetSettingsExtension() const {
    return IsComboBox ? "tucombobox" : TuFader::GetSettingsExtension();
}

void TuListBox::SetQuickColor(TAlphaColor Col) {
    // The base goes first so that the colours set below are the ones that remain. AscColor takes
    // Col unchanged, the caption colour comes from the palette, and the others are derived from
    // Col.
    TuFader::SetQuickColor(Col);
    AscColor = Col;
    FCaptionFontColor = Palette(clFontLight);
    ValueFontColor = AdjustColorLightSat(Col, 1.9f, 1, 0.5f);
    FaderColor = AdjustColorLightSat(Col, 0.7f, 0.5f, 0);
    SetBackColor(AdjustColorLightSat(Col, 0.5f, 0.5f, 0));
}

void TuListBox::CreateBasicDesignSettings() {
    TuControlBase::CreateBasicDesignSettings();
    // Without design rights the base lines stay as they are, and none of the removals below
    // happen.
    if (!CanEditDesign) return;
    int32_t t = AddSettingsTab("tab_design");
    AddLineCaption(t, "scroller", 0);
    AddLineLongBool(t, &showScroller, "show scroller");
    AddLineColor(t, &AscColor, "scroller color");
    AddLineFloat(t, &ScrollerWidth, "scroller width factor", 0, "%", 0, 5, 0, "%.2f");
    if (IsComboBox) AddLineComboBox(t, &DrawArrowMode, "draw mode", "triangle,arrow");
    AddLineCaption(t, "items", 0);
    AddLineColor(t, &ValueFontColor, "items font color");
    AddLineLongBool(t, &showSelector, "show selector");
    AddLineColor(t, &FaderColor, "selector color");
    AddLineFloat(t, &ValueFontSizeFactor, "items font size factor", 0, "", 0, 3, 0.9f, "%.4f");
    AddLineLongBool(t, &MouseWheelEnabled, "mouse wheel enabled");
    AddLineLongBool(t, &ValueFontBold, "items font bold");
    AddLineLongBool(t, &ValueFontItalic, "items font italic");
    AddLineLongBool(t, &ValueFontUnderline, "items font underline");
    if (IsComboBox) {
        AddLineComboBox(t, &ValueHAlignment, "item align", "center,left,right");
        AddLineComboBox(t, &ValueVAlignment, "item V align", "center,top,bottom");
    }
    // Has to precede the list box's own "text align" line added below; deleting by that name later
    // would remove the new line as well.
    DeleteSettingLine("text align");
    DeleteSettingLine("layout");
    if (!IsComboBox) {
        // The position of each word is the stored number, so the order must match TextAlignment: 0
        // center, 1 left, 2 right.
        AddLineComboBox(t, &TextAlignment, "text align", "center,left,right");
        AddLineFloat(t, &ItemHeight, "items size", 1, "pix", 4, 200, 0, "%.0f");
        AddLineLongBool(t, &DisplayLineNumber, "display line number");
        AddLineLongBool(t, &LineNumberStartsBy1, "line number starts by 1");
        for (const char* line :
             {"show caption", "show symbol", "show value and symbol on click", "caption V align",
              "caption font", "caption font color", "caption font size factor", "caption font bold",
              "caption font italic", "caption font underline", "show value", "caption", "value align",
              "caption align", "value V align", "value", "value font color", "value font size factor"})
            DeleteSettingLine(line);
    }
    AddLineLongBool(t, &HideFileNamePath, "hide filename path");
    AddLineLongBool(t, &HideFileNameExt, "hide filename ext");
    AddPropertyLongBool(t, &FImageMode, "imageMode", "items are images");
    if (!IsComboBox) {
        // Reusing t sends the lines that follow to the mouse tab, which a combo box does not get.
        t = AddSettingsTab("tab_mouse");
        AddLineCaption(t, "drag", 0);
        AddLineLongBool(t, &CanDrag, "drag enabled");
        AddLineLongBool(t, &CanRearrangeOrder, "rearrange order enabled");
        AddLineColor(t, &ReArrangeSeparatorColor, "rearrange separator color");
        AddLineLongBool(t, &editItemsOnDblClick, "edit items on dbl click");
        AddLineLongBool(t, &dragAsListBoxItem, "drag as a listbox item");
        if (!KioskPolicy.ModeNoAudio.IsOn()) {
            AddLineCaption(t, "pre-listen", 0);
            AddLineLongBool(t, &CanPrelisten, "pre-listen on double click");
        }
    }
    // Stands outside the branches, so these fader lines are removed for both list and combo boxes.
    for (const char* line : {"frames count", "frames alignment", "fader", "show fader", "fader color",
                             "cursor", "show cursor", "cursor color", "cursor width", "dashed fader"})
        DeleteSettingLine(line);
}

} // namespace tarvo
