/*
 * Moves blocks of audio from Set modules to Get modules through a shared table of records, one per
 * bus and channel. The controls end up in CalcPointers, which packs bus, first channel and count
 * into Tie; Process unpacks it and calls Write or Read on consecutive channels, one per jack. A
 * record's stamp names the engine block it was written for, so a Get hears a channel only once a
 * Set has written it for the same EngineCount, and outputs silence otherwise. Readers never wait:
 * a read that overlaps a write sees the stamp change and drops the block.
 */
#include "modules/audio/pgBulkBus.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "controls/standard/uSwitch.h"
#include "controls/standard/uVuMeter.h"
#include "core/model/uColors.h"
#include "core/model/uEVT.h"
#include "core/model/uGlobals.h"
#include "engine/modules/uModuleOwner.h"

namespace tarvo {

namespace {

// Shared by the bus number, channel index and multi-writer controls: a change of any of them
// recomputes the whole tie in CallBack.
constexpr intptr_t idBulkBusTie = 3841;
constexpr int32_t MaxBulkChannels = TTarvoSettings::BulkChannelCount;
// Stamp layout: bits 0 to 47 hold the engine count, bits 48 to 62 a write number, bit 63 the mark
// of a write in progress.
constexpr uint64_t CountMask = (uint64_t(1) << 48) - 1;
constexpr uint64_t Writing = uint64_t(1) << 63;
constexpr int32_t MaxBlock = int32_t(sizeof(TBulkAudioData::AUDIO) / sizeof(float));

// One spin lock per channel serialises the writers that add: held for one
// block's additions, never allocated.
std::atomic_flag AddLocks[TTarvoSettings::BulkBusCount * MaxBulkChannels];

std::atomic_ref<uint64_t> Stamp(const TBulkAudioData& R) {
    return std::atomic_ref<uint64_t>(const_cast<uint64_t&>(R.TimeStamp));
}
std::atomic_ref<float> Sample(const TBulkAudioData& R, int32_t I) {
    return std::atomic_ref<float>(const_cast<float&>(R.AUDIO[I]));
}

// Whole blocks move as pairs of samples: a reader may run beside the
// writer, so every access is atomic, and 64 bits at a time halves them.
// Stored with release and loaded with acquire: a reader that loads a pair
// of a block being written also sees its stamp's mark.
static_assert(offsetof(TBulkAudioData, AUDIO) % alignof(uint64_t) == 0);
std::atomic_ref<uint64_t> Pair(const TBulkAudioData& R, int32_t I) {
    return std::atomic_ref<uint64_t>(*reinterpret_cast<uint64_t*>(const_cast<float*>(R.AUDIO) + 2 * I));
}
// Len 5 moves samples 0 to 3 as two pairs and sample 4 alone.
void CopyIn(TBulkAudioData& R, const float* Src, int32_t Len) {
    for (int32_t i = 0; i < Len / 2; ++i) {
        uint64_t v;
        std::memcpy(&v, Src + 2 * i, sizeof v);
        Pair(R, i).store(v, std::memory_order_release);
    }
    if (Len % 2) Sample(R, Len - 1).store(Src[Len - 1], std::memory_order_release);
}
void CopyOut(const TBulkAudioData& R, float* Dst, int32_t Len) {
    for (int32_t i = 0; i < Len / 2; ++i) {
        const uint64_t v = Pair(R, i).load(std::memory_order_acquire);
        std::memcpy(Dst + 2 * i, &v, sizeof v);
    }
    if (Len % 2) Dst[Len - 1] = Sample(R, Len - 1).load(std::memory_order_acquire);
}

} // namespace

namespace BulkBus {

TBulkAudioData* Record(int32_t Bus, int32_t Channel) {
    if (Bus < 1 || Bus > TTarvoSettings::BulkBusCount || Channel < 1 || Channel > MaxBulkChannels)
        return nullptr;
    return &TarvoSettings.BulkAudioBus(Bus, Channel);
}

// R must be an element of the TarvoSettings table, since its distance from the first record picks
// the lock. Without Add no lock is taken and the block replaces what the record held.
void Write(TBulkAudioData& R, const float* Src, int32_t Len, uint64_t Count, bool Add) {
    Len = std::clamp(Len, 0, MaxBlock);
    std::atomic_flag* lock = nullptr;
    if (Add) {
        lock = &AddLocks[&R - &TarvoSettings.BulkAudioBus(1, 1)];
        while (lock->test_and_set(std::memory_order_acquire))
            lock->wait(true, std::memory_order_relaxed);
    }
    auto stamp = Stamp(R);
    const uint64_t old = stamp.load(std::memory_order_relaxed);
    // Adding is right only onto a block of the same count. With Count 500, the first adding writer
    // finds 499 and overwrites the old block; the second finds 500 and sums into it. Without this
    // test, audio would pile up from block to block.
    const bool sum = Add && (old & Writing) == 0 && (old & CountMask) == (Count & CountMask);
    // The write number grows with each write, even within one count, so a reader that spans a
    // complete second write still sees another stamp. The mask drops the writing mark and wraps
    // the number from 32767 to 0.
    const uint64_t next = ((((old >> 48) + 1) & 0x7FFF) << 48) | (Count & CountMask);
    // Marked before any sample changes; the release stores of the samples that follow carry the
    // mark to a reader that loads them.
    stamp.store(next | Writing, std::memory_order_relaxed);
    if (sum)
        for (int32_t i = 0; i < Len; ++i) {
            auto s = Sample(R, i);
            s.store(s.load(std::memory_order_relaxed) + Src[i], std::memory_order_release);
        }
    else
        CopyIn(R, Src, Len);
    // Release order: a reader that acquires this unmarked stamp also sees the samples stored
    // before it.
    stamp.store(next, std::memory_order_release);
    if (lock) {
        lock->clear(std::memory_order_release);
        lock->notify_one();
    }
}

// True only for a whole block of this Count; otherwise Dst is filled with silence. Torn tells the
// two failures apart: it is set when the right block was there but changed during the copy, not
// when the record held another count or was being written at the start.
bool Read(const TBulkAudioData& R, float* Dst, int32_t Len, uint64_t Count, bool* Torn) {
    Len = std::clamp(Len, 0, MaxBlock);
    if (Torn) *Torn = false;
    auto stamp = Stamp(R);
    const uint64_t before = stamp.load(std::memory_order_acquire);
    if ((before & Writing) == 0 && (before & CountMask) == (Count & CountMask)) {
        CopyOut(R, Dst, Len);
        // Relaxed is enough, because the acquire loads in CopyOut already force this load to see
        // the mark of any write whose samples were copied.
        if (stamp.load(std::memory_order_relaxed) == before) return true;
        if (Torn) *Torn = true;
    }
    std::fill(Dst, Dst + Len, 0.0f);
    return false;
}

} // namespace BulkBus

// ---- The base ----

void TpgBulk_Bus::onQuery() {
    SetCaption("Bulk Bus");
    QueryLabel1 = "caption_number_of_channels";
    QueryMinValue1 = 1;
    QueryMaxValue1 = MaxBulkChannels;
    QueryDefaultValue1 = 2;
}

void TpgBulk_Bus::CreateControls() {
    nbChannels = std::clamp(QueryIdx1, 1, MaxBulkChannels);
    // A rebuild runs this again: the list holds only the jacks made now.
    bus.clear();
    SavedInPreset = LongBoolFalse;
    SetBackColor(Palette(clAudioModuleColor));
    auto number = [&](const std::string& Capt, float Max) {
        TuFader* f = TuFader::CreateIntValue<TuOpFader>(this, Capt, 0, 0, "");
        registerControlDirectCallBack(f, true, false, false);
        f->CallBackProc = {};
        f->CallBackID = idBulkBusTie;
        f->SetMinMax(1, Max);
        f->SetValue(1, false);
        f->DefaultValue = 1;
        return f;
    };
    busNum = number("bus number", float(TTarvoSettings::BulkBusCount));
    channelNum = number("channel index", 256);
    for (int32_t c = 1; c <= nbChannels; ++c) {
        TuVuMeter* m = TuVuMeter::CreateHorPCM(this, "audio " + std::to_string(c), 0, 0);
        registerControlNoCallBack(m, true, false, true);
        RemoveCallBacks(m);
        m->EVT->ClearAudio();
        if (c == 1) SetSeparator(m, true, "buses");
        bus.push_back(m);
    }
}

void TpgBulk_Bus::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (WParam == idBulkBusTie)
        CalcPointers();
    else
        TuModule::CallBack(Sender, Msg, WParam, LParam);
}

