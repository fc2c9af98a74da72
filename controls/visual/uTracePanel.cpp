// TuTracePanel: trace lines in a list box, the error and warning pop-up and
// the hooks through which the trace reaches the panel.
#include "controls/visual/uTracePanel.h"

#include <algorithm>

#include "controls/base/uControlMessages.h"
#include "controls/panels/uShowSwitch.h"
#include "controls/standard/uListbox.h"
#include "controls/visual/uControlUnitRoutines.h"
#include "controls/visual/uHintManager.h"
#include "core/base/uPolicies.h"
#include "core/base/uStringsUtils.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/model/uGlobals.h"
#include "core/services/uMessages.h"
#include "platform/ui/uUiTimer.h"

namespace tarvo {

namespace {

// The panel the trace hooks lead to, or null. InstallTracePanel sets it, and the panel's
// destructor clears it if it is still the installed one.
TuTracePanel* gTracePanel = nullptr;
constexpr intptr_t idTraceSlot = 0xFABD0C0;  // WParam: the ring slot
constexpr intptr_t idTraceError = 0xFABD0C1; // an error or a warning arrived
constexpr intptr_t idResetHideTimer = 0xFABD0C2;

// The list is not touched here: a message on the graphic queue carries two numbers to the panel's
// CallBack, which does the work. With no live panel or no such queue the message is dropped.
void PostToTracePanel(intptr_t AWParam, intptr_t ALParam) {
    TuTracePanel* p = gTracePanel;
    if (!p || !IsLive(p)) return;
    if (TuMessagesHandler* h = MessagesHandler(qtGraphic))
        h->uPostMessage(p, p, MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(p)), MsgControl,
                        AWParam, ALParam, 0);
}

} // namespace

TuTracePanel* TracePanel() {
    return gTracePanel;
}

void InstallTracePanel(TuTracePanel* APanel) {
    gTracePanel = APanel;
    // Starts from the present hooks and replaces only the panel's four, so the others, such as
    // AddToConsole, survive both installing and removing a panel.
    TTraceHooks h = GetTraceHooks();
    if (APanel) {
        // These lambdas capture nothing and read gTracePanel when called, so they follow a change
        // of panel and hold no pointer to an old one.
        h.TracePanelExists = [] { return gTracePanel != nullptr; };
        h.PostToPanel = [](int32_t slot) { PostToTracePanel(idTraceSlot, slot); };
        h.PostShowTraceOnError = [](int32_t kind) { PostToTracePanel(idTraceError, kind); };
        h.ShowTracePanel = [] {
            if (gTracePanel && IsLive(gTracePanel)) {
                // The constructor ends with SetCanShow(false), so this must be turned on before
                // the panel is made visible.
                gTracePanel->SetCanShow(true);
                gTracePanel->SetVisible(true);
            }
        };
    } else {
        h.TracePanelExists = nullptr;
        h.PostToPanel = nullptr;
        h.PostShowTraceOnError = nullptr;
        h.ShowTracePanel = nullptr;
    }
    SetTraceHooks(h);
}

TuTracePanel::TuTracePanel(TuComponent* AOwner, float L, float T, float W, float H)
    : TuPanel(AOwner, L, T, W, H) {
    CanEditDesign = 0;
    SetCaption(tarvo::Translate("caption_trace"));
    SetAutoReorganization(true);
    ReorgAdjustHeightForAll = LongBoolTrue;
    CanEditSettings = CanShowInfo = CanDrag = LongBoolTrue;
    FHelpKey = "trace-panel";
    DontNeedSaveFormPosition = true;
    SetAlign(TAlignLayout::Client);
    WindowBorderStyle = TFmxFormBorderStyle::SizeToolWin;
    MinWidth = MinHeight = 200;
    SetBackColor(Palette(clg3));
    SetFloatingWindow(true);
    LBTrace = TuListBox::CreateListBox(this, "trace", L, 0, W, H, "");
    LBTrace->SetWidth(FWidth);
    LBTrace->SetHeight(GetHeight());
    LBTrace->showSelector = 0;
    LBTrace->SetBorderWidth(0);
    LBTrace->DisableMapping = LongBoolTrue;
    LBTrace->ItemHeight = 13;
    // The list reports to this panel's CallBack, and its ID of 0 is what leads to case 0 there.
    LBTrace->CallBackProc = MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this));
    LBTrace->CallBackID = 0;
    LBTrace->SetCaption(GetCaption());
    LBTrace->CanEditCommands = LBTrace->CanEditSettings = LongBoolTrue;
    LBTrace->CanAnimate = 0;
    LBTrace->SetBackColor(0);
    LBTrace->MinimizedNames = 0;
    LBTrace->SetAlign(TAlignLayout::Client);
    LBTrace->dontDrawSelected = LongBoolTrue;
    // Wrapping and the indent of continuation lines count characters, which lines up only in a
    // fixed-width font.
    LBTrace->ValueFontName = "courier new";
    LBTrace->FSnapshotName = "TARVO_TRACE_PANEL_LISTBOX";
    LBTrace->clickToCopyClipboard = LBTrace->clickRightToClear = LongBoolTrue;
    SetCanShow(false);
}

