#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/files/uFolders.h"
#include "core/log/uLogGathering.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "temp_tree.h"
#include "text_shape.h"

namespace fs = std::filesystem;
using namespace tarvo;

namespace {

std::vector<std::string> ReadLines(const std::string& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}

// The texts of the log lines, after checking the "[hh:mm:ss] " form of each.
std::vector<std::string> LogTexts(const std::string& file) {
    std::vector<std::string> texts;
    for (const std::string& l : ReadLines(file)) {
        // A line-break marker's continuation, indented under its entry.
        if (!texts.empty() && l.rfind("           ", 0) == 0) {
            texts.back() += "\n" + l.substr(11);
            continue;
        }
        EXPECT_TRUE(test::HasShape(l, "[##:##:##] *")) << l;
        texts.push_back(l.size() >= 11 ? l.substr(11) : std::string());
    }
    return texts;
}

std::vector<std::string> LogFiles(const fs::path& folder) {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(folder))
        if (e.path().extension() == ".log") names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// What the trace hooks received.
struct TReceived {
    std::mutex guard;
    std::vector<std::string> errors, status;
    std::vector<int32_t> shown, logSlots;
    void Clear() {
        std::lock_guard<std::mutex> g(guard);
        errors.clear(), status.clear(), shown.clear(), logSlots.clear();
    }
};
TReceived gGot;

class TraceLogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root = test::MakeTempFolder("tarvo-trace");
        ASSERT_FALSE(root.empty());
        TarvoSettings.ApplicationPath = root.string();
        ExpertPolicy.DisableShowTraceOnErrors = 0;
        KioskPolicy.State = 0;
        gGot.Clear();
        TTraceHooks h;
        h.AddToErrors = [](const std::string& t) {
            std::lock_guard<std::mutex> g(gGot.guard);
            gGot.errors.push_back(t);
        };
        SetTraceHooks(h);
        ASSERT_TRUE(StartNewLogFile(uFileGetLogFolder()));
    }
    void TearDown() override {
        SetTraceHooks(TTraceHooks{});
        ExpertPolicy.DisableShowTraceOnErrors = 0;
        KioskPolicy.State = 0;
        CloseLogFile();
        fs::remove_all(root);
    }
    fs::path Folder() const { return root / "Contents" / "Log"; }
    fs::path root;
};


TEST_F(TraceLogTest, LinesCarryTimeOfDayAndRepeatsAreWrittenOnce) {
    TraceLog("a", false);
    TraceLog("a", false);
    TraceLog("b", false);
    TraceLog("a", false);
    TraceError("boom", true);
    EXPECT_EQ(LogTexts(CurrentLogFileName()), (std::vector<std::string>{"a", "b", "a", "Error : boom"}));
    EXPECT_EQ(fs::path(CurrentLogFileName()).parent_path(), Folder());
    const std::string name = fs::path(CurrentLogFileName()).filename().string();
    EXPECT_TRUE(test::HasShape(name, "Log-####-##-##-##-##-##.log") ||
                test::HasShape(name, "Log-####-##-##-##-##-##_###.log"))
        << name;
}

// Outside text (an argument, a file name, a peer's message) can neither forge
// a log line nor drive the terminal that shows the log.
TEST_F(TraceLogTest, ControlBytesBackslashesBidiControlsAndInvalidUtf8AreEscapedValidTextIsKept) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"param = a\n[12:00:00] forged", "param = a\\x0A[12:00:00] forged"},
        {"tab\there\rcr", "tab\\x09here\\x0Dcr"},
        {"\x1B[31mred\x1B[0m", "\\x1B[31mred\\x1B[0m"},
        {"del\x7F", "del\\x7F"},
        {"c1 \xC2\x9B", "c1 \\xC2\\x9B"},
        {"bad \xFF\xC3(", "bad \\xFF\\xC3("},
        // A backslash of the text cannot pass for an escape.
        {"a\\x0A[12:00:00] forged", "a\\x5Cx0A[12:00:00] forged"},
        // Bidirectional overrides and isolates would reorder what the reader sees.
        {"file \xE2\x80\xAEtxt.exe", "file \\xE2\\x80\\xAEtxt.exe"},
        {"\xE2\x81\xA6x\xE2\x81\xA9 \xE2\x80\xAA", "\\xE2\\x81\\xA6x\\xE2\\x81\\xA9 \\xE2\\x80\\xAA"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5 marker", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5 marker"},
        // The program's own line-break markers are lines of the entry, indented.
        {"PROC:load/nERROR:gone", "PROC:load\nERROR:gone"},
        {"one/n two/nthree", "one\ntwo\nthree"},
        {"forged/n[12:00:00] line", "forged\n[12:00:00] line"},
        // A path keeps its folders, after a marker too.
        {"Load library : /no/such/lib.so", "Load library : /no/such/lib.so"},
        {"not saved/n/home/nina/show.wkp", "not saved\n/home/nina/show.wkp"},
        {"kept in ~/nights/a.wkp", "kept in ~/nights/a.wkp"},
    };
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        TraceLog(c.in, false);
        expected.push_back(c.out);
    }
    EXPECT_EQ(LogTexts(CurrentLogFileName()), expected);
}