// Process dereferences Record without a null check, so a tie with a count above 0 must lie wholly
// inside the table.
void TpgBulk_Bus::CalcPointers() {
    const int32_t b = int32_t(std::nearbyint(busNum->EVT->GetValue()));
    const int32_t c = int32_t(std::nearbyint(channelNum->EVT->GetValue()));
    int32_t n = std::max(1, nbChannels - c + 1);
    // Jacks past the last channel of the bus, or on a bus or channel outside
    // the table, stay untied.
    if (!BulkBus::Record(b, c)) n = 0;
    n = std::min(n, MaxBulkChannels - c + 1);
    // One atomic word, so a running block never mixes the bus of one setting with the channel of
    // another. 0 unpacks to a count of 0, which ties no jack.
    Tie.store(n > 0 ? PackTie(b, c, n) : 0);
}

// 1 asks for a fade in, -1 for a fade out, 0 for neither. A patch just activated fades in even if
// it also reports stopping.
int32_t TpgBulk_Bus::PatchFade() {
    TuModuleOwner* p = Patch();
    if (!p) return 0;
    if (p->PatchJustActivated()) return 1;
    return p->StoppedOrStopping() ? -1 : 0;
}

// ---- Get ----

void TpgBulk_Bus_Get_Audio::CreateControls() {
    TpgBulk_Bus::CreateControls();
    for (TuVuMeter* m : bus)
        SetTerm(m, false, true, true);
    // Called last, once the number controls it reads exist.
    CalcPointers();
}

