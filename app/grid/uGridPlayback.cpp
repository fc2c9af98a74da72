// TuGridPanel: the grid block, the transport requests and the time line.
#include <algorithm>
#include <cmath>

#include "app/grid/uGridElement.h"
#include "app/grid/uGridLineHeader.h"
#include "app/grid/uGridPanel.h"
#include "app/grid/uGridSection.h"
#include "app/panels/uMasterPanel.h"
#include "controls/base/uControlMessages.h"
#include "controls/standard/uFader.h"
#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "core/base/uStringsUtils.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "core/model/uLockers.h"
#include "core/services/uMessages.h"
#include "engine/modules/uPresetThreader.h"
#include "engine/patch/uPatch.h"
#include "engine/structure/uRack.h"
#include "engine/synchro/TuSynchroPanel.h"
#include "engine/synchro/uBarList.h"
#include "engine/synchro/uQuantize.h"

namespace tarvo {

// ---- Requests (any thread) ----

namespace {
// Index + 1 in the low half (0 means none), the force flag above it.
int64_t GotoRequestValue(int32_t AIndex, bool AForce) {
    // Bit 33 is set in each value, so a request is never 0 and 0 can stand for an empty slot.
    // Index 2 with force gives 0x300000003, index -1 without force gives 0x200000000.
    return (int64_t(uint32_t(AIndex + 1)) & 0xFFFFFFFF) | (AForce ? (int64_t(1) << 32) : 0) |
           (int64_t(1) << 33);
}
} // namespace

void TuGridPanel::RequestGotoSection(int32_t AIndex, bool AForce) {
    // The last request before a block wins.
    FGotoRequest.store(GotoRequestValue(AIndex, AForce), std::memory_order_release);
}

void TuGridPanel::RequestGotoSectionUnlessPending(int32_t AIndex, bool AForce) {
    int64_t none = 0;
    FGotoRequest.compare_exchange_strong(none, GotoRequestValue(AIndex, AForce), std::memory_order_acq_rel);
}

void TuGridPanel::RequestNextSection(int32_t ATarget) {
    // The target goes in without the + 1 of a goto, and bit 33 tells target 0 from an empty slot.
    // A target of -1 survives as 0xFFFFFFFF, is read back as -1 and is then clamped to 0.
    FNextRequest.store((int64_t(uint32_t(ATarget)) & 0xFFFFFFFF) | (int64_t(1) << 33),
                       std::memory_order_release);
}

void TuGridPanel::RequestRestartCurrentSection() {
    FRestartRequest.store(true, std::memory_order_release);
}

// A flag, not a count: two calls before the same block advance by one section.
void TuGridPanel::GotoNextSection() {
    FAdvanceRequest.store(true, std::memory_order_release);
}

void TuGridPanel::MasterTempoChanged() {
    FTempoRequest.store(true, std::memory_order_release);
}

void TuGridPanel::ResetCursor() {
    CallLocked(GridLocker, this, [this] {
        cursor.CurrentSectionNum = 0;
        for (TuGridSection* s : Sections)
            s->CursorPos = 0;
    });
}

void TuGridPanel::RestartFromBegining() {
    GotoSectionAfterReset(0);
}

void TuGridPanel::GotoSectionAfterReset(int32_t AIndex) {
    ResetCursor();
    // Forced, because the reset has just made section 0 current: without force a goto to 0 would
    // return early in ProcessGotoSection and leave the sample position where it was.
    RequestGotoSection(AIndex, true);
}

void TuGridPanel::OpenNextWorkspace() {
    const std::string name = NextWorkspaceName;
    bool opened = false;
    if (LoadNextPlayList) {
        if (OpenNextPlayListEntry) OpenNextPlayListEntry();
        opened = true;
    } else if (!name.empty() && FWorkspace) {
        // A show moves on by itself: nobody is asked to confirm.
        opened = FWorkspace->OpenName(name, false, true, true, -1);
        if (!opened) TraceError("Next workspace not opened: " + name, true);
    }
    // Asked again only once this one was handled (the block asks every block past the end).
    FNextWorkspaceAsked.store(false, std::memory_order_release);
    // Not found: the grid stays on its last section.
    if (opened) ResetCursor();
}

void TuGridPanel::MoveCursorLocked(int64_t ASamplePos) {
    CallLocked(GridLocker, this, [&] {
        cursor.GlobalSamplePos = ASamplePos;
        CursorChanged = true;
    });
}

// Runs in the block, under the grid's lock. Each slot is emptied by the exchange before its
// request is handled, so one posted meanwhile is not lost. The order counts: with a goto to 3 and
// an advance both waiting, the goto makes 3 current and the advance then goes to 4.
void TuGridPanel::ConsumeRequests() {
    if (FTempoRequest.exchange(false, std::memory_order_acq_rel)) {
        const TuGridSection* s = Section(cursor.CurrentSectionNum);
        const int64_t before = s ? s->PosStartSample : 0;
        RecalcSectionsSamplePos();
        const int64_t after = s ? s->PosStartSample : 0;
        // Keeps the cursor at the same distance from its section's start. If the start moves from
        // 96000 to 48000, a position of 100000 becomes 52000.
        cursor.GlobalSamplePos += after - before;
    }
    if (const int64_t g = FGotoRequest.exchange(0, std::memory_order_acq_rel)) {
        ProcessGotoSection(int32_t(uint32_t(g & 0xFFFFFFFF)) - 1, (g >> 32) & 1);
    }
    if (const int64_t n = FNextRequest.exchange(0, std::memory_order_acq_rel)) {
        ProcessNextSection(int32_t(uint32_t(n & 0xFFFFFFFF)));
    }
    if (FRestartRequest.exchange(false, std::memory_order_acq_rel)) {
        ProcessGotoSection(cursor.CurrentSectionNum, true);
        // No section has number -1, so the block sees a change and runs the activation again,
        // tempo and waves included.
        cursor.OldCurrentSectionNum = -1;
    }
    if (FAdvanceRequest.exchange(false, std::memory_order_acq_rel))
        ProcessGotoSection(cursor.CurrentSectionNum + 1, true);
}

// ---- The block ----

int64_t TuGridPanel::GetGlobalSpeedIncrement() const {
    float speed = GlobalSpeed ? GlobalSpeed->EVT->GetValue() : 1.0f;
    // From 10 up the speed jumps to 100: with a BLOC of 512, a speed of 1.5 moves 768 samples per
    // block and a speed of 10 moves 51200.
    if (speed >= 10) speed = 100;
    return int64_t(std::nearbyint(double(TarvoSettings.BLOC) * double(speed)));
}

void TuGridPanel::ProcessGrid() {
    // The block does not wait: if the lock is held elsewhere it skips this turn, and the requests
    // stay in their slots for the next one.
    if (!TryLock(GridLocker, this)) return;
    struct TUnlock {
        TuGridPanel* G;
        ~TUnlock() { UnLock(G->GridLocker); }
    } unlock{this};
    if (FDestroying) return;
    // The lines are silent unless an element plays into them in this block.
    for (TuLineHeader* h : LineHeaders)
        h->ClearAudioEvt();
    // The time line follows the engine's rate (its setter tells no panel of the grid).
    if (const double sr = TarvoSettings.SampleRate; sr != FSampleRate) {
        FSampleRate = sr;
        RecalcSectionsSamplePos();
    }
    // Consumed before the on/off test, so a section asked for while the grid is off is already
    // current when it goes on.
    ConsumeRequests();
    if (!OnOffIsOn() || (MainIsOn && !MainIsOn())) return;
    // Works on the lists the previous block left, so it has to come before the two clears.
    ProcessDeactivation();
    ActiveElementsList.clear();
    ToDeactivateElementsList.clear();
    NeedProcessPresets = false;
    if (cursor.CurrentSectionNum >= 0 && cursor.CurrentSectionNum < FNbSections) {
        TuGridSection* s = Sections[size_t(cursor.CurrentSectionNum)];
        cursor.CurrentSectionButton = s;
        if (cursor.OldCurrentSectionNum != cursor.CurrentSectionNum) {
            TuSynchroPanel* sy = Synchro();
            if (s->RestartSyncOnActivation && sy) sy->restartCycleAsked = true;
            // Before StartActivation, which reads the tempo and bars back from the synchro panel
            // when no section sets them.
            SetTempo(cursor.CurrentSectionNum);
            s->StartActivation(cursor.GlobalSamplePos, cursor.OldCurrentSectionNum);
            s->currentRepeatCpt = 0;
            cursor.OldCurrentSectionNum = cursor.CurrentSectionNum;
            // Other computers hear of it from the main thread (no network work in the block).
            if (TuMessagesHandler* h = MessagesHandler(qtMain))
                h->uPostMessage(this, this, MakeCallBack<&TuGridPanel::CallBack>(this), MsgControl,
                                idGridSendSections, 0, 0);
        }
        // Advanced first, so the section and the elements work with the position at the end of
        // this block.
        cursor.GlobalSamplePos += GetGlobalSpeedIncrement();
        // May rewind the position or change the current section; the elements run later so that
        // they see the result.
        if (!s->IsDestroyed()) s->Process(cursor.GlobalSamplePos);
        // The cursor is drawn with the grid: drawn again, it moves and leaves no mark behind.
        if (needCptRefresh()) uFullPaint();
        ScrollAtCursorPosAtRuntime();
        // A section's end may have asked for another section: it is made
        // current here, and activated by the next block.
        if (const int64_t n = FNextRequest.exchange(0, std::memory_order_acq_rel))
            ProcessNextSection(int32_t(uint32_t(n & 0xFFFFFFFF)));
        for (TuGridElement* e : ElementsList)
            if (e->ProcessGridElement(cursor)) NeedProcessPresets = true;
        cursor.OldGlobalSamplePos = cursor.GlobalSamplePos;
    }
    TarvoSettings.ESCPressedAsked = false;
    CursorChanged = false;
    if (NeedProcessPresets) {
        if (!RecallPresetHook)
            if (TPresetThreader* t = MainPresetThreader()) t->Process();
        NeedProcessPresets = false;
    }
}

void TuGridPanel::ProcessDeactivation() {
    for (TuGridElement* e : ToDeactivateElementsList) {
        // A target still played by another active element stays on: when one element ends on a
        // patch just as another starts on it, the patch must not be switched off under the second.
        // Fixtures are compared by FixtureID.
        const bool shared =
            std::any_of(ActiveElementsList.begin(), ActiveElementsList.end(), [e](TuGridElement* a) {
                return a != e && ((a->Target() && a->Target() == e->Target()) ||
                                  (a->TargetKind() == gtkFixture && e->TargetKind() == gtkFixture &&
                                   a->FixtureID == e->FixtureID));
            });
        if (shared) continue;
        e->LocalPosSample = -1;
        if (e->Target()) {
            e->LastFadeInCoeff = 1;
            e->LastFadeOutCoeff = 0;
        }
        e->FActiveCursor = nullptr;
        e->GridFadeState = 0;
        e->doDeActivate();
    }
    PostUpdateMinimized();
}

void TuGridPanel::PostUpdateMinimized() {
    if (TuMessagesHandler* h = MessagesHandler(qtMain))
        h->uPostMessage(this, this, MakeCallBack<&TuGridPanel::CallBack>(this), MsgControl,
                        idGridUpdateMinimized, 0, 500);
}

namespace {
// Restored while on, minimized while off.
void FollowEnabled(TuPanel* P) {
    if (!P || P->IsDestroyed()) return;
    const bool min = P->GetMinimizedProp();
    if (P->GetEnabled() && min)
        P->SetMinimized(false);
    else if (!P->GetEnabled() && !min)
        P->SetMinimized(true);
}
} // namespace

// Two passes: the elements are walked first, collecting each patch's rack once, and the racks are
// judged afterwards by allIsOFF, since one rack can hold the patches of several elements.
void TuGridPanel::UpdateMinimizedElements() {
    std::vector<TuRack*> racks;
    for (TuGridElement* e : ElementsList) {
        TuComponent* t = e->Target();
        if (!t || t->IsDestroyed()) continue;
        if (auto* p = dynamic_cast<TuPatch*>(t)) {
            if (auto* r = dynamic_cast<TuRack*>(p->ParentRack());
                r && std::find(racks.begin(), racks.end(), r) == racks.end())
                racks.push_back(r);
            if (p->ShowWhenActiveOnGrid) FollowEnabled(dynamic_cast<TuPanel*>(p->GetControlPanel()));
        } else if (auto* r = dynamic_cast<TuRack*>(t); r && r->ShowWhenActiveOnGrid) {
            FollowEnabled(r);
        }
    }
    // A rack whose played patches are all off goes off and is minimized.
    for (TuRack* r : racks) {
        if (!IsLive(r) || !r->ShowWhenActiveOnGrid) continue;
        if (r->allIsOFF()) {
            if (!r->GetMinimizedProp()) r->SetMinimized(true);
            r->SetEnabled(false);
        } else {
            FollowEnabled(r);
        }
    }
    if (TuMasterPanel* m = TheMasterPanel()) m->updateRemoteForActiveGridRacks();
}

// The speed returns to 1 and the old section's cursor is set to -1 even when the goto then turns
// out to be to the same section and stops.
void TuGridPanel::ProcessGotoSection(int32_t AIndex, bool AForce) {
    if (GlobalSpeed) GlobalSpeed->SetValue(1, false);
    if (TuGridSection* cur = Section(cursor.CurrentSectionNum)) cur->CursorPos = -1;
    if (AIndex == cursor.CurrentSectionNum && !AForce) return;
    AIndex = std::clamp(AIndex, 0, std::max(FNbSections - 1, 0));
    if (AIndex == 0) DeActivateAll();
    cursor.CurrentSectionNum = AIndex;
    TuGridSection* s = Section(AIndex);
    cursor.CurrentSectionButton = s;
    if (!s) return;
    const int64_t d = cursor.GlobalSamplePos - s->PosStartSample;
    // A small overshoot from the section before is kept, so time runs on without a step. With a
    // BLOC of 512 and a start of 96000, 96300 stays, while 97000 and 95000 both become 96000.
    if (d < 0 || d > TarvoSettings.BLOC) cursor.GlobalSamplePos = s->PosStartSample;
    s->CursorPos = s->OldCursorPos = 0;
    s->currentRepeatCpt = 0;
    CursorChanged = true;
    if (SectionCaption) SectionCaption->SetValueNoCallBack(float(AIndex));
    ScrollAtCursorPosOnSectionChange();
}

void TuGridPanel::ProcessNextSection(int32_t ATarget) {
    // While the grid is off, a request just turns it on; the step itself is dropped.
    if (!OnOffIsOn()) {
        SetOnOff(true);
        return;
    }
    // The exchange is tested last, so the flag goes up only when there is something to open. It
    // then holds back further messages until OpenNextWorkspace has cleared it.
    if (ATarget == FNbSections && (LoadNextPlayList || !NextWorkspaceName.empty()) &&
        !FNextWorkspaceAsked.exchange(true, std::memory_order_acq_rel))
        if (TuMessagesHandler* h = MessagesHandler(qtAsync))
            h->uPostMessage(this, this, MakeCallBack<&TuGridPanel::CallBack>(this), MsgControl,
                            idGridNextWorkspace, 0, 0);
    // On the last of 4 sections a target of 4 becomes 3, the current one, and the unforced goto
    // below then leaves the grid where it is.
    ATarget = std::clamp(ATarget, 0, std::max(FNbSections - 1, 0));
    if (TuGridSection* s = Section(ATarget); s && !IsWaitingForQuantize(s)) {
        s->CursorPos = s->OldCursorPos = 0;
        // A quantized section is entered on its next quantize point, by its press.
        if (!s->PressQuantized()) ProcessGotoSection(ATarget, false);
    }
    // Continue lets one section end go by and is then reset.
    if (ContinueSwitch && ContinueSwitch->IsOn()) ContinueSwitch->SetValue(0, true);
}

void TuGridPanel::DeActivateAll() {
    for (TuGridElement* e : ElementsList)
        e->FActiveCursor = nullptr;
    for (TuGridElement* e : ElementsList) {
        if (!e->GetEnabled() || e->FStartSection >= FNbSections || e->IsAbstract()) continue;
        // A rack that always runs stays on when everything goes off.
        if (const auto* r = dynamic_cast<const TuRack*>(e->Target()); r && r->AlwaysCalculated()) continue;
        e->doDeActivate();
    }
}

// ---- Time line ----

void TuGridPanel::RecalcSectionsSamplePos() {
    // Re-entrant: the block holds the lock already when a tempo change
    // arrives; a duration set on the main thread waits for the block.
    CallLocked(GridLocker, this, [this] {
        const double sr = TarvoSettings.SampleRate;
        FSampleRate = sr;
        int64_t sum = 0;
        for (TuGridSection* s : Sections) {
            // Sections lie end to end and PosEndSample is inclusive. Two sections of 10 s at 48000
            // Hz take 0 to 479999 and 480000 to 959999; a duration of 0 leaves an end one below
            // its start.
            s->PosStartSample = sum;
            s->PosDurationSample = int64_t(std::trunc(s->GetRealDurationMS() * sr / 1000));
            sum += s->PosDurationSample;
            s->PosEndSample = sum - 1;
        }
        for (TuGridElement* e : ElementsList)
            e->ApplyMove();
    });
}

void TuGridPanel::RestartAllWaveFromStartSection(int32_t ASection) {
    for (TuGridElement* e : ElementsList) {
        if (!e->Wave) continue;
        const int64_t p = e->WaveSamplePosAtSection(ASection);
        // A wave within two blocks of its place plays on without a jump: with a BLOC of 512, 900
        // samples off is left and 1500 is corrected. A negative position is skipped.
        if (p >= 0 && std::llabs(e->WaveSamplePos - p) > 2 * int64_t(TarvoSettings.BLOC))
            e->WaveSamplePos = p;
    }
}

void TuGridPanel::SetTempo(int32_t ASection) {
    TuSynchroPanel* sy = Synchro();
    const TuGridSection* cur = Section(ASection);
    if (!sy || !cur) return;
    if (sy->onOff) sy->onOff->SetValue(cur->SynchroONOFF ? 1.0f : 0.0f, true);
    const TuGridSection* tempo = nullptr;
    const TuGridSection* bars = nullptr;
    // Tempo and bars may come from different sections. If section 1 sets 120 with bars and section
    // 3 sets 140 without, entering section 4 takes 140 and the bars of section 1.
    for (int32_t i = ASection; i >= 0; --i) {
        const TuGridSection* s = Sections[size_t(i)];
        if (s->TempoMode == 0) continue;
        if (!tempo) tempo = s;
        if (!bars && !s->StrBarList.empty()) bars = s;
    }
    if (tempo && sy->TempoFader) {
        sy->TempoFader->SetValue(tempo->Tempo, true);
        sy->TempoChange();
    }
    if (bars)
        sy->ParseBarList(bars->StrBarList);
    else if (!tempo)
        sy->ParseBarList(DefaultBarList);
}

// Stops at the nearest section that sets a tempo, even if its bar list is blank, and then returns
// an empty string; SetTempo looks further back for bars.
std::string TuGridPanel::GetCurrentBarList(int32_t ASection) const {
    for (int32_t i = std::min(ASection, FNbSections - 1); i >= 0; --i) {
        const TuGridSection* s = Sections[size_t(i)];
        if (s->TempoMode != 0) return TrimControls(s->StrBarList).empty() ? "" : s->StrBarList;
    }
    const TuSynchroPanel* sy = Synchro();
    return sy ? sy->StrBarList : DefaultBarList;
}

float TuGridPanel::GetCurrentTempo(int32_t ASection) const {
    for (int32_t i = std::min(ASection, FNbSections - 1); i >= 0; --i) {
        const TuGridSection* s = Sections[size_t(i)];
        if (s->TempoMode != 0) return s->Tempo;
    }
    const TuSynchroPanel* sy = Synchro();
    return sy ? sy->Tempo() : DefaultTempo;
}

double TuGridPanel::GetTotalDurationMs() const {
    double t = 0;
    for (TuGridSection* s : Sections)
        t += s->GetRealDurationMS();
    return t;
}

// The whole part counts full sections, the rest is a fraction of the next: 2.5 over sections of 10
// s gives 20000 + 5000 ms. Needs at least one section.
double TuGridPanel::SectionToMS(double X) const {
    const int32_t k = std::clamp(int32_t(std::trunc(X)), 0, std::max(FNbSections - 1, 0));
    double t = 0;
    for (int32_t i = 0; i < k; ++i)
        t += Sections[size_t(i)]->GetRealDurationMS();
    return t + (X - std::trunc(X)) * Sections[size_t(k)]->GetRealDurationMS();
}

int64_t TuGridPanel::PosToSample(double APos) const {
    if (Sections.empty()) return 0;
    const int32_t k = int32_t(std::trunc(APos));
    if (k < 0) return 0;
    if (k >= FNbSections) return Sections.back()->PosEndSample + 1;
    const TuGridSection* s = Sections[size_t(k)];
    // The fraction's samples are rounded, then added: half a sample rounds to
    // even within the section, wherever the section starts.
    return s->PosStartSample + int64_t(std::nearbyint((APos - k) * double(s->PosDurationSample)));
}

double TuGridPanel::SampleToPos(int64_t ASample) const {
    for (int32_t k = 0; k < FNbSections; ++k) {
        const TuGridSection* s = Sections[size_t(k)];
        // The ends are inclusive, so the first section that reaches the sample is the one. With
        // sections of 480000 samples, 720000 falls half way into section 1: 1.5. Past the end the
        // result is the section count, which PosToSample turns back into the sample after the
        // last.
        if (ASample <= s->PosEndSample)
            return k + (s->PosDurationSample > 0
                            ? double(ASample - s->PosStartSample) / double(s->PosDurationSample)
                            : 0.0);
    }
    return FNbSections;
}

} // namespace tarvo
