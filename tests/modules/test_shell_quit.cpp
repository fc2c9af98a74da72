// The shell command module running real programs (arguments kept literal, the
// exit status on its outlet, "kill", wires refused unless allowed) and the
// quit module through the main form's hooks.
#include <chrono>
#include <cstdlib>
#include <thread>

#include "core/base/uPolicies.h"
#include "engine/commands/uInternalCommandHost.h"
#include "tests/modules/ModulesTestSupport.h"

namespace tarvo::testing {
namespace {

class ShellQuit : public ModulesTest {
  protected:
    enum { tCommand = 0, tParams = 1, tExecute = 2, tKill = 3, tStatus = 4 };
    static constexpr float NotYet = 200; // no case ends with it
    void TearDown() override {
        KioskPolicy.State = LongBoolFalse;
        InternalCommandHost() = {};
        ModulesTest::TearDown();
    }
    // The user's press: the report reaches the module on the main thread.
    static void Press(TuModule* M, int32_t Button) {
        T(M, Button)->SetValue(1, true);
        Drain(qtMain);
        T(M, Button)->SetValue(0, false);
    }
    static void Type(TuModule* M, int32_t Field, const std::string& Text) { T(M, Field)->EVT->SetText(Text); }
    static void FeedText(TuModule* M, int32_t Field, const std::string& Text) {
        TEVT ev(nullptr, 0);
        ev.SetText(Text);
        T(M, Field)->SetEVTValue(&ev);
    }
    // Runs the typed command and waits (bounded) for its exit status.
    static float Run(TuModule* M) {
        T(M, tStatus)->SetValue(NotYet, false);
        Press(M, tExecute);
        return Status(M);
    }
    static float Status(TuModule* M) {
        for (int i = 0; i < 12000 && T(M, tStatus)->EVT->Pvalue[0] == NotYet; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            Drain(qtMain);
        }
        return T(M, tStatus)->EVT->Pvalue[0];
    }
    static void AcceptFromWire(TuModule* M, bool On) {
        TEVT v(nullptr, 1);
        v.Pvalue[0] = On ? 1 : 0;
        M->CreateSettingsIfNeeded();
        M->SetSettingValueByName("accept from wire", &v);
    }
};

TEST_F(ShellQuit, TheProgramGetsItsArgumentsLiterallyAndItsExitStatusComesBack) {
    const char* home = std::getenv("HOME");
    const std::string realHome = home ? home : "";
    struct Case {
        std::string Command, Params;
        float Status;
    } cases[] = {
        {"printf", "'%s' \"$HOME;x\"", 0},
        // test(1) compares the strings it got: no expansion, no command split at ";".
        {"test", "\"$HOME;x\" = '$HOME;x'", 0},
        {"test", "\"$HOME;x\" = '" + realHome + ";x'", 1},
        {"test", "'`id`' = '`id`' -a '$(id)' = '$(id)'", 0},
        {"sh", "-c 'exit 3'", 3},
        {"tarvo-no-such-program", "", -1},
    };
    TuModule* m = MakeNum(194);
    ASSERT_EQ(T(m, tStatus)->GetCaption(), "exit status");
    for (const Case& c : cases) {
        Type(m, tCommand, c.Command);
        Type(m, tParams, c.Params);
        EXPECT_EQ(Run(m), c.Status) << c.Command << " " << c.Params;
        EXPECT_TRUE(Traced("ShellExecute:" + c.Command + " " + c.Params)) << c.Command;
    }
}

TEST_F(ShellQuit, KillStopsTheProgramItStartedAndOneRunsAtATime) {
    TuModule* m = MakeNum(194);
    Type(m, tCommand, "sleep");
    Type(m, tParams, "30");
    T(m, tStatus)->SetValue(NotYet, false);
    Press(m, tExecute);
    Press(m, tExecute); // refused while the first one runs
    EXPECT_TRUE(Traced("still running"));
    Press(m, tKill);
    EXPECT_TRUE(Traced("Kill :sleep"));
    EXPECT_EQ(Status(m), 128 + 15); // SIGTERM

    // A module deleted while its program runs stops it and leaves no message behind.
    Type(m, tParams, "60");
    Press(m, tExecute);
    delete m;
    Drain(qtMain);
}

TEST_F(ShellQuit, WiresReachTheShellOnlyWhenAllowedAndNeverInKioskMode) {
    TuModule* m = MakeNum(194);
    const auto wired = [&](const std::string& Cmd) {
        TracedLines().clear();
        FeedText(m, tCommand, Cmd);
        FeedText(m, tParams, "");
        T(m, tStatus)->SetValue(NotYet, false);
        Feed(m, tExecute, {1});
        Drain(qtMain);
        T(m, tExecute)->SetValue(0, false);
        const bool ran = Traced("ShellExecute:" + Cmd);
        if (ran) Status(m);
        return ran;
    };
    EXPECT_FALSE(wired("true"));
    EXPECT_EQ(T(m, tCommand)->EVT->GetText(), "");
    EXPECT_TRUE(Traced("accept from wire"));
    AcceptFromWire(m, true);
    EXPECT_TRUE(wired("true"));
    KioskPolicy.State = LongBoolTrue;
    EXPECT_FALSE(wired("false"));
    KioskPolicy.State = LongBoolFalse;
    AcceptFromWire(m, false);
    EXPECT_FALSE(wired("false"));
}

TEST_F(ShellQuit, TheQuitModuleAsksTheMainFormAsEachButtonSays) {
    struct Call {
        int Quits = 0, MainOffs = 0;
        bool Direct = false;
    } call;
    InternalCommandHost().Quit = [&](bool D) {
        ++call.Quits;
        call.Direct = D;
        return true;
    };
    InternalCommandHost().MainOff = [&] { ++call.MainOffs; };
    struct Case {
        std::string Button;
        int Quits, MainOffs;
        bool Direct;
    } cases[] = {
        {"prompt and quit", 1, 0, false},
        {"quit direct", 1, 0, true},
        {"shutdown", 0, 1, false}, // the request itself does nothing here
        {"reboot", 0, 1, false},
    };
    TuModule* m = MakeNum(753);
    for (const Case& c : cases) {
        call = {};
        TuFader* b = ByCaption(m, c.Button);
        b->SetValue(1, true);
        Drain(qtMain);
        b->SetValue(0, false);
        EXPECT_EQ(call.Quits, c.Quits) << c.Button;
        EXPECT_EQ(call.MainOffs, c.MainOffs) << c.Button;
        EXPECT_EQ(call.Direct, c.Direct) << c.Button;
    }
}

} // namespace
} // namespace tarvo::testing
