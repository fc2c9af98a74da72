#pragma once
// Test support of the script module: a running patch made through the module
// factory, script files written from test sources, and blocks run headless.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/base/uEngineFormat.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "modules/script/pgScript.h"
#include "tests/modules/ModulesTestSupport.h"
#include "tests/support/patch_fixture.h"

namespace tarvo::testing {

class ScriptTest : public ModulesTest, public TPatchFixture {
  protected:
    void SetUp() override {
        ModulesTest::SetUp();
        char tmpl[] = "/tmp/tarvo-script-XXXXXX";
        Dir = mkdtemp(tmpl);
        OpenPatch({RegisterScriptModules, RegisterOperatorModules}, {.ClockMs = 1000.0, .StepMs = 1.0});
    }
    void TearDown() override {
        ClosePatch();
        std::filesystem::remove_all(Dir);
        ModulesTest::TearDown();
    }
    // A script file holding ASource (written as given: bytes, line ends and marks).
    std::string File(const std::string& AName, const std::string& ASource) {
        const std::string path = Dir + "/" + AName;
        std::ofstream(path, std::ios::binary) << ASource;
        return path;
    }
    // A script module of the patch compiled from ASource.
    TpgScript* Script(const std::string& ASource, const std::string& AName = "Test Script.fastscript") {
        return dynamic_cast<TpgScript*>(patch->AddModule(ScriptModuleNum, 0, 0, File(AName, ASource)));
    }
    void Block() { Blocks(1); }
    static void Set(TuModule* M, int32_t Terminal, float V) { Feed(M, Terminal, {V}); }
    static float Get(TuModule* M, int32_t Terminal) {
        const TEVT& e = *T(M, Terminal)->EVT;
        return e.Flen > 0 ? e.Pvalue[0] : -12345.f;
    }

    std::string Dir;
};

} // namespace tarvo::testing
