/*
 * Opens small windows that list the values passing through watched wires of a patch, and can halt
 * the patch when a value changes. On each pass the group compares every valid monitor's event with
 * the copy its window keeps, turns a changed one into text and hands it over; the window stores
 * the lines under its own lock and posts a refresh. The main thread then rebuilds the list box
 * from a copy of those lines. A halt goes back to the caller as the result of the pass, while a
 * flag in the shared settings records that a break point is holding.
 */
#include "app/panels/uWireMonitor.h"

#include <algorithm>

#include "controls/base/uControlMessages.h"
#include "controls/standard/uButton.h"
#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "core/base/uPolicies.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/model/uGlobals.h"
#include "core/model/uMIDIText.h"
#include "core/services/uMessages.h"
#include "engine/modules/uModule.h"
#include "engine/modules/uModuleServices.h"
#include "engine/patch/uPatch.h"
#include "engine/patch/uPatchLock.h"

namespace tarvo {

namespace {

// 0 to 9: each new window 10 pixels further right and down.
int32_t CascadeCounter = 0;

// Appends to AOut and always adds at least one piece: "a\nb" gives "a" and "b", "a\n" gives "a"
// and an empty piece, and an empty text gives one empty piece.
void SplitLines(const std::string& AText, std::vector<std::string>& AOut) {
    size_t from = 0;
    for (;;) {
        const size_t lf = AText.find('\n', from);
        AOut.push_back(AText.substr(from, lf == std::string::npos ? std::string::npos : lf - from));
        if (lf == std::string::npos) return;
        from = lf + 1;
    }
}

} // namespace

TuComponent* TuWireMonitorGroup::MonitorsOwner = nullptr;

bool BreakPointsAllowed() {
    return ExpertPolicy.GodMode.IsOn() && !KioskPolicy.State.IsOn();
}

// ---- the window ----------------------------------------------------------------------------

TuWireMonitorPanel::TuWireMonitorPanel(TuComponent* AOwner, TuWireMonitorGroup* AGroup,
                                       const TWireItem& AItem, float X, float Y)
    : TuPanel(AOwner, 0, 0, 260, 600), WireItem(AItem), group(AGroup), OldEVT(this, 1) {
    // The baseline for the first comparison in the pass: an event that compares equal to it adds
    // no line.
    OldEVT.Pvalue[0] = 0;
    IgnoredInTarvoObjectsList = true;
    SetCaption(AItem.Caption);
    Header = new TuPanel(this, 0, 0, 260, 21);
    Header->SetBackColor(Palette(clg0));
    Header->SetCanShow(true);
    Header->SetVisible(true);
    // Asked once, here: a window opened while break points are not allowed keeps BreakPoint and
    // ContinueBtn null even if the policy changes later, so the other methods test both before
    // use.
    if (BreakPointsAllowed()) {
        BreakPoint = TuSwitch::CreateSwitch(Header, tarvo::Translate("cmd_break_point"), 0, 2);
        BreakPoint->SetSnapshotName("TARVO_BREAK_POINT");
        BreakPoint->CallBackProc = MakeCallBack<&TuWireMonitorPanel::CallBack>(this);
        BreakPoint->CallBackID = idWireMonitorBreakPoint;
        BreakPoint->SetCanShow(true);
        BreakPoint->SetVisible(true);
        ContinueBtn = TuButton::CreateButton(Header, tarvo::Translate("cmd_break_point_continue"),
                                             BreakPoint->GetLeft() + BreakPoint->GetWidth() + 2,
                                             BreakPoint->GetTop(), false);
        ContinueBtn->CallBackProc = MakeCallBack<&TuWireMonitorPanel::CallBack>(this);
        ContinueBtn->CallBackID = idWireMonitorContinue;
        ContinueBtn->SetCanShow(true);
        ContinueBtn->SetVisible(true);
        // Seen only while stopped.
        ContinueBtn->SetOpacity(0);
    }
    LB = TuListBox::CreateListBox(this, "monitor", 0, 20, 260, 580, "");
    LB->SetCanShow(true);
    LB->SetVisible(true);
    LB->SetCaptionFontColor(Palette(clFontLight));
    SetFloatingWindow(true);
    OnFormClose = [this](TuComponent*) { doOnMonitorClose(); };
    SetCanShow(true);
    SetVisible(true);
    SetBoundsFast(X, Y, 260, 600);
}

TuWireMonitorPanel::~TuWireMonitorPanel() {
    // Takes the window out of the shared state it may still be in. A window that goes while
    // stopped must also clear the shared flag, or the halt would outlive the button that ends it.
    if (BreakPointOn.exchange(false) && TarvoSettings.BreakPointsList)
        TarvoSettings.BreakPointsList->RemoveAll(this);
    if (stopped) TarvoSettings.BreakPoint = false;
    if (group) group->Remove(this);
}

void TuWireMonitorPanel::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (IsDestroyed()) return;
    if (Msg != MsgControl || LParam != 0) {
        TuPanel::CallBack(Sender, Msg, WParam, LParam);
        return;
    }
    switch (WParam) {
    case idWireMonitorContinue:
        ContinueFromBreakPoint();
        break;
    case idWireMonitorBreakPoint:
        BreakPointChanged();
        break;
    case idWireMonitorRefresh:
        Refresh();
        break;
    case idWireMonitorClose:
        Free();
        break;
    default:
        break;
    }
}