void TpgBulk_Bus_Get_Audio::Process() {
    const int32_t B = std::clamp<int32_t>(TarvoSettings.BLOC, 1, MaxBlock);
    const uint64_t count = TarvoSettings.EngineCount;
    const int64_t tie = Tie.load();
    const int32_t n = int32_t(tie & 0xFFFFF), b = int32_t(tie >> 40), c = int32_t((tie >> 20) & 0xFFFFF);
    const int32_t fade = PatchFade();
    for (int32_t j = 0; j < int32_t(bus.size()); ++j) {
        TEVT& e = *bus[size_t(j)]->EVT;
        e.setLen(B);
        // Untied jacks still get a full block of zeros, so nothing from an earlier tie keeps
        // sounding.
        if (j >= n) {
            std::fill(e.Pvalue, e.Pvalue + B, 0.0f);
            continue;
        }
        bool torn = false;
        BulkBus::Read(*BulkBus::Record(b, c + j), e.Pvalue, B, count, &torn);
        if (torn) TornBlocks.fetch_add(1, std::memory_order_relaxed);
        if (fade < 0)
            e.FadeOutAudio();
        else if (fade > 0)
            e.FadeInAudio();
    }
}

// ---- Set ----

void TpgBulk_Bus_Set_Audio::CreateControls() {
    TpgBulk_Bus::CreateControls();
    multiWriter = TuSwitch::CreateLeftLed<TuOpSwitch>(this, "allow multi-writer", 0, 0);
    registerControlDirectCallBack(multiWriter, true, false, false);
    multiWriter->CallBackProc = {};
    multiWriter->CallBackID = idBulkBusTie;
    SetSeparator(multiWriter, true, "write options");
    CalcPointers();
}

void TpgBulk_Bus_Set_Audio::CalcPointers() {
    TpgBulk_Bus::CalcPointers();
    // The null test covers a call made before the switch is created. Process reads this copy, not
    // the control.
    multiw.store(multiWriter && multiWriter->EVT->GetValue() != 0);
}

void TpgBulk_Bus_Set_Audio::Process() {
    const int32_t B = std::clamp<int32_t>(TarvoSettings.BLOC, 1, MaxBlock);
    const uint64_t count = TarvoSettings.EngineCount;
    const int64_t tie = Tie.load();
    const int32_t n = int32_t(tie & 0xFFFFF), b = int32_t(tie >> 40), c = int32_t((tie >> 20) & 0xFFFFF);
    const bool add = multiw.load();
    const int32_t fade = PatchFade();
    for (int32_t j = 0; j < n && j < int32_t(bus.size()); ++j) {
        TEVT& e = *bus[size_t(j)]->EVT;
        // The length is tested again because ClearAudio may have changed it.
        if (e.Flen < B) e.ClearAudio();
        if (e.Flen < B) continue; // no room for a block: nothing to write
        // The fade is applied in the jack's own buffer before the write, so other writers' audio
        // in the record is not faded.
        if (fade < 0)
            e.FadeOutAudio();
        else if (fade > 0)
            e.FadeInAudio();
        BulkBus::Write(*BulkBus::Record(b, c + j), e.Pvalue, B, count, add);
    }
}

void BulkBusKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgBulk_Bus_Get_Audio>(Out, {720, "TpgBulk_Bus_Get_Audio", "Bulk Bus Get Audio", "Audio Mixing"});
    AddKind<TpgBulk_Bus_Set_Audio>(Out, {721, "TpgBulk_Bus_Set_Audio", "Bulk Bus Set Audio", "Audio Mixing"});
}

} // namespace tarvo
