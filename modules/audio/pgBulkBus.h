#pragma once
// Bulk audio buses: 32 numbered buses of 144 channels in the settings record,
// written by "Bulk Bus Set Audio" modules and read in the same engine block by
// any number of "Bulk Bus Get Audio" modules, across patches and racks.
//
// A channel carries audio for the block its stamp names. The stamp's low 48
// bits are the engine block count, the next 15 a write count and the top bit
// "being written": a writer marks the channel, writes, then stamps; a reader
// copies and checks the stamp again, so a block torn by a concurrent writer
// is never passed on (it gives silence and is counted).
#include <atomic>
#include <cstdint>
#include <vector>

#include "core/model/uSharedRecords.h"
#include "modules/operators/pgOperators.h"

namespace tarvo {

class TuVuMeter;
class TuSwitch;

// Blocks of one channel: real-time safe, any thread.
namespace BulkBus {
// The record of bus (1..32) and channel (1..144), or null outside the table.
TBulkAudioData* Record(int32_t Bus, int32_t Channel);
// Writes (or, with Add and a write of the same block already there, adds) Len
// samples (at most 512) stamped with Count. Writers that add are serialised
// per channel.
void Write(TBulkAudioData& R, const float* Src, int32_t Len, uint64_t Count, bool Add);
// Copies Len samples written in block Count into Dst; false (Dst silent) when
// the channel holds no such block or a writer tore it.
bool Read(const TBulkAudioData& R, float* Dst, int32_t Len, uint64_t Count, bool* Torn = nullptr);
} // namespace BulkBus

class TpgBulk_Bus : public TuModule {
  public:
    using TuModule::TuModule;
    void onQuery() override;
    void CreateControls() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    // Ties the jacks to the channels from "bus number" and "channel index".
    virtual void CalcPointers();

    TuFader *busNum = nullptr, *channelNum = nullptr;
    std::vector<TuVuMeter*> bus;
    int32_t nbChannels = 1;
    // The first tied channel and how many jacks are tied (0: none), read by
    // the block as one value.
    std::atomic<int64_t> Tie{0};
    static int64_t PackTie(int32_t Bus, int32_t Channel, int32_t Count) {
        return (int64_t(Bus) << 40) | (int64_t(Channel) << 20) | int64_t(Count);
    }
    int32_t ChannelsToProcess() const { return int32_t(Tie.load() & 0xFFFFF); }

  protected:
    // The fade of the patch state: -1 out (stopping), 1 in (just activated), 0.
    int32_t PatchFade();
};

class TpgBulk_Bus_Get_Audio : public TpgBulk_Bus {
  public:
    using TpgBulk_Bus::TpgBulk_Bus;
    void CreateControls() override;
    void Process() override;
    // Blocks given as silence because a writer tore them.
    std::atomic<uint64_t> TornBlocks{0};
};

class TpgBulk_Bus_Set_Audio : public TpgBulk_Bus {
  public:
    using TpgBulk_Bus::TpgBulk_Bus;
    void CreateControls() override;
    void Process() override;
    void CalcPointers() override;
    TuSwitch* multiWriter = nullptr;
    std::atomic<bool> multiw{false};
};

void BulkBusKinds(std::vector<TModuleKind>& Out);

} // namespace tarvo
