/*
 * Wraps a user library as a device module. Open loads the library, makes its parameters,
 * initialises it and only then copies its instance and output exports into this object, so those
 * pointers are good just as long as the library stays loaded. Value changes from SetControl and
 * from the settings lines meet in SetParam, which writes the parameter's event and then notifies
 * the library. The settings module is built over the library on first request, so teardown deletes
 * it before the library goes.
 */
#include "engine/devices/uUserDeviceModule.h"

#include <utility>

#include "controls/base/uControlServices.h"
#include "controls/standard/uFader.h"
#include "core/ini/uFastIniFile.h"
#include "core/services/uMessages.h"
#include "engine/devices/uDeviceSettingsModule.h"

namespace tarvo {

namespace {

// A bound export under the engine's type for it (through the generic function
// type, the one conversion between function types that is meant).
template <class To, class From> To ExportAs(From f) {
    // Only the sizes are compared, so a change to the field order of one record has to be made in
    // the other too.
    static_assert(sizeof(TMIDI) == sizeof(TSDKMIDI));
    return reinterpret_cast<To>(reinterpret_cast<void (*)()>(f));
}

} // namespace

// FLibrary is set from here until the destructor resets it, which is why the methods use it
// without a null test.
TuUserDeviceModule::TuUserDeviceModule() : FLibrary(std::make_unique<TuUserLibrary>()) {}

TuUserDeviceModule::~TuUserDeviceModule() {
    if (FSettings) {
        // An inspector that borrowed the lines gives them back first.
        TControlServices& svc = ControlServices();
        bool shown = false;
        for (int32_t n = 0; !shown && n < FSettings->LengthTabFaders; ++n)
            if (TuFader* c = FSettings->ParamControl(n))
                shown = svc.IsInsideSettingsPanel && svc.IsInsideSettingsPanel(c);
        if (shown && svc.SettingsPanelForget) svc.SettingsPanelForget();
        // FSettings is already null while the delete runs, so a RefreshSettings arriving meanwhile
        // does nothing.
        delete std::exchange(FSettings, nullptr);
    }
    // The exports belong to the library about to be closed.
    FMidiSendOut = nullptr;
    FMidiSendOutArray = nullptr;
    FMidiSysexSendOut = nullptr;
    FLaserSendOut = nullptr;
    FLaserKeepAlive = nullptr;
    FLaserEmergencyStop = nullptr;
    FDMXSendOut = nullptr;
    Handle = nullptr;
    FLibrary.reset();
}

bool TuUserDeviceModule::Open(const std::string& fileName, const std::string& options) {
    TuUserLibrary& L = *FLibrary;
    if (!L.Open(fileName, {}, options)) return false;
    L.CreateParameters(0);
    L.InitModule();
    Handle = L.theModule;
    // The contract's export types and the engine's differ only in constness
    // and in the name of the MIDI record, whose layout is the same.
    FMidiSendOut = ExportAs<TMidiSendOutProc>(L.E.FMidiSendOut);
    FMidiSendOutArray = ExportAs<TMidiSendOutArrayProc>(L.E.FMidiSendOutArray);
    FMidiSysexSendOut = ExportAs<TMidiSysexSendOutProc>(L.E.FMidiSysexSendOut);
    FLaserSendOut = ExportAs<TLaserSendOutProc>(L.E.FLaserSendOut);
    FLaserKeepAlive = ExportAs<TLaserKeepAliveProc>(L.E.FLaserKeepAlive);
    FLaserEmergencyStop = ExportAs<TLaserEmergencyStopProc>(L.E.FLaserEmergencyStop);
    FDMXSendOut = ExportAs<TDMXSendOutProc>(L.E.FDMXSendOut);
    return true;
}

int32_t TuUserDeviceModule::ModuleType() const {
    return FLibrary->ModuleInfo.ModuleType;
}

std::string TuUserDeviceModule::ShortFname() const {
    return FLibrary->ShortFname;
}

// The index counts outlets as well as inputs, unlike SetControl's. With 4 parameters, -1 and 4
// both give an empty caption.
std::string TuUserDeviceModule::PortCaption(int32_t n) const {
    const auto& P = FLibrary->Params;
    return n >= 0 && static_cast<size_t>(n) < P.size() ? P[static_cast<size_t>(n)].Caption : std::string();
}

// The first input with this caption and an event wins. On false, value is left as it was; an event
// of length 0 counts as found and reads 0.
bool TuUserDeviceModule::ControlValue(const std::string& caption, float& value) const {
    for (const TUserParam& P : FLibrary->Params)
        if (P.Info.IsInput && P.Caption == caption && P.EVT) {
            value = P.EVT->Flen > 0 ? P.EVT->Pvalue[0] : 0.0f;
            return true;
        }
    return false;
}

// A control's position here is the index SetControl takes, since both skip outlets: for outlet,
// input, input, control 1 is parameter 2.
std::vector<TDeviceControl> TuUserDeviceModule::Controls() const {
    std::vector<TDeviceControl> v;
    for (const TUserParam& P : FLibrary->Params) {
        if (!P.Info.IsInput) continue;
        TDeviceControl& c = v.emplace_back();
        c.Caption = P.Caption;
        c.SavedName = P.SavedName.empty() ? P.Caption : P.SavedName;
        c.ParamType = P.Info.ParamType;
        c.InModulePanel = P.Info.IsInvisible == 0;
        c.Value = P.EVT && P.EVT->Flen > 0 ? P.EVT->Pvalue[0] : 0.0f;
    }
    return v;
}

bool TuUserDeviceModule::SetParam(size_t n, float value) {
    if (n >= FLibrary->Params.size()) return false;
    TUserParam& P = FLibrary->Params[n];
    if (!P.EVT) return false;
    // The length comes first so that element 0 exists, and the value is stored before the callback
    // so that the library reads the new one.
    P.EVT->setLen(1);
    P.EVT->Pvalue[0] = value;
    FLibrary->DeliverCallBack(TSDK_MSG_VALUE_CHANGE, P.CallBackID, 0);
    return true;
}

bool TuUserDeviceModule::SetControl(int32_t index, float value) {
    int32_t k = 0;
    for (size_t n = 0; n < FLibrary->Params.size(); ++n) {
        if (!FLibrary->Params[n].Info.IsInput) continue;
        // k advances on inputs only; a negative index matches none and ends in false.
        if (k++ != index) continue;
        const bool done = SetParam(n, value);
        RefreshSettings();
        return done;
    }
    return false;
}

TuControlBase* TuUserDeviceModule::SettingsModule() {
    if (!FSettings && FLibrary->theModule && !FLibrary->Params.empty()) {
        // The callback goes to SetParam directly, without a refresh. A negative n becomes a huge
        // size_t and fails the range test there.
        FSettings = new TuDeviceSettingsModule(
            *FLibrary, [this](int32_t n, float v) { SetParam(static_cast<size_t>(n), v); });
        FSettings->CreateModule();
    }
    return FSettings;
}

void TuUserDeviceModule::SetBlocSize(int32_t ASize) {
    FLibrary->SetBlocSize(ASize);
}

void TuUserDeviceModule::RefreshSettings() {
    if (FSettings) FSettings->Refresh();
}

void TuUserDeviceModule::SaveData(TFastIniFile& ini, const std::string& name) {
    FLibrary->SaveChunk(ini, name, false);
}

void TuUserDeviceModule::LoadData(TFastIniFile& ini, const std::string& name) {
    FLibrary->ReadChunk(ini, name);
}

void TuUserDeviceModule::PostToModule(intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    TuMessagesHandler* main = MessagesHandler(qtMain);
    if (!main) return;
    TuUserLibrary* lib = FLibrary.get();
    main->uPostMessage(lib, lib, MakeCallBack<&TuComponent::CallBack>(lib), Msg, WParam, LParam, 0);
}

std::unique_ptr<TuDeviceModule> LoadUserDeviceLibrary(const std::string& fileName, const std::string& options) {
    auto m = std::make_unique<TuUserDeviceModule>();
    if (!m->Open(fileName, options)) return nullptr;
    return m;
}

} // namespace tarvo
