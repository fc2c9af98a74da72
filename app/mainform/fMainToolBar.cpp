// TMainForm: the parts of the main window made during start-up: the image
// pool with the tool-bar icons, the top header and left menu, the tool-bar
// commands, the panels for invisible objects, the trace panel, the drag hint
// and the keyboard shortcuts of the commands.
#include <algorithm>
#include <functional>
#include <iterator>
#include <utility>

#include "app/mainform/fMain.h"
#include "controls/panels/uShowSwitch.h"
#include "app/mainform/uDebugTools.h"
#include "app/mainform/uContextualMenu.h"
#include "app/mainform/uDesignViews.h"
#include "app/mainform/uInfoMessagePanel.h"
#include "app/mainform/uMainFormCommands.h"
#include "app/mainform/uMainFormIcons.h"
#include "app/mainform/uMainFramePanels.h"
#include "app/mainform/uPatchEditorHost.h"
#include "app/settings/panSettings.h"
#include "controls/base/uControlMessages.h"
#include "controls/base/uControlServices.h"
#include "controls/base/uImagePool.h"
#include "primitives/uFramePool.h"
#include "controls/standard/uButton.h"
#include "controls/standard/uSwitch.h"
#include "controls/visual/uControlVisuals.h"
#include "controls/visual/uHintManager.h"
#include "controls/visual/uTracePanel.h"
#include "controls/visual/uVisualServices.h"
#include "core/base/uBasicUtils.h"
#include "core/base/uPolicies.h"
#include "core/files/uFiles.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/model/uGlobals.h"
#include "engine/devices/uMIDIDeviceIO.h"
#include "engine/modules/uModuleServices.h"
#include "engine/patch/uPatch.h"
#include "modules/utility/uHelpProcess.h"
#include "platform/ui/uUiApplication.h"
#include "platform/ui/uUiHtmlView.h"
#include "platform/ui/uUiForm.h"

