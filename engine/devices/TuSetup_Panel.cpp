/*
 * Finds the device libraries in the application's device folder, loads them as modules and puts
 * one module of each kind into a slot the engine reads. A thread may load some early; FindDevices
 * joins it, takes its results and loads the rest. DeviceLibraries owns the modules, while the
 * slots and DevicesModules hold plain pointers, so these must be emptied before a module is freed.
 * Other methods save, start and replace single devices, and work out the block counters and the
 * processor load. Facts from the block path reach the devices as posted messages.
 */
#include "engine/devices/TuSetup_Panel.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <initializer_list>
#include <mutex>
#include <stdexcept>

#include "controls/base/uControlServices.h"
#include "core/base/uBasicUtils.h"
#include "core/base/uPolicies.h"
#include "core/base/uStringsUtils.h"
#include "core/files/uFiles.h"
#include "core/ini/uMemIniFile.h"
#include "core/ini/uSaveLoad.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uAudioDriverLayout.h"
#include "core/services/uMessages.h"
#include "engine/devices/uDriverGuards.h"
#include "engine/devices/uEngineDriver.h"
#include "engine/devices/uMIDIDeviceIO.h"
#include "engine/devices/uUserDeviceModule.h"
#include "engine/usermodules/uMasterInfo.h"
#include "engine/usermodules/uUserModuleFiles.h"
#include "engine/usermodules/uUserModuleServices.h"

namespace tarvo {

namespace {

// Light goes out (DMX, Art-Net or sACN) or the video engine runs.
bool FramesMade() {
    const TLightPolicy& L = LightPolicy;
    const bool light = !KioskPolicy.ModeNoLight.IsOn() &&
                       (L.LightDMXActive.IsOn() || L.ArtNetActive.IsOn() || L.SACNActive.IsOn());
    // A kiosk mode overrides its policy: with ModeNoVideo on, an active video engine does not
    // count, and ModeNoLight does the same for the three light outputs.
    return light || (!KioskPolicy.ModeNoVideo.IsOn() && VideoPolicy.VideoActive.IsOn());
}

// The first panel made puts itself here, and only that panel takes itself out again.
std::atomic<TuSetup_Panel*> gSetupPanel{nullptr};
// Null means that StatusTicks reads GetElapsedTicks.
std::atomic<TStatusTicksClock> gTicksClock{nullptr};

std::mutex& LoaderGuard() {
    static std::mutex m;
    return m;
}
// Empty: the user-module host.
TDeviceLibraryLoader& Loader() {
    // Read and written only with LoaderGuard held. Being a local static, it is made on first use,
    // so a loader can be installed at any point of the program's start.
    static TDeviceLibraryLoader l;
    return l;
}

// The engine's callbacks in the contract's types.
void SDKAudioDeviceIOCallback(float* const* in, int32_t numIn, float* const* out, int32_t numOut, int32_t n) {
    AudioDeviceIOCallback(in, numIn, out, numOut, n);
}
void SDKMidiDeviceCallback(int32_t deviceID, double TimeStamp, TSDKMIDI Code) {
    // The message is rebuilt field by field, as the contract and the engine each have their own
    // type for it.
    MidiDeviceCallback(deviceID, TimeStamp, TMIDI{Code.Channel, Code.Msg, Code.Data1, Code.Data2});
}
void SDKMidiSysexDeviceCallback(int32_t deviceID, double TimeStamp, uint8_t* SysEx, int32_t Size) {
    MidiSysExDeviceCallback(deviceID, TimeStamp, SysEx, Size);
}

bool Contains(const std::string& s, const char* part) {
    return s.find(part) != std::string::npos;
}

// Told from the file name alone, because the back end must be chosen before the library is loaded
// and can name its kind.
bool IsMIDIDeviceFile(const std::string& path) {
    return Contains(uFileExtractName(path), "DeviceMidi");
}

// The chosen MIDI back end, an index in MIDIBackEndItems (ALSA for a value
// out of the list).
int32_t ChosenMIDIBackEnd() {
    const int32_t n = TarvoSettings.MIDIBackEnd;
    return n == 1 ? 1 : 0;
}
std::string ChosenMIDIBackEndName() {
    return ChosenMIDIBackEnd() == 1 ? "JACK" : "ALSA";
}

// The module of a device library through the installed loader; throws when
// there is none. The MIDI device library is told the back end (an index in
// MIDIBackEndItems).
std::unique_ptr<TuDeviceModule> LoadDeviceLibrary(const std::string& path, int32_t backEnd) {
    // The loader is copied under the lock and called outside it, so a slow load does not hold up
    // SetDeviceLibraryLoader, and a loader may call it itself.
    TDeviceLibraryLoader load;
    {
        std::lock_guard<std::mutex> g(LoaderGuard());
        load = Loader();
    }
    // For a MIDI library this is one line, such as "backend=JACK", and for others it is empty. An
    // installed loader gets only the path, not these options.
    const std::string options = IsMIDIDeviceFile(path)
                                    ? "backend=" + std::string(backEnd == 1 ? "JACK" : "ALSA") + "\n"
                                    : std::string();
    std::unique_ptr<TuDeviceModule> m = load ? load(path) : LoadUserDeviceLibrary(path, options);
    // A null module becomes an exception, so callers have one kind of failure to catch.
    if (!m) throw std::runtime_error("not loaded");
    return m;
}

} // namespace

void SetDeviceLibraryLoader(TDeviceLibraryLoader loader) {
    std::lock_guard<std::mutex> g(LoaderGuard());
    Loader() = std::move(loader);
}

double StatusTicks() {
    // Read once into a local, so that a clock removed by another thread between the test and the
    // call cannot lead to a null call.
    const TStatusTicksClock c = gTicksClock.load(std::memory_order_acquire);
    return c ? c() : GetElapsedTicks();
}

void SetStatusTicksClock(TStatusTicksClock AClock) {
    gTicksClock.store(AClock, std::memory_order_release);
}

TuSetup_Panel* SetupPanel() {
    // Null before the first panel is made and after that panel is gone.
    return gSetupPanel.load(std::memory_order_acquire);
}

TuSetup_Panel::TuSetup_Panel(TuComponent* AOwner) : TuPanel(AOwner, 0, 0, 200, 200) {
    CanEditSettings = LongBoolTrue;
    // The factory load limit until the setup is loaded: at 0 the main form
    // would drop every block a device drives as an overload.
    TarvoSettings.CPUProtect = 90.0f;
    // Factory values of the quit settings until the setup is loaded: the state
    // is saved at quit, the workspaces are not emptied.
    ExpertPolicy.SaveSetupOnQuit = LongBoolTrue;
    ExpertPolicy.CleanTarvoOnQuit = 0;
    TuSetup_Panel* none = nullptr;
    // Only the panel that finds the place empty installs the callbacks and the notify receiver. A
    // second panel leaves those of the first alone.
    if (gSetupPanel.compare_exchange_strong(none, this, std::memory_order_acq_rel)) {
        TSDKDeviceCallbacks c;
        c.AudioDeviceIOCallback = SDKAudioDeviceIOCallback;
        c.midiDeviceCallback = SDKMidiDeviceCallback;
        c.midiSysexDeviceCallback = SDKMidiSysexDeviceCallback;
        SetSDKDeviceCallbacks(c);
        SetSDKNotifyReceiver(NotifyTargetSetup, this);
    }
}

TuSetup_Panel::~TuSetup_Panel() {
    // The preloading thread writes into this object, so it is joined before anything else goes.
    EndPreload();
    DestroyDevices();
    TuSetup_Panel* self = this;
    // Succeeds only for the registered panel, so that destroying another one does not cut off its
    // receiver.
    if (gSetupPanel.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel))
        SetSDKNotifyReceiver(NotifyTargetSetup, nullptr);
    // Comes last, so that messages queued for this panel while the thread ended and the devices
    // were destroyed go too.
    DeleteAllMessagesOfTarget(this);
}