TEST_F(TraceLogTest, ANewFileFollowsTheFiftyThousandAndFirstLine) {
    const std::string first = CurrentLogFileName();
    for (int i = 1; i <= 50001; ++i)
        TraceLog("line " + std::to_string(i), false);
    EXPECT_EQ(CurrentLogFileName(), first);
    TraceLog("line 50002", false);
    const std::string second = CurrentLogFileName();
    ASSERT_NE(second, first);
    std::vector<std::string> lines = ReadLines(first);
    ASSERT_EQ(lines.size(), 50001u);
    EXPECT_NE(lines.back().find("] line 50001"), std::string::npos);
    EXPECT_EQ(LogTexts(second), (std::vector<std::string>{"line 50002"}));
    // The newer file sorts after the older one, as pruning expects.
    EXPECT_EQ(LogFiles(Folder()), (std::vector<std::string>{fs::path(first).filename().string(),
                                                            fs::path(second).filename().string()}));
}

// The files beyond the newest twenty go when a file starts; while the log
// gathers (the start) the gatherer's thread deletes them, done by the time the
// gathering ends, and lines logged meanwhile reach the new file.
TEST_F(TraceLogTest, StartingAFileKeepsTheTwentyNewestOldOnes) {
    for (const bool gathering : {false, true}) {
        SCOPED_TRACE(gathering ? "while the log gathers" : "as it comes");
        CloseLogFile();
        for (const auto& e : fs::directory_iterator(Folder()))
            fs::remove_all(e.path());
        for (int i = 0; i < 25; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "Log-2000-01-01-00-00-%02d.log", i);
            std::ofstream(Folder() / name) << "old\n";
        }
        std::ofstream(Folder() / "notes.txt") << "kept\n";
        // A folder is no log file; a link to a file counts as one, and goes first.
        fs::create_directory(Folder() / "Log-1999-01-01-00-00-00.log");
        fs::create_symlink(Folder() / "notes.txt", Folder() / "Log-1999-01-01-00-00-01.log");
        if (gathering) BeginGatheringLogLines();
        ASSERT_TRUE(StartNewLogFile(uFileGetLogFolder()));
        TraceLog("first line", false);
        if (gathering) EndGatheringLogLines();
        std::vector<std::string> logs = LogFiles(Folder());
        ASSERT_EQ(logs.size(), 22u);
        EXPECT_EQ(logs.front(), "Log-1999-01-01-00-00-00.log");
        EXPECT_TRUE(fs::is_directory(Folder() / logs.front()));
        EXPECT_EQ(logs[1], "Log-2000-01-01-00-00-05.log"); // the link and 00 to 04 went first
        EXPECT_EQ(logs[20], "Log-2000-01-01-00-00-24.log");
        EXPECT_EQ(Folder() / logs[21], fs::path(CurrentLogFileName()));
        EXPECT_EQ(LogTexts(CurrentLogFileName()), (std::vector<std::string>{"first line"}));
        EXPECT_TRUE(fs::exists(Folder() / "notes.txt"));
        fs::remove(Folder() / "Log-1999-01-01-00-00-00.log");
    }
}

