// Modules that act on the patch holding them: switching its calculation off
// with a short fade, bypassing it, running a list of internal messages with it
// as target, and loading a workspace or a patch file from a wire or a grid cell.
//
// The on/off and bypass modules run first in their patch's block (the patch
// compiler puts them there) and set the patch's per-block flags, which the
// processor tests right after each of them. The other callbacks run on the
// main thread.
#include <atomic>
#include <cmath>
#include <string>
#include <vector>

#include "core/base/uStringsUtils.h"
#include "core/files/uFiles.h"
#include "core/ini/uDocumentGate.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/model/uFlowTypes.h"
#include "core/model/uGlobals.h"
#include "core/services/uIDList.h"
#include "engine/commands/uCommandGate.h"
#include "engine/commands/uInternalMessages.h"
#include "engine/commands/uInternalVars.h"
#include "engine/modules/uModuleOutside.h"
#include "engine/patch/uOutsideWires.h"
#include "engine/patch/uPatch.h"
#include "engine/structure/uRack.h"
#include "engine/structure/uWorkspace.h"
#include "modules/utility/pgUtility.h"
#include "modules/utility/uTriggerButtons.h"

namespace tarvo {

namespace {

// The height of one row of the settings panel.
constexpr float SettingsRowHeight = 20;

TuPatch* OwnPatch(TuModule& M) {
    return dynamic_cast<TuPatch*>(M.Patch());
}

// Removes a control's terminal and hides it: a module in a grid cell is
// pressed by the cell, not by a wire.
void HideTerminal(TuModule& M, TuFader* Ctrl) {
    if (!Ctrl) return;
    M.SetTerm(Ctrl, false, false, false);
    M.SetLocation(Ctrl, IsInvisible);
}

class TpgPatch_On_Off : public TuModule {
  public:
    using TuModule::TuModule;
    void CreateControls() override {
        SetBackColor(Palette(clEventModuleColor));
        CreateOnOff();
        // The switch is read each block; a change needs no report.
        OnOff->CallBackID = -1;
        OnOff->CallBackProc = {};
        OnOff->DirectCallBackProc = {};
        SetTerm(OnOff, true, false, true);
        SetSeparator(OnOff, true, "patch calculation");
        targetpatch = OwnPatch(*this);
    }
    void Process() override {
        if (!targetpatch || !OnOff) return;
        const float v = OnOff->EVT->GetValue();
        if (v != oldOff) {
            if (oldOff >= 1)
                cptturnoff = 0;
            else if (oldOff == 0)
                targetpatch->SetJustActivated();
            oldOff = v;
        }
        if (v >= 1) return;
        ++cptturnoff;
        if (cptturnoff >= 4 || targetpatch->JustActivated()) {
            targetpatch->Desactivated = true;
            return;
        }
        if (cptturnoff == 1)
            targetpatch->SetAboutToStop();
        else if (cptturnoff == 3)
            targetpatch->FadeOutAudioOut();
    }
    ~TpgPatch_On_Off() override {
        if (targetpatch) targetpatch->Desactivated = false;
    }

    float oldOff = 0;
    TuPatch* targetpatch = nullptr;
    int32_t cptturnoff = 0;
};

class TpgPatch_Bypass : public TuModule {
  public:
    using TuModule::TuModule;
    void CreateControls() override {
        SetBackColor(Palette(clEventModuleColor));
        CreateBypass(false);
        SetTerm(Bypass, true, true, true);
        targetpatch = OwnPatch(*this);
    }
    void Process() override {
        if (targetpatch && Bypass) targetpatch->Bypassed = Bypass->EVT->GetValue() == 1;
    }
    ~TpgPatch_Bypass() override {
        if (targetpatch) targetpatch->Bypassed = false;
    }

