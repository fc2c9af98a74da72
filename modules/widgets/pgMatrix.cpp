// The panel matrix and the audio and MIDI mix matrices.
#include "modules/widgets/pgMatrix.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "controls/standard/uFader.h"
#include "controls/standard/uListbox.h"
#include "controls/standard/uVuMeter.h"
#include "core/base/uMaths.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/model/uEVT.h"
#include "core/model/uMix.h"
#include "modules/controls/pgControlInlets.h"
#include "modules/operators/pgAudioModule.h"

namespace tarvo {

namespace {

// A missing list, or one with no entry selected (a negative index), counts as entry 0: "switch"
// for the matrix type, "disabled" for the exclusive mode.
int32_t IndexOf(const TuListBox* L) {
    return L ? std::max(0, L->getItemIndex()) : 0;
}

// Suggests 8 lines by 2 columns and accepts 1 to 4096 of each. The mix matrices use the same
// question and reduce larger answers afterwards in QuerySizes.
void QueryOf(TuModule& M, const char* ACaption, const char* ALines, const char* AColumns) {
    M.SetCaption(ACaption);
    M.QueryLabel1 = ALines;
    M.QueryDefaultValue1 = 8;
    M.QueryMinValue1 = 1;
    M.QueryMaxValue1 = 4096;
    M.QueryLabel2 = AColumns;
    M.QueryDefaultValue2 = 2;
    M.QueryMinValue2 = 1;
    M.QueryMaxValue2 = 4096;
}

} // namespace

// ---- the panel matrix ----

void TpgPanel_Matrix::onQuery() {
    QueryOf(*this, "Panel Matrix", "Number of lines max", "Number of columns max");
}

void TpgPanel_Matrix::CreateEditorPanel() {
    TuModuleOwner* owner = Patch();
    const float x = owner ? owner->GetControlPanelBestXPos() : 2.0f;
    const float y = owner ? owner->GetControlPanelBestYPos() : 2.0f;
    // Created as a fader grid whatever the list says; ApplyMatrixType sets the chosen type at the
    // end of CreateMatrixControls.
    auto* p = new TuArrayEditorPanel(this, this, nbLinesMax, nbColumnsMax, x, y, 160, 160, itFader);
    p->FModuleParent = this;
    panCtrl = p;
    p->SetVisible(true);
}

// Builds what all three matrices share. The mix matrices call it after making their jacks and then
// set their own module colour, since this sets the interface colour.
void TpgPanel_Matrix::CreateMatrixControls() {
    typeCB = AddListInlet(*this, "matrix type", "switch,fader", 0, idMatrixType, TInletReport::Posted);
    SetTerm(typeCB, true, false, true);
    // Shares its id with "matrix type". A change of mode needs no work of its own, because the
    // mode is read from the list each time it is applied.
    exclusiveModeCB = AddListInlet(*this, "exclusive mode", "disabled,per line,per column,all", 0,
                                   idMatrixType, TInletReport::Posted);
    SetTerm(exclusiveModeCB, true, false, true);
    TpgPanel_Array_Editor_Data::CreateControls();
    FModuleBackColor = Palette(clInterfaceDesignModuleColor);
    HasSaveInPresetOptions = SavedInPreset = LongBoolTrue;
    HasRandomizeOption = CanRandomize = LongBoolTrue;
    if (Precision) {
        SetTerm(Precision, false, false, false);
        SetLocation(Precision, IsInvisible);
    }
    if (cellsCaption) {
        SetTerm(cellsCaption, true, false, false);
        SetLocation(cellsCaption, InModulePanel);
        SetSeparator(cellsCaption, true, "captions");
    }
    if (LineHeadersCaption) SetSeparator(LineHeadersCaption, false, "");
    ApplyMatrixType();
}

void TpgPanel_Matrix::CreateControls() {
    CreateMatrixControls();
}

// IndexOf accepts the cleared pointers and falls back to entry 0.
void TpgPanel_Matrix::ForgetControl(const TuFader* AControl) {
    TpgPanel_Array_Editor_Data::ForgetControl(AControl);
    if (typeCB == AControl) typeCB = nullptr;
    if (exclusiveModeCB == AControl) exclusiveModeCB = nullptr;
}

void TpgPanel_Matrix::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    // Without a grid there is nothing to apply captions or type to, so the message goes to the
    // base class.
    if (!IsDestroyed() && LParam == 0 && Grid()) {
        if (WParam == idCellsCaptions) {
            ApplyCellsCaptions();
            return;
        }
        if (WParam == idMatrixType) {
            ApplyMatrixType();
            return;
        }
    }
    TpgPanel_Array_Editor_Data::CallBack(Sender, Msg, WParam, LParam);
}