TEST_F(TraceLogTest, AFailingWriteIsTracedOnceAndNeverReachesTheCaller) {
    // A file-size limit below the file's size makes every append fail.
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto limitTo = [&](rlim_t bytes) {
        rlimit r = saved;
        r.rlim_cur = bytes;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &r), 0);
    };
    TraceLog("before", false);
    limitTo(1);
    EXPECT_NO_THROW(TraceLog("lost 1", false));
    EXPECT_NO_THROW(TraceLog("lost 2", false));
    EXPECT_NO_THROW(TraceError("lost 3", true));
    ASSERT_EQ(gGot.errors.size(), 2u); // the failure, then the traced error itself
    EXPECT_NE(gGot.errors[0].find("log file cannot be written"), std::string::npos) << gGot.errors[0];
    limitTo(saved.rlim_cur);
    TraceLog("after", false);
    EXPECT_EQ(LogTexts(CurrentLogFileName()), (std::vector<std::string>{"before", "after"}));
    // Once writing works again, a new failure is reported again.
    limitTo(1);
    TraceLog("lost 4", false);
    limitTo(saved.rlim_cur);
    EXPECT_EQ(gGot.errors.size(), 3u);
}

TEST_F(TraceLogTest, ErrorsAndWarningsGoWhereTheExpertSettingLetsThem) {
    TTraceHooks h = GetTraceHooks();
    h.TracePanelExists = [] { return true; };
    h.PostShowTraceOnError = [](int32_t kind) {
        std::lock_guard<std::mutex> g(gGot.guard);
        gGot.shown.push_back(kind);
    };
    SetTraceHooks(h);
    struct Case {
        int32_t setting;
        int32_t kiosk;
        bool shown;
    };
    const Case cases[] = {{0, 0, true}, {0, -1, true}, {1, 0, false}, {2, 0, true}, {2, -1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.setting) + " kiosk " + std::to_string(c.kiosk));
        ExpertPolicy.DisableShowTraceOnErrors = c.setting;
        KioskPolicy.State = c.kiosk;
        gGot.Clear();
        const int32_t before = TraceRingIndex();
        const std::string log = CurrentLogFileName();
        const size_t logLines = ReadLines(log).size();
        const size_t logEntries = LogTexts(log).size();
        const std::string x = "x" + std::to_string(c.setting) + std::to_string(c.kiosk);

        TraceError(x + "/ndetail", true);
        ASSERT_EQ(gGot.errors.size(), 1u); // the inspector always receives it
        EXPECT_TRUE(test::HasShape(gGot.errors[0], "[##:##:##] " + x + "\n   detail\n   ")) << gGot.errors[0];
        TraceWarning("w" + x);
        std::string text;
        bool lb = false;
        if (c.shown) {
            EXPECT_EQ(gGot.shown, (std::vector<int32_t>{1, 2}));
            EXPECT_EQ(TraceRingIndex(), (before + 2) % TraceRingSize);
            ASSERT_TRUE(ReadTraceSlot((before + 1) % TraceRingSize, text, lb));
            EXPECT_EQ(text, "Error : /n" + x + "/ndetail");
            ASSERT_TRUE(ReadTraceSlot((before + 2) % TraceRingSize, text, lb));
            EXPECT_EQ(text, "Warning : /nw" + x);
            std::vector<std::string> texts = LogTexts(log);
            ASSERT_EQ(texts.size(), logEntries + 1); // warnings never reach the log
            EXPECT_EQ(texts.back(), "Error : " + x + "\ndetail"); // its line break, a line of its own
        } else {
            EXPECT_TRUE(gGot.shown.empty());
            EXPECT_EQ(TraceRingIndex(), before);
            EXPECT_EQ(ReadLines(log).size(), logLines);
        }
    }
}

