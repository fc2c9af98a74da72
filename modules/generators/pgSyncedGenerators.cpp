// The family's synchro lookup and its registration.
#include "modules/generators/pgSyncedGenerators.h"

#include "controls/standard/uFader.h"
#include "controls/standard/uSwitch.h"
#include "core/model/uEVT.h"
#include "engine/modules/uModuleOwner.h"
#include "engine/synchro/TuSynchroPanel.h"

namespace tarvo {

void Write1(TEVT& E, float V) {
    // Own and setLen both come before the store, so Pvalue[0] is written into E's own one-value
    // storage, whatever length E had before.
    E.Own();
    E.setLen(1);
    E.Pvalue[0] = V;
}

std::vector<TModuleKind> SyncedGeneratorKinds() {
    // Each call appends to the same vector, so the kinds reach the table in this order.
    std::vector<TModuleKind> v;
    LFOKinds(v);
    RampGrainKinds(v);
    SynchroModuleKinds(v);
    ClockKinds(v);
    QuantizeKinds(v);
    StepSequencerKinds(v);
    return v;
}

void RegisterSyncedGeneratorModules(TModuleTypeTable& Table) {
    RegisterModuleKinds(Table, SyncedGeneratorKinds());
}

} // namespace tarvo
