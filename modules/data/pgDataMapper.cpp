/*
 * Translates the numbers arriving on "in" by exact lookup in a table of number pairs and sends the
 * results to "out". There is no Process step: CallBack receives control changes, cell edits and
 * messages posted from another thread, and Compute rebuilds the output from the whole input. The
 * two hidden arrays hold the table, while the grid is a text view that RefreshGrid fills from them
 * and ReadGrid parses back into them. BuildGrid has to run before either has cells to work on. The
 * table is saved row by row by this module, next to what the base class saves.
 */
#include "modules/data/pgDataMapper.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "controls/base/uControlMessages.h"
#include "controls/base/uControlServices.h"
#include "controls/panels/uPanel.h"
#include "core/ini/uMemIniFile.h"
#include "core/log/uMainThread.h"
#include "core/model/uColors.h"
#include "core/model/uFlowTypes.h"
#include "core/services/uMessages.h"
#include "modules/data/pgDataChangeScale.h"
#include "modules/data/pgDataMapperCurve.h"

namespace tarvo {

namespace {


// %g keeps six significant digits and drops trailing zeros: 0.5 shows as 0.5, and 1234567 as
// 1.23457e+06.
std::string CellText(float V) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%g", double(V));
    return buf;
}

// Makes one column of the table. SaveData writes the rows itself, so the control is marked as not
// needing to be saved; the direct callback is what brings a wire's change to CallBack.
TuFader* HiddenArray(TuModule& M, const std::string& Capt, const std::string& Saved) {
    TuFader* f = TuFader::CreateArrayValue<TuOpFader>(&M, Capt, 0, 0, "", "%g");
    f->SavedName = Saved;
    f->EVT->MinMaxNoLimit = LongBoolTrue;
    f->DontNeedSave = LongBoolTrue;
    M.registerControlDirectCallBack(f, true, false, false);
    return f;
}

} // namespace

// The whole text must be one number, apart from spaces around it: "1,5" gives 1.5 and " 3 " gives
// 3, while "3x" and an empty cell give 0. Commas are turned into points first, so "1,000" reads as
// 1 and "1,000.5", now with two points, as 0.
float GridCellNumber(const std::string& Text) {
    std::string s = Text;
    std::replace(s.begin(), s.end(), ',', '.');
    const char* b = s.c_str();
    while (*b == ' ')
        ++b;
    char* end = nullptr;
    const float v = std::strtof(b, &end);
    if (end == b) return 0;
    while (*end == ' ')
        ++end;
    // strtof also accepts "inf" and "nan" and returns infinity for "1e99"; isfinite turns these
    // into 0 so that they stay out of the table.
    return *end == 0 && std::isfinite(v) ? v : 0;
}

TpgData_Scaling_Mapper_Values::~TpgData_Scaling_Mapper_Values() = default;

void TpgData_Scaling_Mapper_Values::onQuery() {
    QueryLabel1 = "Number of mapping values's";
    QueryMinValue1 = 1;
    QueryMaxValue1 = 256;
    QueryDefaultValue1 = 32;
}

void TpgData_Scaling_Mapper_Values::CreateControls() {
    // The output is computed in CallBack when something changes, so no periodic call is needed.
    SetBackColor(Palette(clDataModuleColor));
    DontNeedProcess = true;
    // Only a damaged file stores more than the query offers.
    mappingsize = std::clamp(QueryIdx1 < 1 ? 32 : QueryIdx1, 1, 256);
    showForm = TuButton::CreateButton<TuOpButton>(this, "show editor", 0, 0, false);
    registerControl(showForm, true, false, true);
    CreateBypass(true);
    Input = TuFader::CreateFloatValue<TuOpFader>(this, "in", 0, 0, "", "%g");
    Input->EVT->MinMaxNoLimit = LongBoolTrue;
    Input->AllowZeroLenAsInput = LongBoolTrue;
    registerControlDirectCallBack(Input, true, false, true);
    SetSeparator(Input, true, "");
    Output = TuFader::CreateFloatValue<TuOpFader>(this, "out", 0, 0, "", "%g");
    Output->EVT->MinMaxNoLimit = LongBoolTrue;
    registerControlNoCallBack(Output, false, true, true);
    InValues = HiddenArray(*this, "mapping in values", "in values");
    SetSeparator(InValues, true, "");
    OutValues = HiddenArray(*this, "mapping out values", "out values");
    for (TuFader* a : {InValues, OutValues}) {
        a->EVT->setLen(mappingsize);
        // Row i starts as i to i, for example 5 to 5, so an untouched table changes no value.
        for (int32_t i = 0; i < mappingsize; ++i)
            a->EVT->Pvalue[i] = float(i);
    }
    deleteNotFound = TuSwitch::CreateRightLed<TuOpSwitch>(this, "delete not found", 0, 0);
    registerControlNoCallBack(deleteNotFound, true, false, false);
    // Set by hand after a registration without callback, so that the switch still reports to
    // CallBack.
    deleteNotFound->DirectCallBackProc =
        MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this));
    EditorPanel = new TuPanel(this, 0, 0, 300, 450);
    EditorPanel->SetVisible(false);
    // The grid is made anew at each opening of the settings, so its cells start from the current
    // table.
    Handlers().OnEditSettings = [this](TuComponent*) { BuildGrid(); };
    SetCaption("Mapper Values");
}