TEST_F(TraceLogTest, LinesReachTheLogBeforeAndAfterTheLogWriterQueueExists) {
    TraceAndLog("early");
    TraceToPanel("panel only", true, tmTraceOnly);
    TTraceHooks h = GetTraceHooks();
    h.PostToLogWriter = [](int32_t slot) {
        std::lock_guard<std::mutex> g(gGot.guard);
        gGot.logSlots.push_back(slot);
    };
    SetTraceHooks(h);
    TraceToPanel("queued", true, tmLogOnly);
    ASSERT_EQ(gGot.logSlots.size(), 1u);
    EXPECT_EQ(gGot.logSlots[0], TraceRingIndex());
    CallBackTraceLog(gGot.logSlots[0]); // what the log writer's thread runs
    CallBackTraceLog(TraceRingSize);    // an index outside the ring is ignored
    EXPECT_EQ(LogTexts(CurrentLogFileName()), (std::vector<std::string>{"early", "queued"}));
}

TEST_F(TraceLogTest, ARealTimeThreadNeverWritesTheLogFileItself) {
    TraceLog("before", false);
    std::thread audio([] {
        MarkRealTimeThread(true);
        TraceLog("from audio 1", false);
        TraceLog("from audio 2", false);
    });
    audio.join();
    EXPECT_EQ(LogTexts(CurrentLogFileName()), (std::vector<std::string>{"before"})); // only queued
    CallBackTraceLog(TraceRingSize); // the log writer's turn writes what waits
    TraceLog("after", false);
    EXPECT_EQ(LogTexts(CurrentLogFileName()),
              (std::vector<std::string>{"before", "from audio 1", "from audio 2", "after"}));

    std::thread flood([] {
        MarkRealTimeThread(true);
        for (int i = 0; i < 1005; ++i)
            TraceLog("flood " + std::to_string(i), false);
    });
    flood.join();
    TraceLog("end", false);
    const auto texts = LogTexts(CurrentLogFileName());
    ASSERT_EQ(texts.size(), 4u + 1000u + 2u);
    EXPECT_EQ(texts[4 + 999], "flood 999");
    EXPECT_EQ(texts[4 + 1000], "5 log lines of real-time threads dropped");
    EXPECT_EQ(texts.back(), "end");
}

// While the log gathers (the start), its lines are held and written together;
// none is lost or reordered, whatever ends the gathering, and a start that
// stops logging (it hangs) still finds its lines in the file on their own.
TEST_F(TraceLogTest, GatheredLinesReachTheFileInOrderHoweverTheGatheringEnds) {
    const std::string file = CurrentLogFileName();
    struct TCase {
        const char* name;
        std::function<void()> end;
        std::vector<std::string> after; // what the end adds
    };
    const std::vector<TCase> cases = {
        {"ended", [] { EndGatheringLogLines(); }, {}},
        {"stopped", [] { StopGatheringLogLines(); }, {}}, // the end after it waits for its thread
        {"a fatal signal", [] { TraceErrorFromSignalHandler("signal 11"); }, {"Error : signal 11"}},
        {"closed", [] { CloseLogFile(); }, {}}, // last: the file is closed then
    };
    std::vector<std::string> expected;
    for (const TCase& c : cases) {
        ASSERT_EQ(CurrentLogFileName(), file) << c.name;
        BeginGatheringLogLines();
        // Past the held room too: 2,000 lines of about 40 bytes.
        for (int i = 0; i < 2000; ++i) {
            const std::string line = std::string(c.name) + " " + std::to_string(i);
            TraceLog(line, false);
            expected.push_back(line);
        }
        c.end();
        expected.insert(expected.end(), c.after.begin(), c.after.end());
        EndGatheringLogLines(); // writes nothing twice
        EXPECT_EQ(LogTexts(file), expected) << c.name;
    }
}

TEST_F(TraceLogTest, GatheredLinesAreWrittenWithoutAnotherLineOrTheEnd) {
    BeginGatheringLogLines();
    TraceLog("the last step before a hang", false);
    // Nothing else is logged: the gatherer's own thread writes the line.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (LogTexts(CurrentLogFileName()).empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(LogTexts(CurrentLogFileName()), (std::vector<std::string>{"the last step before a hang"}));
    EndGatheringLogLines();
    TraceLog("after", false); // written as it comes again
    EXPECT_EQ(LogTexts(CurrentLogFileName()), (std::vector<std::string>{"the last step before a hang", "after"}));
}