std::vector<std::string> TuWireMonitorPanel::Lines() const {
    // The copy lets the list box be rebuilt without holding the lock that the processing thread
    // needs to add lines.
    std::lock_guard<std::mutex> g(FLinesLock);
    return {FLines.begin(), FLines.end()};
}

void TuWireMonitorPanel::PostRefresh() {
    // The message comes back through CallBack on the main thread. Without a handler nothing is
    // lost: the lines stay in FLines for the next refresh.
    if (TuMessagesHandler* h = MessagesHandler(qtMain))
        h->uPostMessage(this, this, MakeCallBack<&TuWireMonitorPanel::CallBack>(this), MsgControl,
                        idWireMonitorRefresh, 0, 0);
}

void TuWireMonitorPanel::Refresh() {
    const std::vector<std::string> lines = Lines();
    LB->ClearAllItems();
    for (const std::string& l : lines)
        LB->addItem(l, false);
    LB->SetCaptionFontColor(invalid ? 0xFFFF0000 : stopped ? 0xFF00FF00 : Palette(clFontLight));
    if (ContinueBtn) ContinueBtn->SetOpacity(stopped ? 1 : 0);
    if (stopped) BringToFront();
    // Each halt is told once in the main window's information line.
    if (const uint32_t halts = FHalts.load(std::memory_order_acquire); halts != FHaltsTold) {
        FHaltsTold = halts;
        if (const auto& info = ModuleServices().InfoLine) info(tarvo::Translate("cmd_break_point"), 1000, 28);
    }
    uFullPaint();
}

bool TuWireMonitorPanel::ShowWireMonitorString(const std::string& AText, bool AOnlyWhenNew) {
    const std::string text = AText.substr(0, WireMonitorTextLimit);
    // The comparison is with the last line stored, so only a text of a single line can be found
    // equal to it.
    if (AOnlyWhenNew && text == OldWireMonitorString) return false;
    // A text dropped here does not halt the patch either, since the break point is tested further
    // down.
    if (!GetVisible() || MouseHeld || text.empty()) return false;
    std::vector<std::string> lines;
    SplitLines(text, lines);
    {
        std::lock_guard<std::mutex> g(FLinesLock);
        for (const std::string& l : lines) {
            OldWireMonitorString = l;
            // Tested before the push, so the list can reach 501 lines; the next line then empties
            // it and stands alone.
            if (FLines.size() > WireMonitorListLimit) FLines.clear();
            FLines.push_back(l);
        }
    }
    const bool halt = BreakPointOn.load();
    // The lines are stored before the halt, so the stopped window shows the value that caused it.
    if (halt) StopAtBreakPoint();
    PostRefresh();
    return halt;
}

