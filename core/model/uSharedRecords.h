#pragma once
// Small records, enumerations and texts that several subsystems exchange:
// addresses, bus channels, MIDI and SysEx buffers, fades, thread contexts, the
// keys of the settings tabs. Plain data; the threads that share one say how.
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/base/uPointTypes.h"
#include "core/base/uStringsUtils.h"
#include "core/model/uEVT.h"
#include "core/model/uLists.h"

namespace tarvo {

class TuLocker;

// 32-bit Booleans are written with all bits set for true; any non-zero value reads as true.
inline constexpr int32_t LongBoolTrue = -1;
inline constexpr int32_t LongBoolFalse = 0;
constexpr int32_t ToLongBool(bool b) {
    return b ? LongBoolTrue : LongBoolFalse;
}

enum TGetGridFadeMode : int32_t { gfmPatch, gfmRack, gfmAll };
enum TMouseProcess : int32_t { mpDown, mpUp, mpMove };
enum TPlayState : int32_t {
    stNone,
    stPlay,
    stStop,
    stStopAndplay,
    stPlaying,
    stPlayOneLoop,
    stStart,
    stRelease
};
enum TRecState : int32_t { rsNone, rsStart, rsRecording, rsStop };
enum TmodeType : int32_t { pmGrid, pmtInsertIn, pmtInsertOut, pmIB };
enum TPanelMouseState : int32_t { msUp, msDown, msMove, msDblClick };
enum TPanelWheelState : int32_t { wUp, wDown, wWheel };
enum TRackCalculationMode : int32_t { trcmSerie, trcmParallel, trcmThreads };
enum TFadeShape : int32_t { tfmLinear, tfmExp, tfmLog, tfmQuarterSin, tfmHalfSin, tfmSqrt, tfmSqr };
enum TBusType : int32_t { gvData, gvAudio, gvMIDI, gvText, gvVideo, gvColor, gvDMX };
enum TFadeType : int32_t { ftSimpleFade, ftArrayFade, ftColorFade, ftSwitchOFF, ftSwitchON };
enum T3Dview : int32_t { t3dTopView, t3dSideLeftView, t3dSideRightView, t3dFrontView, t3dRearView };
enum TToolBar : int32_t {
    tbsClose,
    tbsMinimize,
    tbsReduce,
    tbsLock,
    tbsEnable,
    tbsPopup,
    tbsPreset,
    tbsPrevious,
    tbsNext,
    tbslist,
    tbsRandomize,
    tbsReset,
    tbsInfo,
    tbsAxis,
    tbsGroup
};
// Modifier keys as device libraries report them; the last four are spares.
enum TJuceShift : int32_t {
    jssShift,
    jssCtrl,
    jssAlt,
    jssCommand,
    jssSpareA,
    jssSpareB,
    jssSpareC,
    jssSpareD
};

// A set of enumeration members, one bit each (bit n = member n), stored as the
// smallest word that holds them, as a set of the same members is laid out in records.
template <class E, class Storage> class TEnumSet {
  public:
    constexpr TEnumSet() = default;
    constexpr TEnumSet(std::initializer_list<E> members) {
        for (E m : members)
            Include(m);
    }
    constexpr void Include(E m) { FBits = static_cast<Storage>(FBits | Bit(m)); }
    constexpr void Exclude(E m) { FBits = static_cast<Storage>(FBits & ~Bit(m)); }
    constexpr bool Contains(E m) const { return (FBits & Bit(m)) != 0; }
    constexpr bool Empty() const { return FBits == 0; }
    constexpr Storage Bits() const { return FBits; }
    static constexpr TEnumSet FromBits(Storage b) {
        TEnumSet s;
        s.FBits = b;
        return s;
    }
    constexpr bool operator==(const TEnumSet&) const = default;

  private:
    static constexpr Storage Bit(E m) { return static_cast<Storage>(Storage(1) << static_cast<int>(m)); }
    Storage FBits = 0;
};

using TToolBarSet = TEnumSet<TToolBar, uint16_t>;
using TJuceShiftState = TEnumSet<TJuceShift, uint8_t>;

using TCommandName = TShortString<16>;

using TarrayofInteger = std::vector<int32_t>;
using TUndoFileNameTab = std::vector<std::string>;
using TCLAMP_ARRAY = std::array<uint8_t, 768>;
using T4 = uint8_t; // 0..3
using T8 = uint8_t; // 0..7

// An IPv4 address with three views of the same four bytes: D is byte 0 and A,
// byte 3, the most significant byte of Value (192 for 192.168.0.1).
union TIPv4 {
    struct {
        uint8_t D, C, B, A;
    };
    uint8_t Groups[4];
    uint32_t Value;
};
static_assert(sizeof(TIPv4) == 4);

// An IPv6 address: H is the 16-bit group at byte 0, A the one at byte 14.
union TIPv6 {
    struct {
        uint16_t H, G, F, E, D, C, B, A;
    };
    uint16_t Groups[8];
};
static_assert(sizeof(TIPv6) == 16);

// Where an additional container lives and its number (1..16).
struct TAdditionalContainerRec {
    void* workspace = nullptr;
    void* patch = nullptr;
    void* module = nullptr;
    int32_t num = 0;
};

// One OSC datagram waiting in the OSC send queue.
struct TOSCPaketToSend {
    std::vector<uint8_t> bytes;
    bool broadcast = false;
    std::string DestHost;
    uint16_t DestPort = 0;
};

// A computer of the sharing network and when it last answered.
struct TConnectedComputers {
    std::string HostName;
    std::string IP;
    int32_t Port = 0;
    double LastVerifTime = 0; // ms
    int32_t ProtocoleVersion = 0;
};

// A synchro command exchanged between computers.
struct TRemoteSynchroInfo {
    TCommandName command;
    std::string strBarlist;
    float tempo = 0;
};

// One incoming MIDI message with its time and device.
struct TGlobalMIDIEvtDataElement {
    TMIDI midi{};
    double Time = 0; // ms
    int32_t deviceID = 0;
    std::string deviceName;
};

// A MIDI output device.
struct TMidiOutDevice {
    int32_t ID = 0;
    std::string deviceName;
};

// The MIDI messages of one device for one block.
struct TGlobalMIDIEvt {
    static constexpr int32_t Capacity = 512;
    int32_t len = 0; // messages in use, at most Capacity
    std::array<TGlobalMIDIEvtDataElement, Capacity> payload;
};

// One MIDI buffer (32 KB) made when it is first written (Open), not by every
// holder that may never see a message (most devices, most rack strips).
// Until then a reader sees an empty buffer shared by all unopened ones. Once
// made, the buffer stays until its holder goes.
//
// Threads: Open allocates; two Opens at once on two threads make one buffer.
// Get and Find never allocate and read the published pointer without a lock.
class TMIDIBufferOnDemand {
  public:
    TMIDIBufferOnDemand() = default;
    TMIDIBufferOnDemand(const TMIDIBufferOnDemand&) = delete;
    TMIDIBufferOnDemand& operator=(const TMIDIBufferOnDemand&) = delete;
    ~TMIDIBufferOnDemand();