TuTracePanel::~TuTracePanel() {
    // The timer's handler captures this, so the timer goes first.
    HideTimer.reset();
    // Another panel may have been installed since; its hooks are then left alone.
    if (gTracePanel == this) InstallTracePanel(nullptr);
}

// The messages posted by the hooks, the timer and the clear button are told apart by WParam;
// whatever is not dealt with here goes on to the base panel.
void TuTracePanel::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    switch (WParam) {
    case idTraceSlot: {
        std::string text;
        bool lineBreaks = false;
        // The message holds only the slot number and the text is fetched now; when the slot can't
        // be read, nothing is shown and no trace number is used.
        if (ReadTraceSlot(static_cast<int32_t>(LParam), text, lineBreaks)) doTrace(text, lineBreaks);
        return;
    }
    case idTraceError:
        // A warning needs no answer: its line waits and the trace switch
        // flashes, no window comes over the work or over a dialog.
        if (LParam == 2) {
            if (ShowSwitch && IsLive(ShowSwitch)) ShowSwitch->Flash();
            return;
        }
        ShowOnError();
        return;
    case idClearTrace:
        ClearTrace();
        return;
    case idResetHideTimer:
        // OnHideTimer disables its timer before posting this message. An enabled timer found here
        // was made by a later error and must go on running.
        if (HideTimer && !HideTimer->Enabled()) HideTimer.reset(); // not a newer one
        return;
    case 0:
        // The list's own report of a right click that cleared it.
        if (LParam == 12) {
            CptTrace = 0;
            return;
        }
        break;
    default:
        break;
    }
    TuPanel::CallBack(Sender, Msg, WParam, LParam);
}

// Also drops the lines waiting for the next showing, which would otherwise come back after the
// clear.
void TuTracePanel::ClearTrace() {
    LBTrace->ClearAllItems();
    FWaiting.clear();
    CptTrace = 0;
}

namespace {
struct TReceiver {
    const void* Key;
    TTraceReceiver Proc;
};
// A static inside a function is built at first use, so a receiver may register even while other
// globals are still being constructed.
std::vector<TReceiver>& Receivers() {
    static std::vector<TReceiver> list;
    return list;
}
} // namespace

// A key has at most one receiver: adding it again replaces the procedure and keeps its place in
// the calling order.
void AddTraceReceiver(const void* AKey, TTraceReceiver AProc) {
    for (TReceiver& r : Receivers())
        if (r.Key == AKey) {
            r.Proc = std::move(AProc);
            return;
        }
    Receivers().push_back({AKey, std::move(AProc)});
}

// An unknown key changes nothing. A line already being handed out goes by doTrace's copy, so a
// removal made meanwhile counts from the next line.
void RemoveTraceReceiver(const void* AKey) {
    std::erase_if(Receivers(), [AKey](const TReceiver& r) { return r.Key == AKey; });
}

