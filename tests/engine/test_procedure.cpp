// Procedures and their calls: a call mirrors the procedure's ports, runs it
// once per element of a looping input and gathers what it gives; On Execution
// fires once per execution; a procedure in a busy patch tree or already
// executing is skipped, never waited for; calls and procedures in patch files.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "engine/structure/uProcedure.h"
#include "tests/engine/structure_test_support.h"

namespace tarvo {
namespace {

using testing::StructureTest;
using testing::TpgTestBlock;
using testing::TpgTestPort;
using testing::TypeDataSource;
using testing::TypeProbe;
using testing::TypeTimesTen;

class Procedure : public StructureTest {
  protected:
    void SetUp() override {
        StructureTest::SetUp();
        TModuleTypeTable::AddFamily(RegisterProcedureModules);
    }
    void TearDown() override {
        StructureTest::TearDown();
        for (int32_t n :
             {ModuleTypeProcedure, ModuleTypeOnExecution, ModuleTypeLoopCounter, ModuleTypeProcedureCall})
            TModuleTypeTable::Global().Unregister(n);
    }
    // "scale" in P: x (looping) -> *10 -> y (looping); On Execution and the
    // loop counter each feed a probe.
    TpgProcedure* MakeScale(TuPatch& P) {
        auto* proc = Add<TpgProcedure>(P, ModuleTypeProcedure);
        proc->SetCaption("scale");
        TSubPatch& in = *proc->patch();
        auto* x = Add<TpgTestPort>(in, 20);
        x->SetPortName("x");
        x->RepeatForEach = LongBoolTrue;
        auto* times = Add(in, TypeTimesTen);
        auto* y = Add<TpgTestPort>(in, 21);
        y->SetPortName("y");
        y->RepeatForEach = LongBoolTrue;
        EXPECT_TRUE(Wire(in, x, "x", times, "in"));
        EXPECT_TRUE(Wire(in, times, "out", y, "y"));
        execProbe = Add(in, TypeProbe);
        EXPECT_TRUE(Wire(in, Add<TuModule>(in, ModuleTypeOnExecution), "trigger", execProbe, "in"));
        loopProbe = Add(in, TypeProbe);
        EXPECT_TRUE(Wire(in, Add<TuModule>(in, ModuleTypeLoopCounter), "out", loopProbe, "in"));
        return proc;
    }
    // source -> call of "scale" -> probe, in P.
    TpgProcedure_Call* MakeCall(TuPatch& P) {
        src = Add(P, TypeDataSource);
        auto* call = Add<TpgProcedure_Call>(P, ModuleTypeProcedureCall);
        call->SetProcedureName("SCALE");
        EXPECT_TRUE(Wire(P, src, "out", call, "x"));
        outProbe = Add(P, TypeProbe);
        EXPECT_TRUE(Wire(P, call, "y", outProbe, "in"));
        return call;
    }
    static void SetArray(TpgTestBlock* B, const std::vector<float>& V) {
        B->Out->EVT->setLen(static_cast<int32_t>(V.size()));
        for (size_t i = 0; i < V.size(); ++i)
            B->Out->EVT->Pvalue[i] = V[i];
    }
    static std::vector<float> Values(TuModule* M, const std::string& Outlet) {
        const TEVT& e = *M->findFaderByCaption(Outlet)->EVT;
        return std::vector<float>(e.Pvalue, e.Pvalue + std::max(0, e.Flen));
    }
    TpgTestBlock *src = nullptr, *outProbe = nullptr, *execProbe = nullptr, *loopProbe = nullptr;
};

TEST_F(Procedure, CalledOnEachElementGathersItsOutputs) {
    MakeScale(*patch);
    TpgProcedure_Call* call = MakeCall(*patch);
    ASSERT_EQ(call->LengthTabFaders >= 3, true);
    EXPECT_EQ(call->TabFaders[1].Control->GetCaption(), "x");
    EXPECT_TRUE(call->TabFaders[1].TerminalIn);
    EXPECT_EQ(call->TabFaders[2].Control->GetCaption(), "y");
    EXPECT_TRUE(call->TabFaders[2].TerminalOut);

    SetArray(src, {1, 2, 3});
    patch->Process(false);
    EXPECT_EQ(Values(call, "y"), (std::vector<float>{10, 20, 30}));
    // On Execution fired in each of the three executions; the loop counter counted them.
    EXPECT_EQ(execProbe->Seen, (std::vector<std::string>{"1.000000", "1.000000", "1.000000"}));
    EXPECT_EQ(loopProbe->Seen, (std::vector<std::string>{"0.000000", "1.000000", "2.000000"}));

    // An empty looping input runs nothing and gives nothing.
    SetArray(src, {});
    patch->Process(false);
    EXPECT_TRUE(Values(call, "y").empty());
    EXPECT_EQ(execProbe->Seen.size(), 3u);
}

TEST_F(Procedure, OnExecutionFiresOncePerExecutionNotPerBlock) {
    // In a patch that is not a procedure it fires in the first block only.
    auto* probe = Add(*patch, TypeProbe);
    ASSERT_TRUE(Wire(*patch, Add<TuModule>(*patch, ModuleTypeOnExecution), "trigger", probe, "in"));
    MakeScale(*patch);
    MakeCall(*patch);
    SetArray(src, {5});
    for (int i = 0; i < 3; ++i)
        patch->Process(false);
    EXPECT_EQ(probe->Seen, (std::vector<std::string>{"1.000000", "0.000000", "0.000000"}));
    EXPECT_EQ(execProbe->Seen, (std::vector<std::string>{"1.000000", "1.000000", "1.000000"}));
    EXPECT_EQ(Values(outProbe, "in"), (std::vector<float>{50}));
}

TEST_F(Procedure, RenamingTheProcedureRebuildsItsCalls) {
    TpgProcedure* proc = MakeScale(*patch);
    TpgProcedure_Call* call = MakeCall(*patch);
    EXPECT_EQ(FindProcedure("Scale"), proc);
    proc->SetCaption("other");
    EXPECT_EQ(FindProcedure("scale"), nullptr);
    EXPECT_EQ(call->findFaderByCaption("x"), nullptr); // no ports any more
    call->SetProcedureName("Other");
    EXPECT_EQ(call->TabFaders[1].Control->GetCaption(), "x");
    // The wires kept by name are live again.
    SetArray(src, {4});
    patch->Process(false);
    EXPECT_EQ(Values(call, "y"), (std::vector<float>{40}));
}

TEST_F(Procedure, BusyOrRunningProcedureIsSkippedNotAwaited) {
    // The procedure lives in another root patch, whose lock another thread holds.
    TuPatch other(nullptr);
    MakeScale(other);
    TpgProcedure_Call* call = MakeCall(*patch);
    SetArray(src, {1});
    std::atomic<int> stage{0};
    std::thread holder([&] {
        other.LockPatch();
        stage = 1;
        while (stage != 2)
            std::this_thread::yield();
        other.unLockPatch();
    });
    while (stage != 1)
        std::this_thread::yield();
    patch->Process(false);
    patch->Process(false);
    stage = 2;
    holder.join();
    EXPECT_TRUE(execProbe->Seen.empty());
    int traced = 0;
    for (const std::string& l : testing::TracedLines())
        traced += l.find("procedure call skipped") != std::string::npos;
    EXPECT_EQ(traced, 1);
    patch->Process(false);
    EXPECT_EQ(Values(call, "y"), (std::vector<float>{10}));

    // A call inside its own procedure does not run it again.
    TuPatch& inner = *FindProcedure("scale")->patch();
    auto* self = Add<TpgProcedure_Call>(inner, ModuleTypeProcedureCall);
    self->SetProcedureName("scale");
    patch->Process(false);
    EXPECT_EQ(execProbe->Seen.size(), 2u);
}

TEST_F(Procedure, SavedAndLoadedWithCallsBeforeTheirProcedure) {
    // The call comes first in the file: its terminals, and their values, come when the procedure loads.
    auto* call = Add<TpgProcedure_Call>(*patch, ModuleTypeProcedureCall);
    MakeScale(*patch);
    call->findFaderByCaption("procedure")->SetTextValue("scale");
    TEVT v(nullptr, 2);
    v.Pvalue[0] = 2;
    v.Pvalue[1] = 3;
    call->findFaderByCaption("x")->SetEVTValue(&v);
    outProbe = Add(*patch, TypeProbe);
    ASSERT_TRUE(Wire(*patch, call, "y", outProbe, "in"));
    const std::string f = root + "/proc.pat";
    ASSERT_TRUE(patch->SavePatch(f));
    NewPatch(); // its procedure goes: the loaded one answers to the name
    ASSERT_TRUE(patch->openPatch(f));
    call = dynamic_cast<TpgProcedure_Call*>(patch->findModuleByIndex(0));
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->ProcedureName(), "scale");
    EXPECT_EQ(Values(call, "x"), (std::vector<float>{2, 3}));
    ASSERT_EQ(patch->Wires().size(), 1u);
    EXPECT_TRUE(patch->Wires()[0].valid);
    patch->Process(false);
    EXPECT_EQ(Values(call, "y"), (std::vector<float>{20, 30}));
}

TEST_F(Procedure, CallKeepsItsValuesWhileItsProcedureIsMissing) {
    TpgProcedure* proc = MakeScale(*patch);
    TpgProcedure_Call* call = MakeCall(*patch);
    TEVT five(nullptr, 1);
    five.Pvalue[0] = 5;
    call->findFaderByCaption("x")->SetEVTValue(&five);
    proc->SetCaption("other"); // the call loses its terminals, not their values
    EXPECT_EQ(call->findFaderByCaption("x"), nullptr);
    const std::string f = root + "/missing.pat";
    ASSERT_TRUE(patch->SavePatch(f));
    NewPatch();
    ASSERT_TRUE(patch->openPatch(f));
    auto* back = dynamic_cast<TpgProcedure_Call*>(patch->findModuleByIndex(2));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->findFaderByCaption("x"), nullptr);
    FindProcedure("other")->SetCaption("scale");
    ASSERT_NE(back->findFaderByCaption("x"), nullptr);
    EXPECT_EQ(Values(back, "x"), (std::vector<float>{5}));
}

} // namespace
} // namespace tarvo