TStringList TuSetup_Panel::GetDevicesFilesList() const {
    TStringList list;
    const std::string folder = TarvoSettings.ApplicationPath + "/Contents/Resources/Devices";
    const std::string& own = TarvoSettings.UserModuleExtension;
    const std::string& universal = TarvoSettings.UserModuleUniversalExtension;
    if (!own.empty()) uFileFindFilesStringList("*." + own, folder, list, false, true);
    // On Linux both extensions are the same: searching twice would load every
    // library twice and report each as its own duplicate.
    if (!universal.empty() && universal != own)
        uFileFindFilesStringList("*." + universal, folder, list, false, true);
    return list;
}

void TuSetup_Panel::SetPluginWrapperFileName() {
    try {
        const std::string& own = TarvoSettings.UserModuleExtension;
        const std::string& universal = TarvoSettings.UserModuleUniversalExtension;
        // An empty tail matches nothing; otherwise an unset extension would fit every file name.
        auto endsWith = [](const std::string& s, const std::string& tail) {
            return !tail.empty() && s.size() >= tail.size() &&
                   s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
        };
        // The loop does not stop at a match: with several wrappers, the last one in the list is
        // kept.
        for (const std::string& path : GetDevicesFilesList()) {
            const std::string name = uFileExtractName(path);
            if (!Contains(name, "PluginWrapper")) continue;
            if (!endsWith(name, own) && !endsWith(name, universal)) continue;
            TarvoSettings.PluginWrapperFileName = path;
            TarvoSettings.PluginWrapperShortFileName = uFileRemoveExt(name);
        }
    } catch (...) {
        // The wrapper is optional; the previous values stay.
    }
}

bool TuSetup_Panel::PrepareDevicePreload() {
    FPreloadPaths.clear();
    // Refused while a preload runs, while its results wait to be taken, or once devices are
    // loaded. The list was emptied before this, so no old paths remain after a refusal.
    if (FPreload.joinable() || !FPreloaded.empty() || !DeviceLibraries.empty()) return false;
    const TuTrustedModuleFolders trusted;
    for (const std::string& path : GetDevicesFilesList()) {
        const std::string name = uFileExtractName(path);
        if (Contains(name, "PluginWrapper")) continue;
        if (KioskPolicy.ModeNoAudio.IsOn() && Contains(name, "DeviceAudio")) continue;
        if (KioskPolicy.ModeNoMidi.IsOn() && Contains(name, "DeviceMidi")) continue;
        // A path that fails either check is only left out of the early load. FindDevices goes
        // through the whole file list later.
        if (!trusted.IsTrusted(path) || !trusted.LibraryRisk(path).empty()) continue;
        FPreloadPaths.push_back(path);
    }
    return !FPreloadPaths.empty();
}

