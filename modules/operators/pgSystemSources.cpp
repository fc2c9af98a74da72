// What the application and the computer tell a patch: the battery level, the
// path delimiter, a fresh temporary file, the application's path, the
// workspace status, the interface and system languages, the platform, and
// values of the setup file looked up by name (never the secret ones).
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <mutex>

#include "controls/base/uControlMessages.h"
#include "controls/base/uControlServices.h"
#include "core/files/uDynamicLibraries.h"
#include "core/ini/uSetupFiles.h"
#include "core/model/uColors.h"
#include "core/model/uFlowTypes.h"
#include "core/model/uGlobals.h"
#include "core/services/uMessages.h"
#include "engine/structure/uWorkspace.h"
#include "engine/synchro/uQuantize.h"
#include "modules/operators/pgOperators.h"

namespace tarvo {

namespace {

// The outlet as a read-only text display, not saved.
void TextOutlet(TuFader* F) {
    F->SetFlowType(TEXT);
    F->SetEditEnabled(false);
    F->ShowValue = LongBoolTrue;
    F->ShowFader = 0;
    F->FaderEnabled = 0;
    F->SetSymbol("");
    F->DontNeedSave = LongBoolTrue;
}

// ---- Texts set once ----

struct TTextRow {
    const char* ClassName;
    int32_t Num;
    const char* Caption;
    const char* Family; // the module browser's folder
    TColorSet Color;
    std::string (*Text)();
    bool ShowsText; // the text is also the control's displayed text
};

const TTextRow TextRows[] = {
    {"TpgFilename_Path_Delimiter", 489, "Path Delim", "Texts", clTextModuleColor,
     [] { return std::string("/"); }, false},
    {"TpgFilename_Tarvo_Path", 551, "Tarvo Path", "Texts", clTextModuleColor,
     [] { return TarvoSettings.ApplicationPath; }, false},
    {"TpgTarvo_Language_ID", 410, "Lang ID", "System", clInterfaceCtrlModuleColor,
     [] { return TarvoSettings.LanguagePrefix; }, true},
    {"TpgSystem_OS_Language_ID", 411, "OS Lang ID", "System", clInterfaceCtrlModuleColor,
     [] { return TarvoSettings.SystemLanguageID; }, true},
    {"TpgSystem_Platform", 619, "Platform", "System", clInterfaceCtrlModuleColor,
     [] { return TarvoSettings.ApplicationPlatform; }, false},
};

class TpgTextSource : public TpgOperator_0_1 {
  public:
    TpgTextSource(TuComponent* AOwner, float L, float T, int32_t Q1, int32_t Q2, bool AAbstract,
                  const TTextRow* ARow)
        : TpgOperator_0_1(AOwner, L, T, Q1, Q2, AAbstract), Row(ARow) {}
    void CreateControls() override {
        TpgOperator_0_1::CreateControls();
        SetBackColor(Palette(Row->Color));
        TextOutlet(Out1);
        const std::string s = Row->Text();
        Out1->EVT->SetText(s);
        if (Row->ShowsText) Out1->TxtToDisp = s;
        DontNeedProcess = true;
    }
    const TTextRow* Row;
};

// ---- Temporary file name ----

// A new file in the temporary folder, made by mkstemps so that no other
// program can take the name between its choice and its use; the file is left
// empty for the patch to fill.
std::string NewTempFile() {
    std::string dir = TarvoSettings.TempPath;
    if (dir.empty()) {
        std::error_code ec;
        dir = std::filesystem::temp_directory_path(ec).string();
    }
    if (!dir.empty() && dir.back() != '/') dir += '/';
    std::string name = dir + "tmpXXXXXX.tmp";
    const int fd = mkstemps(name.data(), 4);
    if (fd < 0) return std::string();
    close(fd);
    return name;
}

class TpgFilename_Get_Temp_FileName : public TpgOperator_0_1 {
  public:
    using TpgOperator_0_1::TpgOperator_0_1;
    void CreateControls() override {
        TpgOperator_0_1::CreateControls();
        SetBackColor(Palette(clTextModuleColor));
        TextOutlet(Out1);
        newbtn = TuButton::CreateButton<TuOpButton>(this, "new filename", 0, 0, false);
        registerControl(newbtn, true, false, true);
        DontNeedProcess = true;
        Generate();
    }
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        if (WParam < OperatorOwnIdLimit && LParam == 0) {
            TModuleEditGuard g(this);
            Generate();
        } else {
            TuModule::CallBack(Sender, Msg, WParam, LParam);
        }
    }
    void Generate() { Out1->EVT->SetText(NewTempFile()); }
    TuButton* newbtn = nullptr;
};

// ---- Battery ----

using TGetPowerInfo = int (*)(int* Secs, int* Percent);
std::once_flag GPowerOnce;
TGetPowerInfo GGetPowerInfo = nullptr;

// -1 when the library or its answer is missing.
float GetBatteryLife() {
    std::call_once(GPowerOnce, [] {
        if (TLibHandle h = LoadDynamicLibrary("libSDL2-2.0.so.0"))
            GGetPowerInfo = reinterpret_cast<TGetPowerInfo>(GetLibraryFunction("SDL_GetPowerInfo", h));
    });
    if (!GGetPowerInfo) return -1;
    int pct = -1;
    GGetPowerInfo(nullptr, &pct);
    return static_cast<float>(pct);
}

// The level is asked for in the main thread only: the block posts the request.
class TpgSystem_Battery_Level : public TpgOperator_0_1 {
  public:
    using TpgOperator_0_1::TpgOperator_0_1;
    static constexpr intptr_t idReadLevel = 64177;
    void CreateControls() override {
        TpgOperator_0_1::CreateControls();
        SetBackColor(Palette(clInterfaceCtrlModuleColor));
        Out1->FormatString = "%.0f";
        Out1->SetSymbol("%");
        Out1->SetMinMax(-1, 100);
        Out1->DontNeedSave = LongBoolTrue;
        DontNeedProcess = false;
        Out1->EVT->Pvalue[0] = GetBatteryLife();
    }
    void Process() override {
        if (needSlowCptRefresh()) PostToMain(*this, idReadLevel);
    }
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        if (WParam == idReadLevel)
            Out1->EVT->Pvalue[0] = GetBatteryLife();
        else
            TuModule::CallBack(Sender, Msg, WParam, LParam);
    }
};

