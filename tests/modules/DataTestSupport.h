#pragma once
// Test support of the data family: its modules made by type number, a fixed
// engine format, and the main queue drained where a control reports there.
#include "core/model/uGlobals.h"
#include "core/model/uSetEngineFormat.h"
#include "modules/data/pgData.h"
#include "tests/modules/ModulesTestSupport.h"

namespace tarvo::testing {

class DataModulesTest : public ModulesTest {
  protected:
    void SetUp() override {
        ModulesTest::SetUp();
        SavedBlocDurationMs = TarvoSettings.BlocDurationMs;
        SetEngineFormat(44100, 128);
    }
    void TearDown() override {
        SetEngineFormat(44100, 128);
        TarvoSettings.BlocDurationMs = SavedBlocDurationMs;
        ModulesTest::TearDown();
    }
    TuModule* MakeData(int32_t Num, int32_t Q1 = -1) {
        static const std::vector<TModuleKind> kinds = DataModuleKinds();
        for (const TModuleKind& k : kinds)
            if (k.Num == Num) return k.Create(Patch, 0, 0, Q1, -1);
        ADD_FAILURE() << "no kind " << Num;
        return nullptr;
    }
    // A value set the way a user sets it; its posted report is delivered.
    void UserSets(TuModule* M, int32_t Terminal, float V) {
        T(M, Terminal)->SetValue(V, false);
        Drain(qtMain, 2);
    }
    float SavedBlocDurationMs = 0;
};

} // namespace tarvo::testing