void TuSetup_Panel::PreloadDeviceLibraries(std::function<void()> AOnDone) {
    // Uses the paths of an earlier PrepareDevicePreload, or collects them now. With nothing to
    // load, no thread starts and AOnDone is not called.
    if (FPreloadPaths.empty() && !PrepareDevicePreload()) return;
    std::vector<std::string> paths = std::move(FPreloadPaths);
    FPreloadPaths.clear();
    // Asked again here, because devices may have been loaded since the paths were prepared.
    if (FPreload.joinable() || !FPreloaded.empty() || !DeviceLibraries.empty()) return;
    // Read on the calling thread and kept with each result. If the user changes the back end
    // before FindDevices runs, TakePreloaded sees the difference.
    const int32_t backEnd = ChosenMIDIBackEnd();
    // Must come before the thread starts, or it could wipe out the thread's own true.
    FPreloadDone = false;
    FPreload = std::thread([this, paths = std::move(paths), backEnd, done = std::move(AOnDone)] {
        for (const std::string& p : paths) {
            // The entry is made before the load. When loading throws, its Module stays null, and
            // TakePreloaded passes over it.
            TPreloaded& r = FPreloaded.emplace_back();
            r.Path = p;
            r.MIDIBackEnd = backEnd;
            try {
                r.Module = LoadDeviceLibrary(p, backEnd);
            } catch (...) {
                // Loaded again by FindDevices, which traces the failure.
            }
        }
        // Set before the callback, so that PreloadPending is already false when done is heard. The
        // callback runs on this thread, not on the main one.
        FPreloadDone.store(true, std::memory_order_release);
        if (done) done();
    });
}

bool TuSetup_Panel::PreloadPending() const {
    // A finished thread stays joinable until it is joined, so the flag is needed to tell finished
    // from running.
    return FPreload.joinable() && !FPreloadDone.load(std::memory_order_acquire);
}

void TuSetup_Panel::DeferDevices() {
    FDevicesDeferred = true;
}

void TuSetup_Panel::AdoptDeferredDevices() {
    if (!FDevicesDeferred) return;
    // Cleared first, so that a second call does not search for the devices again.
    FDevicesDeferred = false;
    FindDevices();
    // Taken out of the member, so the stored data is used once. Without any, the devices keep the
    // state they were loaded with.
    std::unique_ptr<TuMemIniFile> data = std::move(FDeferredDevicesData);
    if (!data) return;
    // The back end is settled before the data is loaded, so that the state goes into the module
    // that stays and not into one about to be replaced.
    FollowMIDIBackEnd();
    LoadDevicesData(*data);
}

std::unique_ptr<TuDeviceModule> TuSetup_Panel::TakePreloaded(const std::string& APath) {
    // A MIDI module loaded for another back end is not handed out; the caller then loads a fresh
    // one. Handing a module out leaves its entry null, so the same one is never given twice.
    for (TPreloaded& r : FPreloaded)
        if (r.Module && r.Path == APath && (!IsMIDIDeviceFile(APath) || r.MIDIBackEnd == ChosenMIDIBackEnd()))
            return std::move(r.Module);
    return nullptr;
}

void TuSetup_Panel::EndPreload() {
    if (FPreload.joinable()) FPreload.join();
    // What FindDevices did not take goes here, on the main thread.
    FPreloaded.clear();
}

void TuSetup_Panel::FindDevices() {
    // FPreloaded has no lock of its own. After the join, only this thread touches it.
    if (FPreload.joinable()) FPreload.join();
    try {
        // The old devices go first: AddDevicesFromList fills only empty slots and would report the
        // new modules as duplicates.
        DestroyDevices();
        AddDevicesFromList(GetDevicesFilesList());
    } catch (const std::exception& E) {
        TraceExceptionObjProc(this, "FindDevices", E);
    }
    EndPreload();
    // Without an audio device the rest of the code works as in the kiosk mode without audio:
    // GetNbAudioInOut returns at once, and audio libraries are skipped in later lists.
    if (!AudioDevice) KioskPolicy.ModeNoAudio = LongBoolTrue;
}

