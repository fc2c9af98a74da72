#pragma once
// Test support of the synchro: a panel whose clock reads a time the test
// moves, at an engine format the test chooses, with the sharing messages it
// sends recorded.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "controls/standard/uButton.h"
#include "controls/standard/uFader.h"
#include "controls/standard/uSwitch.h"
#include "core/model/uGlobals.h"
#include "core/model/uSetEngineFormat.h"
#include "engine/synchro/TuSynchroPanel.h"
#include "tests/controls/ControlTestSupport.h"

namespace tarvo::testing {

class SynchroTest : public ControlTest {
  protected:
    void SetUp() override {
        ControlTest::SetUp();
        SetEngineFormat(44100.0, 512);
        SynchroServices() = TSynchroServices{};
        SynchroServices().SendSynchroInfo = [this](const std::string& AAction, const std::string& AText) {
            Sent.push_back(AAction);
            SentTexts.push_back(AText);
        };
        TarvoSettings.PanicPressed = 0;
        TarvoSettings.NeedAllNotesOff = 0;
        TarvoSettings.SendAllNoteOffOnStopSync = 0;
        TarvoSettings.TickCountMs = 0;
        S = NewSynchro();
    }
    void TearDown() override {
        InstallMasterSynchro(nullptr);
        Synchros.clear();
        SynchroServices() = TSynchroServices{};
        SetEngineFormat(44100.0, 128);
        ControlTest::TearDown();
    }
    TuSynchroPanel* NewSynchro() {
        Synchros.push_back(std::make_unique<TuSynchroPanel>(nullptr, 0, 0, 300, 65));
        TuSynchroPanel* s = Synchros.back().get();
        s->ElapsedMs = [this] { return Now; };
        return s;
    }
    // One running block after AMs of wall time.
    void Block(double AMs) {
        Now += AMs;
        S->Process();
    }
    // One block of the engine format in force.
    void EngineBlock() { Block(1000.0 * TarvoSettings.BLOC / TarvoSettings.SampleRate); }
    static float V(const TuFader* F) { return F->EVT->GetValue(); }
    bool Lit(const TuFader* F) const { return V(F) == 1; }

    double Now = 1000;
    TuSynchroPanel* S = nullptr;
    std::vector<std::unique_ptr<TuSynchroPanel>> Synchros;
    std::vector<std::string> Sent, SentTexts;
};

} // namespace tarvo::testing