void TpgPanel_Matrix::ApplyMatrixType() {
    if (TuArrayEditorPanel* g = Grid()) {
        // The list has two entries, so the index is capped at 1 before the cast.
        g->setType(TItemType(std::min(1, IndexOf(typeCB))));
        g->uFullPaint();
    }
}

void TpgPanel_Matrix::ApplyCellsCaptions() {
    if (TuArrayEditorPanel* g = Grid(); g && cellsCaption) g->SetCellsCaptions(cellsCaption->EVT->GetText());
}

void TpgPanel_Matrix::EraseLine(int32_t ALine) {
    TEVT& a = *ArrayValues->EVT;
    const int32_t c = C();
    for (int32_t j = 0; j < c; ++j)
        if (ALine * c + j < a.Flen) a.Pvalue[ALine * c + j] = 0;
    ApplyValuesToCells();
}

void TpgPanel_Matrix::EraseColumn(int32_t AColumn) {
    TEVT& a = *ArrayValues->EVT;
    // At least 1, because the loop steps by this number and would not end with 0 columns. With 3
    // columns, column 1 clears elements 1, 4, 7 and so on.
    const int32_t c = std::max(1, C());
    for (int32_t k = AColumn; k < a.Flen; k += c)
        a.Pvalue[k] = 0;
    ApplyValuesToCells();
}

// Clears the whole array, including elements beyond the current lines and columns.
void TpgPanel_Matrix::EraseAll() {
    TEVT& a = *ArrayValues->EVT;
    for (int32_t k = 0; k < a.Flen; ++k)
        a.Pvalue[k] = 0;
    ApplyValuesToCells();
}

// Changes the array only; the caller has to run ApplyValuesToCells before the grid shows it. A
// position outside the array is ignored.
void TpgPanel_Matrix::setLineColValue(float AValue, int32_t ALine, int32_t AColumn) {
    TEVT& a = *ArrayValues->EVT;
    const int32_t k = ALine * C() + AColumn;
    if (k >= 0 && k < a.Flen) a.Pvalue[k] = AValue;
}

// Clears the line, the column or everything around the given cell, the cell itself included, so
// its new value has to be written after this call.
void TpgPanel_Matrix::ApplyExclusiveMode(int32_t ALine, int32_t AColumn) {
    switch (IndexOf(exclusiveModeCB)) {
    case 1:
        EraseLine(ALine);
        break;
    case 2:
        EraseColumn(AColumn);
        break;
    case 3:
        EraseAll();
        break;
    default:
        break;
    }
}

// Respects the exclusive mode: one cell is set per line, per column or in the whole matrix, and
// without a mode each cell is drawn separately. Switches get 1, faders a random level.
void TpgPanel_Matrix::Randomize() {
    if (!ArrayValues) return;
    const bool fader = IndexOf(typeCB) == 1;
    const int32_t l = L(), c = C();
    // The cap matters if RandomFloat returns exactly 1: with n = 4 that would give 4, one past the
    // last index. 0.6 gives 2.4, cut to 2.
    auto pick = [](int32_t n) { return std::min(n - 1, int32_t(RandomFloat() * float(n))); };
    auto value = [&] { return fader ? RandomFloat() : 1.0f; };
    LockPatch();
    try {
        TEVT& a = *ArrayValues->EVT;
        switch (IndexOf(exclusiveModeCB)) {
        case 1:
            // The test for c > 0 keeps pick from being called with 0, which would return -1. The
            // case below guards its lines the same way.
            for (int32_t i = 0; i < l && c > 0; ++i) {
                EraseLine(i);
                setLineColValue(value(), i, pick(c));
            }
            break;
        case 2:
            for (int32_t j = 0; j < c && l > 0; ++j) {
                EraseColumn(j);
                setLineColValue(value(), pick(l), j);
            }
            break;
        case 3:
            EraseAll();
            if (l * c > 0) {
                const int32_t k = pick(l * c);
                if (k < a.Flen) a.Pvalue[k] = value();
            }
            break;
        default: {
            // Switches start from an empty matrix, so cells outside the coverage end up off.
            // Faders outside the coverage keep their value.
            if (!fader) EraseAll();
            // The share of cells to redraw, 1 when the control is missing. At 0.25 about a quarter
            // of the faders change; a switch that is drawn is rounded to 0 or 1, so about one in
            // eight ends up on.
            const float coverage = RandomizeCoverage ? RandomizeCoverage->EVT->GetValue() : 1;
            for (int32_t k = 0; k < a.Flen; ++k)
                if (RandomFloat() <= coverage)
                    a.Pvalue[k] = fader ? RandomFloat() : std::nearbyint(RandomFloat());
        }
        }
    } catch (const std::exception& e) {
        // The exception is traced and not passed on, so the unlock below is still reached.
        TraceExceptionProc("Randomize", e);
    }
    unLockPatch();
    // Setting single cells changed only the array, so the grid is brought up to date here, after
    // the patch is unlocked.
    ApplyValuesToCells();
}

