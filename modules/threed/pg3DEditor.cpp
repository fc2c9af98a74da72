// The 3-D editor: the SysEx editor's grid typed as floats, one row per
// coordinate, the input shown in it and the output read back from it.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/base/uBasicUtils.h"
#include "core/ini/uMemIniFile.h"
#include "core/model/uColors.h"
#include "core/model/uFlowTypes.h"
#include "modules/threed/pg3DPoints.h"

namespace tarvo {

namespace {
constexpr intptr_t idShowEditor = 9966255;
constexpr intptr_t idInputChanged = 1, idNumPoints = 2;
} // namespace

void Tpg3D_Editor::onQuery() {
    QueryLabel1 = "Number of 3D points max";
    QueryDefaultValue1 = 32;
    QueryMinValue1 = 2;
    QueryMaxValue1 = 256;
}

void Tpg3D_Editor::CreateControls() {
    // The base class creates the controls first; the lines below retype them from SysEx to float
    // arrays.
    TpgMIDI_Sysex_Editor::CreateControls();
    SetBackColor(Palette(clArrayModuleColor));
    DontNeedProcess = true;
    isInteger = false;
    FormatString = "%g";
    SysEx->SetCaption("3D array in");
    SysEx->SetFlowType(ARRAY);
    SysEx->IsHexadecimal = 0;
    SysEx->FormatString = "%g";
    SysEx->EVT->MinMaxNoLimit = LongBoolTrue;
    SysEx->AllowZeroLenAsInput = LongBoolTrue;
    size->SetCaption("num of points");
    SysExOut->SetCaption("3D array out");
    SysExOut->SetFlowType(ARRAY);
    SysExOut->FormatString = "%g";
    SetTerm(send, false, false, false);
    SetLocation(send, IsInvisible);
    // The maximum number of points, with what its change does.
    size->SetValueNoCallBack(float(maxsize / 3));
    size->DefaultValue = float(maxsize / 3);
    // Setting the value above starts nothing, so the output gets its length through this direct
    // call.
    CallBack(this, MsgControl, idNumPoints, 0);
}

// Handles three ids, and those only with LParam 0; other calls go to the SysEx editor. Opening the
// editor returns before the edit guard is taken.
void Tpg3D_Editor::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (LParam != 0 || (WParam != idInputChanged && WParam != idNumPoints && WParam != idShowEditor)) {
        TpgMIDI_Sysex_Editor::CallBack(Sender, Msg, WParam, LParam);
        return;
    }
    if (WParam == idShowEditor) { // the grid exists from now on
        OpenEditor();
        return;
    }
    TModuleEditGuard g(this);
    if (g.Refused()) return;
    TEVT& out = *SysExOut->EVT;
    switch (WParam) {
    case idInputChanged:
        if (!GridExists()) return;
        // The order matters: FillForm sets the number of cells from the input, the output takes
        // that length, and GetFromForm fills no more than the output holds. Eight input values
        // give 6 cells and 2 points.
        FillForm();
        size->SetValueNoCallBack(float(Cells.size() / 3));
        out.setLen(int32_t(Cells.size()));
        GetFromForm();
        break;
    case idNumPoints: {
        int64_t n = 0;
        // A point takes three floats, and a negative count is raised to 0 below.
        if (!RoundToInt64(3.0 * size->EVT->GetValue(), n)) return;
        out.setLen(BoundLen(std::max<int64_t>(n, 0)));
        FillForm();
        break;
    }
    default:
        break;
    }
}

std::string Tpg3D_Editor::RowLabel(int32_t Row) {
    // Row 4 is Y1: 4 % 3 picks Y and 4 / 3 is point 1.
    return std::string(1, "XYZ"[Row % 3]) + std::to_string(Row / 3);
}

void Tpg3D_Editor::FillForm() {
    if (!GridExists()) return;
    const TEVT& in = *SysEx->EVT;
    // Whole points only, and no more rows than maxsize.
    const int32_t rows = std::min(maxsize, 3 * (std::max(in.Flen, 0) / 3));
    Cells.assign(size_t(rows), std::string());
    for (int32_t i = 0; i < rows; ++i) {
        char s[32];
        // The output is read back from this text, so values pass on with six significant digits:
        // 0.12345678 becomes 0.123457.
        std::snprintf(s, sizeof s, "%g", double(in.Pvalue[i]));
        Cells[size_t(i)] = s;
    }
    ShowCells();
}

void Tpg3D_Editor::GetFromForm() {
    if (!GridExists()) return;
    TEVT& out = *SysExOut->EVT;
    // Output and grid may differ in length, since the number of points resizes the output alone;
    // the shorter one sets the limit.
    const int32_t n = std::min(std::max(out.Flen, 0), int32_t(Cells.size()));
    for (int32_t i = 0; i < n; ++i)
        out.Pvalue[i] = float(StrToFloatSafe(Cells[size_t(i)]));
}

void Tpg3D_Editor::SaveData(TuMemIniFile& AIniFile, const std::string& nam) {
    TuModule::SaveData(AIniFile, nam);
    SaveArray(AIniFile, nam, *SysExOut->EVT);
}

void Tpg3D_Editor::LoadData(TuMemIniFile& AIniFile, const std::string& nam) {
    TuModule::LoadData(AIniFile, nam);
    TModuleEditGuard g(this);
    if (!LoadArray(AIniFile, nam, *SysExOut->EVT)) return;
    // FillForm shows the input, so the loaded output has to be copied there first. If loading
    // fails, input and grid are left alone.
    SysExOut->EVT->copyto(*SysEx->EVT);
    FillForm();
}

void Editor3DKinds(std::vector<TModuleKind>& Out) {
    AddKind<Tpg3D_Editor>(Out, {379, "Tpg3D_Editor", "3D Editor", "3D"});
}

} // namespace tarvo
