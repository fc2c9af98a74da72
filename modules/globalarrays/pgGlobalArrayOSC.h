#pragma once
// The OSC module of a data global array ("GA Data OSC").
#include <string>
#include <vector>

#include "core/model/uOscPackets.h"
#include "modules/globalarrays/pgGlobalArrays.h"
#include "modules/globalarrays/uGlobalArrayRegistry.h"

namespace tarvo {

class TuListBox;
class TuSwitch;
class TuButton;

// Engine time (ms) during which a group that received a value is not sent.
inline constexpr double OscEchoGuardMs = 500;

class TpgGlobal_Array_Data_OSC : public TpgGlobal_Array_Common {
  public:
    using TpgGlobal_Array_Common::TpgGlobal_Array_Common;
    void CreateControls() override;
    void CreateSettings() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void Process() override;
    // The caption, then the array's name in brackets and the user's name.
    std::string GetCaption() const override;
    void BuildOscAddresses();
    void BuildOscHostPort();
    // The address of group g (counted from 0): the address followed by g + 1.
    std::string GroupAddress(int32_t g) const;

    TuFader *oscaddress = nullptr, *oscsendhost = nullptr, *oscsendport = nullptr, *indexReceived = nullptr,
            *valuesReceived = nullptr, *OSCtagSize = nullptr, *baseIndex = nullptr;
    TuListBox* dataType = nullptr;
    TuSwitch *oscbroadcast = nullptr, *dataReceived = nullptr, *receiveActive = nullptr, *isPair = nullptr,
             *sendActive = nullptr;
    TuButton *forceResendAll = nullptr, *forceResendOnlyActive = nullptr;
    std::string hoststr, hostPortstr, addrstr, addrrawstrwithoutslash;
    std::vector<std::string> lastReceivedHostPort;
    std::vector<double> lastReceivedHostTime;
    TEVT newEvt, oldEvt;
    int64_t PacketCounter = 0;
    int32_t ReadPosition = 0;
    TLongBool inverseValue = 0;
    std::vector<int32_t> triggerOFFList;
    int64_t SentCount = 0;

  private:
    int32_t TagSize() const;
    // 0 float, 1 integer, 2 trigger.
    int32_t Type() const;
    void SendGroup(int32_t g);
    void Resend(bool AOnlyActive);
    void ProcessReceivedOsc(double now);
    void Store(int32_t g, int32_t j, const TTarvoOscMessage& m, double now);
    std::vector<float> values;
    std::vector<TTarvoOscMessage> taken;
};

void GlobalArrayOSCKinds(std::vector<TModuleKind>& Out);

} // namespace tarvo
