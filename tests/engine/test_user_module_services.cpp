// The host services a library calls from its entries: settings lines bound to
// its variables (saved with the module), commands, parameter changes and
// re-creation, patch state, musical time, messages, the engine lock, frames it
// keeps, its editor window, and the panel it draws and takes the mouse on.
#include <dlfcn.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ModuleTestSupport.h"
#include "UserModuleTestSupport.h"
#include "controls/standard/uListbox.h"
#include "controls/visual/uControlVisuals.h"
#include "controls/visual/uVisualForm.h"
#include "core/ini/uMemIniFile.h"
#include "core/model/uColors.h"
#include "engine/usermodules/uUserModule.h"
#include "engine/usermodules/uUserModulePanel.h"
#include "engine/usermodules/uUserModuleServices.h"
#include "platform/ui/uUiBitmap.h"
#include "platform/ui/uUiForm.h"
#include "primitives/uFramePool.h"
#include "tests/ui/UiTestSupport.h"

namespace tarvo {
namespace {

using namespace tarvo::testing;

// A function the test library exports for the tests.
template <class F> F Export(const std::string& lib, const char* name) {
    // RTLD_NOLOAD only finds a library the process has already mapped, so a test must have made
    // its module first. If the library is not loaded, h is null and the caller gets nullptr, which
    // the tests catch with ASSERT_TRUE before calling through it.
    void* h = ::dlopen(TestUserModule(lib).c_str(), RTLD_NOW | RTLD_NOLOAD);
    F f = h ? reinterpret_cast<F>(::dlsym(h, name)) : nullptr;
    // Drops only the reference taken two lines above. The returned address stays valid because the
    // module under test still holds the library open, so it must not be called after that module
    // is gone.
    if (h) ::dlclose(h);
    return f;
}

// Adds a lookup of settings lines to the patch fixture. The visual fixture further down builds on
// this one, so a change to its set-up reaches both groups of tests.
class UserModuleServices : public UserModuleInPatch {
  protected:
    // Compares SavedName exactly, over the first nbOfSettings entries only, and returns nullptr
    // when none matches. The result points into the control's own Settings, so use it before those
    // lines are built again.
    static const TSettingsType* Line(TuControlBase& c, const std::string& name) {
        for (int32_t i = 0; i < c.nbOfSettings; ++i)
            if (c.Settings[size_t(i)].SavedName == name) return &c.Settings[size_t(i)];
        return nullptr;
    }
};

// Follows one set of library variables through its whole round: bound to settings lines, saved to
// an ini section, loaded by a second module and then edited. The exported getters read the
// library's side, so the checks do not rely on the host's copy of the values.
TEST_F(UserModuleServices, SettingsLinesBindTheLibrarysVariablesAndAreSaved) {
    TumProbe probe("tum_plain");
    TpgUser* m = Make("tum_plain");
    m->CreateSettings();
    const TSettingsType* size = Line(*m, "tum size");
    ASSERT_NE(size, nullptr) << "the caption is trimmed";
    EXPECT_EQ(m->GetSettingsTabName(size->TabNum), "tab_size") << "\"Size \" is the size tab";
    const TSettingsType* choice = Line(*m, "tum choice");
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(m->GetSettingsTabName(choice->TabNum), "extra") << "other tabs lower-cased, made on first use";
    EXPECT_EQ(choice->List, "x,y,z");
    ASSERT_NE(Line(*m, "tum name"), nullptr);
    EXPECT_EQ(m->GetSettingsTabName(Line(*m, "tum")->TabNum), "tab_properties");

    TuMemIniFile ini("");
    m->SaveData(ini, "M");
    EXPECT_EQ(ini.ReadString("M", "tum size", ""), "7");
    EXPECT_EQ(ini.ReadString("M", "tum name", ""), "abc");

    // Loading writes the library's variables; a longer text is cut to the
    // length the library's string had.
    ini.WriteString("M", "tum size", "42");
    // The library's string held "abc", three characters, so three are kept of this text and the
    // getter gives "wxy".
    ini.WriteString("M", "tum name", "wxyz-too-long");
    auto name = Export<const char* (*)()>("tum_plain", "tum_name");
    auto sizeOf = Export<int32_t (*)()>("tum_plain", "tum_size");
    ASSERT_TRUE(name && sizeOf);
    // The first module is still alive here, which keeps the library mapped and the two exported
    // getters callable.
    TpgUser* loaded = Make("tum_plain");
    loaded->LoadData(ini, "M");
    EXPECT_EQ(sizeOf(), 42);
    EXPECT_EQ(std::string(name()), "wxy");

    // An edit reaches the library before SettingsHasChanged.
    TEVT v(nullptr, 1);
    // Two characters fit within the three available, so this text must arrive whole, with no rest
    // of "wxy" behind it.
    v.SetText("pq");
    loaded->SetSettingValueByName("tum name", &v);
    // Read after the value is set and just before the edit call-back, so the difference of one
    // belongs to that call-back alone and not to the loading above.
    const int64_t changes = probe(PROBE_SETTINGS_CHANGED);
    loaded->EditSettingsCallBackProcModule();
    EXPECT_EQ(std::string(name()), "pq");
    EXPECT_EQ(probe(PROBE_SETTINGS_CHANGED), changes + 1);
}

// A single call into the library, params(), causes all the changes checked here: a new caption and
// display text for parameter 0, a new kind of control for parameter 1, list items for parameter 2
// and a user name.
TEST_F(UserModuleServices, ParametersChangeAndAreMadeAgainUnderThePatchLock) {
    TumProbe probe("tum_plain");
    TpgUser* m = Make("tum_plain");
    auto params = Export<void (*)()>("tum_plain", "tum_params");
    auto userName = Export<const char* (*)()>("tum_plain", "tum_user_name");
    ASSERT_TRUE(params && userName);
    // Kept only to compare addresses. Once params() has replaced the control, this pointer must
    // not be followed.
    TuFader* result = m->TabParams[1];
    // Making the module may itself lock or recompile the patch, so both counters are noted here
    // and only the growth caused by params() is judged.
    const int locks = Patch->Locks, recompiles = Patch->Recompiles;
    params();
    EXPECT_EQ(m->TabParams[0]->GetCaption(), "GAIN");
    EXPECT_EQ(m->TabParams[0]->ValueText, "six");
    EXPECT_TRUE(m->TabParams[0]->ExtrernalDisplayText);
    auto* mode = dynamic_cast<TuListBox*>(m->TabParams[2]);
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->Count(), 2) << "the list takes the library's items";
    // Parameter 1 is a switch now, on the old one's terminal, and the library has its event.
    auto* sw = dynamic_cast<TuSwitch*>(m->TabParams[1]);
    ASSERT_NE(sw, nullptr);
    EXPECT_NE(static_cast<TuFader*>(sw), result);
    EXPECT_EQ(sw->GetCaption(), "result on");
    // The terminal entry has to follow the replacement and still be an outlet; otherwise it would
    // keep pointing at the control that was replaced.
    EXPECT_EQ(m->TabFader(1).Control, sw);
    EXPECT_TRUE(m->TabFader(1).TerminalOut);
    // The library reads and writes its parameters through EVT, so its record and the new switch
    // must share one event. With the old address, what the library writes would never show on the
    // switch.
    EXPECT_EQ(m->Library().Params[1].EVT, sw->EVT);
    EXPECT_GT(Patch->Locks, locks);
    // Locks only has to grow, since one change may lock several times, but the re-creation must
    // cost exactly one recompilation.
    EXPECT_EQ(Patch->Recompiles, recompiles + 1);
    EXPECT_EQ(std::string(userName()), "tum one");
    EXPECT_EQ(m->ModuleUserName(), "tum one");
}

TEST_F(UserModuleServices, PatchStateTimeMessagesAndTheEngineLock) {
    TumProbe probe("tum_plain");
    TpgUser* m = Make("tum_plain");
    auto state = Export<void (*)()>("tum_plain", "tum_state");
    ASSERT_TRUE(state);
    struct Sent {
        uint64_t sender;
        TuModuleOwner* patch;
        std::string text;
    };
    // Static because the sink is a lambda without captures, which cannot reach a local vector. It
    // therefore survives a repeated run of the test and is cleared first.
    static std::vector<Sent> sent;
    sent.clear();
    SetUserModuleMessageSink([](uint64_t s, TuModuleOwner* p, const std::string& t) {
        sent.push_back({s, p, t});
    });
    // The library sees this flag as -1, not 1, in the probe below, while the patch that is not
    // running gives 0.
    Patch->Loading = true;
    // Empties the main queue of what making the module may have posted, so that the count taken
    // next changes only through the message state() sends.
    Drain(qtMain, 2);
    const int64_t calls = probe(PROBE_CALLBACKS);
    state();
    // Removed before the first assertion that can leave the test, so a failure does not leave the
    // sink installed for later tests.
    SetUserModuleMessageSink(nullptr);
    EXPECT_EQ(probe(PROBE_PATCH_LOADING), -1);
    EXPECT_EQ(probe(PROBE_PATCH_RUNNING), 0);
    // No time record has been published yet, so the rate comes from the settings. The end of the
    // test repeats the call with a record and gets that record's rate instead.
    EXPECT_EQ(probe(PROBE_TIME_SAMPLE_RATE), static_cast<int64_t>(TarvoSettings.SampleRate));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].text, "SET_VALUE tum 1");
    EXPECT_EQ(sent[0].patch, static_cast<TuModuleOwner*>(Patch)) << "commands act on the module's own patch";
    EXPECT_EQ(sent[0].sender, static_cast<uint64_t>(m->UID()));
    // NotifyTarvo to the module itself arrives through the main queue.
    EXPECT_EQ(probe(PROBE_CALLBACKS), calls);
    Drain(qtMain, 2);
    EXPECT_EQ(probe(PROBE_CALLBACKS), calls + 1);
    EXPECT_EQ(probe(PROBE_WPARAM), 4242);
    EXPECT_EQ(probe(PROBE_LPARAM), 5);

    auto lock = Export<void (*)(void (*)())>("tum_plain", "tum_lock_engine");
    ASSERT_TRUE(lock);
    // Earlier steps may have traced lines too; counting starts from this index so that only the
    // two locks below matter.
    const size_t before = TracedLines().size();
    lock([] {});
    lock([] {
        // The length of one block in milliseconds: 480 samples at 48000 Hz would give 10, and the
        // sleep would be 35. The added 5 keeps the sleep above one block even when the cast drops
        // a fraction.
        const double blockMs = 1000.0 * TarvoSettings.BLOC / TarvoSettings.SampleRate;
        std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(blockMs * 3) + 5));
    });
    int held = 0;
    for (size_t i = before; i < TracedLines().size(); ++i)
        held += TracedLines()[i].find("LockTarvoEngine held") != std::string::npos;
    EXPECT_EQ(held, 1) << "only the lock held past one block is traced";

    // With a published time record the library reads its latest block.
    TSnapshot<VstTimeInfo> published;
    VstTimeInfo t{};
    t.sampleRate = 12345;
    published.Publish(t);
    SetUserModuleTimeInfo(&published);
    state();
    // The record is a local of this test, so the host must let go of its address before the
    // function returns.
    SetUserModuleTimeInfo(nullptr);
    EXPECT_EQ(probe(PROBE_TIME_SAMPLE_RATE), 12345);
}

