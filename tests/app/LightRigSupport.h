#pragma once
// A light rig in the main workspace, with no device: fixtures in plots for the
// grid elements that play them and the documents that keep them. Put back
// after the test.
#include <memory>
#include <string>
#include <vector>

#include "core/base/uPolicies.h"
#include "core/base/uStringsUtils.h"
#include "engine/structure/uWorkspace.h"
#include "modules/light/uArtNetDMXManager.h"
#include "modules/light/uFixture.h"
#include "modules/light/uLightMaster.h"
#include "tests/modules/LightTestSupport.h"

namespace tarvo::test {

struct TGridLightRig {
    explicit TGridLightRig(TuWorkspace_panel& AWorkspace) : W(AWorkspace), Saved(AWorkspace.DMXPanel) {
        LightPolicy.ArtNetActive = 0;
        LightPolicy.SACNActive = 0;
        LightPolicy.LightDMXActive = -1; // light on, no device
        LightPolicy.LightnbPlots = 2;
        KioskPolicy.ModeNoLight = 0;
        Engine = std::make_unique<TuArtNetDMXManager>();
        Master = std::make_unique<TuMasterLightPanel>(0, Engine.get());
        W.DMXPanel = Master.get();
    }
    ~TGridLightRig() { W.DMXPanel = Saved; }
    TuFixture* Add(const std::vector<std::string>& ADefinition) {
        return Master->Plot(0).CreateFixtureFromCommaText(JoinCommaText(ADefinition, true), 1);
    }
    // The rig's block, which the engine runs after each grid block.
    void Block() {
        Master->ProcessInitial();
        Master->ProcessFinal();
    }
    testing::TLightPolicyScope Scope;
    TuWorkspace_panel& W;
    TuWorkspaceLightStep* Saved;
    std::unique_ptr<TuArtNetDMXManager> Engine;
    std::unique_ptr<TuMasterLightPanel> Master;
};

} // namespace tarvo::test
