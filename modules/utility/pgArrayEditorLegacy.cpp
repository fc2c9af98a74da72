// The SysEx editor: one System Exclusive message as byte values, edited in a
// grid, following the length of a message that arrives, sent once in the
// block after "send" is pressed and saved as the message last sent ("out").
// The legacy array editor turns it into an editor of an array of floats: the
// array arrives on "array in" or is typed into the grid, and leaves on
// "array out" as soon as it changes; it is saved under "LEN" and "VAL" as
// text. The grid is kept as the texts of its value column.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "controls/base/uControlServices.h"
#include "controls/panels/uPanel.h"
#include "controls/standard/uButton.h"
#include "core/base/uBasicUtils.h"
#include "core/base/uPolicies.h"
#include "core/base/uMaths.h"
#include "core/ini/uTranslate.h"
#include "core/ini/uMemIniFile.h"
#include "core/log/uMainThread.h"
#include "core/model/uColors.h"
#include "core/model/uFlowTypes.h"
#include "core/services/uMessages.h"
#include "modules/utility/pgArrayEditorLegacy.h"
#include "modules/utility/pgUtility.h"

namespace tarvo {

namespace {
constexpr intptr_t idShowEditor = 9966255;
constexpr intptr_t idInputChanged = 1, idSize = 2, idSend = 4;
} // namespace

void TpgMIDI_Sysex_Editor::onQuery() {
    SetCaption("SysEx Editor");
    QueryLabel1 = "Size max of SysEx";
    QueryDefaultValue1 = 32;
    QueryMinValue1 = 2;
    QueryMaxValue1 = 256;
}

void TpgMIDI_Sysex_Editor::CreateControls() {
    maxsize = CalcMaxQuerySize(std::clamp(QueryIdx1 > 0 ? QueryIdx1 : QueryDefaultValue1, 2, 256));
    SetBackColor(Palette(clMIDIModuleColor));
    showForm = TuButton::CreateButton<TuOpButton>(this, "show editor", 0, 0, false);
    registerControl(showForm, true, false, true);
    showForm->CallBackID = idShowEditor;
    showForm->DontNeedSave = LongBoolTrue;
    SysEx = TuFader::CreateSysexValue<TuOpFader>(this, "sysex", 0, 0);
    registerControl(SysEx, true, false, true);
    SysEx->DontNeedSave = LongBoolTrue;
    SysEx->EVT->setLen(maxsize);
    for (int32_t i = 0; i < maxsize; ++i)
        SysEx->EVT->Pvalue[i] = 0;
    size = TuFader::CreateIntSlider<TuOpFader>(this, "size", 0, 0, "");
    registerControl(size, true, true, true);
    size->SavedName = "num";
    size->SetMinMax(1, float(maxsize));
    size->SetValueNoCallBack(float(maxsize));
    size->DefaultValue = float(maxsize);
    size->LogScale = lsLog;
    SysExOut = TuFader::CreateSysexValue<TuOpFader>(this, "out", 0, 0);
    registerControl(SysExOut, false, true, true);
    SysExOut->DontNeedSave = LongBoolTrue;
    send = TuButton::CreateButton<TuOpButton>(this, "send", 0, 0, false);
    registerControl(send, true, false, true);
    send->DontNeedSave = LongBoolTrue;
    // Read by the block: a press sends the message once.
    send->CallBackID = -1;
    FormatString = "$%2.2x";
    isInteger = true;
    LastSent.create(this, maxsize);
    LastSent.setLen(0);
    EditorPanel = new TuPanel(this, 0, 0, std::max(220.0f, float(ExpertPolicy.SettingsPanelWidth)), 500);
    EditorPanel->SetVisible(false);
    Handlers().OnEditSettings = [this](TuComponent*) {
        CreateStringGrid();
        EditorShown = true;
        FillForm();
    };
    SetSize();
}

void TpgMIDI_Sysex_Editor::CreateSettings() {
    TuModule::CreateSettings();
    const int32_t t = AddSettingsTab("tab_properties");
    AddLineCaption(t, "values", 0);
    AddLinePanel(t, EditorPanel, "sysexpanel", false);
}

void TpgMIDI_Sysex_Editor::CreateStringGrid() {
    if (!StringGrid.Empty() || !EditorPanel) return;
    StringGrid.Build(EditorPanel, "index", "values", "index ", "value ", maxsize, false, 500);
    StringGrid.Connect(this, idGridCellEdited);
}

void TpgMIDI_Sysex_Editor::ShowCells() {
    if (StringGrid.Empty()) return;
    if (!IsMainThread()) {
        if (TuMessagesHandler* h = MessagesHandler(qtMain))
            h->uPostMessage(this, this, MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this)),
                            MsgControl, idGridRefresh, 0, 0);
        return;
    }
    // A message longer than the grid shows its first rows.
    const int32_t rows = std::min<int32_t>(int32_t(StringGrid.Column0.size()), int32_t(Cells.size()));
    for (int32_t i = 0; i < int32_t(StringGrid.Column0.size()); ++i) {
        const bool used = i < rows;
        StringGrid.SetRow(i, used ? GridRowLabel(i) : std::string(), used ? Cells[size_t(i)] : std::string());
        StringGrid.Column0[size_t(i)]->SetVisible(used);
        StringGrid.Column1[size_t(i)]->SetVisible(used);
    }
    StringGrid.Repaint();
}