// Works in two passes: every library is loaded first, then the slots and DevicesModules are filled
// from all that DeviceLibraries owns. The slots must be empty on entry, since a module already in
// its slot would be reported as a duplicate of itself.
void TuSetup_Panel::AddDevicesFromList(const TStringList& AList) {
    const TTraceHooks hooks = GetTraceHooks();
    for (const std::string& path : AList) {
        const std::string name = uFileExtractName(path);
        TraceLog("Device found : " + name, false);
        if (Contains(name, "PluginWrapper")) continue;
        if (KioskPolicy.ModeNoAudio.IsOn() && Contains(name, "DeviceAudio")) continue;
        if (KioskPolicy.ModeNoMidi.IsOn() && Contains(name, "DeviceMidi")) continue;
        if (hooks.ShowProgress) hooks.ShowProgress(tarvo::Translate("trace_device_found") + " : " + name);
        try {
            // Noted before the load, so that FollowMIDIBackEnd can tell later which back end the
            // module was made for.
            if (IsMIDIDeviceFile(path)) MIDIDeviceBackEnd = ChosenMIDIBackEnd();
            std::unique_ptr<TuDeviceModule> m = TakePreloaded(path);
            DeviceLibraries.push_back(m ? std::move(m) : LoadDeviceLibrary(path, ChosenMIDIBackEnd()));
        } catch (...) {
            // One library that fails is traced and left out; the loop goes on with the next.
            TraceLog("Error : TuSetup_Panel.AddDeviceFromList-PatchHiden.AddModule:" + name, false);
        }
    }
    try {
        // The first module of a kind gets the slot. A further one is reported, but stays loaded
        // and listed.
        auto take = [](TShared<TuDeviceModule*>& slot, TuDeviceModule* m) {
            if (!slot)
                slot = m;
            else
                TraceError("duplicated device:" + m->ShortFname(), true);
        };
        DevicesModules.clear();
        for (const auto& owned : DeviceLibraries) {
            TuDeviceModule* m = owned.get();
            // The kind comes from the module here, not from the file name. A kind switched off by
            // its kiosk mode gets no slot, yet the module stays in the list.
            const int32_t t = m->ModuleType();
            if (t == DeviceKindMIDI)
                take(MIDIDevice, m);
            else if (t == DeviceKindLaser && !KioskPolicy.ModeNoLaser.IsOn())
                take(LaserDevice, m);
            else if (t == DeviceKindDMX && !KioskPolicy.ModeNoLight.IsOn())
                take(DMXDevice, m);
            else if (t == DeviceKindAudio && !KioskPolicy.ModeNoAudio.IsOn())
                take(AudioDevice, m);
            else if (t == DeviceKindPluginLister && !KioskPolicy.ModeNoPlugin.IsOn())
                take(PlugInListerUserModule, m);
            // A hidden module is owned and kept loaded, but what walks DevicesModules, such as
            // NotifyTarvoLoaded, does not reach it.
            if (t != DeviceKindHidden) DevicesModules.push_back(m);
        }
    } catch (const std::exception& E) {
        TraceExceptionObjProc(this, "AddDevicesFromList", E);
    }
}

void TuSetup_Panel::DestroyDevices() {
    // Nothing the preloading thread makes outlives this; its end notice is
    // posted before it returns.
    if (FPreload.joinable()) FPreload.join();
    // Slots first, under the locks of the blocks and the output procedures
    // that read them (in the program's lock order), so that no driver reaches
    // a module being freed.
    {
        // These are taken in the order audio, MIDI, laser. Code that needs several of them must
        // keep to it, or two threads could wait for each other.
        TLockedScope audio(Lockers.MainAudioLock);
        TLockedScope midi(Lockers.LockMIDIOut);
        TLockedScope laser(Lockers.LockLaserOut);
        AudioDevice = nullptr;
        FTimingDevice = nullptr;
        MIDIDevice = nullptr;
        DMXDevice = nullptr;
        LaserDevice = nullptr;
        PlugInListerUserModule = nullptr;
    }
    // Must stand between emptying the slots and freeing the modules, so that no input callback is
    // still at work when its module goes.
    WaitForMIDIInputCallbacks();
    // The plain pointers go before their owners, so the list never names a freed module.
    DevicesModules.clear();
    DeviceLibraries.clear();
}

void TuSetup_Panel::GetNbAudioInOut() {
    if (KioskPolicy.ModeNoAudio.IsOn() || !AudioDevice) return;
    try {
        auto count = [this](const char* caption, TShared<int32_t>& target, int32_t limit) {
            float v = 0;
            // A device without this control leaves the earlier count as it is.
            if (!AudioDevice->ControlValue(caption, v)) return;
            // A reading of -3 gives 0, and one above the limit gives the limit. The clamp works on
            // 64 bits, so a huge value is cut before it is narrowed to 32.
            target = static_cast<int32_t>(std::clamp<int64_t>(RoundClamped(v), 0, limit));
        };
        count("num of inputs", TarvoSettings.AudioNumOfInputs, MAX_AUDIO_INPUTS);
        count("num of outputs", TarvoSettings.AudioNumOfOutputs, MAX_AUDIO_OUTPUTS);
        // Published after both counts are settled, so that readers do not get a new input count
        // with an old output count.
        PublishAudioDriverCounts(TarvoSettings.AudioNumOfInputs, TarvoSettings.AudioNumOfOutputs);
    } catch (const std::exception& E) {
        TraceExceptionObjProc(this, "GetNbAudioInOut", E);
    }
}