void TpgData_Scaling_Mapper_Values::CreateSettings() {
    TuModule::CreateSettings();
    const int32_t t = AddSettingsTab("tab_properties");
    AddLineCaption(t, "values", 0);
    AddLinePanel(t, EditorPanel, "mapperpanel", false);
}

void TpgData_Scaling_Mapper_Values::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam,
                                             intptr_t LParam) {
    if (WParam == showForm->CallBackID) {
        if (ControlServices().ExecuteSettingsPanel)
            ControlServices().ExecuteSettingsPanel(this, "tab_properties", true, false);
        return;
    }
    // The guard spans both steps, so the output is computed from the table just read from the
    // cells.
    if (WParam == idGridCellEdited) {
        TModuleEditGuard g(this);
        ReadGrid();
        Compute();
        return;
    }
    if (WParam == InValues->CallBackID || WParam == OutValues->CallBackID) {
        // The grid is built and freed on the main thread: a wire's change on
        // the patch thread refreshes it from there.
        if (!IsMainThread()) {
            // The same change comes back to CallBack on the main thread as idGridRefresh and then
            // passes the thread test above.
            if (TuMessagesHandler* h = MessagesHandler(qtMain))
                h->uPostMessage(this, this, MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this)),
                                MsgControl, idGridRefresh, 0, 0);
            return;
        }
    }
    if (WParam == InValues->CallBackID || WParam == OutValues->CallBackID || WParam == idGridRefresh) {
        if (!GridShown()) return;
        TModuleEditGuard g(this);
        RefreshGrid();
        Compute();
        return;
    }
    if (WParam == Input->CallBackID || WParam == idBypassChanged) {
        TModuleEditGuard g(this);
        Compute();
        // The base class must see a bypass change too; the output has already been switched by
        // then.
        if (WParam == idBypassChanged) TuModule::CallBack(Sender, Msg, WParam, LParam);
        return;
    }
    // Compute reads the switch itself, so a toggle takes effect with the next computation.
    if (WParam == deleteNotFound->CallBackID) return;
    TuModule::CallBack(Sender, Msg, WParam, LParam);
}

// The first row whose "in" value equals the input exactly wins. With rows 1 to 10, 2 to 20 and 2
// to 30, the input 2, 5, 1 gives 20, 5, 10, or 20, 10 when "delete not found" is on.
void TpgData_Scaling_Mapper_Values::Compute() {
    const TEVT& in = *Input->EVT;
    TEVT& out = *Output->EVT;
    if (Bypass && Bypass->IsOn()) {
        in.copyto(out);
        return;
    }
    const TEVT& ins = *InValues->EVT;
    const TEVT& outs = *OutValues->EVT;
    // The columns are separate inlets and can differ in length; only rows present in both count.
    // With 8 "in" and 5 "out" values, rows 0 to 4 are searched.
    const int32_t n = std::min(std::max(0, ins.Flen), std::max(0, outs.Flen));
    const bool drop = deleteNotFound->IsOn();
    const int32_t len = std::max(0, in.Flen);
    out.setLen(len);
    int32_t w = 0;
    for (int32_t j = 0; j < len; ++j) {
        const float v = in.Pvalue[j];
        int32_t k = 0;
        while (k < n && ins.Pvalue[k] != v)
            ++k;
        // The cell is moved as raw bits, so it reaches the output exactly as the table holds it.
        if (k < n)
            out.SetRawCell(w++, outs.RawCell(k));
        else if (!drop)
            out.Pvalue[w++] = v;
    }
    // The output was sized for the case where every element is kept; w counts those written, so
    // dropped ones leave no gap.
    out.setLen(w);
    Output->NeedUpdate = LongBoolTrue;
}