// ---- the audio mix matrix ----

TpgAudio_Mix_Matrix::TpgAudio_Mix_Matrix(TuComponent* AOwner, float L, float T, int32_t QIdx1, int32_t QIdx2,
                                         bool AIsAbstractModule)
    : TpgPanel_Matrix(AOwner, L, T, QIdx1, QIdx2, AIsAbstractModule) {}

TpgAudio_Mix_Matrix::~TpgAudio_Mix_Matrix() = default;

void TpgAudio_Mix_Matrix::onQuery() {
    QueryOf(*this, "Audio Mix Matrix", "Number of inputs max (lines)", "Number of outputs max (max)");
}

// Reduces the sizes from the base class to MixMatrixMaxJacks. One warning covers both directions.
void TpgAudio_Mix_Matrix::QuerySizes(int32_t& ALines, int32_t& AColumns) {
    TpgPanel_Matrix::QuerySizes(ALines, AColumns);
    if (ALines > MixMatrixMaxJacks || AColumns > MixMatrixMaxJacks)
        TraceWarningModule("mix matrix limited to 144 inputs and outputs", "");
    ALines = std::min(ALines, MixMatrixMaxJacks);
    AColumns = std::min(AColumns, MixMatrixMaxJacks);
}

void TpgAudio_Mix_Matrix::CreateControls() {
    // Comes first, because the jacks and the table of old gains are sized from these two numbers.
    QuerySizes(nbLinesMax, nbColumnsMax);
    CreateAudioInlets(*this, input, nbLinesMax);
    CreateAudioOutlets(*this, output, nbColumnsMax);
    CreateMatrixControls();
    FModuleBackColor = Palette(clAudioModuleColor);
    // One remembered gain per possible cell, starting at 0, so a cell that is already open at the
    // start rises from silence.
    OldCoeff.assign(size_t(nbLinesMax) * size_t(nbColumnsMax), 0.0f);
    Gain = std::make_unique<TEVT>(this, std::max(1, EVTBlockSize()));
    OutTmp = std::make_unique<TEVT>(this, std::max(1, EVTBlockSize()));
    DontNeedProcess = false;
}

// The entry becomes null but stays in the list, so the other jacks keep their line and column
// numbers. Process skips null entries.
void TpgAudio_Mix_Matrix::ForgetControl(const TuFader* AControl) {
    TpgPanel_Matrix::ForgetControl(AControl);
    for (auto* v : {&input, &output})
        for (TuVuMeter*& m : *v)
            if (m == AControl) m = nullptr;
}

// Each output is the sum of the inputs, each multiplied by its cell. The outputs are cleared
// first, even when the function then returns early, so no sound of the previous block is left on
// them.
void TpgAudio_Mix_Matrix::Process() {
    TuArrayEditorPanel* g = Grid();
    for (TuVuMeter* m : output)
        if (m) m->EVT->ClearAudio();
    if (!g || !Gain || !OutTmp) return;
    // The grid's current size can differ from the number of jacks, so the smaller one limits each
    // loop.
    const int32_t l = std::min(L(), int32_t(input.size())), c = std::min(C(), int32_t(output.size()));
    for (int32_t j = 0; j < c; ++j) {
        if (!output[size_t(j)]) continue;
        for (int32_t i = 0; i < l; ++i) {
            const TItem* it = g->Cell(i, j);
            // Indexed with the maximum number of columns, not the current C(), so a resized grid
            // does not mix up the gains of different cells. With nbColumnsMax 8, cell (2, 3) is
            // element 19.
            float& old = OldCoeff[size_t(i) * size_t(nbColumnsMax) + size_t(j)];
            // A missing cell counts as 0. A cell that has just been set to 0 still passes the test
            // below while its old gain is above 0, so it can fade out instead of being cut off.
            const float v = it ? it->value : 0;
            // Cells silent now and in the last block cost nothing.
            if ((v == 0 && old == 0) || !input[size_t(i)]) continue;
            // Fills Gain with a ramp from the old gain towards v, so that a changed cell does not
            // cause a jump in the sound.
            SmoothValueToEVT(old, *Gain, v, 0.99f);
            MultiplyEVTs(*input[size_t(i)]->EVT, *Gain, *OutTmp);
            output[size_t(j)]->EVT->AddEVT(*OutTmp);
        }
    }
}