void TuWireMonitorPanel::StopAtBreakPoint() {
    stopped = true;
    FHalts.fetch_add(1, std::memory_order_release);
    TarvoSettings.BreakPoint = true;
    PostRefresh();
}

void TuWireMonitorPanel::ContinueFromBreakPoint() {
    TarvoSettings.BreakPoint = false;
    stopped = false;
    PostRefresh();
}

void TuWireMonitorPanel::BreakPointChanged() {
    // The policy is asked again at each toggle: a switch left from a time when break points were
    // allowed counts as off once they are not.
    const bool on = BreakPoint && BreakPoint->EVT->GetArrayValue(0) > 0 && BreakPointsAllowed();
    BreakPointOn = on;
    if (TModuleRefList* list = TarvoSettings.BreakPointsList) {
        if (on)
            list->AddUnique(this);
        else
            list->RemoveAll(this);
    }
    if (on) {
        // Shown as stopped at once; the next change of the value halts.
        stopped = true;
        PostRefresh();
    } else {
        ContinueFromBreakPoint();
    }
    // Must follow the change of BreakPointOn, because the group works out the patch's need from
    // that flag in each of its monitors.
    if (group) group->recalcPatchSettings();
}

void TuWireMonitorPanel::doOnMonitorClose() {
    // Lets the patch run first, then sets the switch back without its callback, which would
    // otherwise run BreakPointChanged again. BreakPointOn is cleared before the group
    // recalculates, so this window no longer counts.
    ContinueFromBreakPoint();
    if (BreakPoint) BreakPoint->SetValueNoCallBack(0);
    BreakPointOn = false;
    if (TarvoSettings.BreakPointsList) TarvoSettings.BreakPointsList->RemoveAll(this);
    if (group) group->recalcPatchSettings();
    // The window is freed by a later message, not here, because this runs inside the window's own
    // close handler.
    if (TuMessagesHandler* h = MessagesHandler(qtMain))
        h->uPostMessage(this, this, MakeCallBack<&TuWireMonitorPanel::CallBack>(this), MsgControl,
                        idWireMonitorClose, 0, 0);
}

void TuWireMonitorPanel::MarkInvalid() {
    invalid = true;
    PostRefresh();
}

// ---- the group -----------------------------------------------------------------------------

TuWireMonitorGroup::~TuWireMonitorGroup() {
    // The patch has taken the group out under its lock: no pass runs any more.
    FDestroying = true;
    // Walks a copy, and cuts each window's link first, so that its destructor does not call Remove
    // on a group that is itself going.
    for (TuWireMonitorPanel* m : std::vector<TuWireMonitorPanel*>(WireMonitorPanelsList)) {
        m->group = nullptr;
        m->Free();
    }
}

TuWireMonitorPanel* TuWireMonitorGroup::AddWireMonitor(const TWireItem& AItem) {
    // Counter 0 gives 10 pixels and counter 9 gives 100; the next window starts again at 10.
    const float offset = 10.0f + 10.0f * float(CascadeCounter);
    CascadeCounter = (CascadeCounter + 1) % 10;
    auto* m = new TuWireMonitorPanel(MonitorsOwner, this, AItem, offset, offset);
    TPatchLockScope lock(*patch);
    WireMonitorPanelsList.push_back(m);
    return m;
}

void TuWireMonitorGroup::Remove(TuWireMonitorPanel* AMonitor) {
    if (FDestroying) return;
    {
        TPatchLockScope lock(*patch);
        std::erase(WireMonitorPanelsList, AMonitor);
    }
    // The monitor that left may have been the last one with its break point on, in which case the
    // patch stops needing break-point steps.
    recalcPatchSettings();
}

