#pragma once
// TuUserLibrary: one user-module library instance as the host sees it. It
// opens the library by path (only from the trusted folders), binds its entry
// points by name (plain, then with a leading "_"), checks its SDK version,
// hands it the host table, lets it describe the module and its parameters,
// forwards processing, control changes and chunks to it, and destroys it.
// The user module of a patch owns one and makes the controls; device
// libraries are user modules of the setup's hidden patch.
//
// Every call into the library is made only while an entry point is bound and
// the library's instance exists. Calls that a failure must not stop run in a
// guard that traces "PROC:" + debug name + "/nARG1:" + label + "/nERROR:" +
// message and carries on; a failing library is never unloaded.
//
// Threads: creation, parameters, destruction and the chunk hand-over run on
// the main thread (the hand-over also on the "async" queue); Process on the
// patch's thread, ProcessVideo on the video worker, DeliverCallBack on the
// thread its parameter's callback kind selects. The host takes no lock around
// these calls; the library takes the host table's locks where it needs them.
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/files/uDynamicLibraries.h"
#include "core/log/uTrace.h"
#include "core/model/uEVT.h"
#include "core/services/uComponent.h"
#include "engine/usermodules/uUserModuleRef.h"
#include "sdk/TarvoSDK.h"

namespace tarvo {

class TFastIniFile;

// Ids that travel as WParam of the control message (0xFAB679).
inline constexpr intptr_t UserModuleLoadChunkId = 0xFABD07F; // LParam 1: preset
inline constexpr intptr_t VideoInletCallBackId = 0xFABD008;
// Ids from here up are the host's own and never reach a library.
inline constexpr intptr_t HostCallBackIdBase = 0xF000000;
// Libraries that report an older version always take part in presets.
inline constexpr int32_t SDKVersionPresetOption = 701005;

// The entry points, in the order they are bound. "Reset" falls back to "ResetModule".
#define TARVO_USER_MODULE_ENTRIES(X)                                                                         \
    X(Create)                                                                                                \
    X(Destroy)                                                                                               \
    X(GetParamInfo)                                                                                          \
    X(Process)                                                                                               \
    X(ProcessVideo)                                                                                          \
    X(SetEventAddress)                                                                                       \
    X(GetChunkLen)                                                                                           \
    X(GetChunk)                                                                                              \
    X(SetChunk)                                                                                              \
    X(Paint)                                                                                                 \
    X(AfterLoading)                                                                                          \
    X(InitModule)                                                                                            \
    X(GetModuleInfo)                                                                                         \
    X(CallBack)                                                                                              \
    X(MouseMove)                                                                                             \
    X(MouseDown)                                                                                             \
    X(MouseUp)                                                                                               \
    X(MouseWheel)                                                                                            \
    X(MouseMoveMulti)                                                                                        \
    X(MouseDownMulti)                                                                                        \
    X(MouseUpMulti)                                                                                          \
    X(GetNumberOfParams)                                                                                     \
    X(AfterQuery)                                                                                            \
    X(SetRecordedValue)                                                                                      \
    X(Resize)                                                                                                \
    X(GetSDKVersion)                                                                                         \
    X(SettingsHasChanged)                                                                                    \
    X(CreateSettings)                                                                                        \
    X(CreateCommands)                                                                                        \
    X(OnBlocSizeChange)                                                                                      \
    X(OnSampleRateChange)                                                                                    \
    X(MidiSendOut)                                                                                           \
    X(LaserSendOut)                                                                                          \
    X(LaserKeepAlive)                                                                                        \
    X(LaserEmergencyStop)                                                                                    \
    X(DMXSendOut)                                                                                            \
    X(MidiSendOutArray)                                                                                      \
    X(MidiSysexSendOut)                                                                                      \
    X(OpenEditor)                                                                                            \
    X(BringToFront)                                                                                          \
    X(CloseEditor)                                                                                           \
    X(ResizeEditor)                                                                                          \
    X(Randomize)                                                                                             \
    X(Reset)                                                                                                 \
    X(SetQuickColor)

// The bound entry points; nil where the library exports none.
struct TUserModuleEntries {
#define TARVO_ENTRY_FIELD(name) TSDK##name F##name = nullptr;
    TARVO_USER_MODULE_ENTRIES(TARVO_ENTRY_FIELD)
#undef TARVO_ENTRY_FIELD
};

// The creation query a library asks for (texts trimmed).
struct TUserModuleQuery {
    std::string QueryListCaption;
    std::string QueryListValues;
    int32_t QueryListDefaultIdx = 0;
    std::string QueryLabel1;
    int32_t QueryDefaultValue1 = 0, QueryMaxValue1 = 0, QueryMinValue1 = 0;
    std::string QueryLabel2;
    int32_t QueryDefaultValue2 = 0, QueryMaxValue2 = 0, QueryMinValue2 = 0;
    bool HasQuery() const { return !QueryLabel1.empty() || !QueryLabel2.empty() || !QueryListValues.empty(); }
};

// How far creation went.
enum TUserLibraryState : int32_t {
    ulsNone = 0,
    ulsNotFound,        // the file does not exist
    ulsUntrusted,       // the file lies outside the trusted folders: never opened
    ulsUnloaded,        // the library could not be opened
    ulsWithoutInstance, // opened, but no Create, too old, or Create gave no instance
    ulsCreated          // the library describes the module and receives the calls
};

// One parameter as the library described it. Texts are copied: the library's
// pointers need not outlive GetParamInfo.
struct TUserParam {
    TSDKParamInfo Info{}; // as filled; its text pointers are not used afterwards
    std::string Caption;  // trimmed
    std::string Symbol;
    std::string Format;
    std::string ListBoxStrings;
    std::string TextValue;
    std::string SavedName;
    std::string SeparatorCaption;
    std::string FileNameFilter;
    intptr_t CallBackID = 0; // the id its control reports with
    TEVT* EVT = nullptr;     // its value event, handed to SetEventAddress
};

class TuUserLibrary : public TuComponent, public TUserModuleRef {
  public:
    explicit TuUserLibrary(TuComponent* AOwner = nullptr);
    // Closes the editor and destroys the library's instance, then closes the library.
    ~TuUserLibrary() override;

