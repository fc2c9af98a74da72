#pragma once
// "PosiStageNet" (852): the trackers known from a PosiStageNet group; once
// per block after a datagram, the named trackers with data that "names to
// receive" selects go to the array outlets.
//
// Listening: joins "multicast group" on the "listen on" interface (the
// system's choice when empty) and binds the port with address reuse, so
// several receivers of one group share it; a unicast "multicast group" joins
// nothing and the datagrams sent to the port are read.
//
// Threads: the listener parses into a copy of the list and swaps it in under
// Locker only when the datagram is accepted. See pgTrackingReceiver.h.
#include <vector>

#include "modules/network/pgTrackingReceiver.h"
#include "modules/network/uPosistageNetDefs.h"

namespace tarvo {

class TpgNetwork_PosiStageNet : public TpgTrackingReceiver {
  public:
    using TpgTrackingReceiver::TpgTrackingReceiver;
    ~TpgNetwork_PosiStageNet() override { StopServer(); }
    void CreateControls() override;

    TuFader *IP = nullptr, *timestampOut = nullptr, *statusOut = nullptr, *positionOut = nullptr,
            *speedOut = nullptr, *oriOut = nullptr, *accelOut = nullptr, *trgtposOut = nullptr;
    std::vector<TuTracker> trackersList; // written under Locker by the listener only
    TPsnParser Parser;                   // listener thread

  protected:
    size_t BufferSize() const override { return 4096; }
    bool OpenServer(TUdpServer& AServer, uint16_t APort, std::string& AError) override;
    std::string ServerKey() const override;
    bool Parse(const uint8_t* AData, size_t ASize, bool ATrace) override;
    void FillOutlets() override;
    void AfterFill() override { uFullPaint(); }
    const char* ProcName() const override { return "Network_PosiStageNet"; }

  private:
    std::vector<TuTracker> FScratch; // listener thread
    std::vector<float> FValues[7];   // patch thread: timestamp, status, the five XYZ outlets
};

void PosiStageNetKinds(std::vector<TModuleKind>& Out);

} // namespace tarvo
