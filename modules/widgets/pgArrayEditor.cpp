// The data and string array editor modules.
#include "modules/widgets/pgArrayEditor.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "controls/standard/uButton.h"
#include "controls/standard/uFader.h"
#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "core/base/uBasicUtils.h"
#include "core/base/uMaths.h"
#include "core/base/uStringsUtils.h"
#include "core/ini/uMemIniFile.h"
#include "core/log/uMainThread.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/model/uEVT.h"
#include "core/services/uMessages.h"
#include "engine/modules/uModuleEditGuard.h"
#include "engine/modules/uModuleOwner.h"
#include "modules/controls/pgControlInlets.h"
#include "platform/ui/uUiDialogs.h"

namespace tarvo {

namespace {

// Rounds toward zero: 2.9 gives 2 and -0.5 gives 0, so a cursor at -0.5 counts as position 0, not
// as no cursor. The value must fit in an int32_t.
int32_t Trunc(float v) {
    return int32_t(std::trunc(v));
}

// Makes an integer or float slider whose start value is also its default. The value is set without
// a callback, so building the module triggers no handler. AFormat matters for float sliders only.
TuFader* SliderInlet(TuModule& M, const std::string& Capt, bool AInt, float AMin, float AMax, float AValue,
                     bool AOut, intptr_t AId, TInletReport AReport, const std::string& AFormat = "%.3f") {
    TuFader* f = AInt ? TuFader::CreateIntSlider(&M, Capt, 2.0f, 0, "")
                      : TuFader::CreateFloatSlider(&M, Capt, 2.0f, 0, "", AFormat);
    f->SetMinMax(AMin, AMax);
    f->SetValueNoCallBack(AValue);
    f->DefaultValue = AValue;
    RegisterSettingInlet(M, f, AOut, AId, AReport);
    M.SetTerm(f, true, AOut, true);
    return f;
}

// An outlet for a clicked position; -1 means nothing clicked yet, and the value is left out of
// saving.
TuFader* IndexOutlet(TuModule& M, const std::string& Capt, float AMax) {
    TuFader* f = TuFader::CreateIntValue(&M, Capt, 2.0f, 0, "");
    f->SetMinMax(-1, AMax);
    f->SetValueNoCallBack(-1);
    f->DefaultValue = -1;
    f->DontNeedSave = LongBoolTrue;
    RegisterSettingInlet(M, f, true, -1, TInletReport::None);
    M.SetTerm(f, false, true, true);
    return f;
}

TuListBox* ListInlet(TuModule& M, const std::string& Capt, const std::string& AItems, intptr_t AId) {
    TuListBox* l = AddListInlet(M, Capt, AItems, 0, AId, TInletReport::Posted);
    M.SetTerm(l, true, false, true);
    return l;
}

// A missing list, or one with nothing selected, counts as its first entry, so callers can use the
// result as a mode without a test.
int32_t IndexOf(const TuListBox* L) {
    return L ? std::max(0, L->getItemIndex()) : 0;
}

// A text control's text set without a report.
void SetText(TuFader* F, const std::string& S) {
    if (!F) return;
    F->EVT->SetText(S);
    F->uFullPaint();
}

} // namespace

// ---- creation ----

void TpgPanel_Array_Editor_Data::onQuery() {
    SetCaption("Array Editor Data");
    QueryLabel1 = "Number of lines max";
    // QuerySizes falls back on these defaults when the user gave no size.
    QueryDefaultValue1 = 8;
    QueryMinValue1 = 1;
    QueryMaxValue1 = 4096;
    QueryLabel2 = "Number of columns max";
    QueryDefaultValue2 = 2;
    QueryMinValue2 = 1;
    QueryMaxValue2 = 4096;
}

// Null while there is no panel, or when panCtrl is of another type; callers test for it before
// use.
TuArrayEditorPanel* TpgPanel_Array_Editor_Data::Grid() const {
    return dynamic_cast<TuArrayEditorPanel*>(panCtrl);
}

int32_t TpgPanel_Array_Editor_Data::L() const {
    return nbLines ? std::clamp(Trunc(nbLines->EVT->GetValue()), 0, nbLinesMax) : 0;
}

int32_t TpgPanel_Array_Editor_Data::C() const {
    return nbColumns ? std::clamp(Trunc(nbColumns->EVT->GetValue()), 0, nbColumnsMax) : 0;
}

void TpgPanel_Array_Editor_Data::CreateEditorPanel() {
    TuModuleOwner* owner = Patch();
    const float x = owner ? owner->GetControlPanelBestXPos() : 2.0f;
    const float y = owner ? owner->GetControlPanelBestYPos() : 2.0f;
    // The grid is made for the maximum sizes; nb lines and nb columns later choose how much of it
    // is in use.
    auto* p = new TuArrayEditorPanel(this, this, nbLinesMax, nbColumnsMax, x, y, 160, 160, itData);
    p->FModuleParent = this;
    panCtrl = p;
    p->SetVisible(true);
}

void TpgPanel_Array_Editor_Data::CreateArrayValues() {
    ArrayValues = TuFader::CreateArrayValue(this, "array", 2.0f, 0, "", "%g");
    ArrayValues->EVT->MinMaxNoLimit = LongBoolTrue;
    // Zero lines or zero columns make an empty array, which has to be accepted as a value.
    ArrayValues->AllowZeroLenAsInput = LongBoolTrue;
    // Taking the full grid at once gives the storage room for whatever L() * C() comes later,
    // since both are clamped to the maxima.
    ArrayValues->EVT->setLen(nbLinesMax * nbColumnsMax);
    RegisterSettingInlet(*this, ArrayValues, true, idArrayValues, TInletReport::Posted);
    SetTerm(ArrayValues, true, true, true);
}

void TpgPanel_Array_Editor_Data::QuerySizes(int32_t& ALines, int32_t& AColumns) {
    ALines = QueryIdx1 > 0 ? QueryIdx1 : QueryDefaultValue1;
    AColumns = QueryIdx2 > 0 ? QueryIdx2 : QueryDefaultValue2;
    // FitArrayEditorSize may lower both sizes in place, so the warning shows the sizes really
    // used.
    if (FitArrayEditorSize(ALines, AColumns))
        TraceWarningModule("array editor size limited by the free memory",
                           std::to_string(ALines) + " x " + std::to_string(AColumns));
}

void TpgPanel_Array_Editor_Data::CreateControls() {
    FModuleBackColor = Palette(clArrayModuleColor);
    DontNeedProcess = true;
    // Has to come first: the grid, the array length, the slider ranges and the default captions
    // are all built from these two sizes.
    QuerySizes(nbLinesMax, nbColumnsMax);
    HasResetOption = CanReset = LongBoolTrue;
    CreateEditorPanel();
    CreateControlLocation();
    CreateArrayValues();
    nbLines = SliderInlet(*this, "nb lines", true, 0, float(nbLinesMax), float(nbLinesMax), true, idNbLines,
                          TInletReport::Posted);
    SetSeparator(nbLines, true, "");
    nbColumns = SliderInlet(*this, "nb columns", true, 0, float(nbColumnsMax), float(nbColumnsMax), true,
                            idNbColumns, TInletReport::Posted);
    Precision =
        ListInlet(*this, "precision",
                  "\"integer\",\"x.x\",\"x.xx\",\"x.xxx\",\"x.xxxx\",\"x.xxxxx\",\"optimal\"", idPrecision);
    // Entry 2 is "x.xx". It is selected without a callback, so the format must be applied by hand
    // on the next line.
    Precision->ForceItemIndexNoCallBack(2);
    ApplyPrecision();
    CreatePanCtrlCaption("");
    CreateResetInlet();
    if (TuFader* r = findFaderByCaption("reset")) SetSeparator(r, true, "reset options");
    // Changing it reports nothing; the value is read through ResetValueAt when a reset or a
    // refresh of the cells needs it. The randomize coverage works the same way.
    ResetValue = AddFloatInlet(*this, "reset value", 0, false, -1, TInletReport::None);
    SetTerm(ResetValue, true, false, true);
    CreateRandomizeInlet();
    if (TuFader* r = findFaderByCaption("randomize")) SetSeparator(r, true, "randomize options");
    RandomizeCoverage =
        SliderInlet(*this, "randomize coverage", false, 0, 1, 1, false, -1, TInletReport::None, "%.2f");
    // The colours share one id with the mode lists, so changing a colour also ends in
    // ApplyColorModes, which repaints the grid.
    auto color = [&](const char* Capt, TAlphaColor AValue) {
        TuFader* f = TuFader::CreateColorFader(this, Capt, 2.0f, 0);
        f->SetColorValue(AValue, -1);
        RegisterSettingInlet(*this, f, false, idColorModes, TInletReport::Posted);
        SetTerm(f, true, false, true);
        return f;
    };
    CellsColor = color("cells color", Palette(clDataFlow));
    SetSeparator(CellsColor, true, "colors");
    CellsBackColor = color("cells background color", Palette(clg4));
    CellsColorModeCB = ListInlet(*this, "cells mode", "disabled,by line,by column,by cell", idColorModes);
    LineHeadersColor = color("line headers color", Palette(clDataFlow));
    LineHeadersColorModeCB = ListInlet(*this, "line headers mode", "disabled,enabled", idColorModes);
    ColumnHeadersColor = color("column headers color", Palette(clDataFlow));
    ColumnHeadersColorModeCB = ListInlet(*this, "column headers mode", "disabled,enabled", idColorModes);
    cellsCaption = AddTextInlet(*this, "cells captions", "", false, idCellsCaptions, TInletReport::Posted);
    SetTerm(cellsCaption, false, false, false);
    SetLocation(cellsCaption, IsInvisible);
    // Default captions count from 1, like the line and column numbers given to
    // setLastClickedIndexes.
    LineHeadersCaption = AddTextInlet(*this, "line headers captions", IntRangeToCommaText(1, nbLinesMax),
                                      true, idHeadersCaptions, TInletReport::Posted);
    SetTerm(LineHeadersCaption, true, true, true);
    SetSeparator(LineHeadersCaption, true, "captions");
    ColumnHeadersCaption =
        AddTextInlet(*this, "column headers captions", IntRangeToCommaText(1, nbColumnsMax), true,
                     idHeadersCaptions, TInletReport::Posted);
    SetTerm(ColumnHeadersCaption, true, true, true);
    // -1 means no cursor, and the top of the range allows for cell mode, where positions run over
    // the whole grid. Larger values than a mode can use are wrapped in FillCursorOut.
    cursorPos = SliderInlet(*this, "cursor position", false, -1, float(nbLinesMax) * float(nbColumnsMax), -1,
                            false, idCursor, TInletReport::Direct, "%.0f");
    cursorPos->DontNeedSave = LongBoolTrue;
    SetSeparator(cursorPos, true, "cursor");
    cursorOut = TuFader::CreateArrayValue(this, "cursor out", 2.0f, 0, "", "%g");
    cursorOut->EVT->MinMaxNoLimit = LongBoolTrue;
    cursorOut->EVT->setLen(0);
    cursorOut->DontNeedSave = LongBoolTrue;
    RegisterSettingInlet(*this, cursorOut, true, -1, TInletReport::None);
    SetTerm(cursorOut, false, true, true);
    cursorModeCB = ListInlet(*this, "cursor mode", "line,column,cell", idCursor);
    SaveToFile = AddButtonInlet(*this, "save to file", idSaveToFile, TInletReport::Posted);
    SetTerm(SaveToFile, true, false, true);
    SetSeparator(SaveToFile, true, "files");
    LoadFromFile = AddButtonInlet(*this, "load from file", idLoadFromFile, TInletReport::Posted);
    SetTerm(LoadFromFile, true, false, true);
    SaveWithHeaders = AddLedSetting(*this, "save load headers", true, -1, TInletReport::None);
    SetTerm(SaveWithHeaders, true, false, true);
    LoadFromFileDone = TuSwitch::CreateActivityLed(this, "file loaded", 2.0f, 0);
    LoadFromFileDone->DontNeedSave = LongBoolTrue;
    RegisterSettingInlet(*this, LoadFromFileDone, true, -1, TInletReport::None);
    SetTerm(LoadFromFileDone, false, true, true);
    FileExtension = AddTextInlet(*this, "file extension", "editor", false, -1, TInletReport::None);
    SetTerm(FileExtension, true, false, true);
    ScrollerV = SliderInlet(*this, "scroller pos V", false, 0, 1, 0, true, idScrollerV, TInletReport::Posted);
    ScrollerV->DontNeedSave = LongBoolTrue;
    SetSeparator(ScrollerV, true, "scrollers");
    ScrollerH = SliderInlet(*this, "scroller pos H", false, 0, 1, 0, true, idScrollerH, TInletReport::Posted);
    ScrollerH->DontNeedSave = LongBoolTrue;
    ScrollerH->SetValueOnlyIfChanged = LongBoolTrue;
    clickedLine = IndexOutlet(*this, "clicked line", float(nbLinesMax));
    SetSeparator(clickedLine, true, "clicked indexes");
    clickedColumn = IndexOutlet(*this, "clicked column", float(nbColumnsMax));
    clickedIndex = IndexOutlet(*this, "clicked index", float(nbLinesMax) * float(nbColumnsMax));
    CreateEndListControls(false, true);
    // The controls were given their values without callbacks, so the grid has to be filled
    // explicitly once they all exist.
    ApplyHeaders();
    ApplyValuesToCells();
}

// Clears whichever field points to the control, so that the null tests in the other methods see
// that it is gone. A control pointer added to the class must be added here too, or it would be
// left dangling.
void TpgPanel_Array_Editor_Data::ForgetControl(const TuFader* AControl) {
    TuModuleWithCtrl::ForgetControl(AControl);
    for (TuFader** f : {&ArrayValues,      &nbColumns,          &nbLines,
                        &cellsCaption,     &LineHeadersCaption, &ColumnHeadersCaption,
                        &clickedIndex,     &clickedLine,        &clickedColumn,
                        &ResetValue,       &RandomizeCoverage,  &FileExtension,
                        &ScrollerV,        &ScrollerH,          &cursorPos,
                        &cursorOut,        &CellsColor,         &CellsBackColor,
                        &LineHeadersColor, &ColumnHeadersColor})
        if (*f == AControl) *f = nullptr;
    for (TuListBox** l :
         {&Precision, &LineHeadersColorModeCB, &ColumnHeadersColorModeCB, &CellsColorModeCB, &cursorModeCB})
        if (*l == AControl) *l = nullptr;
    if (SaveToFile == AControl) SaveToFile = nullptr;
    if (LoadFromFile == AControl) LoadFromFile = nullptr;
    if (SaveWithHeaders == AControl) SaveWithHeaders = nullptr;
    if (LoadFromFileDone == AControl) LoadFromFileDone = nullptr;
}

// ---- callbacks ----

void TpgPanel_Array_Editor_Data::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam,
                                          intptr_t LParam) {
    // Only messages with a zero LParam are handled here, and only while the grid exists. The rest
    // goes to the base class, so the cases below can count on a grid.
    if (IsDestroyed() || LParam != 0 || !Grid()) {
        TuModuleWithCtrl::CallBack(Sender, Msg, WParam, LParam);
        return;
    }
    switch (WParam) {
    case idArrayValues:
        ApplyValuesToCells();
        break;
    case idHeadersCaptions:
        ApplyHeaders();
        break;
    case idPrecision:
        ApplyPrecision();
        break;
    case idCursor:
        // Done at once on the calling thread, so the outlet follows the position without waiting
        // for the main queue. The posted message then runs ApplyCursor, which computes the
        // position again from the current slider value.
        FillCursorOut();
        // The grid scrolls and repaints on the main thread only.
        if (TuMessagesHandler* h = MessagesHandler(qtMain))
            h->uPostMessage(this, this, MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this)),
                            Msg, idApplyGridCursor, 0, 0);
        break;
    case idApplyGridCursor:
        ApplyCursor();
        break;
    case idColorModes:
        ApplyColorModes();
        break;
    case idSaveToFile:
        doSaveToFile();
        break;
    case idLoadFromFile:
        doLoadFromFile();
        break;
    case idScrollerV:
        ScrollerVChanged();
        break;
    case idScrollerH:
        ScrollerHChanged();
        break;
    case idNbLines:
        NbLinesChanged();
        break;
    case idNbColumns:
        NbColumnsChanged();
        break;
    case idRandomizeButton:
        Randomize();
        break;
    case idResetButton:
        doReset();
        break;
    // The way back from the grid: edited cells are copied into the array, while idArrayValues
    // copies the array into the cells.
    case idModulePanelChanged:
        getValuesFromControlPanel();
        break;
    default:
        TuModuleWithCtrl::CallBack(Sender, Msg, WParam, LParam);
    }
}