// Receivers get the text as it came, without number, line-break conversion or wrapping. The panel
// then numbers and wraps it, and either lists the pieces or keeps them for later.
void TuTracePanel::doTrace(const std::string& S, bool AProcessLineBreak) {
    // A receiver may leave (or another enter) while the lines are handed out.
    const std::vector<TReceiver> receivers = Receivers();
    for (const TReceiver& r : receivers) {
        try {
            if (r.Proc) r.Proc(S);
        } catch (...) {
            // One receiver failing keeps neither the others nor the panel from the line.
        }
    }
    const std::string prefix = "[" + std::to_string(CptTrace) + "] ";
    ++CptTrace; // one number a trace, shown or not
    std::string line = prefix + S;
    if (AProcessLineBreak) line = LineBreakMarkersToLF(line);
    // Counts about 6 units a character and leaves room for the prefix: a panel 600 wide with "[12]
    // " gives 100 - 5 = 95. The subtraction is signed, so a narrow panel gives a small or negative
    // number, raised to 20, instead of wrapping round to a huge size.
    const size_t width = static_cast<size_t>(
        std::max<int64_t>(20, static_cast<int64_t>(FWidth / 6) - static_cast<int64_t>(prefix.size())));
    line = WrapHintText(line, width, false);
    std::vector<std::string> pieces;
    size_t start = 0;
    // Runs one step past the end so that the last piece is cut without a closing line feed.
    for (size_t i = 0; i <= line.size(); ++i) {
        if (i < line.size() && line[i] != '\n') continue;
        std::string piece = line.substr(start, i - start);
        // Empty pieces are dropped, and all but the first are indented by the prefix length. "[3]
        // a", an empty line and "b" give two pieces, the second being "b" after four spaces.
        if (!piece.empty())
            pieces.push_back(pieces.empty() ? piece : std::string(prefix.size(), ' ') + piece);
        start = i + 1;
    }
    if (GetVisible() && LBTrace->GetVisible()) {
        AddLines(pieces);
    } else {
        // Kept for the next showing (the oldest go beyond the list's size).
        FWaiting.insert(FWaiting.end(), pieces.begin(), pieces.end());
        if (FWaiting.size() > MaxLines) FWaiting.erase(FWaiting.begin(), FWaiting.end() - MaxLines);
        if (ShowSwitch && IsLive(ShowSwitch)) ShowSwitch->Flash();
    }
}

// Makes room from the top, so the oldest lines leave a full list. The console hook is called here
// and not in doTrace: lines that wait reach it only when the panel is shown, and those dropped
// while waiting do not reach it. The repaint is done once, after the last line.
void TuTracePanel::AddLines(const std::vector<std::string>& ALines) {
    for (const std::string& l : ALines) {
        while (static_cast<size_t>(LBTrace->Count()) >= MaxLines)
            LBTrace->remItem(0);
        LBTrace->addItem(l, true);
        if (const TTraceHooks h = GetTraceHooks(); h.AddToConsole) h.AddToConsole(l);
    }
    LBTrace->uFullPaint();
}

void TuTracePanel::SetVisible(bool v) {
    const bool wasVisible = GetVisible();
    TuPanel::SetVisible(v);
    // Only a change from hidden to shown goes on; a repeated call or a hiding has nothing to bring
    // in.
    if (wasVisible || !v) return;
    doReorganize(false);
    // Visibility is read again because the base may not have shown the panel; the lines then keep
    // waiting.
    if (GetVisible() && !FWaiting.empty()) {
        std::vector<std::string> waiting;
        // Empties FWaiting before the lines are added, so anything that runs during AddLines finds
        // no line that is already on its way to the list.
        waiting.swap(FWaiting);
        AddLines(waiting);
    }
}

void TuTracePanel::ShowOnError() {
    const bool visible = GetVisible();
    // A timer is what marks a panel opened by an error. For such a panel a further error starts
    // the wait again: errors at 0 and 3 seconds hide it at 8.
    if (visible && !HideTimer) return; // opened by the user: it stays
    CreateHideTimer(5000);
    if (!visible) {
        SetCanShow(true);
        SetVisible(true);
    }
}

void TuTracePanel::CreateHideTimer(int32_t AIntervalMs) {
    // The assignment destroys any earlier timer, so its remaining time no longer counts.
    HideTimer = std::make_unique<TUiTimer>();
    HideTimer->SetInterval(AIntervalMs);
    HideTimer->OnTimer = [this](TUiTimer*) { OnHideTimer(); };
    HideTimer->SetEnabled(true);
}

void TuTracePanel::OnHideTimer() {
    // The timer goes after its own event has returned.
    if (HideTimer) {
        // Destroying the timer here would destroy the handler while it runs. It is only disabled,
        // and the posted message lets CallBack free it later; the disabled state is how CallBack
        // recognises it.
        HideTimer->SetEnabled(false);
        PostToControl(*this, qtMain, idResetHideTimer, 0);
    }
    SetCanShow(false);
    SetVisible(false);
}

