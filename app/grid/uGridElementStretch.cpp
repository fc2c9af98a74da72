// An audio element's section adapted to its file, and its file stretched.
#include <cmath>

#include "app/grid/uGridElement.h"
#include "app/grid/uGridPanel.h"
#include "app/grid/uGridSection.h"
#include "audio/files/uAudioFile.h"
#include "core/base/uPolicies.h"
#include "core/model/uLockers.h"
#include "engine/synchro/uDurationUnits.h"
#include "modules/filelists/uAudioStretchPanel.h"

namespace tarvo {

namespace {
bool NoAudio() {
    return KioskPolicy.ModeNoAudio.IsOn();
}
} // namespace

// Makes the section the element starts in as long as the audio file, then lets the element fill
// it: 2500 ms gives a section of 2.5 s. False means that nothing was changed.
bool TuGridElement::AdaptSectionDuration() {
    TuGridSection* s = gridPanel->Section(FStartSectionInt);
    if (!Wave || Wave->IsDestroyed() || !s) return false;
    const double ms = Wave->RealDurationMs();
    // Written this way round, the test refuses a NaN as well as 0 and negative lengths.
    if (!(ms > 0)) return false;
    // Stored after the checks, so a refused call leaves no undo step, and before the first change.
    gridPanel->StoreForUndo();
    s->DurationFormat = duSeconds;
    s->SetDuration(float(ms / 1000));
    s->TryRefreshEditSettings();
    CallLocked(gridPanel->GridLocker, gridPanel, [&] {
        SetStartSection(FStartSectionInt);
        // Just short of the next section, which would take it otherwise.
        SetDuration(0.9999999);
        RecalcSamplePos();
        RecalcWaveEndPos();
        CalcWaveSectionsSamplePos();
        WaveFormNbPoints = -1;
    });
    // The section's new length shifts the samples of those after it, so their positions are redone
    // before the panels are placed.
    gridPanel->RecalcSectionsSamplePos();
    gridPanel->RealignAll();
    return true;
}

void TuGridElement::Stretch() {
    if (NoAudio() || !Wave) return;
    // Made on first use and then reused, which is why its settings are filled in again at each
    // call.
    if (!AudioStretchPanel) AudioStretchPanel = new TuAudioStretchPanel(this, 0, 0, 0, 0);
    TuGridSection* s = gridPanel->Section(FStartSectionInt);
    AudioStretchPanel->FillStretchSettings(WaveFileName, MasterTempo(), s ? s->GetRealDurationMS() / 1000 : 0,
                                           FWaveEndPos - FWaveStartPos);
    AudioStretchPanel->EditSettingsDelayed();
}

void TuGridElement::ApplyStretch(const std::string& ANewFileName) {
    if (IsDestroyed()) return;
    setAudioFile(ANewFileName);
    // Opening the panel again refills it from the element as it is with the new file.
    if (!NoAudio()) Stretch();
}

} // namespace tarvo
