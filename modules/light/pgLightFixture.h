#pragma once
// The fixture module: a patch module standing for one fixture or group of
// the workspace's light rig. Its inlets set the fixture's parameters (a
// colour, all parameters at once, one array per parameter across the cells
// of a multi-cell fixture); its outlets give the current values and the
// captions back. It never writes DMX bytes: the fixture does at the end of
// the block.
//
// The module binds by the fixture's id, else by its caption, else recreates
// the fixture in plot 1 from the definition it saved. While no fixture is
// bound it shows 32 placeholder terminals, so its wires survive.
//
// Threads: Process on the engine thread (under MainAudioLock, like every
// change of a fixture's parameter list). A fixture being freed unbinds its
// modules from its destructor, under that lock; the modules' terminals are
// rebuilt on the main thread once the change is over. Creation, binding and
// the module list: main thread only.
#include <atomic>
#include <cstdint>
#include <string>
#include <typeinfo>
#include <vector>

#include "engine/modules/uModule.h"

namespace tarvo {

class TuFixture;
struct TFixtureHead;
class TuMasterLightPanel;
class TModuleTypeTable;

inline constexpr int32_t FixtureModuleType = 371;
inline constexpr int32_t FixtureModulePlaceholders = 32;
inline constexpr intptr_t idFixtureAllParams = 65281, idFixtureColor = 65282, idFixtureArray0 = 0xFFF00;

class TpgLight_Fixture : public TuModule {
  public:
    // ATargetUID: the fixture's id as text ("" binds by nothing).
    TpgLight_Fixture(TuComponent* AOwner, float L, float T, int32_t Q1, int32_t Q2, bool AAbstract,
                     const std::string& ATargetUID);
    ~TpgLight_Fixture() override;

    void CreateControls() override;
    void Process() override;
    // The list runs the block straight from its step, not through the
    // module's table, whose line the block has no other use for.
    TBlockRoutine BlockRoutine() override;
    void OnConnectModule() override;
    void OnDisConnectModule() override { OnConnectModule(); }
    void SaveData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void CreateSettings() override;
    std::string GetCaption() const override;

    // Binds by id, else by caption, on the light master of the module's
    // workspace; rebuilds the terminals when the binding changed.
    void SetTargetFixture();
    TuFixture* Target() const;
    // The workspace's light master (none outside a workspace with light).
    TuMasterLightPanel* LightMaster() const;

    int64_t TargetFixtureUID = 0;
    std::string TargetFixtureCaption;
    std::string TargetFixtureCommaText;
    int32_t RampCount = 1;

    TuFader *AllParams = nullptr, *AllParamsGet = nullptr, *ParamsCaption = nullptr, *Color = nullptr;
    std::vector<TuFader*> InvalidParams;
    std::vector<TuFader*> ParametersArray;
    bool AllParamsConnected = false, ColorConnected = false;
    std::vector<uint8_t> ParametersArrayConnected;
    bool IsGroup = false, IsGroupCompact = false;

  private:
    friend void ReleaseFixtureModules(TuFixture*);
    friend void RecreateFixtureModules(TuFixture*);
    friend void SettleFixtureModules();
    // The bound fixture's head (the fixture is its owner): the block reads
    // and locks only the head and the states in the common case.
    std::atomic<TFixtureHead*> TargetHead{nullptr};
    // What the block follows every time, beside the head so that it reads
    // one line of the module: the events of "all parameters in" and "all
    // parameters out" and of the on switch (they never move while their
    // controls live), and the owner last found for the patch parent (with
    // the parent's dynamic type then). The terminals' refs are set by
    // CreateControls and dropped with their controls (ForgetControl).
    struct TBlockRefs {
        TEVT* In = nullptr;
        TEVT* Out = nullptr;
        TuComponent* OwnerOf = nullptr;
        const std::type_info* OwnerType = nullptr;
        TuModuleOwner* Owner = nullptr;
        const TuComponent* OnOff = nullptr;
        const TEVT* OnEvent = nullptr;
    } FBlock;
    // Process's work, for Process and the list's step alike.
    void RunBlock();
    // Patch() for the block, remembered while the parent and its type stay.
    TuModuleOwner* BlockOwner();
    void FindBlockOwner(TuComponent* AParent, const std::type_info* AType);
    void SetBlockRefs();
    // The terminals no longer match the binding (main thread rebuilds).
    bool FNeedsRebuild = false;
    void CreateInvalidControls();
    void RecreateMissingFixture();
    void Rebuild();
    // The grid's fade and the stop's fade of patch APatch (none: 1).
    static float FadeFactor(TuModuleOwner* APatch);
    void ApplyColor(TuFixture& F, float AFade);
    void ApplyAllParams(TFixtureHead& H, const TEVT& AIn, float AFade);
    void ApplyAllParamsToGroup(TFixtureHead& H, const TEVT& AIn, float AFade);
    void ApplyRampArray(TuFixture& F, size_t K, float AFade);
    void SetOneParamValue(TuFixture& F, size_t I, const float* AValues, int32_t ACount);
    std::vector<float> FScratch;

  protected:
    void ForgetControl(const TuFader* AControl) override;
};

// The live fixture modules (main thread).
const std::vector<TpgLight_Fixture*>& FixtureModulesList();
// Every module bound to AFixture loses it (from the fixture's destructor).
void ReleaseFixtureModules(TuFixture* AFixture);
// Every module naming AFixture's id rebuilds its terminals and wires.
void RecreateFixtureModules(TuFixture* AFixture);
// The rebuilds the releases and changes asked for (main thread, no lock held).
void SettleFixtureModules();

// The fixture module for the fixture whose id AUID gives, as the patch makes it.
TuModule* CreateFixtureModule(TuComponent* AOwner, float L, float T, const std::string& AUID);
void RegisterFixtureModule(TModuleTypeTable& Table);

} // namespace tarvo