// ---- cells and array ----

float TpgPanel_Array_Editor_Data::ResetValueAt(int32_t k) const {
    // The reset value may be a list, repeated over the elements: with two values, element 5 takes
    // index 5 % 2 = 1, the second one. The test for an empty list also prevents a modulo by zero.
    if (!ResetValue || ResetValue->EVT->Flen <= 0) return 0;
    return ResetValue->EVT->Pvalue[k % ResetValue->EVT->Flen];
}

void TpgPanel_Array_Editor_Data::ApplyValuesToCells() {
    TuArrayEditorPanel* g = Grid();
    if (!g || !ArrayValues) return;
    TEVT& a = *ArrayValues->EVT;
    const int32_t n = g->nbLines() * g->nbColumns();
    // Elements past the array's length take the reset value.
    const int32_t len = std::max(0, a.Flen);
    // Runs to the end of the storage, not just of the length, so the unused tail holds reset
    // values too.
    for (int32_t k = len; k < a.StorageLen(); ++k)
        a.Pvalue[k] = ResetValueAt(k);
    for (int32_t k = 0; k < n && k < len; ++k)
        if (TItem* it = g->Cell(k / g->nbColumns(), k % g->nbColumns())) it->SetValue(a.Pvalue[k]);
    g->uFullPaint();
}

