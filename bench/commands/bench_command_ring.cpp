// Internal commands per second: SET_VALUE lines posted through the ring and the
// main queue, run as the main form runs them, into the "b" operand of 1,000
// "*" operators named F0 ... F999. The reference in the same run sets the same
// values on the same controls directly (TuFader::SetValue, as a control's own
// setter does). Rounds of each alternate; the counters give commands per
// second of both and the median and minimum of the per-round ratios
// (command time / direct time).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "controls/base/uControlMessages.h"
#include "controls/standard/uFader.h"
#include "core/base/uEngineFormat.h"
#include "core/model/uSetEngineFormat.h"
#include "core/services/uIDList.h"
#include "core/services/uMessages.h"
#include "engine/commands/uInternalCommandHost.h"
#include "engine/commands/uInternalMessages.h"
#include "engine/commands/uInternalVars.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "modules/operators/pgOperators.h"

using namespace tarvo;

namespace {

constexpr int32_t Faders = 1000;
constexpr int32_t Rounds = 11;
constexpr int32_t PassesPerRound = 20;
constexpr int64_t Sender = 77;
constexpr int32_t MultiplyType = 38; // "*": terminal 1 is its "b" operand fader

// Stands in for the main form: its CallBack runs the ring slot it is given.
class TBenchForm : public TuComponent {
  public:
    void CallBack(TuComponent*, intptr_t Msg, intptr_t WParam, intptr_t) override {
        if (Msg == MsgInternalMessage) RunPostedInternalMessage(WParam);
    }
};

using TClock = std::chrono::steady_clock;

void BM_SetValueThroughTheRing(benchmark::State& state) {
    TuIDList registry;
    TuIDList* saved = GetGlobalIDList();
    SetGlobalIDList(&registry);
    CreateMessagesHandlers();
    SetEngineFormat(48000, 64);
    TModuleTypeTable::AddFamily(RegisterOperatorModules);
    {
        TBenchForm form;
        TInternalCommandHost& host = InternalCommandHost();
        host.PostToMain = [&form](int32_t Slot) {
            MessagesHandler(qtMain)->uPostMessage(&form, &form, MakeCallBack<&TuComponent::CallBack>(&form),
                                                  MsgInternalMessage, Slot, 0, 0);
        };
        TuPatch patch(nullptr);
        SetTargetPatchVar(Sender, &patch, false);
        for (int32_t i = 0; i < Faders; ++i)
            ProcessInternalMessageText("CREATE_MODULE F" + std::to_string(i) + " 38 0 0", Sender);
        std::vector<TuFader*> controls;
        for (int32_t i = 0; i < Faders; ++i)
            controls.push_back(patch.findModuleByIndex(i)->TabFader(1).Control);

        // Every pass sets values no pass has set before, so no setter skips an unchanged value.
        auto value = [](int32_t pass, int32_t i) { return float(pass * Faders + i) * 0.001f; };
        int32_t pass = 0;
        std::vector<std::string> lines(Faders);
        auto viaRing = [&] {
            const int32_t p = pass++;
            for (int32_t i = 0; i < Faders; ++i)
                lines[size_t(i)] = "SET_VALUE F" + std::to_string(i) + " 1 " + std::to_string(value(p, i));
            const auto t0 = TClock::now();
            for (const std::string& l : lines)
                PostInternalMessage(nullptr, l, Sender);
            ProcessMessagesQueue(qtMain);
            return std::chrono::duration<double>(TClock::now() - t0).count();
        };
        auto direct = [&] {
            const int32_t p = pass++;
            const auto t0 = TClock::now();
            for (int32_t i = 0; i < Faders; ++i)
                controls[size_t(i)]->SetValue(value(p, i), true);
            return std::chrono::duration<double>(TClock::now() - t0).count();
        };
        viaRing();
        direct();
        std::vector<double> ratios;
        double ringS = 0, directS = 0;
        for (auto _ : state) {
            for (int32_t r = 0; r < Rounds; ++r) {
                double a = 0, b = 0;
                for (int32_t k = 0; k < PassesPerRound; ++k) {
                    a += viaRing();
                    b += direct();
                }
                ratios.push_back(a / b);
                ringS += a;
                directS += b;
            }
        }
        std::sort(ratios.begin(), ratios.end());
        const double commands = double(ratios.size()) * PassesPerRound * Faders;
        state.counters["ring_commands_per_s"] = commands / ringS;
        state.counters["direct_sets_per_s"] = commands / directS;
        state.counters["ratio_median"] = ratios[ratios.size() / 2];
        state.counters["ratio_min"] = ratios.front();
        state.counters["refused"] = double(RefusedInternalMessages());
        host = {};
    }
    FreeMessagesHandlers();
    SetGlobalIDList(saved);
}
BENCHMARK(BM_SetValueThroughTheRing)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