    TuPatch* targetpatch = nullptr;
};

class TpgPatch_Send_Internal_Message : public TuModule {
  public:
    using TuModule::TuModule;
    void CreateControls() override {
        SetBackColor(Palette(clEventModuleColor));
        DontNeedProcess = true;
        Send = AddTriggerButton<TuOpButton>(*this, "send msg", 0);
        CommaText = TuFader::CreateTextField<TuOpFader>(this, "lines msg", "", 0, 0);
        CommaText->DontNeedSave = LongBoolTrue;
        registerControl(CommaText, true, false, true);
    }
    void CreateControlsGrid() override {
        CreateControls();
        HideTerminal(*this, Send);
        HideTerminal(*this, CommaText);
    }
    void CreateSettings() override {
        TuModule::CreateSettings();
        const int32_t t = AddSettingsTab("tab_properties");
        AddLineCaption(t, "message", 0);
        AddLineCommaText(t, &text, "message", 2 * SettingsRowHeight, true);
    }
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        TuModule::CallBack(Sender, Msg, WParam, LParam);
        if (LParam != 0) return;
        if (WParam == 1 && !NetworkLinesAllowed()) return;
        if (WParam == 1 && CommaText) text = CommaText->EVT->GetText();
        if (WParam == 0 || WParam == 1) SendList();
    }
    void ActivateGrid() override { CallBack(Send, MsgControl, Send ? Send->CallBackID : 0, 0); }
    void SaveData(TuMemIniFile& AIniFile, const std::string& nam) override {
        TuModule::SaveData(AIniFile, nam);
        AIniFile.WriteString(nam, "LIST", text);
    }
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override {
        text = AIniFile.ReadString(nam, "LIST", "");
        TuModule::LoadData(AIniFile, nam);
        // Saved lines that switch on or press what acts outside the program
        // ask; the patch asks for the wires from the network once they are made.
        if (LinesActOutside(SplitCommaText(text, true)))
            OutsideAskFor(*this, AIniFile,
                          GetCaption() +
                              " sends internal commands that switch on or press what acts outside Tarvo: " + text);
    }

    std::string text;
    TuButton* Send = nullptr;
    TuFader* CommaText = nullptr;

  private:
    // Lines that came from a network module, through any chain of modules,
    // run only when the person allowed the document that asked for that chain.
    bool NetworkLinesAllowed() {
        TuPatch* patch = OwnPatch(*this);
        if (!patch || OutsideDocumentAskedAndAllowed(*this)) return true;
        if (patch->NetworkSourceUpstream(patch->findModuleIndexByModule(this)) < 0) return true;
        if (!FRefusedTraced.exchange(true))
            TraceError("Send Internal Msg: lines from the network are refused (not allowed for this document)",
                       true);
        return false;
    }
    std::atomic<bool> FRefusedTraced{false};

    // Runs at once on this thread, in list order, then closes the template.
    void SendList() {
        const int64_t uid = UID();
        SetTargetPatchVar(uid, OwnPatch(*this), false);
        for (const std::string& line : SplitCommaText(text, true))
            if (!line.empty()) ProcessInternalMessageText(line, uid);
        ProcessInternalMessageText("END_TEMPLATE", uid);
    }
};

class TpgLoad_workspace : public TuModule {
  public:
    using TuModule::TuModule;
    void CreateControls() override {
        SetBackColor(Palette(clInterfaceCtrlModuleColor));
        DontNeedProcess = true;
        btnLoad = AddTriggerButton<TuOpButton>(*this, "load", 0);
        btnLoad->AsyncCallBackProc = btnLoad->CallBackProc;
        btnLoad->CallBackProc = {};
        fileName = TuFader::CreateFileName<TuOpFader>(this, "name", FileExtension(), FileFilter(), 0, 0, "");
        registerControl(fileName, true, false, true);
        CreateTargetControls();
        loaded = TuSwitch::CreateTriggerLed<TuOpSwitch>(this, "loaded", 0, 0);
        loaded->DontNeedSave = LongBoolTrue;
        registerControl(loaded, false, true, true);
        loaded->CallBackID = -1;
    }
    void CreateControlsGrid() override {
        CreateControls();
        HideTerminal(*this, btnLoad);
        HideTerminal(*this, loaded);
    }
    void CreateSettings() override {
        TuModule::CreateSettings();
        const int32_t t = AddSettingsTab("tab_properties");
        AddLineCaption(t, "various", 0);
        AddLineLongBool(t, &Confirmation, "ask for confirmation");
        AddLineLongBool(t, &AddToRecents, "add to recent list");
    }
    void CallBack(TuComponent* /*Sender*/, intptr_t /*Msg*/, intptr_t WParam, intptr_t LParam) override {
        if (WParam == 0 && LParam == 0) Load();
    }
    void ActivateGrid() override { CallBack(btnLoad, MsgControl, btnLoad ? btnLoad->CallBackID : 0, 0); }

    TuButton* btnLoad = nullptr;
    TuFader* fileName = nullptr;
    TuSwitch* loaded = nullptr;
    TLongBool Confirmation = LongBoolTrue;
    TLongBool AddToRecents = 0;

  protected:
    virtual std::string FileExtension() const { return "wkp"; }
    virtual std::string FileFilter() const { return "Workspace files (*.wkp)| *.wkp"; }
    virtual void CreateTargetControls() {}

