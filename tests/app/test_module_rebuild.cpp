// A module's controls made again in place (TuModule::ReCreateControls: the
// "recreate module" command, a sub-patch whose terminals changed, a fixture
// given another fixture) drop every control and run CreateControls once more
// on the living module. Every module type the program knows is put through
// it between blocks of its patch: it must neither crash nor hang, trace no
// error, and come back with the terminals it had, so that its wires and its
// saved values find the same places again.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "core/services/uMessages.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "engine/patch/uPatchTypes.h"
#include "primitives/uBlockRoutines.h"
#include "tests/app/DocumentTestSupport.h"
#include "tests/support/own_network.h"

namespace tarvo::test {
namespace {

// Each terminal of M in order: its name, direction and flow.
std::vector<std::string> TerminalsOf(TuModule& M) {
    std::vector<std::string> t;
    for (int32_t i = 0; i < M.LengthTabFaders; ++i) {
        const TTabFaderElmt& e = M.TabFader(i);
        const uint32_t flow = e.Control ? e.Control->GetFlowType() : e.FlowType;
        t.push_back(std::to_string(i) + " \"" + (e.Control ? e.Control->SavedKeyName() : e.Caption) + "\"" +
                    (e.TerminalIn ? " in" : "") + (e.TerminalOut ? " out" : "") + " flow " +
                    std::to_string(flow));
    }
    return t;
}

// The first terminal where two lists part, for the failure message.
std::string TerminalsApart(const std::vector<std::string>& AWas, const std::vector<std::string>& ANow) {
    const auto [w, n] = std::mismatch(AWas.begin(), AWas.end(), ANow.begin(), ANow.end());
    return "had " + std::to_string(AWas.size()) + " terminals, now " + std::to_string(ANow.size()) +
           "; first apart: was " + (w == AWas.end() ? "(none)" : *w) + ", now " +
           (n == ANow.end() ? "(none)" : *n);
}

class ModuleRebuild : public OneRackTest {
  protected:
    // The modules' blocks compute through the block routines.
    void SetUp() override {
        OneRackTest::SetUp();
        if (HasFatalFailure()) return;
        InitVector(false);
    }
    void Blocks(int32_t N) {
        for (int32_t i = 0; i < N; ++i)
            Block();
    }
    size_t TracedCount() {
        std::lock_guard g(testing::TracedLinesLock());
        return testing::TracedLines().size();
    }
    // The lines traced since line AFrom.
    std::vector<std::string> TracedSince(size_t AFrom) {
        std::lock_guard g(testing::TracedLinesLock());
        const auto& l = testing::TracedLines();
        return {l.begin() + std::ptrdiff_t(std::min(AFrom, l.size())), l.end()};
    }
};

TEST_F(ModuleRebuild, EveryModuleTypeIsMadeAgainInPlaceBetweenBlocks) {
    // The servers listen on their factory ports as they are made: in a
    // network of the test's own, loopback only, those ports are its alone.
    testing::TOwnNetwork net;
    const std::set<int32_t> listening = {679, 712, 789};
    // The two ways a module is made again: the command holds the patch lock
    // around it (no events are delivered meanwhile); the module's own
    // rebuild message does not (pending reports are delivered first).
    struct TWay {
        const char* What;
        bool UnderPatchLock;
    };
    const TWay ways[] = {{"under the patch lock", true}, {"from the module's message", false}};

    std::vector<int32_t> numbers = TModuleTypeTable::Global().Numbers();
    std::sort(numbers.begin(), numbers.end());
    std::vector<std::string> faults;
    size_t rebuilt = 0;
    for (int32_t n : numbers) {
        // Plug-ins and user modules are made from a library a person names.
        if (n == ModuleTypePlugin || n == ModuleTypeUserModule || (!net.Entered() && listening.count(n)))
            continue;
        for (const TWay& way : ways) {
            TuModule* m = P->AddModule(n, 0, 0);
            if (!m) break; // made from a file only
            const std::string named = "type " + std::to_string(n) + " (" + m->ClassName() + ") " + way.What;
            ProcessMessagesQueue(qtMain);
            Blocks(3);
            const std::vector<std::string> before = TerminalsOf(*m);
            const size_t traced = TracedCount();
            if (way.UnderPatchLock) {
                TPatchLock lock(*m);
                m->ReCreateControls();
            } else {
                m->ReCreateControls();
            }
            ProcessMessagesQueue(qtMain);
            Blocks(3);
            ++rebuilt;
            for (const std::string& l : TracedSince(traced))
                if (l.find("ReCreateControls") != std::string::npos) faults.push_back(named + ": traced " + l);
            if (const std::vector<std::string> after = TerminalsOf(*m); after != before)
                faults.push_back(named + ": " + TerminalsApart(before, after));
            EXPECT_TRUE(P->delModule(m)) << named;
            ProcessMessagesQueue(qtMain);
        }
    }
    EXPECT_GT(rebuilt, 1400u);
    for (const std::string& f : faults)
        ADD_FAILURE() << f;
}

} // namespace
} // namespace tarvo::test
