// The script module's threads: ProcessTHREAD only while the patch runs and
// gone after a recompile without it, ProcessIDLE from the display tick on the
// main thread, a busy ProcessTHREAD beside blocks that keep running,
// parameters created off the main thread, and
// edits, a writing thread and recompiles racing running blocks.
#include <atomic>
#include <chrono>
#include <thread>

#include "core/model/uGlobals.h"
#include "modules/script/pgScriptFiles.h"
#include "tests/modules/ScriptTestSupport.h"

namespace tarvo::testing {
namespace {

using namespace std::chrono_literals;

class ScriptThreads : public ScriptTest {
  protected:
    // Blocks on a thread of their own, as the engine runs them.
    void StartBlocks(std::chrono::microseconds APause = 500us) {
        Running = true;
        Blocks = 0;
        BlockThread = std::thread([this, APause] {
            while (Running) {
                TarvoSettings.EngineCount = TarvoSettings.EngineCount + 1;
                EngineClockMs = EngineClockMs + 1.0;
                patch->Process(false);
                ++Blocks;
                std::this_thread::sleep_for(APause);
            }
        });
    }
    void StopBlocks() {
        Running = false;
        if (BlockThread.joinable()) BlockThread.join();
    }
    // Waits (bounded) until APred holds, pumping the main queue.
    template <class P> bool WaitFor(P APred, std::chrono::milliseconds AMax = 20s) {
        const auto until = std::chrono::steady_clock::now() + AMax;
        while (!APred()) {
            if (std::chrono::steady_clock::now() > until) return false;
            Drain(qtMain);
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }
    void TearDown() override {
        StopBlocks();
        ScriptTest::TearDown();
    }
    std::atomic<bool> Running{false};
    std::atomic<int64_t> Blocks{0};
    std::thread BlockThread;
};

const char* const kTicks = R"(
var p: TParameter; n: integer;
procedure Init; begin p := CreateParam('ticks', ptDataField); end;
procedure ProcessTHREAD; begin n := n + 1; p.asFloat(n); end;
)";

TEST_F(ScriptThreads, ProcessThreadRunsOnlyWhileThePatchRunsAndGoesWithIt) {
    TpgScript* m = Script(kTicks);
    ASSERT_TRUE(m && m->Compiled());
    EXPECT_TRUE(m->HasThread());
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(Get(m, 0), 0); // the patch never ran
    StartBlocks();
    ASSERT_TRUE(WaitFor([&] { return Blocks > 0; }));
    StopBlocks();
    // Read under the patch lock: the thread writes under it.
    auto ticks = [&] {
        patch->LockPatch();
        const float v = Get(m, 0);
        patch->unLockPatch();
        return v;
    };
    StartBlocks();
    ASSERT_TRUE(WaitFor([&] { return ticks() >= 3; }));
    StopBlocks();
    m->ScriptSource = JoinScriptLines(
        {"var p: TParameter;", "procedure Init; begin p := CreateParam('ticks', ptDataField); end;"});
    m->doCompile(false);
    EXPECT_TRUE(m->Compiled());
    EXPECT_FALSE(m->HasThread());
}

TEST_F(ScriptThreads, ProcessIdleRunsFromTheDisplayTickOnTheMainQueue) {
    TpgScript* m = Script(R"(
var p: TParameter;
procedure Init; begin p := CreateParam('idle', ptDataField); end;
procedure ProcessIDLE; begin p.asFloat(p.asFloat + 1); end;
)");
    ASSERT_TRUE(m && m->Compiled());
    const int32_t savedMax = TarvoSettings.CptRefreshMax, saved = TarvoSettings.CptRefresh;
    TarvoSettings.CptRefreshMax = 1; // every component's tick is now
    TarvoSettings.CptRefresh = 0;
    Block();
    EXPECT_EQ(Get(m, 0), 0); // posted, not run in the block
    Drain(qtMain);
    EXPECT_EQ(Get(m, 0), 1);
    TarvoSettings.CptRefreshMax = savedMax;
    TarvoSettings.CptRefresh = saved;
}

TEST_F(ScriptThreads, ABusyProcessThreadLetsTheBlocksRun) {
    TpgScript* m = Script(R"(
var pIn, pOut: TParameter; x: integer;
procedure Init; begin pIn := CreateParam('in', ptDataField); pOut := CreateParam('out', ptDataField); end;
procedure Process; begin pOut.asFloat(pIn.asFloat + 1); end;
procedure ProcessTHREAD; var i: integer; begin for i := 0 to 2500000 do x := x + 1; end;
)");
    ASSERT_TRUE(m && m->Compiled());
    StartBlocks(1000us);
    // The thread holds the patch lock while it runs and gives it to each
    // waiting block: blocks go on, and the ones that meet it skip Process.
    ASSERT_TRUE(WaitFor([&] { return Blocks > 300 && m->SkippedBlocks() > 0; }));
    StopBlocks();
    Block();
    EXPECT_EQ(Get(m, 1), 1);
}

// CreateParam off the main thread: made later on the main thread, in call
// order, at the indexes it returned; writes to them are ignored until then.
TEST_F(ScriptThreads, ParametersCreatedOnTheBlockThreadArriveInOrderAtTheirFutureIndexes) {
    TpgScript* m = Script(R"(
var pOut, a, b: TParameter; made: boolean;
procedure Init; begin pOut := CreateParam('out', ptDataField); end;
procedure Process;
begin
  if not made then begin
    made := true;
    a := CreateParam('late a', ptDataField);
    b := CreateParam('late b', ptDataField);
    pOut.asFloat(a * 10 + b);
  end;
  a.asFloat(5);
  b.asFloat(7);
end;
)");
    ASSERT_TRUE(m && m->Compiled());
    ASSERT_EQ(m->ParamCount(), 1);
    auto locked = [&](auto AWhat) {
        patch->LockPatch();
        const auto v = AWhat();
        patch->unLockPatch();
        return v;
    };
    StartBlocks();
    ASSERT_TRUE(WaitFor([&] { return m->ParamCount() == 3; }));
    ASSERT_TRUE(WaitFor([&] { return locked([&] { return Get(m, 1) == 5 && Get(m, 2) == 7; }); }));
    StopBlocks();
    EXPECT_EQ(Get(m, 0), 12); // the indexes CreateParam returned on the block thread
    EXPECT_EQ(m->Param(1)->GetCaption(), "late a");
    EXPECT_EQ(m->Param(2)->GetCaption(), "late b");
}

TEST_F(ScriptThreads, EditsAWritingThreadAndRecompilesRaceRunningBlocks) {
    const std::string source = R"(
var pIn, pOut, pT, pSlow: TParameter; n: integer;
procedure Init;
begin
  pIn := CreateParam('in', ptDataField, pioInput);
  pOut := CreateParam('out', ptDataField, pioOutput);
  pT := CreateParam('t', ptArray, pioOutput);
  pSlow := CreateParam('slow', ptDataField, pioInput);
  pSlow.FastCallBack(false);
  pT.Length(64);
end;
procedure Process; begin pOut.asFloat(pIn.asFloat + 1); end;
procedure CallBack(N: integer); var q: pfloat; begin q := pT.asPointer; q^ := pIn.asFloat; end;
procedure ProcessTHREAD;
var i: integer; q: pfloat;
begin
  for i := 0 to 63 do pT.asArray(i, n + i);
  q := pT.asPointer;
  q^ := n;
  n := n + 1;
  if n mod 7 = 0 then CreateParam('late', ptDataField);
end;
)";
    TpgScript* m = Script(source);
    ASSERT_TRUE(m && m->Compiled());
    TuModule* sink = patch->AddModule(ScriptModuleNum, 0, 0, File("sink.fastscript", source));
    ASSERT_TRUE(patch->addConnexion(0, 1, TTout, 1, 0, TTIn));
    StartBlocks(200us);
    const auto until = std::chrono::steady_clock::now() + 400ms;
    int i = 0;
    while (std::chrono::steady_clock::now() < until) {
        Set(m, 0, float(i % 100)); // a drag on the main thread
        Set(m, 3, float(i % 10));
        if (++i % 40 == 0)
            m->CallBack(nullptr, MsgControl, i % 80 ? TpgScript::idCompile : TpgScript::idCompileInit, 0);
        Drain(qtMain);
        std::this_thread::sleep_for(200us);
    }
    StopBlocks();
    Drain(qtMain, 3);
    Set(m, 0, 41);
    Block();
    Block();
    EXPECT_EQ(Get(m, 1), 42);
    EXPECT_EQ(Get(sink, 0), 42);
    EXPECT_GE(m->ParamCount(), 4);
}

} // namespace
} // namespace tarvo::testing