void TpgPanel_Array_Editor_Data::getValuesFromControlPanel() {
    TuArrayEditorPanel* g = Grid();
    if (!g || !ArrayValues) return;
    const int32_t l = L(), c = C();
    TEVT& a = *ArrayValues->EVT;
    // Cell edits come here without the patch lock, so the length must stay within the storage
    // already reserved; the clamps in L() and C() see to that.
    a.setLen(l * c);
    for (int32_t k = 0; k < l * c; ++k)
        if (const TItem* it = g->Cell(k / c, k % c)) a.Pvalue[k] = it->value;
    ArrayValues->uFullPaint();
}

void TpgPanel_Array_Editor_Data::ResetCells() {
    TuArrayEditorPanel* g = Grid();
    if (!g) return;
    // Covers the whole maximum grid, and so counts elements with nbColumnsMax. The cells in use
    // are then written again from the array, which counts with the current number of columns.
    for (int32_t i = 0; i < nbLinesMax; ++i)
        for (int32_t j = 0; j < nbColumnsMax; ++j)
            if (TItem* it = g->Cell(i, j)) it->SetValue(ResetValueAt(i * nbColumnsMax + j));
    g->uFullPaint();
}

void TpgPanel_Array_Editor_Data::doReset() {
    try {
        TPatchLock lock(*this);
        ResetCells();
        if (ArrayValues) {
            TEVT& a = *ArrayValues->EVT;
            a.setLen(L() * C());
            // Fills the whole storage, so elements beyond the current length are reset as well.
            for (int32_t k = 0; k < a.StorageLen(); ++k)
                a.Pvalue[k] = ResetValueAt(k);
        }
    } catch (const std::exception& e) {
        TraceExceptionProc("doReset", e);
    }
    // Outside the lock, and reached after an exception too, so the grid shows what the array
    // really holds.
    ApplyValuesToCells();
}

