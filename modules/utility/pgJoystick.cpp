// The Joystick module: one game controller read through the SDL2 joystick
// interface, its axes, buttons, trackballs and hats as patch values. SDL2 is
// opened at run time; without it, or without a device, the module says so and
// stays idle with its outlets at their initial values. The library counts as
// present only when every entry point below was found, so no missing one is
// ever called.
//
// Threads: every SDL call runs on the main thread (creation, the "num
// joystick" callback and the posted update); Process only posts the update on
// the module's staggered refresh ticks.
#include "modules/utility/pgJoystick.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "core/files/uDynamicLibraries.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/services/uMessages.h"
#include "modules/utility/pgUtility.h"

namespace tarvo {

namespace {

// The SDL entry points, one set for every joystick module (main thread).
struct TSdl {
    // Must be set before LoadSdl opens the library; SetJoystickLibraryName changes it.
    std::string Name = "libSDL2-2.0.so.0";
    TLibHandle Handle = nullptr;
    bool Loaded = false;
    // These signatures have to match SDL's C functions exactly. Bind casts a bare symbol address
    // to them, so the compiler cannot notice a difference.
    int (*Init)(uint32_t) = nullptr;
    int (*NumJoysticks)() = nullptr;
    void* (*JoystickOpen)(int) = nullptr;
    const char* (*JoystickName)(void*) = nullptr;
    int (*NumAxes)(void*) = nullptr;
    int (*NumButtons)(void*) = nullptr;
    int (*NumBalls)(void*) = nullptr;
    int (*NumHats)(void*) = nullptr;
    void (*Update)() = nullptr;
    int16_t (*GetAxis)(void*, int) = nullptr;
    uint8_t (*GetButton)(void*, int) = nullptr;
    int (*GetBall)(void*, int, int*, int*) = nullptr;
    uint8_t (*GetHat)(void*, int) = nullptr;
    void (*Close)(void*) = nullptr;
};
TSdl& Sdl() {
    static TSdl s;
    return s;
}

template <class F> bool Bind(F& AEntry, const char* AName, TLibHandle H) {
    // The entry is written even when the symbol is missing, so it is then null and not left with
    // an older address.
    AEntry = reinterpret_cast<F>(FindLibrarySymbol(H, AName));
    return AEntry != nullptr;
}

void LoadSdl() {
    TSdl& s = Sdl();
    if (s.Loaded) return;
    // A library that could not be opened leaves Handle null, so the next module created tries
    // again. Once it is open, the handle is reused.
    if (!s.Handle) s.Handle = LoadDynamicLibrary(s.Name);
    if (!s.Handle) return;
    const TLibHandle h = s.Handle;
    // The single & is deliberate: unlike &&, it does not stop at the first false, so each entry
    // point is looked up. One missing symbol is enough to leave Loaded false.
    s.Loaded = Bind(s.Init, "SDL_Init", h) & Bind(s.NumJoysticks, "SDL_NumJoysticks", h) &
               Bind(s.JoystickOpen, "SDL_JoystickOpen", h) & Bind(s.JoystickName, "SDL_JoystickName", h) &
               Bind(s.NumAxes, "SDL_JoystickNumAxes", h) & Bind(s.NumButtons, "SDL_JoystickNumButtons", h) &
               Bind(s.NumBalls, "SDL_JoystickNumBalls", h) & Bind(s.NumHats, "SDL_JoystickNumHats", h) &
               Bind(s.Update, "SDL_JoystickUpdate", h) & Bind(s.GetAxis, "SDL_JoystickGetAxis", h) &
               Bind(s.GetButton, "SDL_JoystickGetButton", h) & Bind(s.GetBall, "SDL_JoystickGetBall", h) &
               Bind(s.GetHat, "SDL_JoystickGetHat", h) & Bind(s.Close, "SDL_JoystickClose", h);
    if (!s.Loaded) TraceLog("SDL2: an entry point of the joystick interface is missing", false);
}

class TpgExternal_Device_Joystick : public TuModule {
  public:
    using TuModule::TuModule;
    // The update is told apart by idUpdate in WParam; CallBack does not look at msgUpdate.
    static constexpr intptr_t idUpdate = 0xFAB1, idNum = 0xFAB2, msgUpdate = 0xFAB679;
    static constexpr int32_t MaxAxes = 6, MaxButtons = 32, MaxBalls = 2, MaxHats = 2;

