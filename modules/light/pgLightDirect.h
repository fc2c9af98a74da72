#pragma once
// The direct DMX modules: they write plot frames, whole universes and single
// channels straight into the light master's output, bypassing fixtures, and
// clear channels or drop every master (panic). None runs per block: each acts
// in the callback of the control that changed, on the thread that changed it.
#include <vector>

#include "core/model/uLightPackets.h"
#include "modules/operators/pgTerminalBuilder.h"

namespace tarvo {

class TuMasterLightPanel;

inline constexpr intptr_t idDirectInputRange = 64016, idDirectSend = 64017;

// The bytes of the values: 0..1 scaled by 255 (or 0..255 as they are),
// clamped, rounded half to even; at most 512, the rest 0.
void DirectDMXBytes(const TEVT& AValues, bool ARange255, TDMXByteArray& ABytes);
uint8_t DirectDMXByte(float AValue, bool ARange255);

class TpgLight_Clear_DMX_Channels : public TpgArrayModule {
  public:
    using TpgArrayModule::TpgArrayModule;
    void CreateControls() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    TuFader* Channel = nullptr;
    TuFader *Clear = nullptr, *Panic = nullptr;
};

class TpgLight_Direct_DMX_Array : public TpgArrayModule {
  public:
    using TpgArrayModule::TpgArrayModule;
    void CreateControls() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void FillBytes();
    TuFader *PlotNum = nullptr, *ArrayIn = nullptr;
    TDMXByteArray bytes{};
    TuListBox* inputRange = nullptr;

  protected:
    void CreateArrayControls();
    // The filled bytes to the light master.
    virtual void Send(TuMasterLightPanel& AMaster);
    // The input range's callback: true when it was one.
    bool RangeCallBack(intptr_t WParam);
};

class TpgLight_Direct_ArtNet_sACN_Array : public TpgLight_Direct_DMX_Array {
  public:
    using TpgLight_Direct_DMX_Array::TpgLight_Direct_DMX_Array;
    void CreateControls() override;
    TuFader* UniverseNum = nullptr;

  protected:
    void Send(TuMasterLightPanel& AMaster) override;
};

class TpgLight_Direct_DMX_Channel : public TpgArrayModule {
  public:
    using TpgArrayModule::TpgArrayModule;
    void CreateControls() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    TuFader *PlotNum = nullptr, *channel = nullptr, *value = nullptr;
    TuListBox* inputRange = nullptr;
    TuFader* Send = nullptr;
};

void LightDirectKinds(std::vector<TModuleKind>& Out);

} // namespace tarvo
