#pragma once
// The OSC send modules ("OSC Send", "OSC Send String", "Network Send Bytes"):
// each builds one datagram in its own buffer and queues a copy on the OSC
// output queue; the send thread of the main form owns the socket.
//
// Threads: Process runs on the patch thread; the direct callbacks of the
// inlets run on the thread that changed them and rebuild the cached address,
// destination and type tag under TModuleEditGuard.
#include <cstdint>
#include <string>
#include <vector>

#include "core/model/uEVT.h"
#include "modules/operators/pgTerminalBuilder.h"

namespace tarvo {

inline constexpr intptr_t idOscSendDataArray = 62272;
// Bytes of the datagram of "Network Send Bytes".
inline constexpr size_t NetworkSendBytesSize = 8192;

class TpgNetwork_OSC_Send : public TpgArrayModule {
  public:
    using TpgArrayModule::TpgArrayModule;
    void onQuery() override;
    void CreateControls() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void Process() override;
    void ActivateGrid() override;
    void CreateControlsGrid() override;
    virtual void UpdateFlowType();
    // The datagram of the current values into OscPacket; its length, 0 when
    // it does not fit (nothing is written past the buffer).
    size_t BuildPacket();

    int32_t NbDataMax = 2;
    TuFader *port = nullptr, *PacketSize = nullptr, *address = nullptr, *IP = nullptr, *ValArray = nullptr;
    std::vector<TuFader*> data; // data[0] is "data 1"
    TuSwitch *Broadcast = nullptr, *send = nullptr;
    TuListBox* DataType = nullptr;
    std::string OscTypeTag; // "," and the type characters, unpadded
    std::string OscAddress;
    std::string TranslatedOscAddress; // the address as the last packet carried it
    std::vector<uint8_t> OscPacket;
    std::vector<TEVT> OldEvt;
    float OldSend = 0;
    bool SendOSCMode = true;
    int32_t CurrentPort = 2002;
    std::string CurrentHost = "127.0.0.1";
    int64_t SentCount = 0;

  protected:
    enum TKind { kOsc, kString, kBytes };
    virtual TKind Kind() const { return kOsc; }
    void UpdateOscAddress();
    void UpdateDestination();
    void BuildTypeTag();
    void SpreadDataArray();
    int32_t CurrentPacketSize() const;
    // A refusal is traced once per attempt, not in every block that repeats it.
    void WarnOnce(const std::string& AText);
    bool FWarned = false;
};

class TpgNetwork_OSC_Send_String : public TpgNetwork_OSC_Send {
  public:
    using TpgNetwork_OSC_Send::TpgNetwork_OSC_Send;

  protected:
    TKind Kind() const override { return kString; }
};

class TpgNetwork_Send_Bytes : public TpgNetwork_OSC_Send_String {
  public:
    using TpgNetwork_OSC_Send_String::TpgNetwork_OSC_Send_String;
    void UpdateFlowType() override {}

  protected:
    TKind Kind() const override { return kBytes; }
};

void OscSendKinds(std::vector<TModuleKind>& Out);

} // namespace tarvo
