#pragma once
// The patch the module, engine and application tests build on: the families
// it knows (a test's own ones taken away again), the engine's format while it
// lives (given back after), modules added by number, wires between terminals
// named by their captions, blocks run with the engine's clock moved on first,
// and a save and load of the whole patch.
//
// A fixture derives from its own test base and from TPatchFixture, opens the
// patch in SetUp once its base is set up and closes it in TearDown before the
// base goes; the patch is `patch` in the test bodies. A test of several
// patches (buses between them, a patch loaded beside the one saved) asks for
// each further one with AnotherPatch; they go before `patch` does.
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "controls/standard/uFader.h"
#include "core/base/uEngineFormat.h"
#include "core/ini/uMemIniFile.h"
#include "core/model/uGlobals.h"
#include "core/model/uSetEngineFormat.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"

namespace tarvo::testing {

// The engine's format while the patch lives; a zero leaves that value as it is.
struct TPatchFormat {
    double Rate = 0;
    int32_t Block = 0;
    float BlockMs = 0;  // the duration the modules' timers read for one block
    double ClockMs = 0; // where the engine's clock starts
    double StepMs = 0;  // how far it moves before each block; 0: one block's duration
};

class TPatchFixture {
  protected:
    ~TPatchFixture() { ClosePatch(); }

    // Whether the numbers the families register go again when the patch
    // closes (a test's own families, whose numbers other tests register otherwise).
    enum TFamilies { KeepFamilies, ForgetFamilies };

    // Registers the families, sets the format, then makes the patch (modules
    // read the rate as they are made).
    void OpenPatch(std::initializer_list<TModuleTypeTable::TFamily> AFamilies = {}, TPatchFormat AFormat = {},
                   TFamilies ALife = KeepFamilies) {
        for (TModuleTypeTable::TFamily f : AFamilies) {
            TModuleTypeTable::AddFamily(f);
            if (ALife == ForgetFamilies) {
                // The numbers it registers, read off a table of its own.
                TModuleTypeTable own;
                f(own);
                for (int32_t n : own.Numbers())
                    FForget.push_back(n);
            }
        }
        SetPatchFormat(AFormat);
        NewPatch();
    }
    // The patch goes, and the format is given back.
    void ClosePatch() {
        ForgetOtherPatches();
        delete patch;
        patch = nullptr;
        for (int32_t n : FForget)
            TModuleTypeTable::Global().Unregister(n);
        FForget.clear();
        if (FSetFormat) SetEngineFormat(FRate, FBlock);
        if (FSetBlockMs) TarvoSettings.BlocDurationMs = FBlockMs;
        FSetFormat = FSetBlockMs = false;
        FStepMs = 0;
    }
    // Another format (kept until the patch closes); a new patch takes it.
    void SetPatchFormat(const TPatchFormat& AFormat) {
        if ((AFormat.Rate > 0 || AFormat.Block > 0) && !FSetFormat) {
            FRate = TarvoSettings.SampleRate;
            FBlock = TarvoSettings.BLOC;
            FSetFormat = true;
        }
        if (AFormat.Rate > 0 || AFormat.Block > 0)
            SetEngineFormat(AFormat.Rate > 0 ? AFormat.Rate : TarvoSettings.SampleRate.load(),
                            AFormat.Block > 0 ? AFormat.Block : TarvoSettings.BLOC.load());
        if (AFormat.BlockMs > 0) {
            if (!FSetBlockMs) FBlockMs = TarvoSettings.BlocDurationMs;
            FSetBlockMs = true;
            TarvoSettings.BlocDurationMs = AFormat.BlockMs;
        }
        if (AFormat.ClockMs > 0) EngineClockMs = AFormat.ClockMs;
        if (AFormat.StepMs > 0) FStepMs = AFormat.StepMs;
    }
    // A fresh empty patch in place of the one there was.
    void NewPatch() {
        delete patch;
        patch = new TuPatch(nullptr);
    }

    // One more empty patch (of a device, when AType says so), beside `patch`
    // and owned by the fixture (kept until the patch closes, the last made
    // going first).
    TuPatch* AnotherPatch(TPatchType AType = ptNormal) {
        FOthers.push_back(std::make_unique<TuPatch>(nullptr, AType));
        return FOthers.back().get();
    }
    // The further patches go now, `patch` stays.
    void ForgetOtherPatches() {
        while (!FOthers.empty())
            FOthers.pop_back();
    }

    // A module of type Num at the end of the patch (creation answers Q1, Q2),
    // as the class the test knows it makes.
    template <class TM = TuModule> TM* Add(int32_t Num, int32_t Q1 = -1, int32_t Q2 = -1) {
        TuModule* m = patch->AddModule(Num, 0, 0, "", "", false, Q1, Q2);
        EXPECT_NE(m, nullptr) << "module type " << Num;
        return static_cast<TM*>(m);
    }
    TuModule* M(int32_t Index) const { return patch->findModuleByIndex(Index); }
    // A wire from outlet AOutlet of AFrom to inlet AInlet of ATo, by the terminals' names.
    bool Connect(TuModule* AFrom, const std::string& AOutlet, TuModule* ATo, const std::string& AInlet) {
        const int32_t o = AFrom->findFaderIndexByCaption(AOutlet), i = ATo->findFaderIndexByCaption(AInlet);
        EXPECT_GE(o, 0) << "no outlet \"" << AOutlet << "\"";
        EXPECT_GE(i, 0) << "no inlet \"" << AInlet << "\"";
        return o >= 0 && i >= 0 &&
               patch->addConnexion(patch->findModuleIndexByModule(AFrom), o, TTout,
                                   patch->findModuleIndexByModule(ATo), i, TTIn);
    }
    // N blocks of the patch, the engine's clock moved on by one block before each.
    void Blocks(int32_t N) {
        for (int32_t i = 0; i < N; ++i) {
            EngineClockMs = EngineClockMs +
                            (FStepMs > 0 ? FStepMs : TarvoSettings.BLOC * 1000.0 / TarvoSettings.SampleRate);
            patch->Process(false);
        }
    }
    // The patch saved under section ASection and loaded into a new patch in its place.
    bool Reload(const std::string& ASection = "PATCH") {
        TuMemIniFile ini("");
        patch->SavePatchData(ini, ASection);
        NewPatch();
        return patch->LoadPatchData(ini, ASection);
    }

    TuPatch* patch = nullptr;

  private:
    double FRate = 0;
    int32_t FBlock = 0;
    float FBlockMs = 0;
    double FStepMs = 0;
    std::vector<int32_t> FForget;
    std::vector<std::unique_ptr<TuPatch>> FOthers;
    bool FSetFormat = false, FSetBlockMs = false;
};

} // namespace tarvo::testing