void TpgPanel_Array_Editor_Data::Randomize() {
    try {
        TPatchLock lock(*this);
        TEVT& a = *ArrayValues->EVT;
        const float coverage = RandomizeCoverage ? RandomizeCoverage->EVT->GetValue() : 1;
        // Two draws per element: the first is compared with the coverage to decide whether the
        // element changes, the second is its new value. Elements not chosen keep theirs.
        for (int32_t k = 0; k < a.Flen; ++k)
            if (RandomFloat() <= coverage) a.Pvalue[k] = RandomFloat();
    } catch (const std::exception& e) {
        TraceExceptionProc("Randomize", e);
    }
    ApplyValuesToCells();
}

// ---- sizes ----

void TpgPanel_Array_Editor_Data::NbLinesChanged() {
    // While the patch loads, the array is left alone and only the grid takes the new size.
    if (!(Patch() && Patch()->loading())) {
        TPatchLock lock(*this);
        nbLines->SetValueNoCallBack(float(L()));
        // Lines are stored one after the other, so changing their number only cuts or extends the
        // end. With 2 columns, going from 4 lines to 3 sets the length to 6 and drops the last two
        // values.
        ArrayValues->EVT->setLen(L() * C());
    }
    ApplySize();
}

void TpgPanel_Array_Editor_Data::NbColumnsChanged() {
    TuArrayEditorPanel* g = Grid();
    const int32_t l = L(), c = C();
    if (!(Patch() && Patch()->loading()) && g && ArrayValues->EVT->Flen != l * c) {
        TPatchLock lock(*this);
        nbColumns->SetValueNoCallBack(float(c));
        TEVT& a = *ArrayValues->EVT;
        // The grid still has the old column count here, while the slider already has the new one.
        // ApplySize must therefore run after the values have been moved.
        const int32_t c0 = g->nbColumns();
        // Each line keeps its values in their columns.
        if (c > c0) {
            // Adds one column at a time, from the first line down, and the index allows for the
            // zeros already inserted. From 2 to 3 columns with 2 lines, k is 2 and the zeros go in
            // at 2 and 5: a b c d becomes a b 0 c d 0.
            for (int32_t k = c0; k < c; ++k)
                for (int32_t r = 0; r < l; ++r)
                    a.InsertValue((r + 1) * k + r, 0);
        } else {
            // Removes the last column first, and the index allows for the elements already
            // deleted. From 3 to 2 columns with 2 lines, k is 2 and the deletions are at 2 and 4:
            // a b x c d y becomes a b c d.
            for (int32_t k = c0 - 1; k >= c; --k)
                for (int32_t r = 0; r < l; ++r)
                    a.DeleteValue((r + 1) * k);
        }
        // Settles the length even when the array did not match the old grid size.
        a.setLen(l * c);
    }
    ApplySize();
}

