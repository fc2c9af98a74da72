#pragma once
// The cluster module (606): gathers, anywhere in the program, the controls
// registered under the cluster named in its "cluster name" inlet and gives
// each one a local control of the same kind as an inlet and outlet. Every
// block the locals take their members' values; a value arriving at a local
// is written into its member, whose own callback then runs; presets store
// and recall the members' values; as a grid element's target it fades the
// members toward its locals.
//
// Threads: rebuilds run on the main thread and change the terminals under
// the module's patch lock. The block step and the grid step run on the
// patch's thread and read or write a member only while they hold the
// member's patch lock by trying (a busy member waits for the next block). A
// local that changes, on whatever thread, only posts the write: the main
// thread writes the member under that member's patch lock.
#include <string>
#include <vector>

#include "engine/modules/uModule.h"
#include "engine/structure/uClusterRegistry.h"

namespace tarvo {

class TModuleTypeTable;
class TuButton;

class TpgCluster : public TuModule, public TClusterModuleIntf {
  public:
    using TuModule::TuModule;
    ~TpgCluster() override;

    static constexpr intptr_t idClusterName = 0xFABD01D, idRefresh = 0xFAA02;
    // The main queue's write of member WParam.
    static constexpr intptr_t MsgWriteMember = 0xFAA03;

    struct TClusterObject {
        TuFader* localFader = nullptr; // owned (a terminal)
        TuFader* target = nullptr;     // the member
        bool toDelete = false;
    };

    void CreateControls() override;
    std::string GetCaption() const override;
    void UpdateFadersList() override;
    int32_t ClusterControlCount() const override { return int32_t(ClustersList.size()); }
    TuFader* ClusterControl(int32_t i) const override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void Process() override;
    void ProcessGrid(float AGridFadeCoeff, TEVT* APInitialValues, TLongBool* APFades) override;
    void SetIsInGrid(bool V) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void SavePreset(TuMemIniFile& AIniFile, const std::string& context, int32_t AScope) override;
    void LoadPreset(TuMemIniFile& AIniFile, const std::string& context, float AFadeTime, int32_t AScope,
                    int32_t AShape) override;

    TuFader* ClusterName = nullptr;
    TuButton* refresh = nullptr;
    TEVT* EVTtmp = nullptr;
    std::vector<TClusterObject> ClustersList;

  private:
    void WriteMember(size_t AIndex);
};

void RegisterClusterModules(TModuleTypeTable& Table);

} // namespace tarvo
