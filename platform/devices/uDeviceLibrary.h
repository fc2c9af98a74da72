#pragma once
// What the bundle's device libraries share: their parameter tables, the host
// table they keep, and the small steps every one of them takes through it.
// Written against the contract header alone, like any outside library.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "sdk/TarvoSDK.h"

namespace tarvo::devices {

// Messages of the contract between a device library and the setup panel.
inline constexpr intptr_t MsgAudioDriverChanged = 0xFAB000;
inline constexpr intptr_t MsgMIDIDriverChanged = 0xFAB001;
inline constexpr intptr_t MsgSampleRateChanged = 0xFAB002;
inline constexpr intptr_t MsgBlocSizeChanged = 0xFAB003;
inline constexpr intptr_t MsgTarvoLoaded = 0xFAB009;
// The MIDI device to the setup panel, whenever the count changes: how many of
// its ports are open (WParam).
inline constexpr intptr_t MsgMIDIPortsOpen = 0xFAB00A;
// The setup panel to the device in the audio slot: LParam 1 while every block
// must run at its own time (MIDI goes in or out, light or video makes
// frames); 0 when nothing needs that.
inline constexpr intptr_t MsgFineTiming = 0xFAB00B;
// The audio device to the setup panel: its stream moves to another JACK
// server. A process talks to one JACK server at a time, so the MIDI device's
// JACK ports move there first; then the panel starts the audio device again.
inline constexpr intptr_t MsgJackServerChanged = 0xFAB00D;
// The host to a library, on the main thread, just before the list of
// parameter WParam opens: the library may list what is there now.
inline constexpr intptr_t MsgListOpening = 0xFAB00E;
// The audio device to the setup panel: what the person hears (WParam, one of
// the states below), so that the window can say so. With AudioDeviceBack,
// LParam 1 says a JACK server came back: the JACK ports of the MIDI device
// went with it and are made again.
inline constexpr intptr_t MsgAudioDeviceState = 0xFAB00F;
enum : intptr_t { AudioDevicePlays = 0, AudioDeviceNone = 1, AudioDeviceLost = 2, AudioDeviceBack = 3 };
// Once the audio device's state is loaded, the setup panel posts a change of
// parameter 1 to the device in the audio slot, and to no other: an audio
// library starts its stream or clock on it, so one standing aside (or a
// second one) never drives the engine.
inline constexpr intptr_t StartParam = 1;
inline constexpr intptr_t NotifySetupPanel = 2;
inline constexpr intptr_t NotifyOwnModule = 3;
// Libraries from this version on are given NotifyTarvo's delay.
inline constexpr int32_t DeviceSDKVersion = 701007;

// One parameter as a library declares it: an inlet control whose state the
// library's chunk holds.
struct TParamDef {
    TParamDef(int32_t type, std::string caption, float minValue = 0, float maxValue = 1,
              float defaultValue = 0, std::string list = {}, std::string savedName = {})
        : ParamType(type), Caption(std::move(caption)), MinValue(minValue), MaxValue(maxValue),
          DefaultValue(defaultValue), ListBoxStrings(std::move(list)), SavedName(std::move(savedName)) {}
    int32_t ParamType;
    std::string Caption;
    bool IsInput = true;
    bool IsOutput = false;
    float MinValue, MaxValue, DefaultValue;
    std::string ListBoxStrings; // comma text of a list's items
    std::string SavedName;      // empty: the caption
    bool ReadOnly = false;
    bool DontSave = true;
};

// Fills the host's record for parameter n; the texts stay owned by the table.
inline void FillParamInfo(const std::vector<TParamDef>& table, int32_t n, TSDKParamInfo* info) {
    if (n < 0 || static_cast<size_t>(n) >= table.size() || !info) return;
    const TParamDef& d = table[static_cast<size_t>(n)];
    info->ParamType = d.ParamType;
    info->Caption = d.Caption.c_str();
    info->IsInput = d.IsInput ? -1 : 0;
    info->IsOutput = d.IsOutput ? -1 : 0;
    info->MinValue = d.MinValue;
    info->MaxValue = d.MaxValue;
    info->DefaultValue = d.DefaultValue;
    info->Format = d.ParamType == ptDataField ? "%.0f" : nullptr;
    info->ListBoxStrings = d.ListBoxStrings.empty() ? nullptr : d.ListBoxStrings.c_str();
    info->SavedName = d.SavedName.empty() ? nullptr : d.SavedName.c_str();
    info->ReadOnly = d.ReadOnly ? -1 : 0;
    info->DontSave = d.DontSave ? -1 : 0;
    info->CallBackType = cbMainQueue;
}

// A library instance's link to the host: the table, its module record and the
// value events of its parameters.
struct THostLink {
    TSDKMasterInfo* Host = nullptr;
    TSDKModuleInfo* Info = nullptr;
    std::vector<PTSDKEVT> Events;