    // The buffer, or the shared empty one while there is none.
    const TGlobalMIDIEvt& Get() const {
        const TGlobalMIDIEvt* b = FBuffer.load(std::memory_order_acquire);
        return b ? *b : Empty();
    }
    // The buffer to write, null while there is none.
    TGlobalMIDIEvt* Find() const { return FBuffer.load(std::memory_order_acquire); }
    // The buffer, made empty on the first call.
    TGlobalMIDIEvt& Open();
    bool IsOpen() const { return Find() != nullptr; }
    static const TGlobalMIDIEvt& Empty();

  private:
    std::atomic<TGlobalMIDIEvt*> FBuffer{nullptr};
};

// The MIDI buffers of the input devices (ids 0 to Count - 1), used as an array:
// a device's buffer is made when MIDI from it first arrives (Open), not for
// every device on every start: most of the 65 ids never see a message.
// Open may run on any thread but the engine's (the MIDI library's threads,
// the network's, the main thread).
class TMIDIInBuffers {
  public:
    static constexpr size_t Count = 65;

    TMIDIInBuffers() = default;
    TMIDIInBuffers(const TMIDIInBuffers&) = delete;
    TMIDIInBuffers& operator=(const TMIDIInBuffers&) = delete;

    // Device i's buffer, or the shared empty one while i has none.
    const TGlobalMIDIEvt& operator[](size_t i) const { return FBuffers[i].Get(); }
    // Device i's buffer to write, null while it has none.
    TGlobalMIDIEvt* Find(size_t i) const { return FBuffers[i].Find(); }
    // Device i's buffer, made empty on the first call for i.
    TGlobalMIDIEvt& Open(size_t i) { return FBuffers[i].Open(); }
    static constexpr size_t size() { return Count; }