void TuSetup_Panel::TestBufferSizeTooLarge() {
    const bool output = VideoPolicy.VideoActive.IsOn() || LightPolicy.ArtNetActive.IsOn() ||
                        LightPolicy.LightDMXActive.IsOn() || LightPolicy.SACNActive.IsOn();
    // The engine runs any buffer in several blocks; it matters only to light
    // and video frames, which come in bursts once a buffer lasts longer than
    // one light frame (40 ms at 25 frames a second: 1,024 frames at 44.1 kHz
    // are fine, 2,048 are not).
    const double rate = TarvoSettings.SampleRate > 0 ? double(TarvoSettings.SampleRate) : 44100.0;
    // At 48 kHz, 2,048 frames last about 42.7 ms, which is over the 40 ms of a light frame; 1,024
    // last about 21.3 ms and pass.
    const double bufferMs = double(TarvoSettings.AudioBufferSize) * 1000.0 / rate;
    // A speed of 0 counts as 1, which avoids a division by zero and gives a frame of 1,000 ms.
    const double frameMs = 1000.0 / std::max<int32_t>(1, LightPolicy.LightSpeedFPS);
    if (!output || bufferMs <= frameMs || TestBufferSizeTooLargeDone) return;
    // Set before the warning goes out, so a call made while it is shown cannot raise it again. The
    // warning comes once for this panel.
    TestBufferSizeTooLargeDone = true;
    TraceWarning(tarvo::Translate("warning_buffer_too_large"));
}

void TuSetup_Panel::ShowAudioDeviceState(bool AReminder) {
    const auto& notice = SetupPanelHost().DeviceNotice;
    if (!notice) return;
    // A reminder repeats only the two states without sound. News of a device that is back or plays
    // is given on the first call alone.
    switch (AudioDeviceState) {
    case adsNone:
        notice(tarvo::Translate("info_no_sound_device"), true);
        break;
    case adsLost:
        notice(tarvo::Translate("info_sound_device_lost"), true);
        break;
    case adsBack:
        if (!AReminder) notice(tarvo::Translate("info_sound_device_back"), false);
        break;
    case adsPlays:
        if (!AReminder) notice(std::string(), false);
        break;
    default:
        break;
    }
}

void TuSetup_Panel::CalcVideoSpeed() {
    if (VideoPolicy.VideoSpeedFPS < 1) VideoPolicy.VideoSpeedFPS = 100;
    // A whole-number division: 60 frames a second give 16 ms and 30 give 33. The line above sees
    // to it that the divisor is at least 1.
    VideoPolicy.VideoSpeedMS = 1000 / VideoPolicy.VideoSpeedFPS;
}

TVideoInDevicesRec* TuSetup_Panel::GetVideoDeviceInfoByName(const std::string& AName) {
    if (!VideoPolicy.VideoInDevicesList) return nullptr;
    // The result points into the shared list, so it holds only as long as the list does not move
    // its records. With equal names, the first one is returned.
    for (TVideoInDevicesRec& rec : *VideoPolicy.VideoInDevicesList)
        if (SameTextASCII(rec.name, AName)) return &rec;
    return nullptr;
}

bool VideoIsActive() {
    return VideoPolicy.VideoActive.IsOn() && !KioskPolicy.ModeNoVideo.IsOn();
}

bool LaserIsActive() {
    TuSetup_Panel* p = SetupPanel();
    return p && p->LaserDevice && !KioskPolicy.ModeNoLaser.IsOn();
}

bool MIDILearnIsAvailable() {
    // HideMIDIlearn counts only while the kiosk state is on; alone it hides nothing.
    return !KioskPolicy.ModeNoMidi.IsOn() && !(KioskPolicy.State.IsOn() && KioskPolicy.HideMIDIlearn.IsOn());
}

void TuSetup_Panel::CalcRefreshSpeed() {
    TTarvoSettings& S = TarvoSettings;
    const double rate = S.SampleRate;
    const int32_t bloc = S.BLOC;
    // Written as a negation so that a rate that is not a number is refused too. The earlier values
    // then stay.
    if (!(rate > 0) || bloc < 1) return;
    const double ms = RefreshSpeedIndexToMs(S.RefreshSpeed);
    // Blocks between two refreshes: 50 ms at 44,100 Hz with blocks of 256 is 8.6, cut to 8, plus
    // one is 9. Never below 2.
    S.CptRefreshMax = std::max<int32_t>(2, static_cast<int32_t>(std::trunc(ms * rate / bloc / 1000.0)) + 1);
    // Blocks in about one second: 44,100 / 256 gives 172.
    S.SlowCptMax = std::max<int32_t>(1, static_cast<int32_t>(std::trunc(rate / bloc)));
    // The floor of 5 ms holds for the published time only; CptRefreshMax above was worked out from
    // the unlimited value.
    S.RefreshSpeedMs = std::max(5.0, ms);
    S.BlocDurationMs = static_cast<float>(bloc * 1000.0 / rate);
    // There are 10,000 of these units to a millisecond, the scale in which CalcMemCpu reads
    // StatusTicks. A block of 5.8 ms is 58,000.
    S.BlocDurationNano = S.BlocDurationMs * 10000.0f;
    S.RefreshSpeedMsInt = static_cast<uint32_t>(std::nearbyint(S.RefreshSpeedMs.load()));
    // Told last, when all the values are in place.
    if (OnRefreshSpeedMs) OnRefreshSpeedMs(S.RefreshSpeedMsInt);
}

