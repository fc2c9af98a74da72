#pragma once
// A headless workspace whose light master sends Art-Net for three plots to a
// listener on loopback, for the tests of the light modules; the light policy
// and the engine format are put back after each test.
#include <functional>
#include <memory>

#include "controls/base/uControlServices.h"
#include "core/base/uEngineFormat.h"
#include "engine/structure/uWorkspaceList.h"
#include "modules/light/uArtNetDMXManager.h"
#include "modules/light/uLightMaster.h"
#include "tests/modules/LightTestSupport.h"
#include "tests/modules/ModulesTestSupport.h"

namespace tarvo::testing {

class LightRigTest : public ModulesTest {
  protected:
    TLightPolicyScope Scope;
    TLightSocket ArtIn{"127.0.0.1"};
    std::unique_ptr<TuArtNetDMXManager> Engine;
    TuWorkspaceList List;
    std::unique_ptr<TuMasterLightPanel> M;
    TEngineFormat Saved;
    std::function<TuControlBase*()> SavedCurrent;

    void SetUp() override {
        ModulesTest::SetUp();
        Saved = MakeEngineFormat(EngineFormatValues.SampleRate, EngineFormatValues.BLOC);
        ArtNetToListener(ArtIn.port, 3);
        Engine = std::make_unique<TuArtNetDMXManager>();
        Engine->SetBindAddress("127.0.0.2");
        ASSERT_TRUE(Engine->ActivateArtNet());
        List.CreateWorkspaces();
        M = std::make_unique<TuMasterLightPanel>(0, Engine.get());
        List.mainWorkspace->DMXPanel = M.get();
        for (int i = 0; i < 3; ++i) {
            auto s = *M->Plot(i).NetworkSettings();
            s.ArtNetIPAddress = "127.0.0.1";
            M->Plot(i).SetNetworkSettings(s);
        }
        SavedCurrent = ControlServices().CurrentWorkspace;
        ControlServices().CurrentWorkspace = [this]() -> TuControlBase* { return List.mainWorkspace; };
    }
    void TearDown() override {
        delete std::exchange(Patch, nullptr); // its modules go before the rig
        ControlServices().CurrentWorkspace = SavedCurrent;
        List.mainWorkspace->DMXPanel = nullptr;
        M.reset();
        List.DestroyWorkspaces();
        Engine->DestroyUDPServers();
        PublishEngineFormat(Saved);
        ModulesTest::TearDown();
    }
    // What the listener received once the queue was sent.
    std::vector<std::vector<uint8_t>> Flush(size_t AMost = 8) {
        Engine->FlushDMXQueue();
        return ArtIn.Receive(AMost, 100);
    }
    static int Universe(const std::vector<uint8_t>& d) { return d[14] + 256 * d[15]; }
    static int Slot(const std::vector<uint8_t>& d, int AChannel) { return d[size_t(17 + AChannel)]; }
};

} // namespace tarvo::testing