    float Value(size_t n) const {
        return Host && n < Events.size() && Events[n] ? Host->GetEVTData(Events[n]) : 0.0f;
    }
    int32_t IntValue(size_t n) const { return static_cast<int32_t>(Value(n) + 0.5f); }
    void SetValue(size_t n, float v) const {
        if (Host && n < Events.size() && Events[n]) Host->SetEVTData(Events[n], v);
    }
    void SetEvent(int32_t n, PTSDKEVT ev) {
        if (n < 0) return;
        if (Events.size() <= static_cast<size_t>(n)) Events.resize(static_cast<size_t>(n) + 1, nullptr);
        Events[static_cast<size_t>(n)] = ev;
    }
    void Notify(intptr_t msg, intptr_t wparam, intptr_t lparam = 0) const {
        if (Host && Host->NotifyTarvo && Info) Host->NotifyTarvo(Info, NotifySetupPanel, msg, wparam, lparam, 0);
    }
    void Log(const std::string& s) const {
        if (Host && Host->TraceLogAnsi) Host->TraceLogAnsi(s.c_str(), 0);
    }
    void Error(const std::string& s) const {
        if (Host && Host->TraceErrorAnsi) Host->TraceErrorAnsi(s.c_str());
    }
    void Warning(const std::string& s) const {
        if (Host && Host->TraceWarningAnsi) Host->TraceWarningAnsi(s.c_str());
    }
};

// The items of a comma text.
inline std::vector<std::string> CommaItems(const std::string& list) {
    std::vector<std::string> v;
    size_t start = 0;
    while (start <= list.size() && !list.empty()) {
        size_t end = list.find(',', start);
        if (end == std::string::npos) end = list.size();
        v.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return v;
}

// "key=value" lines: the chunk text of the device libraries.
inline std::string ChunkValue(const std::string& chunk, const std::string& key) {
    const std::string k = key + "=";
    size_t pos = 0;
    while (pos < chunk.size()) {
        size_t end = chunk.find('\n', pos);
        if (end == std::string::npos) end = chunk.size();
        if (chunk.compare(pos, k.size(), k) == 0) return chunk.substr(pos + k.size(), end - pos - k.size());
        pos = end + 1;
    }
    return {};
}

// Counts a kind of fault from a real-time thread and says so at most once a
// second, with the running total.
class TRateLimitedReport {
  public:
    // True when the caller should report now; total gives the count so far.
    bool Count(uint64_t& total) {
        total = FCount.fetch_add(1, std::memory_order_relaxed) + 1;
        const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now().time_since_epoch())
                                .count();
        int64_t last = FLastMs.load(std::memory_order_relaxed);
        if (last != 0 && now - last < 1000) return false;
        return FLastMs.compare_exchange_strong(last, now, std::memory_order_relaxed);
    }
    uint64_t Total() const { return FCount.load(std::memory_order_relaxed); }
    // One notice of new counts in flight at a time: true for the caller that
    // should send it; the receiver calls Shown before it reads Total, so a
    // count after that read sends the next one. A burst of xruns then wakes
    // the main thread once, not once each.
    bool TakeShowTurn() { return !FShowPending.exchange(true, std::memory_order_acq_rel); }
    void Shown() { FShowPending.store(false, std::memory_order_release); }

  private:
    std::atomic<uint64_t> FCount{0};
    std::atomic<int64_t> FLastMs{0};
    std::atomic<bool> FShowPending{false};
};

// A new instance; a library whose class takes the creation's option text
// ("key=value" lines from the setup panel) is given it.
template <class DeviceClass> DeviceClass* NewDevice(const char* options) {
    if constexpr (std::is_constructible_v<DeviceClass, const std::string&>)
        return new DeviceClass(std::string(options ? options : ""));
    else
        return new DeviceClass;
}

} // namespace tarvo::devices