TEST_F(UserModuleServices, FramesTheLibraryKeepsAndForgedHandles) {
    TuFramePoolNew pool;
    TuFramePoolNew* saved = MainFramePool();
    // Set before the module is made, so that the frames the library asks for come from this empty
    // pool and not from one that other tests have used.
    SetMainFramePool(&pool);
    TumProbe probe("tum_plain");
    Make("tum_plain");
    auto frames = Export<void (*)()>("tum_plain", "tum_frames");
    ASSERT_TRUE(frames);
    frames();
    EXPECT_EQ(probe(PROBE_PERMANENT_RELEASED), 1);
    EXPECT_EQ(probe(PROBE_FORGED_FRAME_KEPT), 1) << "a handle the pool does not hold is never used";
    SetMainFramePool(saved);
}

// ---- With the user interface (offscreen) ----

class UserModuleVisual : public UserModuleServices {
  protected:
    // The order matters: the base makes the Patch used on the last line, and the application and
    // control visuals must exist before the window and its controls. Window and host are both
    // white, so any other colour in a picture was drawn by the library.
    void SetUp() override {
        UserModuleServices::SetUp();
        uitest::EnsureApp();
        InstallControlVisuals();
        Window = new TuVisualForm();
        Window->Form().FillColor = claWhite;
        Window->Form().SetClientSize(400, 300);
        Window->Form().Show();
        Host = new TuTestPanel(Window, 0, 0, 400, 300, "host");
        Host->SetBackColor(claWhite);
        Host->SetVisible(true);
        Patch->ControlPanel = Host;
    }
    void TearDown() override {
        // The modules go before the window because their panels are children of Host, which lives
        // in it. Clearing Made keeps the base's TearDown from meeting deleted pointers, and the
        // visuals are removed only when no control is left to use them.
        for (TpgUser* m : Made)
            delete m;
        Made.clear();
        delete Window;
        RemoveControlVisuals();
        UserModuleServices::TearDown();
    }
    // The panel module, its panel shown at (0, 0) in 200 x 100 pixels with no border nor header.
    TpgUser* PanelModule() {
        TpgUser* m = Make("tum_panel");
        TuControlBase* p = m->panCtrl;
        p->SetParent(Host);
        p->SetLeft(0);
        p->SetTop(0);
        p->SetWidth(200);
        p->SetHeight(100);
        p->SetBorderWidth(0);
        p->SetBackColor(claWhite);
        p->SetVisible(true);
        return m;
    }
    // Gives nullptr when the panel's visual is of another class, so the tests assert the result
    // before using it.
    TuUserModulePanelVisual* VisualOfPanel(TpgUser* m) {
        return dynamic_cast<TuUserModulePanelVisual*>(m->panCtrl->ControlVisual());
    }
    TuVisualForm* Window = nullptr;
    TuTestPanel* Host = nullptr;
};

