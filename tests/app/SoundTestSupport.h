#pragma once
// The program's blocks run by the test, one at a time, on a stereo device
// without an audio thread, and what reaches the device's outputs.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "AppTestSupport.h"
#include "app/mainform/fMain.h"
#include "app/panels/uMasterPanel.h"
#include "controls/standard/uVuMeter.h"
#include "core/model/uGlobals.h"
#include "core/model/uLockers.h"
#include "engine/devices/uDriverGuards.h"
#include "engine/devices/uEngineBlockStep.h"
#include "engine/devices/uNoAudioClock.h"
#include "engine/modules/uModule.h"
#include "engine/structure/uAudioDeviceChannels.h"
#include "engine/structure/uWorkspaceList.h"

namespace tarvo::test {

inline int32_t FirstTerminal(const TuModule& M, bool AOutlet) {
    for (int32_t i = 0; i < M.LengthTabFaders; ++i)
        if (AOutlet ? M.TabFaders[size_t(i)].TerminalOut : M.TabFaders[size_t(i)].TerminalIn) return i;
    return -1;
}

inline double Rms(const TEVT& E) {
    double s = 0;
    for (int32_t i = 0; i < E.Flen; ++i)
        s += double(E.Pvalue[i]) * E.Pvalue[i];
    return E.Flen > 0 ? std::sqrt(s / E.Flen) : 0.0;
}

// The blocks run here, on a stereo device.
inline void RunBlocksHere(TMainForm& AForm) {
    AForm.ModeNoAudioThreader.reset();
    KioskPolicy.ModeNoAudio = 0;
    TarvoSettings.AudioNumOfInputs = 2;
    TarvoSettings.AudioNumOfOutputs = 2;
    TheMasterPanel()->ChangeDisplayAudioFromAudioDevice();
}

// The main switch on, as once the device runs, then ABlocks blocks; the RMS
// of the last block on the device's first and second output channels.
inline std::pair<double, double> PlayBlocks(TMainForm& AForm, int ABlocks) {
    AForm.OnOff.Value = 1;
    AForm.WorkspaceList->MainSwitchOn = true;
    AForm.WorkspaceList->needCalcProcessOrder = true;
    AForm.WorkspaceList->SetJustActivated();
    std::pair<double, double> rms{0, 0};
    for (int b = 0; b < ABlocks; ++b) {
        {
            TLockedScope lock(Lockers.MainAudioLock);
            TuEngineBlockStep* step = EngineBlockStep();
            if (!step) {
                ADD_FAILURE() << "no engine block step";
                return rms;
            }
            step->ClearAudioOut();
            AForm.Process();
            step->ProcessAudioOut();
        }
        rms = {Rms(*AudioDeviceChannels()->outputsAudio[0]->EVT),
               Rms(*AudioDeviceChannels()->outputsAudio[1]->EVT)};
        ServeMainWindow();
    }
    return rms;
}

} // namespace tarvo::test
