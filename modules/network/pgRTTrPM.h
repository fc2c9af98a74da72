#pragma once
// "RTTrPM" (831): the trackables of the last accepted RTTrPM packet; once per
// block after a packet, the ones "names to receive" selects go to the array
// outlets.
//
// Threads: the listener parses into a scratch store and swaps it with the
// shown store under Locker only when the packet is accepted, so a refused
// datagram leaves the shown store as it was. See pgTrackingReceiver.h.
#include <memory>

#include "modules/network/pgTrackingReceiver.h"
#include "modules/network/uRTTPrPMDefs.h"

namespace tarvo {

class TpgNetwork_RTTrPM : public TpgTrackingReceiver {
  public:
    using TpgTrackingReceiver::TpgTrackingReceiver;
    ~TpgNetwork_RTTrPM() override { StopServer(); }
    void CreateControls() override;

    TuFader *orderOut = nullptr, *timestampOut = nullptr, *centroidOut = nullptr, *positionOut = nullptr,
            *quaternionOut = nullptr, *eulerOut = nullptr, *trackedaccvelOut = nullptr,
            *trackedaccvelaccOut = nullptr, *trackedaccvelvelOut = nullptr, *accvelOut = nullptr,
            *accvelaccOut = nullptr, *accvelvelOut = nullptr;
    TRTTrPParser Parser;                                                       // listener thread
    std::unique_ptr<TRTTrPStore> DataPacket = std::make_unique<TRTTrPStore>(); // under Locker
    std::unique_ptr<TRTTrPStore> Scratch = std::make_unique<TRTTrPStore>();    // listener thread

  protected:
    size_t BufferSize() const override { return 65536; }
    bool Parse(const uint8_t* AData, size_t ASize, bool ATrace) override;
    void FillOutlets() override;
    const char* ProcName() const override { return "Network_RTTrPM"; }
};

void RTTrPMKinds(std::vector<TModuleKind>& Out);

} // namespace tarvo