void TuSetup_Panel::UpdateCounters(double blockDurationMs) {
    TTarvoSettings& S = TarvoSettings;
    // The remainders below need a divisor of at least 1, also before CalcRefreshSpeed has set the
    // limits.
    const int32_t refreshMax = std::max<int32_t>(1, S.CptRefreshMax);
    const int32_t slowMax = std::max<int32_t>(1, S.SlowCptMax);
    // With a limit of 9 the counter runs from 0 to 8 and starts again.
    S.CptRefresh = (S.CptRefresh + 1) % refreshMax;
    S.SlowCpt = (S.SlowCpt + 1) % slowMax;
    // This sums the lengths of the blocks, while the next line reads the clock, so the two can
    // drift apart when blocks come late.
    S.TickCountMs = S.TickCountMs + blockDurationMs;
    S.TickCountNano = StatusTicks();
    S.EngineCount = S.EngineCount + 1;
}

void TuSetup_Panel::CalcCPUBegin() {
    // The start time is taken only in blocks where CalcMemCpu will use it. Both ask the same
    // counter, so UpdateCounters must not run between them.
    if (needCptRefresh()) TarvoSettings.CPUBeginTime = StatusTicks();
}

void TuSetup_Panel::CalcMemCpu() {
    TTarvoSettings& S = TarvoSettings;
    const double blocNano = S.BlocDurationNano;
    if (needCptRefresh() && blocNano != 0) {
        const double d = StatusTicks() - S.CPUBeginTime - S.PerformanceMinElapsedTime;
        // Smoothed, each reading adds one hundredth of its percentage. A block that uses 0.3 of
        // its time settles at 30, as 30 × 0.99 + 0.3 is 30 again. Unsmoothed, it shows 30 at once.
        if (ExpertPolicy.SmoothCPUValueInPatches.IsOn())
            S.CpuUsage = static_cast<float>(std::min(100.0, S.CpuUsage * 0.99 + d / blocNano));
        else
            S.CpuUsage = static_cast<float>(std::min(100.0, 100.0 * d / blocNano));
    }
    if (!needSlowCptRefresh()) return;
    // Reading /proc once a second is the one file access this path makes.
    S.MemUsage = GetUsedMemoryGB();
    // Light and video are switched on by their settings and modules elsewhere:
    // whether they make frames is looked at here, once a second.
    const bool frames = FramesMade();
    // The exchange stores the new state and returns the old one in a single step, so a change is
    // posted once. PostAudioDeviceTiming reads the stored state.
    if (frames != FFramesMade.exchange(frames, std::memory_order_relaxed))
        if (TuMessagesHandler* main = MessagesHandler(qtMain))
            main->uPostMessage(this, this, MakeCallBack<&TuComponent::CallBack>(this),
                               NotifyFramesTimingChanged, 0, 0, 0);
}

void TuSetup_Panel::NotifyTarvoLoaded() {
    for (TuDeviceModule* m : DevicesModules)
        m->PostToModule(NotifyTarvoLoadedMsg, 0, 0);
}

void TuSetup_Panel::SaveAudioDeviceOnly() {
    // The slot is read once into a plain pointer, so that the test and the calls below use the
    // same module.
    TuDeviceModule* device = AudioDevice;
    if (!device) return;
    try {
        std::unique_ptr<TuMemIniFile> ini = InitSaveDataRewrite(SetupPolicy.AudioSetupFileName, false);
        if (!ini) return;
        // LoadAudioDeviceOnly reads the same section name; the two must change together.
        device->SaveData(*ini, "AUDIO");
        FinalSaveData(std::move(ini), "SETUP AUDIO", false);
    } catch (...) {
        // A failed save leaves the previous file whole.
    }
}

void TuSetup_Panel::StartAudioDevice() {
    // The deferred change that starts the device in the slot (never another).
    if (TuDeviceModule* device = AudioDevice)
        device->PostToModule(TSDK_MSG_VALUE_CHANGE, AudioDeviceStartParam, 0);
}

void TuSetup_Panel::LoadAudioDeviceOnly() {
    TuDeviceModule* device = AudioDevice;
    if (!device) return;
    try {
        std::unique_ptr<TuMemIniFile> ini = InitLoadData(SetupPolicy.AudioSetupFileName, false);
        if (ini) {
            device->LoadData(*ini, "AUDIO");
            FinalLoadData(ini, false);
        }
    } catch (...) {
        // The device keeps its state.
    }
    // Comes after the load, so the device starts with its loaded settings. It is started as well
    // when there was no file or loading failed.
    StartAudioDevice();
    FTimingDevice = nullptr; // a device told before it starts is told again
    PostAudioDeviceTiming();
}

// Sharing with other computers sends them MIDI too. Light and video frames
// made from blocks run together would come in bursts.
void TuSetup_Panel::PostAudioDeviceTiming() {
    TuDeviceModule* device = AudioDevice;
    if (!device) return;
    const bool fine = MIDIPortsOpen > 0 || NetworkPolicy.SHAREActive.IsOn() || FFramesMade.load();
    // Nothing is posted while both the device and the answer are unchanged. Setting FTimingDevice
    // to null, as LoadAudioDeviceOnly does, forces the next message.
    if (device == FTimingDevice && fine == FTimingFine) return;
    FTimingDevice = device;
    FTimingFine = fine;
    device->PostToModule(AudioDeviceFineTimingMsg, 0, fine);
}