// ---- Quantize ----

// Its led is lit in exactly the blocks during which a quantized change waits.
class TpgTarvo_Quantize_Settings : public TpgOperator_0_1 {
  public:
    using TpgOperator_0_1::TpgOperator_0_1;
    void CreateControls() override {
        SetBackColor(Palette(clInterfaceCtrlModuleColor));
        Out1 = TuSwitch::CreateActivityLed(this, "quantizing", 0, 0);
        Out1->DontNeedSave = LongBoolTrue;
        registerControl(Out1, false, true, true);
        DontNeedProcess = false;
    }
    void Process() override { Out1->EVT->Pvalue[0] = HasPendingQuantize() ? 1.0f : 0.0f; }
};

// ---- Workspace status ----

// The status of the workspace that has focus, built in the main thread (the
// workspace's state is the main thread's) on the slow refresh ticks.
class TpgTarvo_Global_Informations : public TpgOperator_0_1 {
  public:
    using TpgOperator_0_1::TpgOperator_0_1;
    static constexpr intptr_t idReadStatus = 64178;
    void CreateControls() override {
        TpgOperator_0_1::CreateControls();
        SetBackColor(Palette(clInterfaceCtrlModuleColor));
        TextOutlet(Out1);
        DontNeedProcess = false;
        Read();
    }
    void Process() override {
        if (needSlowCptRefresh()) PostToMain(*this, idReadStatus);
    }
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        if (WParam == idReadStatus)
            Read();
        else
            TuModule::CallBack(Sender, Msg, WParam, LParam);
    }
    void Read() {
        const TControlServices& s = ControlServices();
        const auto* w = s.CurrentWorkspace ? dynamic_cast<TuWorkspace_panel*>(s.CurrentWorkspace()) : nullptr;
        Out1->EVT->SetText(w ? w->GetJsonWorkspaceInfo() : std::string());
    }
};

