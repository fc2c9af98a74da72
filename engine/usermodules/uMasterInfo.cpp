#include "engine/usermodules/uMasterInfo.h"

#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <string>
#include <type_traits>

#include "core/files/uFiles.h"
#include "core/ini/uColorSets.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/model/uGlobals.h"
#include "core/model/uSDKEvt.h"
#include "core/services/uRealTimeThread.h"
#include "core/services/uSDKHost.h"
#include "engine/modules/uAudioChannels.h"
#include "engine/usermodules/uUserModuleAudioFiles.h"
#include "engine/usermodules/uUserModuleDrawing.h"
#include "engine/usermodules/uUserModuleFrames.h"
#include "engine/usermodules/uUserModuleObjects.h"
#include "engine/usermodules/uUserModuleRef.h"
#include "engine/usermodules/uUserModuleServices.h"
#include "engine/usermodules/uUserModuleSettings.h"
#include "primitives/uPixelOps.h"

namespace tarvo {

namespace {

// Zeroed at start, so every function entry is null until InitMasterInfo has run once.
TSDKMasterInfo gMasterInfo{};
// Held by a fill and by the three setters, so a fill never sees a half-copied callback table.
// Readers of gMasterInfo do not take it.
std::mutex gFillGuard;
TSDKDeviceCallbacks gDeviceCallbacks;
TSDKGlobalArrayCallbacks gGlobalArrayCallbacks;
TSDKDialogCallbacks gDialogCallbacks;

// ---- Binding a host routine to an entry, with its shape checked ----------
// The table's types use the contract's own records, the host's routines its
// own classes; the two must agree in every argument's width and register class.
template <class A, class B>
constexpr bool
    SameSlot = sizeof(A) == sizeof(B) && std::is_floating_point_v<A> == std::is_floating_point_v<B>;

// sizeof cannot be applied to void, so void results are sorted out first: void matches only void,
// and other results are compared like an argument.
template <class A, class B> constexpr bool SameResult() {
    if constexpr (std::is_void_v<A> || std::is_void_v<B>)
        return std::is_void_v<A> && std::is_void_v<B>;
    else
        return SameSlot<A, B>;
}

// The general case is a mismatch; only a pair of plain function pointers reaches the comparison
// below.
template <class F, class G> struct TSameShape : std::false_type {};
template <class R1, class... A1, class R2, class... A2> struct TSameShape<R1 (*)(A1...), R2 (*)(A2...)> {
    // The argument counts are compared first because the fold needs two packs of equal length and
    // would not compile otherwise. With no arguments the fold is true and the result type alone
    // decides. A pointer to a contract record matches a pointer to a host class, while a float
    // against a 32-bit integer fails although both take four bytes.
    static constexpr bool value = [] {
        if constexpr (sizeof...(A1) != sizeof...(A2))
            return false;
        else
            return SameResult<R1, R2>() && (SameSlot<A1, A2> && ...);
    }();
};

// The cast goes through a neutral function pointer type and changes only the type, not the
// address. After it the compiler can no longer notice a wrong signature, so the assertion before
// it is the one check a binding gets.
template <class Entry, class F> Entry Bind(F routine) {
    static_assert(TSameShape<Entry, F>::value, "host routine does not match the entry's shape");
    return reinterpret_cast<Entry>(reinterpret_cast<void (*)()>(routine));
}
// Needs a record named MI in scope. The entry type is read from the field itself, so changing a
// field's signature in the contract stops the build at each routine that no longer fits. An
// overloaded routine cannot be named here, since its type could not be deduced.
#define SERVE(field, routine) MI.field = Bind<decltype(MI.field)>(&routine)

// ---- Stand-ins for entries served by later parts of the program ---------
template <size_t N> struct TEntryName {
    // N counts the closing zero of the literal, so the copy is a complete C string: OpenDialog
    // takes 11 characters. Being a template argument, the text makes a separate TUnserved type for
    // each field name.
    char text[N];
    constexpr TEntryName(const char (&s)[N]) {
        for (size_t i = 0; i < N; ++i)
            text[i] = s[i];
    }
};

// Raised by ForgetUnservedWarnings: each stand-in speaks once per value.
std::atomic<uint32_t> gUnservedEpoch{1};

template <TEntryName Name, class F> struct TUnserved;
template <TEntryName Name, class R, class... A> struct TUnserved<Name, R (*)(A...)> {
    // Has the exact signature of its entry, so it needs no cast. The arguments are ignored and the
    // result is a value-initialized R, which is zero for a number and null for a pointer.
    static R Call(A...) {
        // One counter per entry name and signature. It starts at 0 and the epoch at 1, so the
        // first call warns.
        static std::atomic<uint32_t> saidIn{0};
        const uint32_t epoch = gUnservedEpoch.load();
        // The exchange stores the epoch and returns the old value in one step: when several
        // threads make the first call together, one of them sees the old value and warns, the
        // others stay silent.
        if (saidIn.exchange(epoch) != epoch)
            TraceWarning(std::string("Host service not available yet : ") + Name.text);
        if constexpr (!std::is_void_v<R>) return R{};
    }
};
// The field name serves twice, as the member to set and, turned into text, as the name shown in
// the warning.
#define UNSERVED(field) MI.field = &TUnserved<#field, decltype(MI.field)>::Call
// Expands to an if and else without braces, and the semicolon at the place of use ends the else
// branch. Use it as a statement of its own, not as the body of another if.
#define DIALOG_ENTRY(field)                                                                                  \
    if (gDialogCallbacks.field)                                                                              \
        MI.field = gDialogCallbacks.field;                                                                   \
    else                                                                                                     \
        UNSERVED(field)

// ---- Colour converters of the frame services ------------------------------
uint32_t HostColorToPixel(uint32_t AColor) {
    // A plain function with uint32_t in and out, so that SERVE has one address to bind.
    return AlphaColorToPixel(AColor);
}
uint32_t HostPixelToColor(uint32_t APixel) {
    return PixelToAlphaColor(APixel);
}

// Writes into the record it is given, which InitMasterInfo passes as a private copy; a field not
// assigned here keeps its earlier value. It reads the callback tables, so the caller must hold
// gFillGuard.
void FillMasterInfo(TSDKMasterInfo& MI) {
    const TTarvoSettings& S = TarvoSettings;
    MI.BlocSize = S.BLOC;
    MI.NSApplication = 0; // no application object to hand out on this platform
    SERVE(RepaintPanel, SDKRepaintPanel);
    SERVE(GetTarvoMainWindow, SDKGetTarvoMainWindow);
    SERVE(GetNSView, SDKGetNSView);
    SERVE(AddSettingsLineCaption, SDKAddSettingsLineCaption);
    SERVE(AddSettingsLineColor, SDKAddSettingsLineColor);
    SERVE(AddSettingsLineBoolean, SDKAddSettingsLineBoolean);
    SERVE(AddSettingsLineInteger, SDKAddSettingsLineInteger);
    SERVE(GetTarvoColor, GetTarvoColor);
    SERVE(SendTarvoMsg, SDKSendTarvoMsg);

    // The shape check sees widths and register classes, not meaning: two routines with the same
    // shape bound to each other's entries would still compile. Compare both names when adding a
    // line.
    SERVE(CopyEVT, CopyEVT);
    SERVE(CompareEVT, CompareEVT);
    SERVE(ConcatEvents, ConcatEvents);
    SERVE(ShiftEvent, ShiftEvent);
    SERVE(SetEVTSize, SetEVTSize);
    SERVE(SetEVTMaxSize, SetEVTMaxSize);
    SERVE(DestroyEVT, DestroyEVT);
    SERVE(CreateEVT, CreateEVT);
    SERVE(GetEVTSize, GetEVTSize);
    SERVE(SetEVTData, SetEVTData);
    SERVE(GetEVTData, GetEVTData);
    SERVE(SetEVTArrayData, SetEVTArrayData);
    SERVE(GetEVTArrayData, GetEVTArrayData);
    SERVE(SetEVTPointer, SetEVTPointer);
    SERVE(GetEVTPointer, GetEVTPointer);
    // These slots are null, unlike unserved entries, which can be called and only warn.
    MI.NotUsed_SetEVTArrayPointer = nullptr;
    MI.NotUsed_GetEVTArrayPointer = nullptr;
    SERVE(SetEVTArrayMIDI, SetEVTArrayMIDI);
    SERVE(GetEVTArrayMIDI, GetEVTArrayMIDI);
    SERVE(SetEVTPAnsiChar, SetEVTPAnsiChar);
    SERVE(GetEVTPAnsiChar, GetEVTPAnsiChar);
    SERVE(GetEVTDataAddr, GetEVTDataAddr);
    SERVE(MoveBLOC, MoveBLOC);
    SERVE(AddEVT3, AddEVT3);
    SERVE(AddEVT2, AddEVT2);
    SERVE(SubEVT3, SubEVT3);
    SERVE(SubEVT2, SubEVT2);
    SERVE(MultEVT3, MultEVT3);
    SERVE(MultEVT2, MultEVT2);
    SERVE(MultEVT1, MultEVT1);
    SERVE(DivEVT3, DivEVT3);
    SERVE(ModEVT3, ModEVT3);
    SERVE(PowerEVT3, PowerEVT3);
    SERVE(ExpEVT1, ExpEVT1);
    SERVE(SqrtEVT1, SqrtEVT1);
    SERVE(MaxEVT1, MaxEVT1);
    SERVE(MinEVT1, MinEVT1);
    SERVE(MaxEVT3, MaxEVT3);
    SERVE(MinEVT3, MinEVT3);
    SERVE(ThreshEVT2, ThreshEVT2);
    SERVE(ThreshEVT1, ThreshEVT1);
    SERVE(MixMIDIEVT3, MixMIDIEVT3);
    SERVE(MixMIDIEVT2, MixMIDIEVT2);
    SERVE(FadeInAudioEVT, FadeInAudioEVT);
    SERVE(FadeOutAudioEVT, FadeOutAudioEVT);
    SERVE(ClearAudioEVT, ClearAudioEVT);

    SERVE(CreateAudioFile, SDKCreateAudioFile);
    SERVE(DestroyAudioFile, SDKDestroyAudioFile);
    SERVE(GetSampleAudioFile, SDKGetSampleAudioFile);
    SERVE(GetBlocSampleAudioFile, SDKGetBlocSampleAudioFile);
    SERVE(GetSizeAudioFile, SDKGetSizeAudioFile);
    SERVE(GetChannelsAudioFile, SDKGetChannelsAudioFile);
    SERVE(GetSampleRateAudioFile, SDKGetSampleRateAudioFile);
    SERVE(GetBitPerSampleAudioFile, SDKGetBitPerSampleAudioFile);
    SERVE(LoadInMemoryAudioFile, SDKLoadInMemoryAudioFile);
    SERVE(LoadStayOnDiskAudioFile, SDKLoadStayOnDiskAudioFile);
    SERVE(GetPeaksAudioFile, SDKGetPeaksAudioFile);
    SERVE(SaveToDiskAudioFile, SDKSaveToDiskAudioFile);
    SERVE(SetChannelsAudioFile, SDKSetChannelsAudioFile);
    SERVE(SetSizeAudioFile, SDKSetSizeAudioFile);
    SERVE(SetSampleAudioFile, SDKSetSampleAudioFile);
    SERVE(ClearAudioFile, SDKClearAudioFile);

    SERVE(LinearInterpolation, LinearInterpolation);
    SERVE(CubicInterpolation, CubicInterpolation);
    SERVE(SplineInterpolation, SplineInterpolation);
    // Chosen at each fill: a callback set after this point is not seen until the record is filled
    // again.
    DIALOG_ENTRY(OpenDialog);
    DIALOG_ENTRY(SaveDialog);
    SERVE(FindFile, FindFile);
    // The path and text entries point into the settings' own strings and are not copies. When such
    // a string is assigned again its buffer may move, so the record must be refilled before a
    // library reads the entry.
    MI.SoundPathAnsi = S.SoundPathAnsi.c_str();
    MI.UserLibraryPathAnsi = S.PatchPathAnsi.c_str();
    MI.CurrentWorkspacePathAnsiDummy = nullptr;
    MI.CurrentPatchPathAnsiDummy = nullptr;
    MI.RecordPathAnsi = S.RecordPathAnsi.c_str();
    SERVE(sTrace, sTrace);
    SERVE(iTrace, iTrace);
    SERVE(fTrace, fTrace);
    SERVE(TraceLogAnsi, TraceLogAnsi);
    SERVE(TraceErrorAnsi, TraceErrorAnsi);
    SERVE(SmoothTPrecision, SmoothTPrecision);
    SERVE(SmoothEvent, SmoothEvent);
    SERVE(MultEVT2Audio, MultEVT2Audio);
    MI.MAX_AUDIO_INPUTS = 256;
    MI.MAX_AUDIO_OUTPUTS = 256;
    MI.MAX_MIDI_DEVICES = 64;
    MI.MAX_AUDIO_CHANNELS = 144;
    SERVE(SetListBoxCommatext, SDKSetListBoxCommatext);
    MI.TempPathAnsi = S.TempPathAnsi.c_str();
    if (gDeviceCallbacks.AudioDeviceIOCallback)
        MI.AudioDeviceIOCallback = gDeviceCallbacks.AudioDeviceIOCallback;
    else
        UNSERVED(AudioDeviceIOCallback);
    if (gDeviceCallbacks.midiDeviceCallback)
        MI.midiDeviceCallback = gDeviceCallbacks.midiDeviceCallback;
    else
        UNSERVED(midiDeviceCallback);
    if (gDeviceCallbacks.midiSysexDeviceCallback)
        MI.midiSysexDeviceCallback = gDeviceCallbacks.midiSysexDeviceCallback;
    else
        UNSERVED(midiSysexDeviceCallback);
    SERVE(SetParamCaption, SDKSetParamCaption);
    SERVE(GetTranslation, TranslateForModule);
    SERVE(TraceWarningAnsi, TraceWarningAnsi);
    SERVE(SetParamVisible, SDKSetParamVisible);
    SERVE(RepaintParam, SDKRepaintParam);
    SERVE(GetSamplerate, SDKGetSamplerate);
    SERVE(GetVStTimeInfo, SDKGetVStTimeInfo);
    MI.GloballApplicationPathAnsi = S.ApplicationPathAnsi.c_str();
    MI.CreatePlugInsTree = nullptr;
    SERVE(NotifyTarvo, SDKNotifyTarvo);
    SERVE(TraceSplashAnsi, TraceSplashAnsi);
    DIALOG_ENTRY(DialogConfirmationYesNoCancel);
    DIALOG_ENTRY(DialogConfirmationYesNo);
    DIALOG_ENTRY(DialogInformationOk);
    DIALOG_ENTRY(DialogConfirmationOKCancel);
    // A 32-bit atomic has the layout of the plain integer libraries read.
    static_assert(sizeof(TarvoSettings.NeedAllNotesOff) == sizeof(int32_t));
    // Libraries get the address of the live flag, not its value, so changes after the fill show
    // without a refill. TarvoSettings is named directly because S is const and reinterpret_cast
    // cannot remove that.
    MI.NeedAllNotesOff = reinterpret_cast<int32_t*>(&TarvoSettings.NeedAllNotesOff);
    // Also the address of the settings' own object. The cast checks nothing, so the host's event
    // and the contract's record must keep the same layout.
    MI.AllNoteOffEvent = reinterpret_cast<PTSDKEVT>(&TarvoSettings.MIDIAllNoteOffEvent);
    SERVE(DrawPoint, SDKDrawPoint);
    SERVE(DrawLine, SDKDrawLine);
    SERVE(DrawPolyLine, SDKDrawPolyLine);
    SERVE(FillRect, SDKFillRect);
    SERVE(FillText, SDKFillText);
    SERVE(AddSettingsLineFloat, SDKAddSettingsLineFloat);
    MI.PlugInsPathAnsi = S.PlugInsPathAnsi.c_str();
    SERVE(SetEVTColor, SetEVTColor);
    SERVE(GetEVTColor, GetEVTColor);
    SERVE(FillPolyLine, SDKFillPolyLine);
    SERVE(StopRecord, SDKStopRecord);
    SERVE(ProcessRecord, SDKProcessRecord);
    SERVE(AddCommand, SDKAddCommand);
    SERVE(AddCommandSeparator, SDKAddCommandSeparator);
    SERVE(AddSettingsLineCombobox, SDKAddSettingsLineCombobox);
    SERVE(NeedRemoteUpdate, SDKNeedRemoteUpdate);
    MI.TarvoVersionAnsi = S.TarvoVersionAnsi.c_str();
    SERVE(SetParamValueText, SDKSetParamValueText);
    SERVE(GetTimeMs, GetTimeMs);
    SERVE(SetWindowClientSize, SDKSetWindowClientSize);
    SERVE(CreateWindow, SDKCreateWindow);
    SERVE(DestroyWindow, SDKDestroyWindow);
    SERVE(ShowWindow, SDKShowWindow);
    SERVE(HideWindow, SDKHideWindow);
    SERVE(SetWindowCaption, SDKSetWindowCaption);
    SERVE(AudioQueryToNbChannels, ChannelCountFromListIndex);
    SERVE(AudioQueryChannelNamesAnsi, AudioChannelCaptionAnsi);
    MI.AudioQueryChannelListAnsi = S.AudioQueryModulesListAnsi.c_str();
    MI.TarvoSaveVersion = 124;
    SERVE(PathClear, SDKPathClear);
    SERVE(PathMoveTo, SDKPathMoveTo);
    SERVE(PathLineTo, SDKPathLineTo);
    SERVE(PathDraw, SDKPathDraw);
    SERVE(PathFill, SDKPathFill);
    SERVE(PathClose, SDKPathClose);
    SERVE(SetEVTNbLines, SetEVTNbLines);
    SERVE(PatchIsRunning, SDKPatchIsRunning);
    SERVE(PathQuadCurveTo, SDKPathQuadCurveTo);
    SERVE(GetEVTNbLines, GetEVTNbLines);
    MI.TarvoVersionType = 0;
    MI.TarvoLanguageAnsi = S.TarvoLanguageAnsi.c_str();
    MI.AudioQueryTitleAnsi = S.AudioQueryTitleAnsi.c_str();
    MI.BlocSizeListAnsi = S.BlocSizeListAnsi.c_str();
    MI.BlocSizeDefaultIndex = 2;
    SERVE(SetModuleUserName, SDKSetModuleUserName);
    SERVE(GetModuleUserName, SDKGetModuleUserName);
    SERVE(AddSettingsLineString, SDKAddSettingsLineString);
    SERVE(SetSettingValue, SDKSetSettingValue);
    SERVE(GetSettingValue, SDKGetSettingValue);
    SERVE(GetInputFrame, SDKGetInputFrame);
    SERVE(GetNewFrame, SDKGetNewFrame);
    SERVE(ClearFrame, SDKClearFrame);
    SERVE(SetOutputFrame, SDKSetOutputFrame);
    SERVE(CopyFrame, SDKCopyFrame);
    // Bound to the local wrappers above, not to the pixel routines themselves.
    SERVE(ColorToPixel, HostColorToPixel);
    SERVE(PixelToColor, HostPixelToColor);
    SERVE(ReleaseFrame, SDKReleaseFrame);
    SERVE(SetDimmerFrame, SDKSetDimmerFrame);
    DIALOG_ENTRY(DialogInputBoxAnsi);
    SERVE(RecreateParam, SDKRecreateParam);
    SERVE(PatchLoading, SDKPatchLoading);
    SERVE(GetSampleArrayAudioFile, SDKGetSampleArrayAudioFile);
    SERVE(LockPatch, SDKLockPatch);
    SERVE(unLockPatch, SDKunLockPatch);
    SERVE(ResampleAudioFile, SDKResampleAudioFile);
    SERVE(DenormalizeAudioEVT, DenormalizeAudioEVT);
    SERVE(PatchJustActivated, SDKPatchJustActivated);
    SERVE(RefreshSpeedClock, SDKRefreshSpeedClock);
    SERVE(SlowClock, SDKSlowClock);
// The same choice as DIALOG_ENTRY, made from the global array table. Both macros are undefined
// after their last use, as they make sense only where MI is in scope.
#define GA_ENTRY(field)                                                                                      \
    if (gGlobalArrayCallbacks.field)                                                                         \
        MI.field = gGlobalArrayCallbacks.field;                                                              \
    else                                                                                                     \
        UNSERVED(field)
    GA_ENTRY(GlobalArrayGetHash);
    GA_ENTRY(GlobalArraySetValueFloat);
    GA_ENTRY(GlobalArraySetValueColor);
    GA_ENTRY(GlobalArraySetValueAnsiChar);
    GA_ENTRY(GlobalArraySetValueEVT);
    GA_ENTRY(GlobalArrayGetValueFloat);
    GA_ENTRY(GlobalArrayGetValueColor);
    GA_ENTRY(GlobalArrayGetValueAnsiChar);
    GA_ENTRY(GlobalArrayGetValueEVT);
    GA_ENTRY(GlobalArrayGetAllNames);
#undef GA_ENTRY
#undef DIALOG_ENTRY
    // From here to the end each entry has a fixed host routine, so a refill produces the same
    // pointers and the comparison in InitMasterInfo leaves their bytes alone.
    SERVE(TarvoObjectSetFloat, SDKTarvoObjectSetFloat);
    SERVE(TarvoObjectSetInteger, SDKTarvoObjectSetInteger);
    SERVE(TarvoObjectSetArray, SDKTarvoObjectSetArray);
    SERVE(TarvoObjectSetMIDI, SDKTarvoObjectSetMIDI);
    SERVE(TarvoObjectSetColor, SDKTarvoObjectSetColor);
    SERVE(TarvoObjectSetArrayColor, SDKTarvoObjectSetArrayColor);
    SERVE(TarvoObjectSetTrigger, SDKTarvoObjectSetTrigger);
    SERVE(TarvoObjectSetString, SDKTarvoObjectSetString);
    SERVE(TarvoObjectGetFloat, SDKTarvoObjectGetFloat);
    SERVE(TarvoObjectGetInteger, SDKTarvoObjectGetInteger);
    SERVE(TarvoObjectGetArray, SDKTarvoObjectGetArray);
    SERVE(TarvoObjectGetMIDI, SDKTarvoObjectGetMIDI);
    SERVE(TarvoObjectGetColor, SDKTarvoObjectGetColor);
    SERVE(TarvoObjectGetArrayColor, SDKTarvoObjectGetArrayColor);
    SERVE(TarvoObjectGetString, SDKTarvoObjectGetString);
    SERVE(TarvoObjectGetLength, SDKTarvoObjectGetLength);
    SERVE(TarvoObjectSetLength, SDKTarvoObjectSetLength);
    SERVE(TarvoObjectFind, SDKTarvoObjectFind);
    SERVE(TarvoObjectExists, SDKTarvoObjectExists);
    SERVE(TarvoObjectListHash, SDKTarvoObjectListHash);
    SERVE(LockCriticalSection, LockCriticalSection);
    SERVE(TryLockCriticalSection, TryLockCriticalSection);
    SERVE(UnLockCriticalSection, UnLockCriticalSection);
    SERVE(CreateCriticalSection, CreateCriticalSection);
    SERVE(DestroyCriticalSection, DestroyCriticalSection);
    SERVE(CreateThread, uSDKCreateThread);
    SERVE(DestroyThread, uSDKDestroyThread);
    SERVE(RestartThread, uSDKRestartThread);
    SERVE(SetTimeOutThread, uSDKSetTimeOutThread);
    SERVE(CreateEvent, uSDKCreateEvent);
    // Each of the three does what its name says (freeing or clearing an event
    // through SetEvent would leak it or wake a waiter that should sleep).
    SERVE(DestroyEvent, uSDKDestroyEvent);
    SERVE(SetEvent, uSDKSetEvent);
    SERVE(ResetEvent, uSDKResetEvent);
    SERVE(WaitForEvent, uSDKWaitForEvent);
    SERVE(GetEVTMaxSize, GetEVTMaxSize);
    SERVE(BitBlit, SDKBitBlit);
    SERVE(LockTarvoEngine, SDKLockTarvoEngine);
    SERVE(UnLockTarvoEngine, SDKUnLockTarvoEngine);
}

} // namespace

// The address is the same for the whole run and may be handed out before the first fill, but the
// entries can be called only after it.
TSDKMasterInfo* MasterInfo() {
    return &gMasterInfo;
}

void ForgetUnservedWarnings() {
    ++gUnservedEpoch;
}

// May be called repeatedly, and must be called again after a setter for its table to take effect.
// The guard is a plain mutex that is held throughout, so nothing called from here may call
// InitMasterInfo or a setter on the same thread.
void InitMasterInfo() {
    std::lock_guard<std::mutex> g(gFillGuard);
    try {
        InstallUserModuleHostHooks();
        // Device libraries read the record on their own threads (their audio
        // and MIDI callbacks): a refill writes only the bytes that change, so
        // the entries it keeps are never written under a reader.
        static_assert(std::is_trivially_copyable_v<TSDKMasterInfo>);
        // Starting from the current record keeps the fields that the fill does not assign. Filling
        // a copy also means that an exception on the way leaves the shared record as it was.
        TSDKMasterInfo fresh = gMasterInfo;
        FillMasterInfo(fresh);
        auto* to = reinterpret_cast<unsigned char*>(&gMasterInfo);
        const auto* from = reinterpret_cast<const unsigned char*>(&fresh);
        // An integer entry that goes from 512 to 256 differs in one byte, so one byte is stored;
        // an unchanged entry gets no store at all.
        for (size_t i = 0; i < sizeof(TSDKMasterInfo); ++i)
            if (to[i] != from[i]) to[i] = from[i];
    } catch (const std::exception&) {
        // The exception ends here and the function returns nothing, so the caller is not told; the
        // log entry is the only sign that the previous record is still in use.
        TraceError("InitMasterInfo failed", true);
    }
}

void SetSDKDeviceCallbacks(const TSDKDeviceCallbacks& ACallbacks) {
    std::lock_guard<std::mutex> g(gFillGuard);
    gDeviceCallbacks = ACallbacks;
}

// Stores a copy of the table, so the caller's own need not outlive the call. Dialog entries
// already in the record stay until the next fill.
void SetSDKDialogCallbacks(const TSDKDialogCallbacks& ACallbacks) {
    std::lock_guard<std::mutex> g(gFillGuard);
    gDialogCallbacks = ACallbacks;
}

// A partly filled table is fine, since GA_ENTRY tests each of its callbacks separately.
void SetSDKGlobalArrayCallbacks(const TSDKGlobalArrayCallbacks& ACallbacks) {
    std::lock_guard<std::mutex> g(gFillGuard);
    gGlobalArrayCallbacks = ACallbacks;
}

} // namespace tarvo