void TpgPanel_Array_Editor_Data::ApplySize() {
    TuArrayEditorPanel* g = Grid();
    if (!g) return;
    // Writes the truncated and clamped sizes back to the sliders, without a callback since this
    // method is itself reached from their callbacks.
    nbLines->SetValueNoCallBack(float(L()));
    nbColumns->SetValueNoCallBack(float(C()));
    // Back to the first line, as the line shown on top may no longer exist in a smaller grid.
    g->startVisibleLine = 0;
    g->SetNbLines(L());
    g->SetNbColumns(C());
    if (L() == 0) g->VScrollerPosPc = 0;
    g->SizeChanged();
    g->ApplyLayouts();
    // Must follow SetNbLines and SetNbColumns, because the number of cells filled is taken from
    // the grid.
    ApplyValuesToCells();
    ApplyCellsCaptions();
    ApplyHeaders();
    ApplyCursor();
}

// ---- captions, colours, precision, cursor, scrollers ----

void TpgPanel_Array_Editor_Data::ApplyHeaders() {
    if (TuArrayEditorPanel* g = Grid(); g && LineHeadersCaption && ColumnHeadersCaption)
        g->setHeaders(LineHeadersCaption->EVT->GetText(), ColumnHeadersCaption->EVT->GetText());
}