// Writes mappingsize rows, whatever length the arrays have at the moment, so LoadData finds the
// number of rows it asks for.
void TpgData_Scaling_Mapper_Values::SaveData(TuMemIniFile& AIniFile, const std::string& nam) {
    TuModule::SaveData(AIniFile, nam);
    for (int32_t i = 0; i < mappingsize; ++i) {
        AIniFile.WriteFloat(nam, "VALIN-" + std::to_string(i), InValues->EVT->GetArrayValue(i));
        AIniFile.WriteFloat(nam, "VALOUT-" + std::to_string(i), OutValues->EVT->GetArrayValue(i));
    }
}

// The rows are in place before the base class loads, so a computation set off by that load already
// uses them.
void TpgData_Scaling_Mapper_Values::LoadData(TuMemIniFile& AIniFile, const std::string& nam) {
    {
        TModuleEditGuard g(this);
        for (TuFader* a : {InValues, OutValues}) {
            a->EVT->setLen(mappingsize);
            const std::string key = a == InValues ? "VALIN-" : "VALOUT-";
            // A missing row keeps the identity the module was created with.
            for (int32_t i = 0; i < mappingsize; ++i)
                a->EVT->Pvalue[i] = float(AIniFile.ReadFloat(nam, key + std::to_string(i), double(i)));
        }
        if (GridShown()) RefreshGrid();
    }
    TuModule::LoadData(AIniFile, nam);
}

bool TpgData_Scaling_Mapper_Values::GridShown() const {
    return !Grid.Empty() && EditorPanel && EditorPanel->GetVisible();
}

void TpgData_Scaling_Mapper_Values::FreeGrid() {
    Grid.Free();
}

void TpgData_Scaling_Mapper_Values::BuildGrid() {
    Grid.Build(EditorPanel, "in value", "values", "in ", "out ", mappingsize, true, 450);
    RefreshGrid();
    // Cells report an edit only once they show the table.
    Grid.Connect(this, idGridCellEdited);
}

void TpgData_Scaling_Mapper_Values::RefreshGrid() {
    const int32_t n = std::min<int32_t>(mappingsize, int32_t(StringColumn0.size()));
    for (int32_t i = 0; i < n; ++i)
        Grid.SetRow(i, CellText(InValues->EVT->GetArrayValue(i)), CellText(OutValues->EVT->GetArrayValue(i)));
    Grid.Repaint();
}

// A wire may have changed the arrays' length, so both are brought back to mappingsize before the
// cells are written into them.
void TpgData_Scaling_Mapper_Values::ReadGrid() {
    const int32_t n = std::min<int32_t>(mappingsize, int32_t(StringColumn0.size()));
    InValues->EVT->setLen(mappingsize);
    OutValues->EVT->setLen(mappingsize);
    for (int32_t i = 0; i < n; ++i) {
        InValues->EVT->Pvalue[i] = GridCellNumber(StringColumn0[size_t(i)]->EVT->GetText());
        OutValues->EVT->Pvalue[i] = GridCellNumber(StringColumn1[size_t(i)]->EVT->GetText());
    }
}

// Registers the three mapping modules together, which is why the headers of the other two are
// included here.
void MapperKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgData_Scaling_Change_Scale>(Out, {362, "TpgData_Scaling_Change_Scale", "Chng Scale", "Data"});
    AddKind<TpgData_Scaling_Mapper_Values>(Out, {295, "TpgData_Scaling_Mapper_Values", "Mapper Values", "Data"});
    AddKind<TpgData_Scaling_Mapper_Curve>(Out, {150, "TpgData_Scaling_Mapper_Curve", "Mapper Curve", "Data"});
}

} // namespace tarvo