TEST_F(UserModuleVisual, APanelLibraryDrawsOnItsPanel) {
    TumProbe probe("tum_panel");
    TpgUser* m = PanelModule();
    ASSERT_NE(VisualOfPanel(m), nullptr);
    ASSERT_FLOAT_EQ(m->panCtrl->GetWorkingWidth(), 200);
    TUiBitmap shot(400, 300);
    Window->Form().PaintTo(shot);
    EXPECT_GE(probe(PROBE_PAINTS), 1);
    auto at = [&](int x, int y) { return shot.Pixel(x, y); };
    EXPECT_EQ(at(20, 50), 0xFFFF0000u) << "FillRect: the left half";
    EXPECT_EQ(at(150, 50), 0xFFFFFFFFu) << "the right half is the panel's background";
    EXPECT_EQ(at(150, 70), 0xFFFFFFFFu);
    // The working area is measured because it need not fill the 100 pixels. Its middle cannot be y
    // 50 either: (150, 50) was just found white, while the point drawn at the middle is blue.
    const int wh = static_cast<int>(m->panCtrl->GetWorkingHeight());
    const int top = static_cast<int>(m->panCtrl->PointPCToPix({0, 0}).Y);
    EXPECT_EQ(at(150, top + wh / 2), 0xFF0000FFu) << "DrawPoint";
    EXPECT_EQ(at(153, top + wh / 2), 0xFFFFFFFFu) << "a 4-pixel point reaches no further";
    EXPECT_EQ(at(190, top + 2), 0xFF00FF00u) << "BitBlit into the top right corner";
    // Hidden, the panel draws nothing and the library gets no error.
    m->panCtrl->SetVisible(false);
    // Paints into the same bitmap, so the pixel that was red before must be overwritten by the
    // white behind the hidden panel.
    Window->Form().PaintTo(shot);
    EXPECT_EQ(shot.Pixel(20, 50), 0xFFFFFFFFu);
}