// ---- Setup values ----

} // namespace

bool IsSecretSetupKey(const std::string& Key) {
    std::string k;
    for (char c : Key)
        if (c != ' ' && c != '_' && c != '-')
            k += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* s :
         {"password", "passwd", "secret", "token", "remoteid", "apikey", "privatekey", "credential"})
        if (k.find(s) != std::string::npos) return true;
    return false;
}

namespace {

// The value stored under a name in the setup's "SETUP" section; a secret
// (the kiosk password, the remote identifier ...) reads as missing.
class TpgTarvo_Setup_Value : public TpgOperator_0_1 {
  public:
    TpgTarvo_Setup_Value(TuComponent* AOwner, float L, float T, int32_t Q1, int32_t Q2, bool AAbstract,
                         bool AText)
        : TpgOperator_0_1(AOwner, L, T, Q1, Q2, AAbstract), FText(AText) {}
    void CreateControls() override {
        SetBackColor(Palette(clInterfaceCtrlModuleColor));
        fieldName = TuFader::CreateTextField<TuOpFader>(this, "value name", "", 0, 0);
        registerControl(fieldName, true, false, true);
        fieldName->AsyncCallBackProc = fieldName->CallBackProc;
        fieldName->CallBackProc = {};
        Out1 = AddOperatorTerminal(*this, "out", false, DATA_FLOAT, true);
        Out1->DontNeedSave = LongBoolTrue;
        Out1->SetSymbol("");
        if (FText) TextOutlet(Out1);
        DontNeedProcess = true;
    }
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        if (WParam >= OperatorOwnIdLimit) {
            TuModule::CallBack(Sender, Msg, WParam, LParam);
            return;
        }
        const std::string name = fieldName->EVT->GetText();
        std::string value;
        if (IsSecretSetupKey(name))
            TraceErrorModule(name, "is not readable from a patch");
        else if (!name.empty())
            value = ReadSetupString(name);
        TModuleEditGuard g(this);
        if (FText) {
            Out1->EVT->SetText(value);
            return;
        }
        float v = 0;
        try {
            size_t used = 0;
            v = value.empty() ? 0.0f : std::stof(value, &used);
        } catch (...) {
            v = 0;
        }
        if (Out1->EVT->Flen > 0) Out1->EVT->Pvalue[0] = v;
    }
    TuFader* fieldName = nullptr;

  private:
    bool FText;
};

} // namespace

void SystemSourceKinds(std::vector<TModuleKind>& Out) {
    for (const TTextRow& r : TextRows)
        AddKind<TpgTextSource>(Out, {r.Num, r.ClassName, r.Caption, r.Family}, &r);
    AddKind<TpgFilename_Get_Temp_FileName>(Out, {867, "TpgFilename_Get_Temp_FileName", "Temp FileName", "Texts"});
    AddKind<TpgSystem_Battery_Level>(Out, {254, "TpgSystem_Battery_Level", "Battery", "System"});
    AddKind<TpgTarvo_Quantize_Settings>(Out, {356, "TpgTarvo_Quantize_Settings", "Quantize Panel", "System"});
    AddKind<TpgTarvo_Global_Informations>(Out, {818, "TpgTarvo_Global_Informations", "Global Info", "System"});
    AddKind<TpgTarvo_Setup_Value>(Out, {752, "TpgTarvo_Setup_Value_DATA", "Setup Value DATA", "System"}, false);
    AddKind<TpgTarvo_Setup_Value>(Out, {758, "TpgTarvo_Setup_Value_String", "Setup Value String", "System"}, true);
}

} // namespace tarvo