void TpgPanel_Array_Editor_Data::ApplyColorModes() {
    // The caps match the last entry of each list, 3 for the cells and 1 for the headers, so the
    // casts stay within the listed modes.
    CellsColorMode = TCellsColorMode(std::min(3, IndexOf(CellsColorModeCB)));
    LineHeadersColorMode = THeadersColorMode(std::min(1, IndexOf(LineHeadersColorModeCB)));
    ColumnHeadersColorMode = THeadersColorMode(std::min(1, IndexOf(ColumnHeadersColorModeCB)));
    if (TuArrayEditorPanel* g = Grid()) g->uFullPaint();
}

void TpgPanel_Array_Editor_Data::ApplyPrecision() {
    if (TuArrayEditorPanel* g = Grid()) {
        const int32_t i = IndexOf(Precision);
        // Entries 0 to 5 match the number of decimals, from "integer" to "x.xxxxx"; entry 6,
        // "optimal", uses %g.
        g->setFormatString(i <= 5 ? GetFloatFormat(i) : "%g");
        g->uFullPaint();
    }
}

void TpgPanel_Array_Editor_Data::ApplyCursor() {
    TuArrayEditorPanel* g = Grid();
    if (!g) return;
    g->cursorMode = TCursorMode(std::min(2, IndexOf(cursorModeCB)));
    // The grid receives the wrapped position, counted in lines, columns or cells according to the
    // mode set just before.
    g->SetCursorPosition(FillCursorOut());
    g->uFullPaint();
}

int32_t TpgPanel_Array_Editor_Data::FillCursorOut() {
    if (!cursorPos || !cursorOut || !ArrayValues) return -1;
    int32_t p = Trunc(cursorPos->EVT->GetValue());
    try {
        TEVT& out = *cursorOut->EVT;
        if (p < 0) {
            out.setLen(0);
            return p;
        }
        const TEVT& a = *ArrayValues->EVT;
        const int32_t l = L(), c = C();
        // The array can be shorter than the grid, for example after a preset of another size. The
        // outlet then keeps its last content, and the position is returned without wrapping.
        if (l * c > a.Flen) return p;
        switch (IndexOf(cursorModeCB)) {
        case 0:
            // The max keeps the modulo from dividing by zero when there are no lines; the other
            // modes do the same.
            p %= std::max(1, l);
            out.setLen(c);
            for (int32_t j = 0; j < c; ++j)
                out.Pvalue[j] = a.Pvalue[p * c + j];
            break;
        case 1:
            p %= std::max(1, c);
            out.setLen(l);
            for (int32_t i = 0; i < l; ++i)
                out.Pvalue[i] = a.Pvalue[p + i * c];
            break;
        default:
            p %= std::max(1, l * c);
            out.setLen(1);
            out.Pvalue[0] = a.Flen > 0 ? a.Pvalue[p] : 0;
        }
    } catch (const std::exception& e) {
        TraceExceptionProc("FillCursorOut", e);
    }
    return p;
}

void TpgPanel_Array_Editor_Data::setLastClickedIndexes(int32_t ALine, int32_t AColumn) {
    if (clickedLine) clickedLine->SetValue(float(ALine), true);
    if (clickedColumn) clickedColumn->SetValue(float(AColumn), true);
    if (clickedIndex) clickedIndex->SetValue(float(std::max(-1, (ALine - 1) * C() + AColumn - 1)), true);
}

void TpgPanel_Array_Editor_Data::SetScrollerV(float APos) {
    // Set without a callback, so that a position coming from the grid does not return to it
    // through ScrollerVChanged.
    if (ScrollerV) ScrollerV->SetValueNoCallBack(APos);
}

void TpgPanel_Array_Editor_Data::SetScrollerH(float APos) {
    if (ScrollerH) ScrollerH->SetValueNoCallBack(APos);
}

void TpgPanel_Array_Editor_Data::ScrollerVChanged() {
    TuArrayEditorPanel* g = Grid();
    if (!g || !ScrollerV) return;
    ScrollerV->EVT->setLen(1);
    // The position is that of the scroller's start, so its own size limits it: a size of 0.25
    // allows at most 0.75. The outer max keeps 0 as the lowest position.
    g->VScrollerPosPc = std::max(0.0f, std::min(ScrollerV->EVT->GetValue(), 1 - g->VScrollerSizePc));
    g->ApplyVScroller();
}