// An entry without a flag is a heading for the entries after it. The list is built once and holds
// pointers into the global settings, while the Shown tests capture nothing and read the policies
// at each call. A group that can be hidden as a whole needs the same test on its heading, or the
// heading would stand alone.
const std::vector<TTraceSwitch>& TraceSwitches() {
    auto always = [] { return true; };
    auto osc = [] { return !KioskPolicy.ModeNoOSC.IsOn(); };
    auto internet = [] { return !KioskPolicy.ModeNoInternet.IsOn(); };
    auto light = [] { return !KioskPolicy.ModeNoLight.IsOn(); };
    auto video = [] { return !KioskPolicy.ModeNoVideo.IsOn(); };
    auto god = [] { return ExpertPolicy.GodMode.IsOn(); };
    TTarvoSettings& S = TarvoSettings;
    TNetworkPolicy& N = NetworkPolicy;
    static const std::vector<TTraceSwitch> list{
        {"midi messages", nullptr, always},
        {"trace midi in", &S.TraceMIDIIn, always},
        {"trace midi out", &S.TraceMIDIOut, always},
        {"keyboard", nullptr, always},
        {"trace keyboard in", &S.TraceKeyIn, always},
        {"touch screen", nullptr, always},
        {"trace gesture", &TouchPolicy.TouchTraceGesture, always},
        {"network", nullptr, always},
        {"trace OSC in messages", &N.OSCTraceIn, osc},
        {"trace OSC out messages", &N.OSCTraceOut, osc},
        {"trace all UDP packets", &N.OSCTraceAllUDP, always},
        {"trace all COMMANDS packets", &N.OSCTraceAllCommands, always},
        {"trace ping times", &N.SHARETracePingTime, always},
        {"trace remote info", &N.InternetRemoteTrace, internet},
        {"global-array", nullptr, always},
        {"trace send global-arrays", &N.SHARETraceSendGlobalArray, always},
        {"trace receive global-arrays", &N.SHARETraceReceiveGlobalArray, always},
        {"trace global-arrays errors", &N.SHARETraceGlobalArrayErrors, always},
        {"DMX", nullptr, light},
        {"trace DMX in", &LightPolicy.LightDMXTraceIn, light},
        {"trace DMX out", &LightPolicy.LightDMXTraceOut, light},
        {"video", nullptr, video},
        {"trace video FPS", &S.TraceFPS, video},
        {"expert", nullptr, god},
        {"trace midi latency", &S.TraceLatency, god},
        {"trace messages capacity", &S.TraceMessagesCapacity, god},
        {"trace set caption", &S.TraceNames, god},
        {"trace unresolved buses", &S.TraceBus, god},
        {"trace internal clock", &S.TraceClock, god},
    };
    return list;
}

void TuTracePanel::CreateSettings() {
    TuPanel::CreateSettings();
    const int32_t t = AddSettingsTab("tab_properties");
    // The button sends idClearTrace to CallBack, which also empties the waiting lines.
    AddLineAsyncButton(t, "clear trace",
                       MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this)), idClearTrace);
    SetLastSettingInOutletMode(siomIn);
    // The switches of the program's detailed traces; the subsystems that own
    // the traced activities read the flags.
    for (const TTraceSwitch& w : TraceSwitches()) {
        // Tested while the tab is being built, so a policy changed later shows only when the
        // settings are created again.
        if (!w.Shown()) continue;
        // The line is given the address of the flag itself, so no copy has to be written back from
        // here.
        if (w.Flag)
            AddLineSharedBool(t, w.Flag, w.Name);
        else
            AddLineCaption(t, w.Name, 0);
        TranslateSetting();
    }
    const int32_t s = AddSettingsTab("tab_size");
    AddLineCaption(s, "size", 0);
    AddPropertySingle(s, &FHeight, "Height", "height", 0, 30, 1500, 100, "pix", "%.0f");
    // doTrace reads FWidth for each trace, so a new width wraps the lines that follow; those
    // already listed or waiting keep their old breaks.
    AddPropertySingle(s, &FWidth, "Width", "width", 0, 250, 1500, 250, "pix", "%.0f");
}

} // namespace tarvo
