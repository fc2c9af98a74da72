#pragma once
// The OSC receive module ("OSC Receive"): the arguments of the messages whose
// address equals its own, read from the ring of received messages once per
// block, one outlet per argument position.
//
// Threads: Process runs on the patch thread; the ring only holds messages of
// senders the UDP servers' allow-list let through, and "ip filter" and "port
// filter" can only narrow that. The address and filter callbacks rebuild
// their cached texts under TModuleEditGuard.
#include <cstdint>
#include <string>
#include <vector>

#include "core/model/uOscPackets.h"
#include "modules/operators/pgTerminalBuilder.h"

namespace tarvo {

inline constexpr intptr_t idOscReceiveFilter = 250;

// The flow type an outlet takes for an argument's type character.
uint32_t OscTagFlowType(char ATag);
// An argument into an outlet: its flow type follows the type character; the
// value replaces the outlet's, or is appended (a string after a ",") when the
// outlet already got one in this block.
void OscPutArgument(TuFader* AOutlet, const TOscArg& A, bool AAppend);
// The address with one trailing "/" removed.
std::string OscWithoutTrailingSlash(const std::string& A);

class TpgNetwork_OSC_Receive : public TpgArrayModule {
  public:
    using TpgArrayModule::TpgArrayModule;
    void onQuery() override;
    void CreateControls() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void Process() override;

    int32_t nbTag = 2;
    TuFader *address = nullptr, *DataArray = nullptr, *DataArrayCombined = nullptr, *IPFilter = nullptr,
            *portFilter = nullptr;
    std::vector<TuFader*> data; // data[0] is "data 1"
    TuSwitch *notUsed2 = nullptr, *addPassIfChanged = nullptr, *receive = nullptr;
    std::string AddrStr = "/tarvo", IPfilterString = "0.0.0.0";
    bool IPNotFiltered = true, PortNotFiltered = true;
    int32_t ReadPosition = 0;
    int64_t PacketCounter = 0;

  protected:
    virtual bool Bytes() const { return false; }
    bool SenderPasses(const std::string& AIP, uint16_t ALocalPort) const;

  private:
    bool Matches(const TTarvoOscMessage& m) const;
    void Take(const TTarvoOscMessage& m);
    void UpdateFilters();
    std::vector<uint8_t> FMarked;
    bool FAnyTaken = false;
};

// "OSC Receive Bytes": one raw datagram (or 4096-byte piece of one) per
// block as an array; each datagram goes to one such module only.
class TpgNetwork_Receive_Bytes : public TpgNetwork_OSC_Receive {
  public:
    using TpgNetwork_OSC_Receive::TpgNetwork_OSC_Receive;
    void onQuery() override;
    void Process() override;

  protected:
    bool Bytes() const override { return true; }

  private:
    std::vector<uint8_t> FPacket;
};

void OscReceiveKinds(std::vector<TModuleKind>& Out);

} // namespace tarvo