void TpgMIDI_Sysex_Editor::OpenEditor() {
    EditorShown = true;
    {
        TModuleEditGuard g(this);
        FillForm();
    }
    if (ControlServices().ExecuteSettingsPanel)
        ControlServices().ExecuteSettingsPanel(this, "tab_properties", true, false);
}

void TpgMIDI_Sysex_Editor::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (LParam != 0) {
        TuModule::CallBack(Sender, Msg, WParam, LParam);
        return;
    }
    switch (WParam) {
    case idInputChanged:
        size->SetValueNoCallBack(float(std::max(0, SysEx->EVT->Flen)));
        FillEditor();
        break;
    case idSize:
        SetSize();
        break;
    case idSend:
        SysEx->EVT->copyto(*SysExOut->EVT);
        break;
    case idShowEditor:
        OpenEditor();
        break;
    case idGridCellEdited: {
        TModuleEditGuard g(this);
        for (int32_t i = 0; i < int32_t(Cells.size()); ++i)
            if (size_t(i) < StringGrid.Column1.size()) Cells[size_t(i)] = StringGrid.Text(1, i);
        GetFromForm();
        break;
    }
    case idGridRefresh:
        ShowCells();
        break;
    default:
        TuModule::CallBack(Sender, Msg, WParam, LParam);
    }
}

// "sysex" and "out" of "size" bytes (rounded, halves to even); new bytes are 0.
void TpgMIDI_Sysex_Editor::SetSize() {
    const int32_t n = int32_t(std::clamp<int64_t>(RoundClamped(size->EVT->GetValue()), 1, maxsize));
    for (TuFader* f : {SysEx, SysExOut}) {
        TEVT& a = *f->EVT;
        const int32_t old = std::max(0, a.Flen);
        a.setLen(n);
        for (int32_t i = old; i < n; ++i)
            a.Pvalue[i] = 0;
    }
    FillEditor();
}

// Each block "out" is emptied; after a press of "send" it carries the message.
void TpgMIDI_Sysex_Editor::Process() {
    TEVT& out = *SysExOut->EVT;
    out.setLen(0);
    if (send->EVT->GetValue() == 1.0f) {
        SysEx->EVT->copyto(out);
        SysEx->EVT->copyto(LastSent);
        send->EVT->Pvalue[0] = 0;
    }
}

void TpgMIDI_Sysex_Editor::FillEditor() {
    const TEVT& a = *SysEx->EVT;
    // Hexadecimal digits show in upper case ($F0), as the format has always shown them.
    std::string format = FormatString;
    std::replace(format.begin(), format.end(), 'x', 'X');
    Cells.assign(size_t(std::max(0, a.Flen)), std::string());
    for (int32_t i = 0; i < a.Flen; ++i) {
        char s[64];
        // The cell formats are the module's own constants, never a user's text.
        if (isInteger)
            std::snprintf(s, sizeof s, format.c_str(), unsigned(uint32_t(TruncClamped(a.Pvalue[i]))));
        else
            std::snprintf(s, sizeof s, format.c_str(), double(a.Pvalue[i]));
        Cells[size_t(i)] = s;
    }
    ShowCells();
}

// A message longer than the grid keeps the values the grid does not show.
void TpgMIDI_Sysex_Editor::GetFromForm() {
    TEVT& a = *SysEx->EVT;
    const size_t n = std::min(Cells.size(), size_t(std::max(0, a.Flen)));
    for (size_t i = 0; i < n; ++i) {
        std::string t = Cells[i];
        if (isInteger && !t.empty() && t[0] == '$') t = "0x" + t.substr(1);
        a.Pvalue[i] = isInteger ? float(StrToIntSafe(t)) : float(StrToFloatSafe(t));
    }
}

// What is saved is the message last sent or loaded: "out" carries it for one
// block only, so it is kept aside.
void TpgMIDI_Sysex_Editor::SaveData(TuMemIniFile& AIniFile, const std::string& nam) {
    TuModule::SaveData(AIniFile, nam);
    const TEVT& out = LastSent;
    AIniFile.WriteInteger(nam, "LEN", std::max(0, out.Flen));
    AIniFile.WriteDataArray(nam, "VAL", out.DATA, std::max(0, out.Flen));
}