TEST_F(UserModuleVisual, ThePanelsMouseReachesTheLibraryInFractions) {
    TumProbe probe("tum_panel");
    TpgUser* m = PanelModule();
    TuUserModulePanelVisual* v = VisualOfPanel(m);
    ASSERT_NE(v, nullptr);
    m->panCtrl->SetEditEnabled(true);
    // The visual takes pixels and the library gets fractions, so the centre is converted there and
    // back. The probe holds thousandths: 0.5 arrives as 500.
    const TPointF centre = m->panCtrl->PointPCToPix({0.5f, 0.5f});
    v->MouseDown(TMouseButton::mbRight, 0, centre.X, centre.Y);
    v->MouseUp(TMouseButton::mbRight, 0, centre.X, centre.Y);
    EXPECT_EQ(probe(PROBE_MOUSE_DOWN_X), 500);
    EXPECT_EQ(probe(PROBE_MOUSE_DOWN_Y), 500);
    EXPECT_EQ(probe(PROBE_MOUSE_BUTTON), 1);
    EXPECT_EQ(probe(PROBE_MOUSE_MULTI), 1) << "with the module's mouse outlets";
    // One wheel step is 120 units and the library gets whole steps: -240 gives -2 and 120 gives 1,
    // while 60 is cut to 0 yet still counts as handled.
    const struct { int32_t delta, library; } wheels[] = {{-240, -2}, {60, 0}, {120, 1}};
    for (const auto& w : wheels) {
        bool handled = false;
        v->MouseWheel(0, w.delta, handled);
        EXPECT_TRUE(handled);
        EXPECT_EQ(probe(PROBE_WHEEL), w.library) << w.delta;
    }
    // Not edit-enabled: no library entry is reached.
    m->panCtrl->SetEditEnabled(false);
    v->MouseDown(TMouseButton::mbLeft, 0, 1, 1);
    v->MouseUp(TMouseButton::mbLeft, 0, 1, 1);
    // Still the 1 left by the right button's press, which shows that the left press on the
    // disabled panel never arrived.
    EXPECT_EQ(probe(PROBE_MOUSE_BUTTON), 1);

    // The panel's command calls the module's CallBack with the library's id.
    m->panCtrl->CreateCommands();
    const TCommandType* cmd = nullptr;
    for (const TCommandType& c : m->panCtrl->Commands)
        if (c.Caption == "tum command") cmd = &c;
    ASSERT_NE(cmd, nullptr);
    // Called the way the panel would do it, with the command's own CallbackID; the library must
    // find its id, 77, in the first message parameter.
    cmd->CallBack(m->panCtrl, MsgControl, cmd->CallbackID, 0);
    EXPECT_EQ(probe(PROBE_WPARAM), 77);
}

