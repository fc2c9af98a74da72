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

constexpr float GridRowHeight = 19;

std::string CellText(float V) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%g", double(V));
    return buf;
}

TuFader* HiddenArray(TuModule& M, const std::string& Capt, const std::string& Saved) {
    TuFader* f = TuFader::CreateArrayValue<TuOpFader>(&M, Capt, 0, 0, "", "%g");
    f->SavedName = Saved;
    f->EVT->MinMaxNoLimit = LongBoolTrue;
    f->DontNeedSave = LongBoolTrue;
    M.registerControlDirectCallBack(f, true, false, false);
    return f;
}

} // namespace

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
    return *end == 0 && std::isfinite(v) ? v : 0;
}

TpgData_Scaling_Mapper_Values::~TpgData_Scaling_Mapper_Values() = default;

void TpgData_Scaling_Mapper_Values::onQuery() {
    SetCaption("Mapper Values");
    QueryLabel1 = "Number of mapping values's";
    QueryMinValue1 = 1;
    QueryMaxValue1 = 256;
    QueryDefaultValue1 = 32;
}

void TpgData_Scaling_Mapper_Values::CreateControls() {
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
        for (int32_t i = 0; i < mappingsize; ++i)
            a->EVT->Pvalue[i] = float(i);
    }
    deleteNotFound = TuSwitch::CreateRightLed<TuOpSwitch>(this, "delete not found", 0, 0);
    registerControlNoCallBack(deleteNotFound, true, false, false);
    deleteNotFound->DirectCallBackProc =
        MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this));
    EditorPanel = new TuPanel(this, 0, 0, 300, 450);
    EditorPanel->SetVisible(false);
    Handlers().OnEditSettings = [this](TuComponent*) { BuildGrid(); };
    SetCaption("Mapper Values");
    Num = 295;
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
        if (WParam == idBypassChanged) TuModule::CallBack(Sender, Msg, WParam, LParam);
        return;
    }
    if (WParam == deleteNotFound->CallBackID) return;
    TuModule::CallBack(Sender, Msg, WParam, LParam);
}

void TpgData_Scaling_Mapper_Values::Compute() {
    const TEVT& in = *Input->EVT;
    TEVT& out = *Output->EVT;
    if (Bypass && Bypass->IsOn()) {
        in.copyto(out);
        return;
    }
    const TEVT& ins = *InValues->EVT;
    const TEVT& outs = *OutValues->EVT;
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
        if (k < n)
            out.SetRawCell(w++, outs.RawCell(k));
        else if (!drop)
            out.Pvalue[w++] = v;
    }
    out.setLen(w);
    Output->NeedUpdate = LongBoolTrue;
}

void TpgData_Scaling_Mapper_Values::SaveData(TuMemIniFile& AIniFile, const std::string& nam) {
    TuModule::SaveData(AIniFile, nam);
    for (int32_t i = 0; i < mappingsize; ++i) {
        AIniFile.WriteFloat(nam, "VALIN-" + std::to_string(i), InValues->EVT->GetArrayValue(i));
        AIniFile.WriteFloat(nam, "VALOUT-" + std::to_string(i), OutValues->EVT->GetArrayValue(i));
    }
}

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
    return !StringColumn0.empty() && EditorPanel && EditorPanel->GetVisible();
}

void TpgData_Scaling_Mapper_Values::FreeGrid() {
    for (auto* col : {&StringColumn0, &StringColumn1}) {
        for (TuFader* c : *col)
            delete c;
        col->clear();
    }
    delete std::exchange(Header0, nullptr);
    delete std::exchange(Header1, nullptr);
}

void TpgData_Scaling_Mapper_Values::BuildGrid() {
    FreeGrid();
    const float w = EditorPanel->GetWidth() / 2 - 15;
    auto cell = [&](const std::string& Capt, float L, float T, bool Editable) {
        TuFader* c = TuFader::CreateTextField(EditorPanel, Capt, "", L, T);
        c->SetParent(EditorPanel);
        c->SetWidth(w);
        c->SetHeight(GridRowHeight - 1);
        c->SetEditEnabled(Editable);
        c->CallBackProc = {};
        c->DirectCallBackProc = {};
        c->CallBackID = -1;
        return c;
    };
    Header0 = cell("in value", 5, 0, false);
    Header0->EVT->SetText("in value");
    Header1 = cell("values", 10 + w, 0, false);
    Header1->EVT->SetText("values");
    for (int32_t i = 0; i < mappingsize; ++i) {
        const float top = GridRowHeight * float(i + 1);
        for (int32_t c = 0; c < 2; ++c) {
            TuFader* f = cell((c == 0 ? "in " : "out ") + std::to_string(i), c == 0 ? 5 : 10 + w, top, true);
            (c == 0 ? StringColumn0 : StringColumn1).push_back(f);
        }
    }
    RefreshGrid();
    // Cells report an edit only once they show the table.
    for (auto* col : {&StringColumn0, &StringColumn1})
        for (TuFader* f : *col) {
            f->CallBackProc = MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this));
            f->CallBackID = idGridCellEdited;
        }
    EditorPanel->SetHeight(std::max(450.0f, GridRowHeight * float(mappingsize + 1)));
    EditorPanel->SetVisible(true);
}

void TpgData_Scaling_Mapper_Values::RefreshGrid() {
    const int32_t n = std::min<int32_t>(mappingsize, int32_t(StringColumn0.size()));
    for (int32_t i = 0; i < n; ++i) {
        StringColumn0[size_t(i)]->EVT->SetText(CellText(InValues->EVT->GetArrayValue(i)));
        StringColumn1[size_t(i)]->EVT->SetText(CellText(OutValues->EVT->GetArrayValue(i)));
        StringColumn0[size_t(i)]->NeedUpdate = LongBoolTrue;
        StringColumn1[size_t(i)]->NeedUpdate = LongBoolTrue;
    }
    EditorPanel->uFullPaint();
}

void TpgData_Scaling_Mapper_Values::ReadGrid() {
    const int32_t n = std::min<int32_t>(mappingsize, int32_t(StringColumn0.size()));
    InValues->EVT->setLen(mappingsize);
    OutValues->EVT->setLen(mappingsize);
    for (int32_t i = 0; i < n; ++i) {
        InValues->EVT->Pvalue[i] = GridCellNumber(StringColumn0[size_t(i)]->EVT->GetText());
        OutValues->EVT->Pvalue[i] = GridCellNumber(StringColumn1[size_t(i)]->EVT->GetText());
    }
}

void MapperKinds(std::vector<TModuleKind>& Out) {
    Out.push_back(MakeKind<TpgData_Scaling_Change_Scale>(362, "TpgData_Scaling_Change_Scale"));
    Out.push_back(MakeKind<TpgData_Scaling_Mapper_Values>(295, "TpgData_Scaling_Mapper_Values"));
    Out.push_back(MakeKind<TpgData_Scaling_Mapper_Curve>(150, "TpgData_Scaling_Mapper_Curve"));
}

} // namespace tarvo
