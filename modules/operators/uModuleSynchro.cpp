/*
 * Finds the synchro a module follows by walking from its patch outward, and reads synchro controls
 * that may be missing.
 */
#include "modules/operators/uModuleSynchro.h"

#include "controls/standard/uFader.h"
#include "controls/standard/uSwitch.h"
#include "engine/modules/uModule.h"
#include "engine/modules/uModuleOwner.h"
#include "engine/synchro/TuSynchroPanel.h"

namespace tarvo {

TSynchroRef GetSynchro(const TuModule& M) {
    TSynchroRef r;
    // The depth limit ends the walk even if the parents form a loop.
    TuModuleOwner* p = M.Patch();
    // Inner patches answer their holder as parent; a top patch answers itself.
    for (int32_t depth = 0; p && depth < 256; ++depth) {
        if (std::shared_ptr<TuSynchroPanel> s = p->SynchroPanel.Load()) {
            // Taken before the move, which leaves s empty.
            r.Sync = s.get();
            r.Hold = std::move(s);
            return r;
        }
        TuModuleOwner* parent = p->getParentPatch();
        if (parent == p) break;
        p = parent;
    }
    // Hold stays empty here, so the reference does not own the master.
    r.Sync = MasterSynchro();
    return r;
}

bool SynchroLedOn(const TuSwitch* S) {
    return S && S->EVT->GetValue() == 1.0f;
}

float SynchroValue(const TuFader* F) {
    return F ? F->EVT->GetValue() : 0.0f;
}

} // namespace tarvo