void TpgPanel_Array_Editor_Data::ScrollerHChanged() {
    TuArrayEditorPanel* g = Grid();
    if (!g || !ScrollerH) return;
    ScrollerH->EVT->setLen(1);
    const float v = std::min(1.0f, ScrollerH->EVT->GetValue());
    // Turns the 0 to 1 position into a negative offset in pixels: content 500 wide in a grid of
    // 200, at 0.5, gives -150.
    g->SetScrollPositionX(-v * (g->CalcContentWidth() - g->GetWidth()));
}

// ---- presets ----

void TpgPanel_Array_Editor_Data::SavePreset(TuMemIniFile& AIniFile, const std::string& context,
                                            int32_t AScope) {
    TuModuleWithCtrl::SavePreset(AIniFile, context, AScope);
    TuArrayEditorPanel* g = Grid();
    if (!g || !ArrayValues) return;
    TEVT& a = *ArrayValues->EVT;
    TDataArray d;
    if (IsString()) {
        // The text as its character codes.
        for (char16_t ch : a.GetText16())
            d.push_back(float(ch));
    } else {
        for (int32_t k = 0; k < a.Flen; ++k)
            d.push_back(a.Pvalue[k]);
    }
    // LoadPreset reads with the same section and key, so the two must be changed together.
    AIniFile.WriteDataArray(context + g->PresetUIDStr, "TAB", d);
}

void TpgPanel_Array_Editor_Data::LoadPreset(TuMemIniFile& AIniFile, const std::string& context,
                                            float AFadeTime, int32_t AScope, int32_t AShape) {
    TuModuleWithCtrl::LoadPreset(AIniFile, context, AFadeTime, AScope, AShape);
    TuArrayEditorPanel* g = Grid();
    if (!g || !ArrayValues) return;
    try {
        TPatchLock lock(*this);
        TDataArray d;
        AIniFile.ReadDataArray(context + g->PresetUIDStr, "TAB", d);
        TEVT& a = *ArrayValues->EVT;
        if (IsString()) {
            std::u16string t;
            // The clamp keeps each number within what a char16_t can hold before the conversion.
            for (float v : d)
                t.push_back(char16_t(std::clamp(v, 0.0f, 65535.0f)));
            a.SetText16(t);
        } else {
            // The storage only grows: cell edits resize the array without the
            // lock, which must never move the storage the block reads.
            if (int32_t(d.size()) > a.StorageLen()) a.setMaxLen(int32_t(d.size()));
            // The length comes from the preset and may differ from L() * C(); ApplyValuesToCells
            // copies only the elements that exist in both.
            a.setLen(int32_t(d.size()));
            for (size_t k = 0; k < d.size(); ++k)
                a.Pvalue[k] = d[k];
        }
    } catch (const std::exception& e) {
        TraceExceptionProc("LoadPreset", e);
    }
    ApplyValuesToCells();
}

// ---- the string editor ----

void TpgPanel_Array_Editor_String::onQuery() {
    TpgPanel_Array_Editor_Data::onQuery();
    SetCaption("Array Editor String");
}

void TpgPanel_Array_Editor_String::CreateEditorPanel() {
    TuModuleOwner* owner = Patch();
    const float x = owner ? owner->GetControlPanelBestXPos() : 2.0f;
    const float y = owner ? owner->GetControlPanelBestYPos() : 2.0f;
    auto* p = new TuArrayEditorPanel(this, this, nbLinesMax, nbColumnsMax, x, y, 160, 160, itString);
    p->FModuleParent = this;
    p->SetGlobalColor(Palette(clTextFlow), -1);
    panCtrl = p;
    p->SetVisible(true);
}

void TpgPanel_Array_Editor_String::CreateArrayValues() {
    // Reported directly, so the handler may run on the thread that set the text;
    // ApplyValuesToCells checks for that.
    ArrayValues = AddTextInlet(*this, "comma text", "", true, idArrayValues, TInletReport::Direct);
    SetTerm(ArrayValues, true, true, true);
}

void TpgPanel_Array_Editor_String::CreateControls() {
    // Set before the inherited creation, so that whatever it runs already sees a string editor.
    FIsString = true;
    TpgPanel_Array_Editor_Data::CreateControls();
    FModuleBackColor = Palette(clTextModuleColor);
    HasSaveInPresetOptions = LongBoolTrue;
    SavedInPreset = 0;
    HasRandomizeOption = CanRandomize = 0;
    // The number controls are hidden rather than removed, so inherited code that reads them still
    // finds them. Any of them may be null here.
    for (TuFader* f :
         {static_cast<TuFader*>(Precision), ResetValue, RandomizeCoverage, findFaderByCaption("randomize")})
        if (f) {
            SetTerm(f, false, false, false);
            SetLocation(f, IsInvisible);
        }
    if (cursorOut) {
        // The inherited creation made this outlet for numbers, so it is switched to text here.
        cursorOut->EVT->FlowType = TEXT;
        cursorOut->EVT->SetText("");
    }
    // The text starts empty; this gives it one empty item for each cell in use.
    doReset();
}