void TpgMIDI_Sysex_Editor::SaveArray(TuMemIniFile& AIniFile, const std::string& nam, const TEVT& a) {
    const int32_t n = std::max(0, a.Flen);
    AIniFile.WriteInteger(nam, "LEN", n);
    std::string v;
    for (int32_t i = 0; i < n; ++i) {
        if (i) v += ';';
        v += FloatToStrGeneral(a.Pvalue[i], 9);
    }
    AIniFile.WriteString(nam, "VAL", v);
}

bool TpgMIDI_Sysex_Editor::LoadArray(TuMemIniFile& AIniFile, const std::string& nam, TEVT& a) {
    const int64_t n = AIniFile.ReadInteger(nam, "LEN", -1);
    if (n < 0) return false;
    // A damaged file may claim more than it holds: the values present count.
    const std::string v = AIniFile.ReadString(nam, "VAL", "");
    std::vector<float> vals;
    size_t p = 0;
    while (int64_t(vals.size()) < n && p <= v.size() && !v.empty()) {
        const size_t q = std::min(v.find(';', p), v.size());
        vals.push_back(float(StrToFloatSafe(v.substr(p, q - p))));
        p = q + 1;
    }
    vals.resize(size_t(std::min<int64_t>(n, int64_t(vals.size()))));
    a.setLen(int32_t(vals.size()));
    for (size_t i = 0; i < vals.size(); ++i)
        a.Pvalue[i] = vals[i];
    return true;
}

void TpgMIDI_Sysex_Editor::LoadData(TuMemIniFile& AIniFile, const std::string& nam) {
    TEVT& out = *SysExOut->EVT;
    out.setLen(int32_t(std::clamp<int64_t>(AIniFile.ReadInteger(nam, "LEN", 0), 0, maxsize)));
    AIniFile.ReadEVTArray(nam, "VAL", out);
    out.copyto(*SysEx->EVT);
    out.copyto(LastSent);
    FillEditor();
    TuModule::LoadData(AIniFile, nam);
}

// ---- The legacy array editor ----

void TpgArray_Editor_Legacy::onQuery() {
    SetCaption("Array Editor");
    QueryLabel1 = "Number of Data's";
    QueryDefaultValue1 = 32;
    QueryMinValue1 = 2;
    QueryMaxValue1 = 256;
}

void TpgArray_Editor_Legacy::CreateControls() {
    TpgMIDI_Sysex_Editor::CreateControls();
    SetBackColor(Palette(clArrayModuleColor));
    isInteger = false;
    DontNeedProcess = true;
    FormatString = "%g";
    SysEx->SetCaption("array in");
    SysEx->SetFlowType(ARRAY);
    SysEx->FormatString = "%g";
    SysEx->IsHexadecimal = 0;
    SysEx->AllowZeroLenAsInput = LongBoolTrue;
    SysEx->SetMinMax(0, 1);
    SysEx->EVT->MinMaxNoLimit = LongBoolTrue;
    SetTerm(SysExOut, false, true, true);
    SysExOut->SetCaption("array out");
    SysExOut->FormatString = "%g";
    SysExOut->SetFlowType(ARRAY);
    SetTerm(send, false, false, false);
    SysEx->EVT->copyto(*SysExOut->EVT);
    FillEditor();
}

void TpgArray_Editor_Legacy::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (WParam == idInputChanged) SysEx->EVT->copyto(*SysExOut->EVT);
    TpgMIDI_Sysex_Editor::CallBack(Sender, Msg, WParam, LParam);
}

void TpgArray_Editor_Legacy::SaveData(TuMemIniFile& AIniFile, const std::string& nam) {
    TuModule::SaveData(AIniFile, nam);
    SaveArray(AIniFile, nam, *SysEx->EVT);
}

void TpgArray_Editor_Legacy::LoadData(TuMemIniFile& AIniFile, const std::string& nam) {
    TuModule::LoadData(AIniFile, nam);
    if (LoadArray(AIniFile, nam, *SysEx->EVT)) FillEditor();
    SysEx->EVT->copyto(*SysExOut->EVT);
}

// The typed cells are the whole array.
void TpgArray_Editor_Legacy::GetFromForm() {
    SysEx->EVT->setLen(int32_t(Cells.size()));
    TpgMIDI_Sysex_Editor::GetFromForm();
    SysEx->EVT->copyto(*SysExOut->EVT);
}

void ArrayEditorLegacyKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgMIDI_Sysex_Editor>(Out, {125, "TpgMIDI_Sysex_Editor", "Sysex Edit", "MIDI"});
    AddKind<TpgArray_Editor_Legacy>(Out, {152, "TpgArray_Editor_Legacy", "Editor Legacy", "Widgets"});
}

} // namespace tarvo