TEST_F(TraceLogTest, GatheredLinesGoToTheFileTheyBelongToWhenTheLogMovesOn) {
    const std::string first = CurrentLogFileName();
    BeginGatheringLogLines();
    for (int i = 1; i <= 50002; ++i)
        TraceLog("line " + std::to_string(i), false);
    EndGatheringLogLines();
    const std::vector<std::string> lines = ReadLines(first);
    ASSERT_EQ(lines.size(), 50001u);
    EXPECT_NE(lines.back().find("] line 50001"), std::string::npos);
    EXPECT_EQ(LogTexts(CurrentLogFileName()), (std::vector<std::string>{"line 50002"}));
}

TEST_F(TraceLogTest, TheRingWrapsAfterTwoThousandLinesAndSkipsEmptyTexts) {
    const int32_t start = TraceRingIndex();
    TraceToPanel("", true, tmTraceOnly);
    EXPECT_EQ(TraceRingIndex(), start);
    for (int i = 1; i <= TraceRingSize + 1; ++i)
        TraceToPanel("t" + std::to_string(i), false, tmTraceOnly);
    EXPECT_EQ(TraceRingIndex(), (start + 1) % TraceRingSize);
    std::string text;
    bool lb = true;
    ASSERT_TRUE(ReadTraceSlot((start + 1) % TraceRingSize, text, lb));
    EXPECT_EQ(text, "t2001");
    EXPECT_FALSE(lb);
    EXPECT_FALSE(ReadTraceSlot(-1, text, lb));
}

TEST_F(TraceLogTest, StatusTextIsShortenedOnlyWhenShown) {
    TTraceHooks h = GetTraceHooks();
    h.SplashExists = [] { return true; };
    h.ShowProgress = [](const std::string& s) {
        std::lock_guard<std::mutex> g(gGot.guard);
        gGot.status.push_back(s);
    };
    SetTraceHooks(h);
    const std::string long41 = "  " + std::string(41, 'a') + " ";
    TraceLog(long41, true);
    TraceLog(long41 + "b", false);
    ASSERT_EQ(gGot.status.size(), 1u);
    EXPECT_EQ(gGot.status[0], std::string(40, 'a') + "...");
    // The log keeps the whole line: where a file went is never cut off.
    EXPECT_EQ(LogTexts(CurrentLogFileName()), (std::vector<std::string>{long41, long41 + "b"}));

    // Cut by characters, never inside one: "é" is two bytes, one character;
    // tabs and line ends count as blanks at both ends.
    gGot.Clear();
    const std::string accents = "\t" + [] {
        std::string t;
        for (int i = 0; i < 41; ++i)
            t += "\xC3\xA9";
        return t;
    }() + "\r\n";
    TraceLog(accents, true);
    std::string forty;
    for (int i = 0; i < 40; ++i)
        forty += "\xC3\xA9";
    ASSERT_EQ(gGot.status.size(), 1u);
    EXPECT_EQ(gGot.status[0], forty + "...");
}

TEST_F(TraceLogTest, TheInspectorGetsBothMarkerFormsAsIndentedLines) {
    TraceError("first/nsecond/n third\\nfourth\\n fifth", false);
    ASSERT_EQ(gGot.errors.size(), 1u);
    EXPECT_TRUE(
        test::HasShape(gGot.errors[0], "[##:##:##] first\n   second\n  third\n   fourth\n  fifth\n   "))
        << gGot.errors[0];
}

TEST_F(TraceLogTest, AReadOnlyBundleLogsUnderTheUsersDataFolder) {
    const char* old = std::getenv("XDG_DATA_HOME");
    const std::string oldXdg = old ? old : "";
    ::setenv("XDG_DATA_HOME", (root / "xdg").c_str(), 1);
    TarvoSettings.ApplicationPath = "/dev/null/Tarvo"; // nothing can be written below it
    EXPECT_TRUE(StartNewLogFile(uFileGetLogFolder()));
    TraceLog("moved", false);
    EXPECT_EQ(fs::path(CurrentLogFileName()).parent_path(), root / "xdg" / "Tarvo" / "Contents" / "Log");
    EXPECT_EQ(LogTexts(CurrentLogFileName()).back(), "moved");
    if (old)
        ::setenv("XDG_DATA_HOME", oldXdg.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
    TarvoSettings.ApplicationPath = root.string();
}

} // namespace
