// TuGridElement: one block of playback: activation, fades, audio, values.
#include <algorithm>
#include <cmath>

#include "app/grid/uGridElement.h"
#include "app/grid/uGridLineHeader.h"
#include "app/grid/uGridPanel.h"
#include "app/grid/uGridSection.h"
#include "audio/files/uAudioFile.h"
#include "audio/files/uFileWaveIn.h"
#include "controls/base/uCurveRecord.h"
#include "controls/standard/uButton.h"
#include "controls/standard/uFader.h"
#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "core/model/uMix.h"
#include "core/model/uSDKEvt.h"
#include "engine/modules/uModule.h"
#include "engine/modules/uPresetPanel.h"
#include "engine/modules/uPresetThreader.h"
#include "engine/modules/uWaveCurve.h"
#include "engine/patch/uPatch.h"
#include "engine/structure/uClusterRegistry.h"
#include "engine/structure/uRack.h"

namespace tarvo {

// Runs the element for one block of one cursor. The position first decides between outside, fading
// out and inside, which sets GridFadeState and LocalPosSample; then the cursor that holds the
// element computes position, curve, fade and fader, and finally sound or module values. Returns
// true only when this block activated the element and a preset was recalled. A disabled element or
// line is left untouched.
bool TuGridElement::ProcessGridElement(TCursorInfo& ACursor) {
    TuLineHeader* line = gridPanel->LineHeader(FLine);
    if (!GetEnabled() || !line || !line->GetEnabled()) return false;
    const int64_t g = ACursor.GlobalSamplePos;
    const int64_t inc = gridPanel->GetGlobalSpeedIncrement();
    bool result = false;
    // The block covers its start but not its end: from 1000 to 5000, sample 1000 is inside and
    // 5000 is outside.
    if (g < FStartPosSample || g >= FEndPosSample) {
        // No fade-out runs before the start unless backward fades are allowed, after the tail for
        // a cursor that does not hold the element, or once the fade has ended in state 3.
        const bool off = (!gridPanel->backwardFadesAllowed && g <= FEndPosSample) ||
                         (g >= FEndPosSample + FadeOutDurationSample && FActiveCursor != &ACursor) ||
                         GridFadeState == 3;
        if (off) {
            // Exactly on the end sample the element keeps its cursor for this block; a later
            // position decides between fade-out and release.
            if (g != FEndPosSample) {
                if (FActiveCursor == &ACursor) deActivate();
                FActiveCursor = nullptr;
            }
        } else {
            // The fade's starting point is noted only on its first block. LocalPosSample then runs
            // on past the block's duration, and ProcessFade measures the distance between the two.
            if (GridFadeState != 2) StartFadeOutPosSample = LocalPosSample;
            LocalPosSample += inc;
            GridFadeState = 2;
        }
    } else {
        // Being listed as active shields the element from deActivate, and taking it off the other
        // list cancels a release queued before.
        auto& active = gridPanel->ActiveElementsList;
        if (std::find(active.begin(), active.end(), this) == active.end()) active.push_back(this);
        std::erase(gridPanel->ToDeactivateElementsList, this);
        // A target that was switched off inside the block is activated again, even though the same
        // cursor still holds the element.
        if (FActiveCursor != &ACursor || TargetSwitchedOff()) {
            LocalPosSample = g - FStartPosSample;
            result = Activate(ACursor);
        } else if (gridPanel->CursorChanged) {
            // After a jump the local position is taken from the cursor; otherwise it advances by
            // the speed increment.
            LocalPosSample = g - FStartPosSample;
        } else {
            LocalPosSample += inc;
        }
        bool fadeOut = false;
        if (FTargetKind == gtkAudio) {
            // Sound fades out inside the block, before its end, whereas other targets fade in the
            // tail after it. In a section that loops, a block reaching the section's end is
            // exempt, so it does not dip on each pass.
            const TuGridSection* s = ACursor.CurrentSectionButton;
            const bool loops = s && (s->LoopMode == glmLoop || (FadeOutOnlyOnExit && s->LoopMode != glmNext));
            // A hundredth of a section is tolerated: in section 4 an end from 4.9899999 on counts
            // as reaching the border.
            const bool reachesEnd = s && FEndSection >= s->SectionNumber + 0.9999999 - 0.01;
            if (!(loops && reachesEnd) && g > FEndPosSample - FadeOutDurationSample) {
                // A duration of 96000 with a fade of 24000 starts the fade at 72000; a fade longer
                // than the block starts at 0. The values are set anew on each block, so a jump
                // into the fade lands on the right level.
                StartFadeOutPosSample = std::max<int64_t>(0, FDurationSample - FadeOutDurationSample);
                LocalPosSample = g - FStartPosSample;
                GridFadeState = 2;
                LastFadeInCoeff = 1;
                fadeOut = true;
            }
        }
        // A fade-in cancelled by ESC does not start again while FadeCanceled is set.
        if (!fadeOut) GridFadeState = (LocalPosSample < FadeInDurationSample && !FadeCanceled) ? 1 : 0;
    }
    if (FActiveCursor == &ACursor) {
        // The order matters: ProcessFaderCurve reads the cursor position set here,
        // ProcessFaderSimple needs the coefficient from ProcessFade, and ProcessWave uses the gain
        // from the curve.
        CalcCursorPos(ACursor);
        ProcessFaderCurve();
        ProcessFade();
        ProcessFaderSimple();
    }
    if (FActiveCursor == &ACursor) {
        ProcessWave(ACursor);
        if (FTargetKind == gtkFixture) ProcessFixture();
        if (FTargetKind == gtkCurveRecord && FTargetObject && !FTargetObject->IsDestroyed())
            static_cast<TuCurveRecord*>(FTargetObject)->FCursorPos = CursorPos();
        if (FTargetKind == gtkModule && FTargetObject && !FTargetObject->IsDestroyed()) {
            auto* m = static_cast<TuModule*>(FTargetObject);
            const size_t n = FCluster ? size_t(FCluster->ClusterControlCount()) : 0;
            // Member values are passed only if both arrays match the cluster's current size, since
            // they are handed over as bare pointers; otherwise the module gets a single start
            // value or null.
            if (n > 0 && ClusterInitialValues.size() == n && ObjectSettingsFades.size() == n)
                m->ProcessGrid(GridFadeCoeff, ClusterInitialValues.data(), ObjectSettingsFades.data());
            else
                m->ProcessGrid(GridFadeCoeff, ObjectInitialValues.empty() ? nullptr : ObjectInitialValues[0],
                               nullptr);
        }
    }
    justActivated = false;
    return result;
}

// Starts the target for a cursor. Most targets are triggered only if no cursor held the element
// before or if they were switched off, so a change from one cursor to another does not fire them
// twice.
bool TuGridElement::Activate(TCursorInfo& ACursor) {
    justActivated = true;
    bool queued = false;
    if (FTargetKind == gtkAudio) {
        ResyncToGlobaCursorPos(ACursor.GlobalSamplePos);
        // Entering less than one block late starts at the window's first sample, which keeps the
        // attack: with blocks of 512, an entry at 200 plays from 0.
        if (WaveSamplePos - WaveStartPosSample < TarvoSettings.BLOC) WaveSamplePos = WaveStartPosSample;
        FDropTraced = false;
    } else if (FTargetKind == gtkFixture) {
        if (!FActiveCursor) ActivateFixture();
    } else if (FTargetObject && !FTargetObject->IsDestroyed() && (!FActiveCursor || TargetSwitchedOff())) {
        FadeCanceled = false;
        switch (FTargetKind) {
        case gtkPreset: {
            auto* b = static_cast<TuPresetButton*>(FTargetObject);
            // The element's own fade when it has one, else the fade the preset was stored with.
            float fadeMs = FadeInDuration * 1000;
            int32_t shape = FadeInShape;
            if (FadeInDuration <= 0) {
                const TuPresetPanel* p = b->GetPresetPanel();
                // The panel's fade and the button's add up: 0.5 and 1.5 give 2000 ms.
                fadeMs = 1000 * ((p ? p->GlobalFadeDuration : 0.f) + b->FadeDuration);
                shape = b->FadeShape;
            }
            if (gridPanel->RecallPresetHook)
                gridPanel->RecallPresetHook(b, fadeMs, shape);
            else if (TPresetThreader* t = MainPresetThreader())
                t->AddItemBtn(b, fadeMs, shape);
            queued = true;
            break;
        }
        case gtkSwitch:
            static_cast<TuSwitch*>(FTargetObject)->SetONValue();
            break;
        case gtkListBox:
            if (ListBoxObject)
                static_cast<TuListBox*>(FTargetObject)->setItemIndex(ListBoxObject->getItemIndex());
            break;
        case gtkFader:
            if (FaderSimpleObject && !ObjectInitialValues.empty()) {
                // Remembers where the fader stands now; ProcessFaderSimple fades from this value
                // to the goal.
                ObjectInitialValues[0]->setLen(1);
                ObjectInitialValues[0]->Pvalue[0] = static_cast<TuFader*>(FTargetObject)->EVT->GetValue();
            }
            break;
        case gtkModule:
            // A cluster fades its members from where they stand now.
            if (FCluster && size_t(FCluster->ClusterControlCount()) == ClusterInitialValues.size())
                for (size_t i = 0; i < ClusterInitialValues.size(); ++i)
                    if (TuFader* c = FCluster->ClusterControl(int32_t(i)))
                        CopyEVT(c->EVT, &ClusterInitialValues[i]);
            static_cast<TuModule*>(FTargetObject)->ActivateGrid();
            break;
        case gtkButton: {
            auto* b = static_cast<TuButton*>(FTargetObject);
            // Off comes first so that a button that is already on still goes through an off-to-on
            // change.
            b->SetOFFValue();
            b->SetONValue();
            break;
        }
        case gtkRack:
            static_cast<TuRack*>(FTargetObject)->SetEnabled(true);
            gridPanel->PostUpdateMinimized();
            break;
        case gtkPatch: {
            auto* p = static_cast<TuPatch*>(FTargetObject);
            if (TuControlBase* panel = p->GetControlPanel()) panel->SetEnabled(true);
            // A patch played in a rack that is off takes its rack along.
            if (auto* r = dynamic_cast<TuRack*>(p->ParentRack()); r && !r->GetEnabled()) {
                r->SetEnabled(true);
                GridFadeCoeff = GetModuleParentGridFadeCoeff();
            }
            gridPanel->PostUpdateMinimized();
            break;
        }
        case gtkDeviceItem:
            static_cast<TuControlBase*>(FTargetObject)->SetEnabled(true);
            break;
        case gtkCurveRecord: {
            // The element's cursor drives the recorder in place of its own clock.
            auto* r = static_cast<TuCurveRecord*>(FTargetObject);
            r->SetEnabled(true);
            r->SetIsInGrid(true);
            break;
        }
        default:
            break;
        }
        // Marks the control as driven by this element; doDeActivate removes the mark.
        if (auto* c = dynamic_cast<TuControlBase*>(FTargetObject)) c->CurrentGridElement = this;
    }
    // Set last, since the tests above need to know whether a cursor held the element before.
    FActiveCursor = &ACursor;
    return queued;
}

// Covers targets that Activate switches on and that can be switched off elsewhere in the meantime.
// A patch is judged by its control panel, and one without a panel never counts as off.
bool TuGridElement::TargetSwitchedOff() const {
    if (!FTargetObject || FTargetObject->IsDestroyed()) return false;
    switch (FTargetKind) {
    case gtkRack:
    case gtkDeviceItem:
        return !static_cast<const TuControlBase*>(FTargetObject)->GetEnabled();
    case gtkPatch: {
        TuControlBase* panel = static_cast<TuPatch*>(FTargetObject)->GetControlPanel();
        return panel && !panel->GetEnabled();
    }
    default:
        return false;
    }
}

// Only queues the element; doDeActivate does the work. An element already listed as active is not
// queued, so one cursor leaving does not stop a block that another cursor is playing, and no
// element is queued twice.
void TuGridElement::deActivate() {
    auto& active = gridPanel->ActiveElementsList;
    if (std::find(active.begin(), active.end(), this) != active.end()) return;
    auto& off = gridPanel->ToDeactivateElementsList;
    if (std::find(off.begin(), off.end(), this) == off.end()) off.push_back(this);
}

// Undoes what Activate switched on. Presets, list boxes, faders and buttons have no case here and
// keep the state they reached.
void TuGridElement::doDeActivate() {
    // Outside the target test, so a fixture is cleared even when there is no target object.
    if (FTargetKind == gtkFixture) ClearFixture();
    if (FTargetObject && !FTargetObject->IsDestroyed()) {
        switch (FTargetKind) {
        case gtkAudio:
            if (TuLineHeader* h = gridPanel->LineHeader(FLine)) h->ClearAudioEvt();
            break;
        case gtkSwitch:
            if (FTargetObject != FPlaceholder) static_cast<TuSwitch*>(FTargetObject)->SetOFFValue();
            break;
        case gtkModule:
            static_cast<TuModule*>(FTargetObject)->deActivateGrid();
            break;
        case gtkRack:
        case gtkDeviceItem:
            static_cast<TuControlBase*>(FTargetObject)->SetEnabled(false);
            if (FTargetKind == gtkRack) gridPanel->PostUpdateMinimized();
            break;
        case gtkPatch:
            if (TuControlBase* panel = static_cast<TuPatch*>(FTargetObject)->GetControlPanel())
                panel->SetEnabled(false);
            gridPanel->PostUpdateMinimized();
            break;
        case gtkCurveRecord: {
            auto* r = static_cast<TuCurveRecord*>(FTargetObject);
            r->SetEnabled(false);
            r->SetIsInGrid(false);
            break;
        }
        default:
            break;
        }
        if (auto* c = dynamic_cast<TuControlBase*>(FTargetObject)) c->CurrentGridElement = nullptr;
    }
    FActiveCursor = nullptr;
}

// Lets an outer fade act on a nested grid. The result is 1 unless the grid stands alone inside a
// module; then the grid element holding that module supplies its coefficient, or else the module
// itself.
float TuGridElement::GetModuleParentGridFadeCoeff() const {
    if (!gridPanel->StandAloneGrid) return 1;
    auto* m = dynamic_cast<TuModule*>(gridPanel->GetModuleParent());
    if (!m) return 1;
    if (m->GridElementParent) return static_cast<TuGridElement*>(m->GridElementParent)->GridFadeCoeff;
    return m->GetGridFadeCoeff(gfmAll);
}

// Turns GridFadeState into a coefficient and hands it to the target: 0 is full level, 1 fading in,
// 2 fading out and 3 ended. LastFadeInCoeff and LastFadeOutCoeff hold the level before the shape
// is applied, so a fade that is interrupted turns round from its current level.
void TuGridElement::ProcessFade() {
    const float P = GetModuleParentGridFadeCoeff();
    switch (GridFadeState) {
    case 0:
        GridFadeCoeff = P;
        LastFadeInCoeff = P;
        LastFadeOutCoeff = 0;
        break;
    case 3:
        GridFadeCoeff = P;
        GridFadeState = 0;
        break;
    case 1: {
        // A block entered again during its fade-out continues from there: with LastFadeOutCoeff
        // 0.4 and a fade of 1000 samples, the level stays at 0.4 until position 400 and then
        // rises. A fade shorter than one sample is complete at once, which also avoids dividing by
        // zero.
        float b = FadeInDurationSample < 1
                      ? 1.0f
                      : std::min(1.0f, std::max(LastFadeOutCoeff, float(double(LocalPosSample) /
                                                                        double(FadeInDurationSample))));
        if (!FaderSimpleObject) b *= P;
        // ESC finishes the fade in this block at full level, while in state 2 it finishes it at
        // silence.
        if (TarvoSettings.ESCPressedAsked) {
            FadeCanceled = true;
            b = 1;
        }
        if (b >= 1) GridFadeState = 0;
        LastFadeInCoeff = b;
        GridFadeCoeff = FadeShapeValue(FadeInShape, b);
        break;
    }
    case 2: {
        // The remaining part is scaled by the level the fade-in had reached. A fade of 1000 begun
        // at 5000 is at 0.75 at position 5250; if the fade-in had stopped at 0.6, the result is
        // 0.45.
        float b =
            FadeOutDurationSample < 1
                ? 0.0f
                : std::min(1.0f,
                           float(double(FadeOutDurationSample + StartFadeOutPosSample - LocalPosSample) /
                                 double(FadeOutDurationSample))) *
                      LastFadeInCoeff;
        if (TarvoSettings.ESCPressedAsked) {
            FadeCanceled = true;
            b = 0;
        } else {
            b *= P;
        }
        b = std::max(b, 0.0f);
        LastFadeOutCoeff = b;
        // The end is announced here, but the target is only queued for release and still gets its
        // final coefficient below.
        if (b <= 0 || FadeOutDurationSample == 0) {
            GridFadeState = 3;
            deActivate();
        }
        GridFadeCoeff = FadeShapeValue(FadeOutShape, b);
        break;
    }
    default:
        break;
    }
    // Only raised here, and only strictly between silence and full level.
    if (GridFadeCoeff > 0 && GridFadeCoeff < 1) TarvoSettings.isFadingGrid = true;
    if (FTargetObject && !FTargetObject->IsDestroyed()) {
        FTargetObject->GridFadeCoeff = GridFadeCoeff;
        FTargetObject->GridAudioVolumeCoeff = AudioVolumeCoeff;
        FTargetObject->GridFadeState = GridFadeState;
        // A patch fades by a coefficient of its own.
        if (FTargetKind == gtkPatch) static_cast<TuPatch*>(FTargetObject)->GridFadeCoeff = GridFadeCoeff;
    }
}

// For sound the cursor follows the file position being played, not the grid cursor. A block at
// 48000 lasting 48000, with a window from 1000 and the file at 13000, stands at 0.25.
void TuGridElement::CalcCursorPos(const TCursorInfo& ACursor) {
    const int64_t p = FTargetKind == gtkAudio ? FStartPosSample + WaveSamplePos - WaveStartPosSample
                                              : ACursor.GlobalSamplePos;
    // An empty block stays at 0; the clamp below holds the cursor at the end while a fade-out runs
    // past it.
    const double f = FDurationSample > 0 ? double(p - FStartPosSample) / double(FDurationSample) : 0;
    setCursorPos(float(std::clamp(f, 0.0, 1.0)));
}

// Maps a grid position to the file: for a block at 48000 with a window from 1000, cursor 50000
// gives file position 3000. CalcCursorPos maps it back.
void TuGridElement::ResyncToGlobaCursorPos(int64_t AGlobalSamplePos) {
    WaveSamplePos = AGlobalSamplePos + WaveStartPosSample - FStartPosSample;
}

void TuGridElement::ProcessFaderCurve() {
    if (!FaderCurve) return;
    const float v = FaderCurve->GetValue(CursorPos());
    // Only a change of the curve is sent on, so a flat stretch does not keep overwriting the
    // target.
    if (v == FaderCurvePrevious) return;
    FaderCurvePrevious = v;
    if (FTargetKind == gtkAudio)
        WaveVolumeCurveCoeff = DBToGain(v);
    else if (FTargetKind == gtkFader && !FaderSimpleObject)
        static_cast<TuFader*>(FTargetObject)->SetValue(v, false);
}

void TuGridElement::ProcessFaderSimple() {
    if (!FaderSimpleObject || FTargetKind != gtkFader || tarvo::IsDestroyed(FTargetObject)) return;
    auto* target = static_cast<TuFader*>(FTargetObject);
    // The goal is held within the target's own range, which may be narrower than that of the
    // element's fader.
    const float goal = std::clamp(FaderSimpleObject->EVT->GetValue(), target->EVT->FMin, target->EVT->FMax);
    float v = goal;
    if (GridFadeState != 3 && !ObjectInitialValues.empty()) {
        const float from = ObjectInitialValues[0]->GetValue();
        // From 0.2 to a goal of 0.8, a coefficient of 0.5 gives 0.5.
        v = from + (goal - from) * GridFadeCoeff;
    }
    // An unchanged value is not set again.
    if (v != target->EVT->GetValue()) target->SetValue(v, false);
}

// Fills WaveEvtTmp with one block of a channel, starting at WaveSamplePos. The position counts
// samples at the output rate, so a file with another rate is interpolated. Without wave data the
// block is silent.
void TuGridElement::ReadAudioBlock(int32_t AChannel) {
    const int32_t n = TarvoSettings.BLOC;
    WaveEvtTmp.setLen(n);
    TuWaveFile* w = Wave->theWave;
    if (!w) {
        WaveEvtTmp.ClearAudio();
        return;
    }
    if (WaveSampleRateFactor != 1) {
        // The file position advances 1 / factor file samples per output sample.
        double t = double(WaveSamplePos) / WaveSampleRateFactor;
        const double step = 1.0 / WaveSampleRateFactor;
        for (int32_t i = 0; i < n; ++i, t += step) {
            const int64_t k = int64_t(std::trunc(t));
            WaveEvtTmp.Pvalue[i] = HermiteInterpolate(
                float(t - double(k)), w->GetPCM(AChannel, k - 1, 0, false), w->GetPCM(AChannel, k, 0, false),
                w->GetPCM(AChannel, k + 1, 0, false), w->GetPCM(AChannel, k + 2, 0, false));
        }
    } else {
        w->getBlocPCM(AChannel, WaveSamplePos, 0, n, WaveEvtTmp.Pvalue);
    }
}

// Plays one block: checks the position, builds a gain for each sample, then reads, scales and
// passes on each channel.
void TuGridElement::ProcessWave(TCursorInfo& ACursor) {
    if (!Wave || FTargetKind != gtkAudio || !GetEnabled() || GridFadeState == 3) return;
    if (gridPanel->CursorChanged) ResyncToGlobaCursorPos(ACursor.GlobalSamplePos);
    // A fade-out can outlast the file window; it then goes on from the window's start, so there is
    // still sound to fade.
    if (GridFadeState == 2 && WaveSamplePos > WaveEndPosSample) WaveSamplePos = WaveStartPosSample;
    // A cursor that stands still gives no sound, except during a fade-out, which must be able to
    // finish.
    const bool still = ACursor.OldGlobalSamplePos == ACursor.GlobalSamplePos && GridFadeState != 2;
    if (still || WaveSamplePos < WaveStartPosSample || WaveSamplePos > WaveEndPosSample) {
        // Traced once per drop, not every block.
        if (!FDropTraced)
            TraceToPanel("TuGridElement.ProcessWave Drop in " + WaveShortFileName, false, tmTraceOnly);
        FDropTraced = true;
    } else {
        FDropTraced = false;
        const float g0 = Wave->GridAudioVolumeCoeff * Wave->GridFadeCoeff * WaveVolumeCurveCoeff *
                         GetModuleParentGridFadeCoeff();
        const int32_t n = TarvoSettings.BLOC;
        // From the second block on, the gain glides to avoid a step at the block border. Each
        // sample closes 1 percent of the gap, so going from 1 to 0 leaves about 0.37 after 100
        // samples. The first block takes its gain at once, since the last value belongs to an
        // earlier run.
        if (g0 != 1 && WaveSamplePos - WaveStartPosSample > n) {
            // Towards g0 over the block, from where the last block ended.
            const float start = CurrCoeffAmp.Flen > 0 ? CurrCoeffAmp.Pvalue[CurrCoeffAmp.Flen - 1] : g0;
            CurrCoeffAmp.setLen(n);
            float y = start;
            for (int32_t i = 0; i < n; ++i) {
                y = 0.99f * y + 0.01f * g0;
                CurrCoeffAmp.Pvalue[i] = y;
            }
        } else {
            CurrCoeffAmp.setLen(n);
            for (int32_t i = 0; i < n; ++i)
                CurrCoeffAmp.Pvalue[i] = g0;
        }
        TuLineHeader* h = gridPanel->LineHeader(FLine);
        // Channels count from 1. One buffer serves them all, so each is read, scaled and handed to
        // the line header before the next refills it.
        for (int32_t c = 1; c <= Wave->NBChannels(); ++c) {
            ReadAudioBlock(c);
            WaveEvtTmp.MultEVTAudio(CurrCoeffAmp);
            if (h) h->SetAudioEvt(c, WaveEvtTmp);
        }
    }
    // Comes after the read, so the next block begins where this one ended.
    WaveSamplePos += TarvoSettings.BLOC;
}

} // namespace tarvo