  private:
    std::array<TMIDIBufferOnDemand, Count> FBuffers{};
};

// One incoming SysEx message.
struct TGlobalSysExEvt {
    double TimeStamp = 0; // ms
    int32_t deviceID = 0;
    std::string deviceName;
    TEVT evt;
};

// A named bus channel; each element of evt holds two events. A row of the
// table is used again by a later bus: Id is the bus it holds now (written
// under the row's lock, read without it by holders of the row).
struct TBusRec {
    std::atomic<int32_t> Id{-1};
    std::string Name;
    std::vector<std::array<TEVT, 2>> evt;
    int32_t nbChannels = 0;
    TBusType typ = gvData;
    uint8_t valid = 0;
    int32_t writeIdx = 0;
    uintptr_t targetpointer = 0;
    int32_t targetindex = 0;
    bool destroyed = false;
    uint64_t LastCountSet = 0; // block counts
    uint64_t LastCountChanged = 0;
    TuLocker* LockerVar = nullptr;
    void* Module = nullptr;
    bool Shared = false;
    uint32_t bindColor = 0;
};

// One running preset fade. The fields the fade step reads come first. Items
// come from one pool of their own: the items of a recall lie side by side in
// the order they were made, which is the order the step walks them.
struct TFadeItem final {
    TFadeType FadeType = ftSimpleFade;
    int32_t Valid = 0; // 32-bit Boolean
    void* Target = nullptr;
    double StartFadeTime = 0; // ms
    double FadeTime = 0;      // ms
    float InitialValue = 0;
    float DeltaValue = 0;
    float TargetValue = 0;
    int32_t CurveShape = 0;
    TDataArray* TargetArray = nullptr;
    int32_t ArrayIndex = 0;
    uint32_t InitialColor = 0;
    uint32_t FinalColor = 0;

    static void* operator new(size_t ASize);
    static void operator delete(void* AItem) noexcept;
};
using PTFadeItem = TFadeItem*;

// A member of a cluster.
struct TClusterItem {
    std::string name;
    void* control = nullptr;
};

// An object reference that expires after a validity counted in engine ticks
// (TickCountMs of the settings record).
struct TObjectTimeProtected {
    void* FVal = nullptr;
    double FTime = 0;     // ms
    double FValidity = 0; // ms