TEST_F(UserModuleVisual, OneEditorWindowPerModule) {
    TumProbe probe("tum_plain");
    TpgUser* m = Make("tum_plain");
    auto window = Export<void (*)(void**, void**, void**, void**)>("tum_plain", "tum_window");
    auto destroy = Export<void (*)()>("tum_plain", "tum_destroy_window");
    ASSERT_TRUE(window && destroy);
    static std::vector<std::string> console;
    console.clear();
    const TTraceHooks saved = GetTraceHooks();
    // Starts from a copy of the current hooks, so only the two console hooks differ. The saved set
    // goes back before the assertions.
    TTraceHooks h = saved;
    h.ConsoleTraceOn = [] { return true; };
    h.AddToConsole = [](const std::string& s) { console.push_back(s); };
    SetTraceHooks(h);
    // before starts as a non-null value, so finding nullptr afterwards proves that the early
    // ShowWindow call really returned nothing.
    void *first = nullptr, *second = nullptr, *before = reinterpret_cast<void*>(1), *shown = nullptr;
    window(&first, &second, &before, &shown);
    SetTraceHooks(saved);
    EXPECT_EQ(before, nullptr) << "ShowWindow before CreateWindow";
    ASSERT_NE(m->Form, nullptr);
    EXPECT_EQ(second, first);
    EXPECT_EQ(shown, first);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first), m->Form->Form().NativeHandle());
    // Compares the whole list: the refused second creation writes exactly one line, and the
    // successful calls write none.
    EXPECT_EQ(console, std::vector<std::string>{"Can't create user module Window :already created..."});
    EXPECT_EQ(m->Form->Form().Caption(), "tum editor");
    EXPECT_EQ(m->Form->Form().ClientWidth(), 320);
    EXPECT_EQ(m->Form->Form().ClientHeight(), 200);
    EXPECT_TRUE(m->Form->Form().Visible());
    destroy();
    EXPECT_EQ(m->Form, nullptr);
}

} // namespace
} // namespace tarvo