namespace tarvo {

namespace {

// The modifier bits of a shortcut code.
constexpr int32_t ShortCutCommand = 0x1000, ShortCutShift = 0x2000, ShortCutControl = 0x4000;

} // namespace

void TMainForm::CreateImagePool() {
    ImagePool = std::make_unique<TuImagePool>();
    SetImagePool(ImagePool.get());
    // The drawn icons are there before any panel asks for one (the pool
    // takes them when it is first asked for): a picture missing from the pool
    // would send the user looking for the file.
    AddMainFormIconsLater();
    // The program's controls are drawn in its windows from here on.
    InstallControlVisuals();
    TVisualServices& v = VisualServices();
    v.BackPanelOf = [this](TForm* F) -> TuControlBase* {
        if (!F) return backPanel;
        auto* f = dynamic_cast<TuForm*>(TuVisualForm::OfForm(F));
        return f ? f->backPanel : nullptr;
    };
    v.MouseInForm = [this](TForm* F) -> TPointF {
        auto* f = F ? dynamic_cast<TuForm*>(TuVisualForm::OfForm(F)) : this;
        return f ? TPointF{f->MousePosX, f->MousePosY} : TPointF{};
    };
    // A workspace file dropped on a control opens as the current workspace,
    // under its own name and added to the recent files.
    v.OpenWorkspace = [this](const std::string& AFileName) { OpenWorkSpace(AFileName, false, true, false); };
    v.MainClientSize = [this] { return TSizeF{float(Form().ClientWidth()), float(Form().ClientHeight())}; };
    v.GlobalZoomScale = [this] { return GetGlobalZoomScale(); };
    v.IsInLeftMenu = [this](const TuControlBase* C) { return C && MenuLeft && C->Parent() == MenuLeft; };
    v.LearnSwitchOn = [this] { return LearnSwitch && LearnSwitch->IsOn(); };
    v.IsLearnSwitch = [this](const TuControlBase* C) { return C && C == LearnSwitch; };
    v.IsRecAutomationSwitch = [this](const TuControlBase* C) { return C && C == RecAutomationSwitch; };
    // A control touched while automation recording is armed (or one that
    // records on its click) records its moves.
    v.StartRecord = [](TuControlBase* C) {
        if (C && !C->IsDestroyed()) C->StartRecord();
    };
    v.StopRecord = [](TuControlBase* C) {
        if (C && !C->IsDestroyed()) C->StopRecord();
    };
    v.PreListen = [this](TuControlBase* AListBox, const std::string& AFileName) {
        if (!WavePool || KioskPolicy.ModeNoAudio.IsOn()) return;
        // The list's module is the one whose file it is (searched for as its file).
        WavePool->StartPreListen(AListBox ? AListBox->GetModuleParent() : nullptr, AFileName, idInfoPrelisten);
    };
    // Controls that go while the window exists leave its panels (the command menu).
    ControlServices().MainFormExists = [] { return TheMainForm() != nullptr; };
    // An edited control that goes leaves the inspectors: the docked one
    // shows its page no longer, a stand-alone one closes.
    ControlServices().CloseSettingsPanelsForControl = [this](TuControlBase* C) {
        CloseSettingsPanelsForControl(C);
    };
    // Help mode: a click opens the help page of what was clicked (its module's page).
    v.ShowHelp = [](TuControlBase* C) {
        if (!C || C->IsDestroyed()) return;
        // A row of an inspector stands for what the inspector shows (the setup, a module).
        for (TuComponent* o = C; o; o = o->Owner())
            if (auto* inspector = dynamic_cast<TuSettings_Panel*>(o)) {
                inspector->doHelp(false);
                return;
            }
        C->doHelp(false);
    };
    ControlServices().ShowControlHelp = [](TuControlBase* C, bool ACheckOnly) {
        return tarvo::ShowControlHelp(C, ACheckOnly);
    };
    ControlServices().ShowFileHelp = [](const std::string& AName, bool ACheckOnly) {
        return tarvo::ShowFileHelp(AName, ACheckOnly);
    };
    // Without a browser the help's pages open in the program's own page window.
    SetHelpPageWindow([](const std::string& AFile) {
        std::string html;
        if (!uFileReadAllBytes(AFile, html)) return false;
        std::string rest = html;
        const std::string title = ExtractHTMLBetween(rest, "<title>", "</title>");
        UiHtmlView::Show((title.empty() ? std::string() : title + " - ") + "Help", html, uFileExtractDir(AFile));
        return true;
    });
    // "Find in patch": the patch editor shows the patch that holds the module, the module selected.
    ControlServices().FindInPatch = [this](TuComponent* APatch, TuControlBase* AModule) {
        auto* patch = dynamic_cast<TuPatch*>(APatch);
        if (!patch || !IsLive(patch) || !IsLive(AModule)) return;
        OpenPatchInEditor(patch);
        AModule->SetSelected(true);
    };
    // A key learned or given to a control is named as the command column names it, not by its code.
    ControlServices().ShortCutToText = [](int32_t AKey) { return ShortCutToText(uint16_t(AKey)); };
    // The keys of the tool-bar commands, until the shortcut tables take over.
    SetShortCutHandlers([this](int32_t Key, TShiftState Shift) { FKeyDispatched |= DispatchShortCut(Key, Shift); },
                        nullptr);
    Form().OnKeyDown = [this](TForm*, uint16_t& Key, char32_t& KeyChar, TShiftState Shift) {
        MainKeyDown(Key, KeyChar, Shift);
    };
    Form().OnKeyUp = [this](TForm*, uint16_t Key, char32_t KeyChar, TShiftState Shift) {
        TuForm::KeyUp(Key, KeyChar, Shift);
        KeyToRemote(uint16_t(NormalizeShortcutKey(Key, KeyChar)), KeyChar, Shift, true, false);
        doShortCutsUp(uint16_t(NormalizeShortcutKey(Key, KeyChar)), Shift);
    };
}

void TMainForm::CreateTopHeader() {
    backPanel->SetVisible(true);
    TopHeader = new TuTop_Header_Panel(backPanel, 0, 0, 10, StandardHeaderHeight);
    TopHeader->OnZoomed = [this] {
        if (backPanel) backPanel->Reorganize();
    };
    TopHeader->OnResized = [this] {
        // The menu may be going (the back panel frees its children).
        if (MenuLeft && IsLive(MenuLeft)) MenuLeft->Reorganize();
        if (WorkspaceViews[0]) currentViews()->DesignResized();
    };
    TopHeader->SetVisible(true);
    // Modules put panels there: the shader module's view, "where" set to the top header.
    ModuleServices().TopHeader = [] {
        TMainForm* f = TheMainForm();
        return f && f->TopHeader && IsLive(f->TopHeader) ? static_cast<TuControlBase*>(f->TopHeader) : nullptr;
    };
    Panels["TopHeader"] = std::make_unique<TuControlPanelIntf>(TopHeader, [this] {
        TopHeader = nullptr;
        ModuleServices().TopHeader = nullptr;
    });
}

void TMainForm::CreateInvisiblePanels() {
    auto make = [&](float L, float T, float W, float H) {
        auto* p = new TuPanel(backPanel, L, T, W, H);
        p->CanEditCommands = 0;
        return p;
    };
    PanelForInvisibleObjects = make(0, 0, 200, 200);
    PanelForInvisibleModules = make(1, 1, 3840, 2160);
    OnOffSwitch = TuSwitch::CreateSwitch(PanelForInvisibleObjects, "on-off", 0, 0);
    OnOffSwitch->SetCanShow(false);
    OnOffSwitch->SavedInPreset = 0;
    OnOffSwitch->CallBackProc = MakeCallBack<&TMainForm::CallBack>(this);
    OnOffSwitch->CallBackID = idOnOffSwitch;
}

void TMainForm::CreateMenuLeft() {
    MenuLeft = new TuMenuLeftPanel(backPanel, 0, 0, 120, 10);
    MenuLeft->SetVisible(true);
    // The commands go with the menu.
    Panels["MenuLeft"] = std::make_unique<TuControlPanelIntf>(MenuLeft, [this] {
        Commands.clear();
        ShowIB = LearnSwitch = LockSwitch = RecAutomationSwitch = HelpModeSwitch = nullptr;
        ColSeparator1 = nullptr;
        MenuLeft = nullptr;
    });
}

void TMainForm::CreatePatchMainPanel() {
    PatchMainPanel = MakePatchEditorHost(backPanel);
    PatchMainPanel->SetWidth(1000);
    PatchMainPanel->SetHeight(700);
}

void TMainForm::CreateColorChoosers() {
    auto& f = MainFormPanelFactories();
    for (bool full : {true, false}) {
        std::unique_ptr<TuColorChooserIntf>& field = full ? ColorChooserFull : ColorChooserSmall;
        field = f.ColorChooser ? f.ColorChooser(*this, full) : nullptr;
        if (!field) field = std::make_unique<TuColorChooserIntf>();
    }
}

void TMainForm::CreateTracePanel() {
    // A floating panel: it shows in a window of its own.
    TracePanel = new TuTracePanel(backPanel, 0, 0, 600, 500);
    InstallTracePanel(TracePanel);
    // Its show switch lives with the invisible objects: no menu shows it,
    // modules borrow it.
    if (PanelForInvisibleObjects) {
        TracePanel->CreateShowSwitch(TracePanel->ShowSwitch, PanelForInvisibleObjects, "trace", 45, 14);
        TracePanel->ShowSwitch->SetCanShow(false);
    }
    Panels["TracePanel"] = std::make_unique<TuControlPanelIntf>(TracePanel, [this] {
        InstallTracePanel(nullptr);
        TracePanel = nullptr;
    });
}

void TMainForm::CreateHintManager() {
    HintManager = new TuHintManager(this, 0, 0, 10, 10);
    SetDragHintPanel(HintManager);
    TraceLog("Hint Manager created", false);
}

void TMainForm::CreateMainCommands(int32_t AFrom, int32_t ATo) {
    if (!MenuLeft) return;
    if (ImagePool && Commands.empty()) AddMainFormIcons(*ImagePool);
    const auto& table = MainFormCommands();
    for (int32_t row = std::max(AFrom, 1); row <= ATo && row <= int32_t(table.size()); ++row) {
        const TMainCommand& c = table[size_t(row - 1)];
        // The main switch is the master section's play switch.
        if (!MainCommandExists(c) || c.Kind == TMainCommandKind::PlaySwitch) continue;
        TuFader* ctl = nullptr;
        if (c.Kind == TMainCommandKind::Switch) {
            ctl = CreateMenuCommandSwitch(MenuLeft, c);
        } else {
            ctl = TuButton::CreateBigMenuButton(MenuLeft, c.CaptionKey, 0, 0, c.Image, true);
            ctl->SetCaption(Translate(c.CaptionKey));
            // The icon alone does not say what it does: the mouse over it shows
            // the command's name.
            ctl->MouseOverHint = ctl->GetCaption();
        }
        ctl->CallBackProc = MakeCallBack<&TMainForm::CallBack>(this);
        ctl->CallBackID = c.CallBackId;
        if (c.ShortCut != 0) ctl->SetRemoteShortCut(c.ShortCut);
        // A hidden command exists for its key only: it may never show, even
        // when the menu shows its children again.
        if (c.Hidden)
            ctl->SetCanShow(false);
        else
            ctl->SetVisible(true);
        Commands[c.Field] = ctl;
        const std::string field = c.Field;
        auto* sw = dynamic_cast<TuSwitch*>(ctl);
        if (field == "ShowIB") ShowIB = sw;
        if (field == "LearnSwitch") LearnSwitch = sw;
        if (field == "LockSwitch") LockSwitch = sw;
        if (field == "RecAutomationSwitch") RecAutomationSwitch = sw;
        if (field == "HelpModeSwitch") HelpModeSwitch = sw;
    }
    if (ATo >= int32_t(table.size()) && !ColSeparator1) ColSeparator1 = new TuColumnSeparator(MenuLeft);
}

TuFader* TMainForm::Command(const std::string& AField) const {
    auto it = Commands.find(AField);
    return it == Commands.end() ? nullptr : it->second;
}

bool TMainForm::SayPanelNotAvailable(TuComponent* Sender, intptr_t ACommandId) {
    // The menu commands whose panels other parts of the program bring, and
    // whether this window holds them. The grid and the interface builder are
    // those of the current workspace's views.
    using F = TMainFormPanelFactories;
    using Has = std::function<bool(const TMainForm&, const F&)>;
    auto panel = [](const char* AName) -> Has {
        return [AName](const TMainForm&, const F& f) {
            auto it = f.Panels.find(AName);
            return it != f.Panels.end() && it->second != nullptr;
        };
    };
    auto views = [](const TMainForm& AForm) { return dynamic_cast<const TuDesignViews*>(AForm.currentViews()); };
    static const std::pair<intptr_t, Has> later[] = {
        {0xFF7, panel("StartPanel")},
        {0xFF18, panel("BrowserPanel")},
        {0xFF14, [views](const TMainForm& m, const F&) { return views(m) && views(m)->Grid(); }},
        {0xFF21, [views](const TMainForm& m, const F&) { return views(m) && views(m)->IB(); }},
        {0xFF16, [](const TMainForm&, const F& f) { return f.SettingsPanel != nullptr; }},
        {0xFF22, panel("InspectorForm")},
        {0xFFA, panel("ConsolePanel")},
    };
    const auto row = std::find_if(std::begin(later), std::end(later),
                                  [&](const auto& r) { return r.first == ACommandId; });
    if (row == std::end(later) || row->second(*this, MainFormPanelFactories())) return false;
    // Only the menu's own command says it; the window's inner requests
    // (a view change asking for the grid) stay silent.
    const auto cmd = std::find_if(MainFormCommands().begin(), MainFormCommands().end(),
                                  [&](const TMainCommand& c) { return c.CallBackId == ACommandId; });
    if (cmd == MainFormCommands().end() || !Sender || Sender != Command(cmd->Field)) return false;
    const std::string text = Translate(cmd->CaptionKey) + ": " + Translate("trace_panel_not_available");
    TraceLog(text, false);
    if (QuantizePanel) QuantizePanel->ShowMessage(text, true, 3000, 0);
    // A switch goes back off: nothing was opened.
    if (auto* s = dynamic_cast<TuSwitch*>(Sender); s && s->IsOn()) s->SetValueNoCallBack(s->EVT->FMin);
    return true;
}

bool TMainForm::DispatchShortCut(int32_t AKey, TShiftState AShift) {
    const bool shift = (AShift & ssShift) != 0;
    // One key on this system plays both the command and the control key.
    const bool ctrl = (AShift & (ssCtrl | ssCommand)) != 0;
    // Shift+Escape latches the laser emergency stop, before anything else the keys might do;
    // the setup's laser tab releases it.
    constexpr int32_t KeyEscape = 27;
    if (AKey == KeyEscape && shift && !ctrl && !KioskPolicy.ModeNoLaser.IsOn()) {
        LaserEmergencyStop(true);
        return true;
    }
    for (const TMainCommand& c : MainFormCommands()) {
        if (c.ShortCut == 0 || (c.ShortCut & 0xFF) != AKey) continue;
        if (((c.ShortCut & ShortCutShift) != 0) != shift) continue;
        if (((c.ShortCut & (ShortCutCommand | ShortCutControl)) != 0) != ctrl) continue;
        if (c.Kind == TMainCommandKind::PlaySwitch) {
            // Words typed where no text field took them are typed words
            // (their letters run the typed commands): their spaces neither
            // start nor stop the engine.
            if (AKey == ' ' && !shift && !ctrl && GetElapsedMs() - FLastTypedCharMs < TypedWordSpaceMs) {
                FLastTypedCharMs = GetElapsedMs();
                if (QuantizePanel)
                    QuantizePanel->ShowMessage("typing: Space kept the engine as it was", true, 2000, 104);
                return true;
            }
            if (MainCommandExists(c)) {
                OnOff.Value = OnOff.IsOn() ? 0 : 1;
                CallBack(this, MsgControl, c.CallBackId, 0);
            }
            return true;
        }
        TuFader* ctl = Command(c.Field);
        if (!ctl) return false;
        if (auto* s = dynamic_cast<TuSwitch*>(ctl))
            s->SetValue(s->IsOn() ? s->EVT->FMin : s->EVT->FMax, true);
        else
            CallBack(ctl, MsgControl, c.CallBackId, 0);
        return true;
    }
    // Then the keys of the commands the command menu shows or keeps.
    if (TuContextualMenuPanel* menu = ContextualMenuOf(*this)) {
        int32_t code = AKey & 0xFF;
        if (shift) code |= ShortCutShift;
        if ((AShift & ssAlt) != 0) code |= scAlt;
        if (ctrl && (menu->DispatchShortCut(code | ShortCutCommand) || menu->DispatchShortCut(code | ShortCutControl)))
            return true;
        if (!ctrl && menu->DispatchShortCut(code)) return true;
    }
    return false;
}

void TMainForm::UnhookWindow() {
    SetShortCutHandlers(nullptr, nullptr);
    VisualServices() = TVisualServices{};
    ControlServices().MainFormExists = nullptr;
    ControlServices().CloseSettingsPanelsForControl = nullptr;
    ControlServices().ShowControlHelp = nullptr;
    ControlServices().ShowFileHelp = nullptr;
    SetHelpPageWindow(nullptr);
    ControlServices().ShortCutToText = nullptr;
    ControlServices().FindInPatch = nullptr;
}

void TMainForm::FreeHintManager() {
    SetDragHintPanel(nullptr);
    if (TuHintManager* h = std::exchange(HintManager, nullptr)) h->Free();
}

void TMainForm::FreeInvisiblePanels() {
    for (TuPanel** p : {&PanelForInvisibleObjects, &PanelForInvisibleModules})
        if (TuPanel* panel = std::exchange(*p, nullptr)) panel->Free();
}

void TMainForm::CreateFramePool() {
    // Every frame producer and consumer leases from the main pool: it is
    // theirs from here to the end of the clean-up.
    FramePoolNew = std::make_unique<TuFramePoolNew>();
    SetMainFramePool(FramePoolNew.get());
}

void TMainForm::FreeFramePool() {
    // Nothing finds the pool any more once it goes.
    if (MainFramePool() == FramePoolNew.get()) SetMainFramePool(nullptr);
    FramePoolNew.reset();
}

void TMainForm::FreeImagePool() {
    SetImagePool(nullptr);
    ImagePool.reset();
}

void TMainForm::ReleaseWindowServices() {
    RemoveControlVisuals();
    // Painting started the toolkit's helper threads; a quit leaves none.
    if (UiApplication::Exists()) UiApplication::StopHelperThreads();
}

} // namespace tarvo