// The entry points every device library exports alike, for a class DeviceClass
// with a THostLink Link, its parameter table Params, Describe(TSDKModuleInfo&)
// (name, description, kind), Chunk() and SetChunk(text), made with the
// creation's option text when it takes one. The library adds
// CallBack and whatever else it serves.
#define TARVO_DEVICE_LIBRARY_ENTRIES(DeviceClass)                                                            \
    TSDK_EXPORT int32_t GetSDKVersion(void) {                                                                \
        return ::tarvo::devices::DeviceSDKVersion;                                                           \
    }                                                                                                        \
    TSDK_EXPORT void Create(void** Module, const char*, int32_t, TSDKMasterInfo* PMasterInfo,                \
                            const char* Options) {                                                           \
        DeviceClass* d = ::tarvo::devices::NewDevice<DeviceClass>(Options);                                  \
        d->Link.Host = PMasterInfo;                                                                          \
        *Module = d;                                                                                         \
    }                                                                                                        \
    TSDK_EXPORT void Destroy(void* Module) {                                                                 \
        delete static_cast<DeviceClass*>(Module);                                                            \
    }                                                                                                        \
    TSDK_EXPORT void GetModuleInfo(void* Module, TSDKMasterInfo*, TSDKModuleInfo* PModuleInfo) {             \
        DeviceClass* d = static_cast<DeviceClass*>(Module);                                                  \
        d->Link.Info = PModuleInfo;                                                                          \
        PModuleInfo->NumberOfParams = static_cast<int32_t>(d->Params.size());                                \
        PModuleInfo->DoNotProcess = -1;                                                                      \
        PModuleInfo->Version = "1.0";                                                                        \
        d->Describe(*PModuleInfo);                                                                           \
    }                                                                                                        \
    TSDK_EXPORT void GetParamInfo(void* Module, int32_t n, TSDKParamInfo* PParamInfo) {                      \
        ::tarvo::devices::FillParamInfo(static_cast<DeviceClass*>(Module)->Params, n, PParamInfo);           \
    }                                                                                                        \
    TSDK_EXPORT void SetEventAddress(void* Module, int32_t n, PTSDKEVT P) {                                  \
        static_cast<DeviceClass*>(Module)->Link.SetEvent(n, P);                                              \
    }                                                                                                        \
    TSDK_EXPORT int32_t GetChunkLen(void* Module, int32_t) {                                                 \
        return static_cast<int32_t>(static_cast<DeviceClass*>(Module)->Chunk().size());                      \
    }                                                                                                        \
    TSDK_EXPORT void GetChunk(void* Module, void* chunk, int32_t) {                                          \
        const std::string s = static_cast<DeviceClass*>(Module)->Chunk();                                    \
        std::memcpy(chunk, s.data(), s.size());                                                              \
    }                                                                                                        \
    TSDK_EXPORT void SetChunk(void* Module, const void* chunk, int32_t, int32_t Size) {                      \
        if (!chunk || Size <= 0) return;                                                                     \
        static_cast<DeviceClass*>(Module)->SetChunk(                                                         \
            std::string(static_cast<const char*>(chunk), static_cast<size_t>(Size)));                        \
    }