    bool Resolve(std::string& APath) { return FindLoaderFile(*this, fileName->EVT->GetText(), APath); }
    void Pulse(TuSwitch* ALoaded) {
        ALoaded->EVT->Pvalue[0] = 1;
        ALoaded->Flash();
    }

  private:
    void Load() {
        loaded->EVT->Pvalue[0] = 0;
        TuWorkspace_panel* ws = RackWorkspaceOf(*this);
        std::string path;
        if (!ws || !Resolve(path)) return;
        // The load usually replaces this module's patch and frees the module:
        // remember how to find it again, and touch nothing of it until found.
        const int64_t uid = UID();
        TuModule* self = this;
        try {
            ws->OpenName(path, false, AddToRecents != 0, Confirmation == 0, -1);
        } catch (const std::exception&) {
            return;
        }
        TuIDList* ids = GetGlobalIDList();
        if (!ids || ids->GetComponent(uid) != self) return;
        if (loaded) Pulse(loaded);
    }
};

class TpgLoad_Patch : public TpgLoad_workspace {
  public:
    using TpgLoad_workspace::TpgLoad_workspace;
    void CreateSettings() override {
        // The workspace loader's lines about prompts and recent files do not apply.
        TuModule::CreateSettings();
    }
    void CallBack(TuComponent* /*Sender*/, intptr_t /*Msg*/, intptr_t WParam, intptr_t LParam) override {
        if (WParam == idLoadPatch && LParam == 0) Load();
    }

    static constexpr intptr_t idLoadPatch = 0xF01;
    TuFader* PatchOrder = nullptr;
    TuFader* RackNum = nullptr;

  protected:
    std::string FileExtension() const override { return "pat"; }
    std::string FileFilter() const override { return "Patch files (*.pat)| *.pat"; }
    void CreateTargetControls() override {
        btnLoad->CallBackID = idLoadPatch;
        RackNum = TuFader::CreateIntSlider<TuOpFader>(this, "rack number", 0, 0, "");
        RackNum->SetMinMax(1, 256);
        RackNum->SetValue(1, false);
        registerControl(RackNum, true, false, true);
        PatchOrder = TuFader::CreateIntSlider<TuOpFader>(this, "patch number", 0, 0, "");
        PatchOrder->SetMinMax(1, 64);
        PatchOrder->SetValue(1, false);
        registerControl(PatchOrder, true, false, true);
    }

  private:
    void Load() {
        try {
            loaded->EVT->Pvalue[0] = 0;
            const auto r = static_cast<int32_t>(std::trunc(RackNum->EVT->GetValue())) - 1;
            const auto p = static_cast<int32_t>(std::trunc(PatchOrder->EVT->GetValue())) - 1;
            TuWorkspace_panel* ws = RackWorkspaceOf(*this);
            if (!ws) return;
            const std::vector<TuRack*>& racks = ws->Racks();
            TuRack* rack = r >= 0 && size_t(r) < racks.size() ? racks[size_t(r)] : ws->AddEmptyRack();
            if (!rack) return;
            TuPatch* target =
                p >= 0 && size_t(p) < rack->Patches.size() ? rack->Patches[size_t(p)] : rack->AddPatch();
            if (!target) return;
            std::string path;
            if (!Resolve(path)) return;
            // This module may sit in the patch being replaced.
            const int64_t uid = UID();
            TuModule* self = this;
            bool opened = false;
            try {
                opened = target->openPatch(path);
            } catch (const std::exception&) {
            }
            TuIDList* ids = GetGlobalIDList();
            if (!ids || ids->GetComponent(uid) != self) return;
            if (opened && loaded) Pulse(loaded);
            if (btnLoad) btnLoad->EVT->Pvalue[0] = 0;
        } catch (const std::exception& E) {
            TraceExceptionObjProc(this, "TpgLoad_Patch.CallBack", E);
        }
    }
};

} // namespace

void PatchControlKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgPatch_On_Off>(Out, {169, "TpgPatch_On_Off", "Patch ON-OFF", "Patch"});
    AddKind<TpgPatch_Bypass>(Out, {412, "TpgPatch_Bypass", "Patch Bypass", "Patch"});
    MarkOutsideSinkKind(248, "runs as the program's internal commands (it may open and load patches)");
    AddKind<TpgPatch_Send_Internal_Message>(Out, {248, "TpgPatch_Send_Internal_Message", "Send Internal Msg", "Patch"});
    AddKind<TpgLoad_workspace>(Out, {121, "TpgLoad_workspace", "Load Wkp", "Patch"});
    AddKind<TpgLoad_Patch>(Out, {122, "TpgLoad_Patch", "Load Patch", "Patch"});
}

} // namespace tarvo