namespace {

// Presses a device's control: 1, then 0, as a button does. False when the control is missing.
bool PulseControl(TuDeviceModule& device, const char* caption) {
    // SetControl takes the position in this list, so the index found here is valid only for the
    // same device.
    const std::vector<TDeviceControl> controls = device.Controls();
    for (size_t i = 0; i < controls.size(); ++i) {
        if (controls[i].Caption != caption) continue;
        device.SetControl(static_cast<int32_t>(i), 1.0f);
        device.SetControl(static_cast<int32_t>(i), 0.0f);
        return true;
    }
    return false;
}

// Switches on the device's switches shown in its panel whose saved name
// starts with prefix and whose caption holds none of the excluded texts.
void SwitchOnAll(TuDeviceModule& device, const char* prefix, std::initializer_list<const char*> excluded) {
    const std::vector<TDeviceControl> controls = device.Controls();
    for (size_t i = 0; i < controls.size(); ++i) {
        const TDeviceControl& c = controls[i];
        // The prefix must stand at the very start: for "In", the saved name "In 1" fits and "MIDI
        // In" does not. Switches outside the module's panel are left alone.
        if (c.ParamType != ptSwitch || !c.InModulePanel || c.SavedName.rfind(prefix, 0) != 0) continue;
        bool skip = false;
        // One excluded text found anywhere in the caption is enough. The prefix was tested on the
        // saved name, this on the caption.
        for (const char* e : excluded)
            skip = skip || Contains(c.Caption, e);
        if (!skip) device.SetControl(static_cast<int32_t>(i), 1.0f);
    }
}

} // namespace

void TuSetup_Panel::resetMIDIDevices() {
    TuDeviceModule* device = MIDIDevice;
    if (!device || !TarvoSettings.StartupLoadingDone.IsOn()) return;
    try {
        const double now = GetElapsedMs();
        // At most one reset a second; calls in between are dropped, not put off.
        if (now - LastResetMIDIDevicesTime <= 1000.0) return;
        // Noted before the press, so an attempt that throws counts against the limit as well.
        LastResetMIDIDevicesTime = now;
        PulseControl(*device, "reset devices");
    } catch (const std::exception& E) {
        TraceExceptionObjProc(this, "ResetMIDIDevices", E);
    }
}

void TuSetup_Panel::RescanMIDIDevices() {
    TuDeviceModule* device = MIDIDevice;
    if (!device || !TarvoSettings.StartupLoadingDone.IsOn()) return;
    try {
        const double now = GetElapsedMs();
        // Has its own time, so a rescan does not use up the allowance of resetMIDIDevices.
        if (now - LastRescanMIDIDevicesTime <= 1000.0) return;
        LastRescanMIDIDevicesTime = now;
        PulseControl(*device, "rescan devices");
        // Follows each rescan that was let through, as the ports must be switched on and reset
        // again.
        AfterRescanMIDIDevices();
    } catch (const std::exception& E) {
        TraceExceptionObjProc(this, "RescanMIDIDevices", E);
    }
}

void TuSetup_Panel::AfterRescanMIDIDevices() {
    TuMessagesHandler* main = MessagesHandler(qtMain);
    if (!main) return;
    auto post = [&](intptr_t id, int32_t delay) {
        main->uPostMessage(this, this, MakeCallBack<&TuComponent::CallBack>(this), TSDK_MSG_VALUE_CHANGE, id,
                           0, delay);
    };
    // The delays keep the order: both switch-on messages come after half a second, the reset after
    // a full one. Without a main message handler none of them is sent.
    post(CallBackActivateAllMIDIIn, 500);
    post(CallBackActivateAllMIDIOut, 500);
    post(CallBackResetMIDIDevices, 1000);
}

void TuSetup_Panel::recreateMidiDevice() {
    try {
        std::string path;
        // The first MIDI library in the list is taken. When there is none, the old device stays as
        // it is.
        for (const std::string& p : GetDevicesFilesList())
            if (IsMIDIDeviceFile(p)) {
                path = p;
                break;
            }
        if (path.empty()) return;
        const std::string name = uFileExtractName(path);
        const TTraceHooks hooks = GetTraceHooks();
        if (hooks.ShowProgress) hooks.ShowProgress(tarvo::Translate("trace_device_found") + " : " + name);
        TuDeviceModule* old = MIDIDevice;
        auto owned = std::find_if(DeviceLibraries.begin(), DeviceLibraries.end(),
                                  [&](const auto& m) { return old && m.get() == old; });
        auto listed = std::find(DevicesModules.begin(), DevicesModules.end(), old);
        // Replaces only a module that is both owned and listed. Without an old one no library is
        // loaded, but the two calls at the end still run.
        if (old && owned != DeviceLibraries.end() && listed != DevicesModules.end()) {
            // No output procedure may reach the module from here on.
            {
                TLockedScope midi(Lockers.LockMIDIOut);
                MIDIDevice = nullptr;
            }
            WaitForMIDIInputCallbacks();
            // Its ports close with it; the fresh one reports those it opens.
            MIDIPortsOpen = 0;
            // With the port count at 0, the audio device may no longer need fine timing on account
            // of MIDI, so it is told now.
            PostAudioDeviceTiming();
            // Kept as a position, so that the new module takes the same place in the list. After
            // the erase below, the entry there names a freed module until it is replaced or
            // removed.
            const auto place = listed - DevicesModules.begin();
            // The old module is freed before the new one is loaded, so the two never exist side by
            // side.
            DeviceLibraries.erase(owned);
            std::unique_ptr<TuDeviceModule> fresh;
            try {
                MIDIDeviceBackEnd = ChosenMIDIBackEnd();
                fresh = LoadDeviceLibrary(path, ChosenMIDIBackEnd());
            } catch (...) {
                TraceLog("Error : TuSetup_Panel.recreateMidiDevice-PatchHiden.AddModule:" + name, false);
            }
            if (fresh) {
                DevicesModules[static_cast<size_t>(place)] = fresh.get();
                DeviceLibraries.push_back(std::move(fresh));
                // The slot is filled last, when the module is already owned and listed, since the
                // engine can reach it from here on.
                MIDIDevice = DevicesModules[static_cast<size_t>(place)];
            } else {
                // The old module is gone: it leaves the list too.
                DevicesModules.erase(DevicesModules.begin() + place);
            }
        }
        // Done as well when the new library failed to load; what needs a MIDI device then returns
        // at once on the empty slot.
        AfterRescanMIDIDevices();
        MIDIPortsChanged();
    } catch (const std::exception& E) {
        TraceExceptionObjProc(this, "TuSetup_Panel.recreateMidiDevice", E);
    }
}

