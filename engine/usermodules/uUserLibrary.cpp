/*
 * Takes one native library through its life and forwards the host's calls to it. Open checks and
 * loads the file, binds its entry points into E and has the library create its instance,
 * theModule. CreateParameters then fills Params, and InitModule comes last because it looks at
 * those parameters. The forwarding methods call the library only when theModule and the entry they
 * need are both there. State records how far Open came, and the destructor relies on it.
 */
#include "engine/usermodules/uUserLibrary.h"

#include "core/base/uStringsUtils.h"
#include "core/files/uFiles.h"
#include "core/ini/uTranslate.h"
#include "core/model/uGlobals.h"
#include "engine/usermodules/uMasterInfo.h"
#include "engine/usermodules/uUserModuleFiles.h"

namespace tarvo {

namespace {

std::string Text(const char* s) {
    // A std::string must not be built from a null pointer, and a library may leave any text of its
    // records null.
    return s ? std::string(s) : std::string();
}

std::string Trimmed(const char* s) {
    return TrimControls(Text(s));
}

// An entry by its plain name, else with a leading "_"; nil when neither exists.
void* FindEntry(TLibHandle AHandle, const std::string& AName) {
    void* p = FindLibrarySymbol(AHandle, AName);
    return p ? p : FindLibrarySymbol(AHandle, "_" + AName);
}

} // namespace

TuUserLibrary::TuUserLibrary(TuComponent* AOwner) : TuComponent(AOwner) {
    Component = this;
}

TuUserLibrary::~TuUserLibrary() {
    // State leaves ulsNone when Open ends, whether it succeeded or failed, so an object that was
    // never opened has nothing to release.
    if (State == ulsNone) return;
    TraceLog("Destroy User Module : " + GetDebugName() + ", OptionalFileName : " + OptionalFileName +
                 ", OptionalContent : " + OptionalContent,
             false);
    if (theModule) {
        // The editor is closed while the instance it belongs to still exists. An exception ends
        // only this guard; the cleanup below still runs.
        Guarded("PrepareDestroy", [&] {
            if (E.FCloseEditor) E.FCloseEditor(theModule);
            if (E.FDestroy) E.FDestroy(theModule);
        });
    }
    // The order matters: the library was given the addresses of the events in FOwnEvents, so they
    // are freed only after its Destroy, and its code is unloaded last.
    Guarded("Destroy", [&] {
        theModule = nullptr;
        ChunkStream.reset();
        ModuleInfo.CheckCode = 0;
        FOwnEvents.clear();
        FreeDynamicLibrary(FDLLHandle);
        FDLLHandle = nullptr;
    });
    TraceLog("Destroy User Module ok", false);
}

std::string TuUserLibrary::GetDebugName() const {
    std::string s = ShortFname + " ";
    if (!ShortOptionalString.empty()) s += " " + ShortOptionalString + " ";
    return s;
}

// Gives a useful answer only after CreateParameters, since it reads the first caption. FileName
// stays empty until Open succeeds, so an empty wrapper name in the settings cannot match an
// unopened library.
bool TuUserLibrary::IsInvalidPlugin() const {
    return !FileName.empty() && FileName == TarvoSettings.PluginWrapperFileName &&
           !KioskPolicy.ModeNoPlugin.IsOn() && Params.size() >= 3 && Params[0].Caption == "invalid";
}

void TuUserLibrary::Bind() {
// For Create this looks up "Create" or "_Create" and stores it in E.FCreate as a TSDKCreate. The
// same list declares the fields, so a new entry is added in one place. A missing entry stays null,
// which is why callers test before each call.
#define TARVO_BIND_ENTRY(name) E.F##name = reinterpret_cast<TSDK##name>(FindEntry(FDLLHandle, #name));
    TARVO_USER_MODULE_ENTRIES(TARVO_BIND_ENTRY)
#undef TARVO_BIND_ENTRY
    if (!E.FReset) E.FReset = reinterpret_cast<TSDKReset>(FindEntry(FDLLHandle, "ResetModule"));
}

// Every failing step stores its reason in State before returning false. FileName, Caption and
// Query are filled only when an instance exists.
bool TuUserLibrary::Open(const std::string& FName, const std::string& OptionalString1,
                         const std::string& OptionalString2, int32_t QIdx1, int32_t QIdx2) {
    QueryIdx1 = QIdx1;
    QueryIdx2 = QIdx2;
    OptionalFileName = OptionalString1;
    OptionalContent = OptionalString2;
    ShortFname = getUserModuleStringInfo(FName);
    ShortOptionalString = OptionalString1.empty() ? std::string() : getUserModuleStringInfo(OptionalString1);
    if (!uFileExists(FName)) {
        TraceError(Translate("error_file_not_found") + "/nfile :" + FName, true);
        State = ulsNotFound;
        return false;
    }
    // Native code runs with every right of the program: only what the bundle,
    // the user's module folder and the add-ons hold is ever opened.
    const TuTrustedModuleFolders trusted;
    if (!trusted.IsTrusted(FName)) {
        TraceError("user module library outside the module folders, not loaded/nfile : " + FName, true);
        State = ulsUntrusted;
        return false;
    }
    // An empty text means no objection; any other text becomes part of the error. This has to come
    // before LoadDynamicLibrary, because loading a library already runs its initialisers.
    if (const std::string risk = trusted.LibraryRisk(FName); !risk.empty()) {
        TraceError("user module library not loaded: " + risk + "/nfile : " + FName, true);
        State = ulsUntrusted;
        return false;
    }
    TraceLog("Create User Module : " + uFileExtractName(FName), false);
    TraceLog("Full path          : " + FName, false);
    theModule = nullptr;
    try {
        FDLLHandle = LoadDynamicLibrary(FName);
        if (!FDLLHandle) {
            TraceLog("usermodule library handle is null :" + GetDebugName(), false);
            State = ulsUnloaded;
            return false;
        }
        Bind();
        // A library that does not export GetSDKVersion counts as version 1 and faces the same
        // minimum below.
        SDKversion = 1;
        if (E.FGetSDKVersion) {
            TraceLog("  Call FGetSDKVersion", false);
            SDKversion = E.FGetSDKVersion();
            TraceLog("  SDKVersion : " + std::to_string(SDKversion), false);
        }
        if (SDKversion < TSDK_MIN_VERSION) {
            TraceError(Translate("error_incompatible_version") + " : " + FName, true);
            // The library stays loaded on this path; the destructor frees the handle, as State is
            // no longer ulsNone.
            State = ulsWithoutInstance;
            return false;
        }
        DumpBindings(FName);
        if (!E.FCreate) {
            // No return is needed here: theModule is still null, so the test after the try block
            // ends the creation.
            TraceError("Can't find the Create procedure/nfile : " + FName, true);
        } else {
            InitMasterInfo();
            if (!OptionalString1.empty())
                TraceLog("  Call FCreate with optional string 1 : " + OptionalString1, false);
            if (!OptionalString2.empty())
                TraceLog("  Call FCreate with optional string 2 : " + OptionalString2, false);
            if (!OptionalString1.empty() && !OptionalString2.empty()) TraceLog("  Call Create", false);
            // An exception in Create is traced and does not leave the guard; whether creation
            // worked is decided later by theModule alone.
            Guarded("Create", [&] {
                E.FCreate(&theModule, OptionalString1.c_str(), 0, MasterInfo(), OptionalString2.c_str());
            });
            TraceLog("  FCreate OK", false);
            ModuleInfo = TSDKModuleInfo{};
            // Stores the address of the TUserModuleRef part, which can differ from this because
            // the class has two bases. Code that reads it back must use the same type.
            ModuleInfo.TarvoUserModule = static_cast<TUserModuleRef*>(this);
            ModuleInfo.CheckCode = TSDK_CHECK_CODE;
            TraceLog("  Call FGetModuleInfo", false);
            // An exception here reaches the catch below, but theModule is already set, so Open
            // carries on with the fields filled so far.
            if (E.FGetModuleInfo && theModule) E.FGetModuleInfo(theModule, MasterInfo(), PModuleInfo);
            DontNeedProcess = ModuleInfo.DoNotProcess != 0;
        }
        DumpModuleInfo();
    } catch (const std::exception& e) {
        TraceExceptionProcArg(GetDebugName(), "CreateUserModule", e);
    }
    if (!theModule) {
        TraceError("Create procedure failed in :" + GetDebugName(), true);
        State = ulsWithoutInstance;
        return false;
    }
    FileName = FName;
    Caption = Trimmed(ModuleInfo.Name);
    // HasQuery looks at these trimmed copies, so a label that trimming leaves empty asks no
    // question.
    Query.QueryListCaption = Trimmed(ModuleInfo.QueryListString);
    Query.QueryListValues = Trimmed(ModuleInfo.QueryListValues);
    Query.QueryListDefaultIdx = ModuleInfo.QueryListDefaultIdx;
    Query.QueryLabel1 = Trimmed(ModuleInfo.QueryLabel1);
    Query.QueryDefaultValue1 = ModuleInfo.QueryDefaultValue1;
    Query.QueryMaxValue1 = ModuleInfo.QueryMaxValue1;
    Query.QueryMinValue1 = ModuleInfo.QueryMinValue1;
    Query.QueryLabel2 = Trimmed(ModuleInfo.QueryLabel2);
    Query.QueryDefaultValue2 = ModuleInfo.QueryDefaultValue2;
    Query.QueryMaxValue2 = ModuleInfo.QueryMaxValue2;
    Query.QueryMinValue2 = ModuleInfo.QueryMinValue2;
    State = ulsCreated;
    return true;
}

void TuUserLibrary::CreateParameters(int32_t ANumOfParamsCreatedByDefault, const TMakeControl& AMakeControl) {
    if (!theModule) return;
    const std::string dbg = GetDebugName();
    const bool hasQuery = Query.HasQuery();
    // Runs before the count is taken, so the library knows the answers by then and can still
    // change ModuleInfo, from which the count may be read.
    if (hasQuery && E.FAfterQuery) {
        TraceLog("  Call FAfterQuery " + dbg, false);
        E.FAfterQuery(theModule, MasterInfo(), PModuleInfo, QueryIdx1, QueryIdx2);
    }
    if (hasQuery && E.FGetNumberOfParams) {
        TraceLog("  Call FGetNumberOfParams " + dbg, false);
        NumberOfParams = E.FGetNumberOfParams(theModule, QueryIdx1, QueryIdx2);
    } else {
        NumberOfParams = ModuleInfo.NumberOfParams;
    }
    // A negative count would turn into a huge size in the reserve below.
    if (NumberOfParams < 0) NumberOfParams = 0;
    if (IsConsoleTraceOn()) ConsoleTrace(" NumberOfParams = " + std::to_string(NumberOfParams));
    NumOfParamsCreatedByDefault = ANumOfParamsCreatedByDefault;
    TraceLog("  Prepare loop for FGetParamInfo " + dbg, false);
    Params.clear();
    // With the room reserved, the entries do not move while the loop adds more, so a parameter
    // passed to AMakeControl keeps its address.
    Params.reserve(static_cast<size_t>(NumberOfParams));
    for (int32_t n = 0; n < NumberOfParams; ++n) {
        // The record is shared by all rounds and is reset each time, so a field the library leaves
        // alone holds a default and not the previous parameter's value. A CallbackID of -1 means
        // that the position is used.
        ParamInfo = TSDKParamInfo{};
        ParamInfo.CallbackID = -1;
        ParamInfo.DisplayOrder = -1;
        ParamInfo.VisibleByDefault = -1;
        ParamInfo.MaxValue = 1.0f;
        if (E.FGetParamInfo) E.FGetParamInfo(theModule, n, &ParamInfo);
        Params.emplace_back();
        MakeParam(n, AMakeControl);
    }
    TraceLog("  End loop for FGetParamInfo " + dbg, false);
}

void TuUserLibrary::MakeParam(int32_t n, const TMakeControl& AMakeControl) {
    TUserParam& P = Params[size_t(n)];
    P = TUserParam{};
    P.Info = ParamInfo;
    P.Caption = Trimmed(ParamInfo.Caption);
    P.Symbol = Text(ParamInfo.Symbol);
    P.Format = Text(ParamInfo.Format);
    P.ListBoxStrings = Text(ParamInfo.ListBoxStrings);
    P.TextValue = Text(ParamInfo.TextValue);
    P.SavedName = Text(ParamInfo.SavedName);
    P.SeparatorCaption = Text(ParamInfo.SeparatorCaption);
    P.FileNameFilter = Text(ParamInfo.FileNameFilter);
    DumpParam(P);
    const int32_t p = n + NumOfParamsCreatedByDefault;
    // With 3 host-made controls, parameter 2 has position 5 and by default reports with id 5;
    // DeliverCallBack takes the 3 off again, so the library sees 2.
    P.CallBackID = ParamInfo.CallbackID != -1 ? ParamInfo.CallbackID : p;
    if (AMakeControl) {
        P.EVT = AMakeControl(p, P);
    } else {
        auto ev = std::make_unique<TEVT>(this, 1);
        ev->setLen(1);
        ev->Pvalue[0] = ParamInfo.DefaultValue;
        // Events are added and not replaced: when a parameter is made again, its earlier event
        // lives until the destructor, so an address the library still holds stays valid.
        P.EVT = FOwnEvents.emplace_back(std::move(ev)).get();
    }
    if (E.FSetEventAddress) E.FSetEventAddress(theModule, n, reinterpret_cast<PTSDKEVT>(P.EVT));
    // The second way to hand over the event: the library may name a variable of its own, which
    // must still exist at this point.
    if (ParamInfo.EventPtr) *ParamInfo.EventPtr = reinterpret_cast<PTSDKEVT>(P.EVT);
}

void TuUserLibrary::RecreateParam(int32_t n, const TSDKParamInfo& AInfo, const TMakeControl& AMakeControl) {
    if (!theModule || n < 0 || size_t(n) >= Params.size()) return;
    // MakeParam reads the member and not an argument, so the new description has to be copied
    // there first.
    ParamInfo = AInfo;
    MakeParam(n, AMakeControl);
}

void TuUserLibrary::InitModule() {
    if (theModule && E.FInitModule) {
        TraceLog("  Call FInitModule", false);
        Guarded("InitModule", [&] { E.FInitModule(theModule, MasterInfo(), PModuleInfo); });
    }
    // The option came with version 701005; older libraries always took part.
    if (!E.FGetSDKVersion || SDKversion < SDKVersionPresetOption) ModuleInfo.CanBeSavedInPreset = -1;
    // Read after InitModule, because the library can still change the option there. The -1 set for
    // older versions counts as yes: 701004 takes part whatever it reported, while 701005 with 0
    // stays out.
    SavedInPreset = ModuleInfo.CanBeSavedInPreset != 0;
    if (IsInvalidPlugin()) TraceError("plug-in not found or invalid/nplug-in : " + OptionalFileName, true);
}

void TuUserLibrary::Process() {
    // An exception is traced and dropped, so the next call enters the library again.
    if (theModule && E.FProcess) Guarded("Process", [&] { E.FProcess(theModule); });
}

void TuUserLibrary::ProcessVideo() {
    if (theModule && E.FProcessVideo) Guarded("ProcessVideo", [&] { E.FProcessVideo(theModule); });
}

bool TuUserLibrary::DeliverCallBack(intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (IsDestroyed() || !theModule || !E.FCallBack) return false;
    // UserModuleLoadChunkId (0xFABD07F) lies above HostCallBackIdBase (0xF000000), so a chunk
    // message is refused here even when this method is called directly.
    if (WParam == VideoInletCallBackId || WParam >= HostCallBackIdBase) return false;
    TMessage mess{Msg, WParam - NumOfParamsCreatedByDefault, LParam, 0};
    Guarded("CallBack", [&] { E.FCallBack(theModule, &mess); });
    // True even when the library threw: the message counts as taken, and CallBack does not pass it
    // on to TuComponent.
    return true;
}

void TuUserLibrary::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (IsDestroyed()) return;
    // Tested first, since DeliverCallBack would refuse this id and the message would end in the
    // base class.
    if (WParam == UserModuleLoadChunkId) {
        LoadChunk(LParam == 1);
        return;
    }
    if (!DeliverCallBack(Msg, WParam, LParam)) TuComponent::CallBack(Sender, Msg, WParam, LParam);
}

void TuUserLibrary::SetBlocSize(int32_t ASize) {
    // The table serves the whole process, so it is refilled even when this object has no instance.
    InitMasterInfo();
    if (theModule && E.FOnBlocSizeChange) E.FOnBlocSizeChange(theModule, ASize);
}

void TuUserLibrary::SetSamplerate(double ASampleRate) {
    if (theModule && E.FOnSampleRateChange) E.FOnSampleRateChange(theModule, ASampleRate);
}

void TuUserLibrary::Randomize() {
    TraceLog("  Call FRandomize " + GetDebugName(), false);
    if (theModule && E.FRandomize) E.FRandomize(theModule);
}

void TuUserLibrary::Reset() {
    TraceLog("  Call FReset " + GetDebugName(), false);
    // FReset may point to the library's "ResetModule", which Bind takes when there is no "Reset".
    if (theModule && E.FReset) E.FReset(theModule);
}

TuUserLibrary* UserLibraryOf(const TSDKModuleInfo* AInfo) {
    // The cast is not checked: it relies on the module behind AInfo being a TuUserLibrary. A null
    // result stays null.
    return static_cast<TuUserLibrary*>(UserModuleOf(AInfo));
}

} // namespace tarvo
