#pragma once
// Plot channels by name. "Plot Channels List" lists the names of the plots'
// fixtures, groups and channels (and the channels' DMX numbers); "Send
// Channel Name" resolves a list of such names ("2-par1-dimmer": plot 2,
// fixture Par1, parameter Dimmer; no number: plot 1) and sets those
// parameters every block from a value array, fading per channel.
//
// Threads: names resolve and lists refresh on the main thread; the resolved
// channels are swapped in under the patch lock. The block finds each
// channel's fixture by id, again whenever the rig changed, so a removed
// fixture is skipped, never touched.
#include <cstdint>
#include <string>
#include <vector>

#include "modules/light/uLightMaster.h"
#include "modules/operators/pgTerminalBuilder.h"

namespace tarvo {

inline constexpr intptr_t idChannelsListRefresh = 16572419, idSendNames = 12247041,
                          idSendNamesEdited = 12247042;

class TpgLight_Plot_Channels_List : public TpgArrayModule {
  public:
    TpgLight_Plot_Channels_List(TuComponent* AOwner, float L, float T, int32_t Q1, int32_t Q2,
                                bool AAbstract);
    ~TpgLight_Plot_Channels_List() override;
    void CreateControls() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void RefreshLists();
    TuListBox* PlotNum = nullptr;
    TuFader *fixturesNames = nullptr, *groupsNames = nullptr, *channelFixturesNames = nullptr,
            *channelGroupsNames = nullptr, *channels = nullptr, *refresh = nullptr;
};

class TpgLight_Send_Channel_Name : public TpgArrayModule {
  public:
    TpgLight_Send_Channel_Name(TuComponent* AOwner, float L, float T, int32_t Q1, int32_t Q2, bool AAbstract);
    ~TpgLight_Send_Channel_Name() override;
    void CreateControls() override;
    // "names comma text": the names one a line; an edit becomes the names inlet's text.
    void CreateSettings() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void ResolveNames();
    void Process() override;
    void ProcessGrid(float AGridFadeCoeff, TEVT* APInitialValues, TLongBool* APFades) override;
    void ActivateGrid() override;
    // The channels resolved at the last ResolveNames (main thread reads).
    const std::vector<TSortedChannelsListToken>& Resolved() const { return TargetFixturesList; }

    TuFader *name = nullptr, *value = nullptr, *fadeCoeff = nullptr;
    std::string namesCommaText;

  private:
    std::vector<TSortedChannelsListToken> TargetFixturesList;
    std::vector<float> InitialGridValues;
    // The block's fixtures of the resolved channels, found for FRigGeneration.
    std::vector<TuFixture*> FFixtures;
    uint64_t FRigGeneration = ~uint64_t(0);
    void FindFixtures();
    void ApplyChannelValue(size_t I, float ACoeff);
};

// The lists and resolutions of every module of both kinds (main thread).
void RefreshLightListModules();

void LightChannelsKinds(std::vector<TModuleKind>& Out);

} // namespace tarvo