void TuSetup_Panel::MIDIPortsChanged() {
    if (!MIDIDevice || !TarvoSettings.StartupLoadingDone.IsOn()) return;
    try {
        if (SetupPanelHost().MIDIDriverChanged) SetupPanelHost().MIDIDriverChanged();
    } catch (const std::exception& E) {
        TraceExceptionObjProc(this, "process MIDIDriverChanged", E);
    }
}

void TuSetup_Panel::ReloadMIDIDeviceKeepingState(const std::string& AWhy, const std::string& ATab) {
    TuDeviceModule* old = MIDIDevice;
    if (!old) return;
    // Carries the state from the old module to the new one, under the section "MIDI" on both
    // sides. A failed save is traced, and the reload goes on with what was written up to then.
    TuMemIniFile state("");
    try {
        old->SaveData(state, "MIDI");
    } catch (const std::exception& E) {
        TraceExceptionObjProc(this, "ReloadMIDIDevice", E);
    }
    TraceLog("MIDI device: " + AWhy + ", the list is made again", false);
    // An inspector that shows the MIDI lines gives them back before their module goes.
    TControlServices& svc = ControlServices();
    // True only when both host functions exist and the inspector shows this panel. The same answer
    // decides below whether the tab is opened again.
    const bool shown = svc.SettingsPanelShows && svc.SettingsPanelShows(this) && svc.ExecuteSettingsPanel;
    if (shown) svc.ExecuteSettingsPanel(this, "tab_global", true, false);
    recreateMidiDevice();
    // (The new module may lie where the old one lay: its address says nothing.)
    TuDeviceModule* fresh = MIDIDevice;
    // The library may have failed to load. The inspector then stays on the global tab, as there
    // are no MIDI lines to show.
    if (!fresh) return;
    try {
        fresh->LoadData(state, "MIDI");
    } catch (const std::exception& E) {
        TraceExceptionObjProc(this, "ReloadMIDIDevice", E);
    }
    // recreateMidiDevice has already reported the ports, but before the state was loaded, so they
    // are reported again with the switches restored.
    MIDIPortsChanged();
    if (shown) svc.ExecuteSettingsPanel(this, ATab, true, false);
}

void TuSetup_Panel::FollowMIDIBackEnd() {
    // MIDIDeviceBackEnd is renewed on each load, even one that fails, so one change of the setting
    // leads to one reload.
    if (!MIDIDevice || MIDIDeviceBackEnd == ChosenMIDIBackEnd()) return;
    TraceLog("MIDI back end: " + ChosenMIDIBackEndName(), false);
    // As for ports that came or went: the switched-on ports stay on, and an
    // inspector showing the MIDI tab shows the new device's lines.
    ReloadMIDIDeviceKeepingState("the back end changed");
}

void TuSetup_Panel::ActivateAllMIDIInputs() {
    try {
        TuDeviceModule* device = MIDIDevice;
        if (!device || !TarvoSettings.ActivateAllMIDIin.IsOn()) return;
        SwitchOnAll(*device, "In", {"MIDI lan"});
        // The reset comes after the inputs are switched on, and is dropped if another one ran
        // within the last second.
        resetMIDIDevices();
    } catch (const std::exception& E) {
        TraceExceptionObjProc(this, "ActivateAllMIDIinputs", E);
    }
}

void TuSetup_Panel::ActivateAllMIDIOutputs() {
    try {
        TuDeviceModule* device = MIDIDevice;
        if (!device || !TarvoSettings.ActivateAllMIDIOut.IsOn()) return;
        // Works as for the inputs, with one more caption left out and no reset afterwards.
        SwitchOnAll(*device, "Out", {"MIDI lan", "Microsoft"});
    } catch (const std::exception& E) {
        TraceExceptionObjProc(this, "ActivateAllMIDIoutputs", E);
    }
}

} // namespace tarvo