// ---- the MIDI mix matrix ----

TpgMIDI_Mix_Matrix::TpgMIDI_Mix_Matrix(TuComponent* AOwner, float L, float T, int32_t QIdx1, int32_t QIdx2,
                                       bool AIsAbstractModule)
    : TpgPanel_Matrix(AOwner, L, T, QIdx1, QIdx2, AIsAbstractModule) {}

TpgMIDI_Mix_Matrix::~TpgMIDI_Mix_Matrix() = default;

void TpgMIDI_Mix_Matrix::onQuery() {
    QueryOf(*this, "MIDI Mix Matrix", "Number of inputs max (lines)", "Number of outputs max (max)");
}

void TpgMIDI_Mix_Matrix::QuerySizes(int32_t& ALines, int32_t& AColumns) {
    TpgPanel_Matrix::QuerySizes(ALines, AColumns);
    if (ALines > MixMatrixMaxJacks || AColumns > MixMatrixMaxJacks)
        TraceWarningModule("mix matrix limited to 144 inputs and outputs", "");
    ALines = std::min(ALines, MixMatrixMaxJacks);
    AColumns = std::min(AColumns, MixMatrixMaxJacks);
}

// The jacks are made before the shared controls, and the lists are in jack order: entry i belongs
// to line i, entry j to column j.
void TpgMIDI_Mix_Matrix::CreateControls() {
    QuerySizes(nbLinesMax, nbColumnsMax);
    // A rebuild runs this again: the lists hold only the controls made now.
    input.clear();
    output.clear();
    for (int32_t i = 0; i < nbLinesMax; ++i) {
        TuFader* f = TuFader::CreateMIDIFader(this, "midi in " + std::to_string(i + 1), 2.0f, 0);
        registerControl(f, true, false, true);
        if (i == 0) SetSeparator(f, true, "inputs");
        input.push_back(f);
    }
    for (int32_t j = 0; j < nbColumnsMax; ++j) {
        TuFader* f = TuFader::CreateMIDIFader(this, "midi out " + std::to_string(j + 1), 2.0f, 0);
        registerControl(f, false, true, true);
        if (j == 0) SetSeparator(f, true, "outputs");
        output.push_back(f);
    }
    CreateMatrixControls();
    // Replaces the interface colour set by CreateMatrixControls, so it has to follow that call.
    FModuleBackColor = Palette(clMIDIModuleColor);
    OutTmp = std::make_unique<TEVT>(this, 16);
    DontNeedProcess = false;
}

// Null entries keep their place in the list, as in the audio matrix, and Process steps over them.
void TpgMIDI_Mix_Matrix::ForgetControl(const TuFader* AControl) {
    TpgPanel_Matrix::ForgetControl(AControl);
    for (auto* v : {&input, &output})
        for (TuFader*& f : *v)
            if (f == AControl) f = nullptr;
}

// Outputs are emptied at the start of each block, so messages are not sent twice. Each output then
// collects the messages of its open cells line by line, those of the first input before those of
// the second.
void TpgMIDI_Mix_Matrix::Process() {
    for (TuFader* f : output)
        if (f) f->EVT->setLen(0);
    TuArrayEditorPanel* g = Grid();
    if (!g || !OutTmp) return;
    const int32_t l = std::min(L(), int32_t(input.size())), c = std::min(C(), int32_t(output.size()));
    for (int32_t j = 0; j < c; ++j) {
        if (!output[size_t(j)]) continue;
        for (int32_t i = 0; i < l; ++i) {
            const TItem* it = g->Cell(i, j);
            const float v = it ? it->value : 0;
            // A cell at 0 lets nothing through, not even messages other than notes; it does not
            // send notes with velocity 0.
            if (v == 0 || !input[size_t(i)] || input[size_t(i)]->EVT->Flen <= 0) continue;
            // Messages other than notes pass unchanged.
            ScaleMIDIVelocity(*input[size_t(i)]->EVT, *OutTmp, v);
            // Appended rather than assigned, so that several inputs can feed one output in the
            // same block.
            AppendEVT(*output[size_t(j)]->EVT, *OutTmp);
        }
    }
}

} // namespace tarvo
