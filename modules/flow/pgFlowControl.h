#pragma once
// Flow-control modules: they gate, hold, delay and thin out whole events,
// never looking inside them. Each carries 1..32 parallel flows (asked at
// creation): inlet i pairs with outlet i, both GENERIC and unclamped, and the
// module copies whole events, stores copies or makes an outlet NULL.
//
// Threads: Process runs on the patch thread; the direct callbacks (Pass Chng,
// Thru, Freeze) run where the value changed and follow the operators' thread
// rule (modules/operators/pgOperators.h): main-thread changes hold the patch
// lock.
#include <array>
#include <vector>

#include "modules/operators/pgOperators.h"

namespace tarvo {

inline constexpr int32_t MaxFlows = 32;

class TpgEventModule : public TuModule {
  public:
    using TuModule::TuModule;
    void onQuery() override;
    void CreateControls() override;
    // DataIn[i] / DataOut[i] for i = 1..nbFlows (entry 0 unused).
    std::array<TuFader*, MaxFlows + 1> DataIn{};
    std::array<TuFader*, MaxFlows + 1> DataOut{};
    int32_t nbFlows = 0;

  protected:
    void CopyAll();
    void NullAll();
};

// Appends the seven kinds.
void FlowControlKinds(std::vector<TModuleKind>& Out);
// Teaches the module factory the flow-control modules (TModuleTypeTable::AddFamily).
void RegisterFlowControlModules(TModuleTypeTable& Table);

} // namespace tarvo