    // Creation up to the library's description of the module: existence and
    // trust of the file, opening, binding, SDK version, the host table, Create
    // and GetModuleInfo. True when the library's instance exists.
    bool Open(const std::string& FName, const std::string& OptionalString1 = {},
              const std::string& OptionalString2 = {}, int32_t QIdx1 = -1, int32_t QIdx2 = -1);

    // Makes the module's parameters after the query (AfterQuery, the count,
    // GetParamInfo and SetEventAddress for each). AMakeControl makes the control
    // of position p and returns its value event; without one each parameter
    // gets an event of its own holding DefaultValue.
    // A parameter's control reports with its CallbackID, or by default with
    // its position (for panel modules: its registration index less the
    // control-location inlet, which is the same number).
    using TMakeControl = std::function<TEVT*(int32_t APosition, const TUserParam& AParam)>;
    void CreateParameters(int32_t ANumOfParamsCreatedByDefault, const TMakeControl& AMakeControl = {});
    // Parameter n described again by AInfo (the host table's re-create service).
    void RecreateParam(int32_t n, const TSDKParamInfo& AInfo, const TMakeControl& AMakeControl);
    // InitModule, then the preset option; a plug-in the wrapper could not load is reported.
    void InitModule();

    // Forwarded calls.
    void Process();
    void ProcessVideo();
    // The library's share of a control change: true when the library took it
    // (its CallBack is bound and the id is its own). The message reaches it with
    // WParam less the host-made controls, so it sees its own parameter number.
    bool DeliverCallBack(intptr_t Msg, intptr_t WParam, intptr_t LParam);
    void SetBlocSize(int32_t ASize); // refills the host table first
    void SetSamplerate(double ASampleRate);
    void Randomize();
    void Reset();

    // Chunks: the library's own state, saved as "CHUNK" (hexadecimal bytes)
    // and "CHUNKCRC" (decimal checksum) in the named section.
    void SaveChunk(TFastIniFile& AIniFile, const std::string& nam, bool APreset);
    // Reads the chunk of a patch section into ChunkStream and hands it over when
    // its checksum holds: at once on the main thread, else through the "async"
    // queue. Also tries section nam + the caption in file-name form.
    void ReadChunk(TFastIniFile& AIniFile, const std::string& nam);
    // The same for a preset section; the hand-over always goes through the queue.
    void ReadPresetChunk(TFastIniFile& AIniFile, const std::string& S);
    // Hands the waiting chunk to the library, then AfterLoading; frees ChunkStream.
    void LoadChunk(bool APreset);
    static uint32_t GetChunkCRC(const std::string& ABytes);

    // The chunk hand-over posted by the read (id UserModuleLoadChunkId), then the library's share.
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;

    // ShortFname + " ", then " " + ShortOptionalString + " " when there is one.
    std::string GetDebugName() const;
    // The plug-in wrapper reports a plug-in it could not load as a first parameter "invalid".
    bool IsInvalidPlugin() const;
    // Runs a library call in the guard.
    template <class F> void Guarded(const char* ALabel, F&& AWork);

    TUserLibraryState State = ulsNone;
    TLibHandle FDLLHandle = nullptr;
    TUserModuleEntries E;
    TSDKModuleInfo ModuleInfo{};
    TSDKModuleInfo* const PModuleInfo = &ModuleInfo;
    TSDKParamInfo ParamInfo{};
    int32_t NumberOfParams = 0;
    int32_t NumOfParamsCreatedByDefault = 0;
    std::vector<TUserParam> Params; // the library's parameters, by number
    std::string FileName;           // the library's path once created
    std::string ShortFname;
    std::string ShortOptionalString;
    std::string OptionalFileName;
    std::string OptionalContent;
    std::string Caption; // the module's name, trimmed
    TUserModuleQuery Query;
    int32_t QueryIdx1 = -1;
    int32_t QueryIdx2 = -1;
    bool DontNeedProcess = false;
    bool SavedInPreset = false;               // takes part in presets (with the option offered)
    std::unique_ptr<std::string> ChunkStream; // a chunk read and not yet handed over

  private:
    void Bind();
    // Turns the filled ParamInfo into parameter n and hands its event over.
    void MakeParam(int32_t n, const TMakeControl& AMakeControl);
    // Console dumps (written only while the inspector's console trace is on).
    void DumpBindings(const std::string& FName) const;
    void DumpModuleInfo() const;
    void DumpParam(const TUserParam& P) const;
    std::vector<std::unique_ptr<TEVT>> FOwnEvents;
};

// The library behind a caller's module info (see UserModuleOf), or null.
TuUserLibrary* UserLibraryOf(const TSDKModuleInfo* AInfo);

template <class F> void TuUserLibrary::Guarded(const char* ALabel, F&& AWork) {
    try {
        AWork();
    } catch (const std::exception& e) {
        TraceExceptionProcArg(GetDebugName(), ALabel, e);
    } catch (...) {
        TraceExceptionProcArg(GetDebugName(), ALabel, std::runtime_error("unknown exception"));
    }
}

} // namespace tarvo