void TpgPanel_Array_Editor_String::ResetCells() {
    if (TuArrayEditorPanel* g = Grid())
        for (int32_t i = 0; i < nbLinesMax; ++i)
            for (int32_t j = 0; j < nbColumnsMax; ++j)
                if (TItem* it = g->Cell(i, j)) it->caption.clear();
}

void TpgPanel_Array_Editor_String::doReset() {
    try {
        TPatchLock lock(*this);
        ResetCells();
        const int32_t n = L() * C();
        // n items need n - 1 commas: a grid of 2 by 2 gets three. Zero cells are handled apart, as
        // n - 1 would turn into a huge size.
        SetText(ArrayValues, n > 0 ? std::string(size_t(n - 1), ',') : std::string());
    } catch (const std::exception& e) {
        TraceExceptionProc("doReset", e);
    }
    ApplyValuesToCells();
}

void TpgPanel_Array_Editor_String::ApplyValuesToCells() {
    TuArrayEditorPanel* g = Grid();
    if (!g || !ArrayValues) return;
    // A wire may set the text on a patch thread; the grid changes on the main thread.
    if (!IsMainThread()) {
        if (TuMessagesHandler* h = MessagesHandler(qtMain))
            h->uPostMessage(this, this, MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this)),
                            MsgControl, idArrayValues, 0, 0);
        return;
    }
    const std::vector<std::string> items = SplitCommaText(ArrayValues->EVT->GetText(), true);
    const int32_t c = g->nbColumns();
    // Cells without an item are emptied, while the number editor leaves such cells as they are.
    // Items beyond the grid are ignored.
    for (int32_t k = 0; k < g->nbLines() * c; ++k)
        if (TItem* it = g->Cell(k / c, k % c)) it->caption = size_t(k) < items.size() ? items[size_t(k)] : "";
    g->uFullPaint();
}

// Rebuilds the text from the captions, line by line, in the order ApplyValuesToCells reads it. The
// sizes are parameters because the callers pass the new ones before the grid has them.
void TpgPanel_Array_Editor_String::TextFromCells(int32_t ALines, int32_t AColumns) {
    TuArrayEditorPanel* g = Grid();
    if (!g) return;
    std::vector<std::string> items;
    for (int32_t i = 0; i < ALines; ++i)
        for (int32_t j = 0; j < AColumns; ++j)
            if (const TItem* it = g->Cell(i, j)) items.push_back(it->caption);
    SetText(ArrayValues, items.empty() ? std::string() : JoinCommaText(items, true));
}

void TpgPanel_Array_Editor_String::getValuesFromControlPanel() {
    {
        // A longer text may move the storage that the patch's block reads.
        TModuleEditGuard guard(this);
        TextFromCells(L(), C());
    }
    if (TuArrayEditorPanel* g = Grid()) g->uFullPaint();
}

void TpgPanel_Array_Editor_String::NbLinesChanged() {
    if (!(Patch() && Patch()->loading())) {
        TPatchLock lock(*this);
        // The captions are found by line and column, so no items have to be moved as in the number
        // editor. It must run before ApplySize, which writes the cells again from this text.
        TextFromCells(L(), C());
    }
    ApplySize();
}

void TpgPanel_Array_Editor_String::NbColumnsChanged() {
    if (!(Patch() && Patch()->loading())) {
        TPatchLock lock(*this);
        nbColumns->SetValueNoCallBack(float(C()));
        TextFromCells(L(), C());
    }
    ApplySize();
}

int32_t TpgPanel_Array_Editor_String::FillCursorOut() {
    if (!cursorPos || !cursorOut || !ArrayValues) return -1;
    int32_t p = Trunc(cursorPos->EVT->GetValue());
    // Cleared first, so each early return below leaves the outlet empty instead of showing an old
    // selection.
    cursorOut->EVT->SetText("");
    if (p < 0) {
        cursorOut->EVT->setLen(0);
        return p;
    }
    const std::vector<std::string> items = SplitCommaText(ArrayValues->EVT->GetText(), true);
    const int32_t l = L(), c = C();
    if (int32_t(items.size()) < l * c) return p;
    std::vector<std::string> out;
    if (IndexOf(cursorModeCB) == 1) {
        p %= std::max(1, c);
        for (int32_t k = p; k < int32_t(items.size()); k += std::max(1, c))
            out.push_back(items[size_t(k)]);
    } else {
        p %= std::max(1, l);
        for (int32_t j = 0; j < c; ++j)
            out.push_back(items[size_t(p * c + j)]);
    }
    cursorOut->EVT->SetText(out.empty() ? std::string() : JoinCommaText(out, true));
    return p;
}

} // namespace tarvo