std::string TuWireMonitorGroup::GetWireMonitorString(const TEVT& AEvent) {
    try {
        if (AEvent.isDestroyed() || AEvent.Flen < 0) return {};
        const int32_t n = AEvent.Flen;
        const std::string count = "[" + std::to_string(n) + "]";
        TEVT& e = const_cast<TEVT&>(AEvent);
        // MIDI gives one line per event, each with the total and its index: two events read
        // "[2](0)..." and "[2](1)...". No events give an empty text, which the window drops.
        if (AEvent.FlowType.isType(MIDI)) {
            std::string r;
            for (int32_t i = 0; i < n; ++i) {
                if (i) r += '\n';
                r += count + "(" + std::to_string(i) + ")" + MidiEventToText(i, AEvent);
            }
            return r;
        }
        if (AEvent.FlowType.isType(AUDIO)) return count + " " + e.ToText(n, "%.1f dB");
        return count + " " + e.ToText(256, "");
    } catch (const std::exception& E) {
        TraceExceptionProc("GetWireMonitorString", E);
        return {};
    }
}

bool TuWireMonitorGroup::ProcessWireMonitorGroup() {
    bool halted = false;
    try {
        for (TuWireMonitorPanel* m : WireMonitorPanelsList) {
            if (m->invalid) continue;
            TEVT* e = m->WireItem.EVT;
            // Without a wire event the item watches a module's setting, turned into an event on
            // each pass. A module no longer live marks the monitor invalid for good, while a
            // setting that gives no event is only skipped this time.
            if (!e && m->WireItem.Module) {
                if (!IsLive(m->WireItem.Module)) {
                    m->MarkInvalid();
                    continue;
                }
                e = m->WireItem.Module->SettingValueToEVT(m->WireItem.SettingIndex);
                if (!e) continue;
            } else if (!e || e->isDestroyed()) {
                m->MarkInvalid();
                continue;
            }
            if (e->Compare(m->OldEVT)) continue;
            // The copy is taken before the text is offered, so a value dropped by a hidden window
            // is not offered again until it changes.
            e->copyto(m->OldEVT);
            const bool midi = e->FlowType.isType(MIDI);
            // MIDI lines are added even when the text equals the last one, so a repeated message
            // still shows and can halt.
            if (m->ShowWireMonitorString(GetWireMonitorString(*e), !midi)) halted = true;
        }
    } catch (const std::exception& E) {
        // An exception ends the pass for the monitors after it, but a halt already found is still
        // returned.
        TraceExceptionProc("ProcessWireMonitorGroup", E);
    }
    return halted;
}

void TuWireMonitorGroup::recalcPatchSettings() {
    try {
        bool need = false;
        // One valid monitor with its break point on is enough; an invalid one does not count,
        // since the pass skips it and it can never halt.
        for (TuWireMonitorPanel* m : WireMonitorPanelsList)
            need = need || (!m->invalid && m->BreakPointOn);
        if (!IsLive(patch)) return;
        patch->NeedCalcBreakPoints = need;
        patch->SetNeedRecompile(true);
    } catch (const std::exception& E) {
        TraceExceptionProc("recalcPatchSettings", E);
    }
}

TuWireMonitorPanel* AddWireMonitor(TuPatch* APatch, const TWireItem& AItem) {
    if (!APatch) return nullptr;
    auto* g = dynamic_cast<TuWireMonitorGroup*>(APatch->WireMonitors);
    // Also true when the patch has no pass yet, as the cast of a null pointer gives null. The new
    // group is handed to the patch, which owns it from then on.
    if (!g) {
        g = new TuWireMonitorGroup(APatch);
        APatch->SetWireMonitors(g);
    }
    return g->AddWireMonitor(AItem);
}

} // namespace tarvo