    ~TpgExternal_Device_Joystick() override { CloseJoystick(); }

    void CreateControls() override {
        // Must come before OpenJoystick at the end of this method, which gives up if the library
        // is not loaded.
        LoadSdl();
        SetBackColor(Palette(clInterfaceCtrlModuleColor));
        NumJoystick = TuFader::CreateIntSlider<TuOpFader>(this, "num joystick", 0, 0, "");
        NumJoystick->EVT->FMin = 1;
        NumJoystick->EVT->FMax = 8;
        NumJoystick->SetValueNoCallBack(1);
        registerControl(NumJoystick, true, true, true);
        NumJoystick->CallBackID = idNum;
        for (int32_t i = 0; i < MaxAxes; ++i) {
            Axis[i] = Out(TuFader::CreateFloatSlider<TuOpFader>(this, "axis " + std::to_string(i + 1), 0, 0,
                                                                "", "%.2f"));
            // The middle of the 0 to 1 range, which is where UpdateJoystick puts an axis that
            // reads 0.
            Axis[i]->SetValueNoCallBack(0.5f);
        }
        SetSeparator(Axis[0], true, "axis");
        for (int32_t i = 0; i < MaxButtons; ++i) {
            Buttons[i] =
                Out(TuSwitch::CreateActivityLed<TuSwitch>(this, "button " + std::to_string(i + 1), 0, 0));
            Buttons[i]->DontNeedSave = LongBoolTrue;
        }
        SetSeparator(Buttons[0], true, "buttons");
        for (int32_t i = 0; i < MaxBalls; ++i) {
            TrackballsDX[i] = Out(Unbounded(TuFader::CreateFloatValue<TuOpFader>(
                this, "trackball dx " + std::to_string(i + 1), 0, 0, "", "%.2f")));
            TrackballsDY[i] = Out(Unbounded(TuFader::CreateFloatValue<TuOpFader>(
                this, "trackball dy " + std::to_string(i + 1), 0, 0, "", "%.2f")));
        }
        SetSeparator(TrackballsDX[0], true, "trackballs");
        for (int32_t i = 0; i < MaxHats; ++i)
            Hats[i] = Out(Unbounded(
                TuFader::CreateIntValue<TuOpFader>(this, "hat " + std::to_string(i + 1), 0, 0, "")));
        SetSeparator(Hats[0], true, "hats");
        joystick = nullptr;
        OpenJoystick();
    }
    // Real-time safe: posts only.
    void Process() override {
        // Most of the work is skipped here: between refresh ticks nothing is posted, which keeps
        // the main queue from getting a message per block.
        if (!needCptRefresh()) return;
        if (TuMessagesHandler* h = MessagesHandler(qtMain))
            h->uPostMessage(this, this, MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this)),
                            msgUpdate, idUpdate, 0, 0);
    }
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        if (WParam == idUpdate) {
            UpdateJoystick();
        } else if (WParam == idNum && LParam == 0) {
            // The old device is closed first, because OpenJoystick overwrites the pointer. If the
            // new number has no device, the module stays closed and the outlets keep their last
            // values.
            CloseJoystick();
            OpenJoystick();
        } else {
            TuModule::CallBack(Sender, Msg, WParam, LParam);
        }
    }

    void* joystick = nullptr;
    TuFader* Axis[MaxAxes] = {};
    TuSwitch* Buttons[MaxButtons] = {};
    TuFader *TrackballsDX[MaxBalls] = {}, *TrackballsDY[MaxBalls] = {}, *Hats[MaxHats] = {};
    TuFader* NumJoystick = nullptr;
    // What the device reports, which may be more than the outlets above; UpdateJoystick takes the
    // smaller of the two.
    int32_t NumAxes = 0, NumButtons = 0, NumTrackballs = 0, NumHats = 0;

  private:
    // Registers a control as an outlet. The id -1 matches neither idUpdate nor idNum, so a message
    // carrying it falls through to the base class.
    template <class C> C* Out(C* c) {
        registerControl(c, false, true, true);
        c->CallBackID = -1;
        return c;
    }
    // Wide limits leave room for ball movement, which may be negative, and for the hat values.
    static TuFader* Unbounded(TuFader* f) {
        f->EVT->FMin = -1e9f;
        f->EVT->FMax = 1e9f;
        return f;
    }
    // Expects joystick to be null, as it is after CloseJoystick. Each early return leaves it null,
    // and UpdateJoystick then does nothing.
    void OpenJoystick() {
        const TSdl& s = Sdl();
        if (!s.Loaded) {
            TraceErrorModule("SDL library not loaded", "");
            return;
        }
        s.Init(0x3200);
        // SDL must be initialised before devices are counted. A negative count, its sign of an
        // error, is caught by n < 1 below.
        const int n = s.NumJoysticks();
        const int want = int(NumJoystick->EVT->GetValue());
        if (n < 1 || n < want || want < 1) {
            TraceToPanel("No Joystick connected", false, tmTraceAndLog);
            return;
        }
        // The control counts from 1 and SDL from 0: "num joystick" 2 opens device 1 and needs at
        // least two devices connected.
        joystick = s.JoystickOpen(want - 1);
        if (!joystick) {
            TraceWarning("Couldn't open Joystick");
            return;
        }
        const char* name = s.JoystickName(joystick);
        NumAxes = s.NumAxes(joystick);
        NumButtons = s.NumButtons(joystick);
        NumTrackballs = s.NumBalls(joystick);
        NumHats = s.NumHats(joystick);
        TraceLog("Opened Joystick", false);
        // SDL may return null for a device without a name, and building a std::string from null is
        // undefined.
        TraceLog(std::string("Name:") + (name ? name : ""), false);
        TraceLog("Number of Axes:" + std::to_string(NumAxes), false);
        TraceLog("Number of Buttons:" + std::to_string(NumButtons), false);
        TraceLog("Number of Trackballs:" + std::to_string(NumTrackballs), false);
        TraceLog("Number of Hats:" + std::to_string(NumHats), false);
    }
    void CloseJoystick() {
        if (joystick && Sdl().Loaded) Sdl().Close(joystick);
        // Clearing the pointer makes a second call harmless and stops updates that are still
        // queued.
        joystick = nullptr;
    }
    void UpdateJoystick() {
        const TSdl& s = Sdl();
        // An update posted earlier can arrive after the device was closed or failed to open.
        if (!joystick || !s.Loaded) return;
        try {
            // Refreshes SDL's stored device state; the reads below return what this call
            // collected.
            s.Update();
            // Maps the 16-bit range to 0 to 1: -32768 gives 0, 0 gives 32768 / 65535 or about 0.5,
            // and 32767 gives 1. The value is widened to 32 bits before the offset is added. A
            // negative count, reported on an error, runs no pass.
            for (int32_t i = 0; i < std::min(NumAxes, MaxAxes); ++i)
                Axis[i]->SetValueNoCallBack(float(int32_t(s.GetAxis(joystick, i)) + 32768) / 65535.0f);
            for (int32_t i = 0; i < std::min(NumButtons, MaxButtons); ++i)
                Buttons[i]->SetValueNoCallBack(float(s.GetButton(joystick, i)));
            for (int32_t i = 0; i < std::min(NumTrackballs, MaxBalls); ++i) {
                // SDL reports the movement since the previous call, so the outlets show steps and
                // not positions. The zeros stand if the call fails.
                int dx = 0, dy = 0;
                s.GetBall(joystick, i, &dx, &dy);
                TrackballsDX[i]->SetValueNoCallBack(float(dx));
                TrackballsDY[i]->SetValueNoCallBack(float(dy));
            }
            // A hat is a bit mask in SDL: 1 up, 2 right, 4 down, 8 left. Right and up together
            // give 3, and the centre gives 0.
            for (int32_t i = 0; i < std::min(NumHats, MaxHats); ++i)
                Hats[i]->SetValueNoCallBack(float(s.GetHat(joystick, i)));
        } catch (const std::exception&) {
            TraceErrorModule(tarvo::Translate("error_update_joystick"), "");
        }
    }
};

} // namespace

void SetJoystickLibraryName(const std::string& AName) {
    TSdl& s = Sdl();
    if (s.Name == AName) return;
    // A fresh table clears Loaded, the handle and the entry points together, so the next LoadSdl
    // opens the library under the new name. The same name keeps the current table.
    s = TSdl{};
    s.Name = AName;
}

bool JoystickLibraryLoaded() {
    // False until a module has been created, since only then is the library opened.
    return Sdl().Loaded;
}

void JoystickKinds(std::vector<TModuleKind>& Out) {
    Out.push_back(
        MakeKind<TpgExternal_Device_Joystick>({414, "TpgExternal_Device_Joystick", "Joystick", "System"}));
}

} // namespace tarvo