    void SetObject(void* obj, double validityMs);
    bool isValid() const;
    void* GetObject() const { return isValid() ? FVal : nullptr; }
};

// A video input device.
struct TVideoInDevicesRec {
    std::string name;
    int32_t index = 0;
    int32_t active = 0; // 32-bit Boolean
    std::string settingsCommaText;
    int32_t currentIndex = 0;
    void* InputModule = nullptr;
    std::string Path;
};

// One channel of an audio bus for one block. The lock is created by its first
// user and freed by DestroyBulkBuses.
struct TBulkAudioData {
    uint64_t TimeStamp = 0;
    TuLocker* Locker = nullptr;
    float AUDIO[512] = {}; // 2,048 bytes
};

// A matrix cell.
struct TCalculatedMatrixPoint {
    int32_t X = 0;
    int32_t Y = 0;
};

// An image given inline as text.
struct TInfoImage {
    std::string filename;
    std::string imageAsString;
};

// What a processing thread is working on.
struct TThreadContext {
    void* rack = nullptr;
    void* patch = nullptr;
    void* module = nullptr;
};

using TDecThreadProc = std::function<void()>;
// Rows never move when the table grows (a module keeps a pointer to its bus
// while other threads add buses), and deleted buses stay as destroyed rows, so
// an index always names the same bus.
using TTabGlobalBuses = std::deque<TBusRec>;

// The point list of a wave curve, with the hash of the data it was drawn from.
class TuListWave : public TuList<TPointF> {
  public:
    using TuList<TPointF>::TuList;
    int32_t hash = 0;
};

// Appends empty lines while the list is shorter than n, then drops the last line
// while it is longer. Lists that batch their updates get one update bracket,
// closed also when an error escapes.
template <class TStrings> void SetCount(TStrings& list, size_t n) {
    constexpr bool bracketed = requires(TStrings & l) {
        l.BeginUpdate();
        l.EndUpdate();
    };
    struct Bracket {
        TStrings& l;
        explicit Bracket(TStrings& x) : l(x) {
            if constexpr (bracketed) l.BeginUpdate();
        }
        ~Bracket() {
            if constexpr (bracketed) l.EndUpdate();
        }
    } bracket(list);
    while (list.size() < n)
        list.push_back({});
    while (list.size() > n)
        list.pop_back();
}

// Keys of the settings tabs (translated for display) and fixed texts.
inline constexpr std::string_view TAB_PROPERTIES = "tab_properties";
inline constexpr std::string_view TAB_DESIGN = "tab_design";
inline constexpr std::string_view TAB_MOUSE = "tab_mouse";
inline constexpr std::string_view TAB_CURVES = "tab_curves";
inline constexpr std::string_view TAB_OTHER = "tab_other";
inline constexpr std::string_view TAB_REMOTE = "tab_remote";
inline constexpr std::string_view TAB_FILES = "tab_files";
inline constexpr std::string_view TAB_SIZE = "tab_size";
inline constexpr std::string_view TAB_INFO = "tab_info";
inline constexpr std::string_view TAB_USER = "tab_user";
inline constexpr std::string_view TAB_ABOUT = "tab_about";
inline constexpr std::string_view TAB_VIDEO = "tab_video";
inline constexpr std::string_view TAB_EXPERT = "tab_expert";
inline constexpr std::string_view TAB_KIOSK = "tab_kiosk";
inline constexpr std::string_view TAB_GLOBAL = "tab_global";
inline constexpr std::string_view TAB_TOUCH = "tab_touch";
inline constexpr std::string_view TAB_NETWORK = "tab_network";
inline constexpr std::string_view TAB_AUDIO = "tab_audio";
inline constexpr std::string_view TAB_MIDI = "tab_midi";
inline constexpr std::string_view TAB_LASER = "tab_laser";
inline constexpr std::string_view TAB_LIGHT = "tab_light";
inline constexpr std::string_view TAB_PLUGINS = "tab_plugins";
inline constexpr std::string_view TAB_MODULAR = "tab_modular";
inline constexpr std::string_view TAB_FOLDERS = "tab_folders";
inline constexpr std::string_view TAB_DEBUG = "tab_debug";
inline constexpr std::string_view CAPTION_NUMBER_OF_CHANNELS = "caption_number_of_channels";
inline constexpr std::string_view TEXT_NO_NAME = "no name";
inline constexpr std::string_view TEXT_EMPTY = "empty";
inline constexpr std::string_view TEXT_MODULE_SETTINGS = "module settings";

} // namespace tarvo
