#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/core/temp_tree.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/files/uFiles.h"
#include "core/files/uFolders.h"
#include "core/ini/uFastIniFile.h"
#include "core/ini/uSaveLoad.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"

namespace fs = std::filesystem;
using namespace tarvo;

namespace {

std::vector<std::string> Errors;

class SaveLoad : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::path(tarvo::test::MakeTempFolder("tarvo-save"));
        fs::create_directories(dir);
        savedHooks = GetTraceHooks();
        TTraceHooks h = savedHooks;
        h.AddToErrors = [](const std::string& text) { Errors.push_back(text); };
        SetTraceHooks(h);
        Errors.clear();
        SaveRetryDelaysMs = {1, 1};
    }
    void TearDown() override {
        SetTraceHooks(savedHooks);
        SetPersistenceHooks({});
        SaveRetryDelaysMs = {1000, 2000};
        fs::remove_all(dir);
    }
    std::string Path(const std::string& name) const { return (dir / name).string(); }
    // Only the document itself: no temporary file is left next to it.
    std::vector<std::string> Leftovers() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().filename().string()[0] == '.') out.push_back(e.path().filename().string());
        return out;
    }
    static bool Save(const std::string& file, const std::string& marker, int blocks = 1,
                     int linesPerBlock = 3) {
        auto ini = InitSaveDataRewrite(file, false);
        for (int b = 0; b < blocks; ++b) {
            for (int i = 0; i < linesPerBlock; ++i)
                ini->WriteString("B" + std::to_string(b), "k" + std::to_string(i), marker);
            if (b + 1 < blocks) FlushSaveData(ini.get(), "TEST");
        }
        return FinalSaveData(std::move(ini), "TEST", false);
    }
    fs::path dir;
    TTraceHooks savedHooks;
};

const std::string VersionHead = "[VERSION]\nsave version=124\ntarvo version=VA6\ndate tarvo=240701\n";

TEST_F(SaveLoad, SavedFileIsTheVersionThenTheBlocksInOrder) {
    const std::string f = Path("doc.rack");
    auto ini = InitSaveDataRewrite(f, false);
    ASSERT_TRUE(ini);
    ini->WriteString("A", "x", "1");
    ASSERT_TRUE(FlushSaveData(ini.get(), "RACK"));
    ini->WriteString("B", "y", "2");
    ASSERT_TRUE(FlushSaveData(ini.get(), "RACK"));
    ini->WriteString("A", "x", "3");
    ASSERT_TRUE(FinalSaveData(std::move(ini), "RACK", false));
    EXPECT_EQ(tarvo::test::ReadBytes(f), VersionHead + "\n[A]\nx=1\n[B]\ny=2\n[A]\nx=3\n");
    EXPECT_TRUE(Leftovers().empty());

    auto back = InitLoadData(f, false);
    EXPECT_EQ(back->SaveVersion, 124);
    EXPECT_EQ(back->ReadString("A", "x", ""), "3");
    EXPECT_EQ(back->ReadString("B", "y", ""), "2");

    // A new document gets the usual permissions, a replaced one keeps its own.
    EXPECT_EQ(fs::status(f).permissions() & fs::perms::others_read, fs::perms::others_read);
    fs::permissions(f, fs::perms::owner_read | fs::perms::owner_write);
    auto again = InitSaveDataRewrite(f, false);
    ASSERT_TRUE(FinalSaveData(std::move(again), "RACK", false));
    EXPECT_EQ(fs::status(f).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(SaveLoad, PatchesAndWorkspacesSendTheOldCopyToTheTrashOnceTheNewIsInPlace) {
    static std::vector<std::pair<std::string, std::string>> trashed;
    trashed.clear();
    TPersistenceHooks h;
    h.SendFileToTrash = [](const std::string& label, const std::string& name, const std::string& content) {
        trashed.emplace_back(label, name);
        // The new document is already in place when its old copy goes.
        EXPECT_NE(tarvo::test::ReadBytes(name).find("k0=new"), std::string::npos);
        fs::rename(content.empty() ? name : content, name + ".trashed");
    };
    SetPersistenceHooks(h);
    for (const std::string name : {"a.pat", "b.wkp", "c.rack"}) {
        std::ofstream(Path(name)) << "old";
        ASSERT_TRUE(Save(Path(name), "new"));
        EXPECT_NE(tarvo::test::ReadBytes(Path(name)).find("k0=new"), std::string::npos);
    }
    ASSERT_EQ(trashed.size(), 2u);
    EXPECT_EQ(trashed[0], (std::pair<std::string, std::string>{"backup", Path("a.pat")}));
    EXPECT_EQ(tarvo::test::ReadBytes(Path("b.wkp.trashed")), "old");
    EXPECT_FALSE(fs::exists(Path("c.rack.trashed")));
    // A new file has nothing to back up.
    ASSERT_TRUE(Save(Path("fresh.pat"), "x"));
    EXPECT_EQ(trashed.size(), 2u);
}

// A setup or device file saved again with the very same bytes is left in place
// (same file, nothing to flush to disk); a changed one is replaced, and a
// document is replaced whatever it holds (its save was asked for).
TEST_F(SaveLoad, ASetupOrDeviceFileThatDidNotChangeIsLeftInPlace) {
    const auto inode = [&](const std::string& name) {
        struct stat st {};
        return ::stat(Path(name).c_str(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    struct TCase {
        const char* name;
        bool leftWhenSame;
    };
    for (const TCase c : {TCase{"Default-setup.ini", true}, TCase{"Stereo Out.device", true},
                          TCase{"doc.rack", false}, TCase{"song.wkp", false}}) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Save(Path(c.name), "same"));
        const auto first = inode(c.name);
        ASSERT_TRUE(Save(Path(c.name), "same"));
        const auto second = inode(c.name);
        EXPECT_EQ(second == first, c.leftWhenSame);
        ASSERT_TRUE(Save(Path(c.name), "other"));
        EXPECT_NE(inode(c.name), second) << "a change is written";
        EXPECT_NE(tarvo::test::ReadBytes(Path(c.name)).find("k0=other"), std::string::npos);
        EXPECT_TRUE(Leftovers().empty());
    }
}

// A stop between the two steps of an older save left only the old copy's
// second name: the next open puts it back and tells the person.
TEST_F(SaveLoad, AMissingDocumentWithOnlyItsOldCopyIsPutBack) {
    const std::string f = Path("Song.wkp");
    ASSERT_TRUE(Save(f, "old"));
    fs::rename(f, HeldOldName(f));
    auto ini = InitLoadData(f, false);
    ASSERT_TRUE(ini);
    EXPECT_EQ(ini->ReadString("B0", "k0", ""), "old");
    EXPECT_TRUE(fs::exists(f));
    EXPECT_FALSE(fs::exists(HeldOldName(f)));
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_NE(Errors[0].find(f), std::string::npos);
    // With the document there, the second name is left alone and nothing is said.
    std::ofstream(HeldOldName(f)) << "stale";
    EXPECT_FALSE(RestoreHeldOld(f));
    EXPECT_EQ(Errors.size(), 1u);
}

TEST_F(SaveLoad, FailedWriteInAChildLeavesTheOldDocument) {
    const std::string f = Path("doc.pat");
    ASSERT_TRUE(Save(f, "old"));
    const std::string old = tarvo::test::ReadBytes(f);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Writes beyond 64 KiB fail: the assembly file cannot be completed.
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit lim{65536, 65536};
        ::setrlimit(RLIMIT_FSIZE, &lim);
        const bool ok = Save(f, std::string(200, 'n'), 20, 100);
        ::_exit(ok ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_EQ(tarvo::test::ReadBytes(f), old);
    EXPECT_TRUE(Leftovers().empty());
}

// Every path that writes a document, killed at random moments while it writes
// version after version: the file is always one whole version, and the
// temporary file a kill leaves is removed by the next save of that document.
struct KillCase {
    const char* name;
    const char* file;
    // The old copy goes to the recycle bin (the program's own bin, under the
    // test's folder) as a patch or workspace's does.
    bool backup;
    // Writes version n of the document.
    void (*write)(const std::string& file, int n);
    // The version the file holds, or -1 when it is not one whole version.
    int (*version)(const std::string& file);
};

// Large enough that a write takes a few milliseconds.
constexpr int KillLines = 20000;

std::string Value(int i, int n);
std::string Line(int i, int n) {
    return "k" + std::to_string(i) + "=" + Value(i, n);
}
std::string Value(int i, int n) {
    (void)i;
    return std::to_string(n) + "-padding-padding-padding";
}
// A hundred idents a section, as documents have them.
std::string Section(int i) {
    return "B" + std::to_string(i / 100);
}

int WholeIniVersion(const std::string& file, bool hasVersionSection) {
    auto ini = InitLoadData(file, false);
    if (!ini || (hasVersionSection && ini->SaveVersion != 124)) return -1;
    const std::string first = ini->ReadString(Section(0), "k0", "");
    const int n = std::atoi(first.c_str());
    for (int i = 0; i < KillLines; ++i)
        if (ini->ReadString(Section(i), "k" + std::to_string(i), "") != Value(i, n)) return -1;
    return n;
}

void SaveWorkspace(const std::string& f, int n) {
    auto ini = InitSaveDataRewrite(f, false);
    for (int i = 0; i < KillLines; ++i) {
        ini->WriteString(Section(i), "k" + std::to_string(i), Value(i, n));
        if (i == KillLines / 2 - 1) FlushSaveData(ini.get(), "TEST"); // a block, then the rest
    }
    FinalSaveData(std::move(ini), "TEST", false);
}

const KillCase KillCases[] = {
    {"SaveProtocol", "doc.wkp", false, SaveWorkspace,
     [](const std::string& f) { return WholeIniVersion(f, true); }},
    {"SaveProtocolWithBackup", "doc.wkp", true, SaveWorkspace,
     [](const std::string& f) { return WholeIniVersion(f, true); }},
    {"IniEngine", "settings.ini", false,
     [](const std::string& f, int n) {
         TFastIniFile ini(f);
         ini.LoadValues();
         for (int i = 0; i < KillLines; ++i)
             ini.WriteString(Section(i), "k" + std::to_string(i), Value(i, n));
         ini.UpdateFile();
     },
     [](const std::string& f) { return WholeIniVersion(f, false); }},
    {"SafeSaveToFile", "list.txt", false,
     [](const std::string& f, int n) {
         TStringList list;
         for (int i = 0; i < KillLines; ++i)
             list.push_back(Line(i, n));
         SafeSaveToFile(list, f);
     },
     [](const std::string& f) {
         TStringList list;
         SafeLoadFromFile(list, f);
         if (list.size() != static_cast<size_t>(KillLines)) return -1;
         const int n = std::atoi(list[0].c_str() + list[0].find('=') + 1);
         for (int i = 0; i < KillLines; ++i)
             if (list[static_cast<size_t>(i)] != Line(i, n)) return -1;
         return n;
     }},
};

class KilledWhileSaving : public SaveLoad, public ::testing::WithParamInterface<KillCase> {};

TEST_P(KilledWhileSaving, LeavesTheOldOrTheNewDocumentAndNoTemporaryFileAfterTheNextSave) {
    const KillCase& c = GetParam();
    const std::string f = Path(c.file);
    const std::string oldRoot = TarvoSettings.ApplicationPath;
    const int64_t oldMaxBytes = TrashMaxBytes;
    struct Restore {
        std::string root;
        int64_t maxBytes;
        ~Restore() {
            TarvoSettings.ApplicationPath = root;
            TrashMaxBytes = maxBytes;
        }
    } restore{oldRoot, oldMaxBytes};
    if (c.backup) {
        fs::create_directories(dir / "bundle");
        TarvoSettings.ApplicationPath = (dir / "bundle").string();
        TPersistenceHooks h;
        h.SendFileToTrash = uFileSendToTrash;
        SetPersistenceHooks(h);
        // A few copies of the document at most.
        TrashMaxBytes = 4 * int64_t(KillLines) * 40;
    }
    const auto t0 = std::chrono::steady_clock::now();
    c.write(f, 0);
    const auto oneSaveUs =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count();
    ASSERT_EQ(c.version(f), 0);
    std::srand(42);
    int last = 0, changed = 0;
#ifdef __SANITIZE_THREAD__
    // Every save is many times slower there and proves nothing more.
    int Kills = 12;
#else
    int Kills = 60;
#endif
    // `make check-documents` asks for the long run.
    if (const char* kills = std::getenv("TARVO_SAVE_KILLS")) Kills = std::max(1, std::atoi(kills));
    // A loaded machine may not let the child finish a save in the window:
    // the window widens until one does, so the kills cut saves at every stage.
    int64_t windowUs = 3 * oneSaveUs + 1;
    for (int round = 0; round < Kills; ++round) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            for (int n = 1;; ++n)
                c.write(f, round * 1000 + n);
        }
        // Anywhere in the first three saves of the child (slower builds included).
        ::usleep(static_cast<useconds_t>(std::rand() % windowUs));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        const int v = c.version(f);
        ASSERT_GE(v, 0) << "round " << round << ": the document is cut or missing";
        ASSERT_GE(v, last) << "round " << round << ": an older version came back";
        changed += v != last;
        if (changed == 0 && round % 4 == 3) windowUs *= 2;
        last = v;
        // At most the one file of the save that was just killed (and the old
        // copy's second name when it was killed before the copy went).
        ASSERT_LE(Leftovers().size(), c.backup ? 2u : 1u) << "round " << round;
    }
    EXPECT_GT(changed, 0) << "no save ever completed: the kills tested nothing";
    c.write(f, 999999);
    EXPECT_EQ(c.version(f), 999999);
    EXPECT_TRUE(Leftovers().empty()) << Leftovers().front();
    if (c.backup) {
        int64_t trashed = 0;
        for (const auto& e : fs::recursive_directory_iterator(uFileGetTrashFolder()))
            if (e.is_regular_file()) trashed += int64_t(e.file_size());
        EXPECT_GT(trashed, 0);
        EXPECT_LE(trashed, TrashMaxBytes.load());
    }
}

INSTANTIATE_TEST_SUITE_P(Writers, KilledWhileSaving, ::testing::ValuesIn(KillCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SaveLoad, FailedRenameReportsTheTranslatedKeyAndKeepsTheOld) {
    const std::string f = Path("blocked.ini");
    fs::create_directories(f + "/inside"); // a non-empty folder cannot be replaced by a file
    EXPECT_FALSE(Save(f, "x"));
    EXPECT_TRUE(fs::is_directory(f + "/inside"));
    ASSERT_FALSE(Errors.empty());
    EXPECT_NE(Errors.back().find("error_problem_when_saving"), std::string::npos);
    EXPECT_TRUE(Leftovers().empty());
}

TEST_F(SaveLoad, MissingFolderFailsCleanly) {
    auto ini = InitSaveDataRewrite(Path("nowhere/doc.pat"), false);
    ASSERT_TRUE(ini);
    ini->WriteString("s", "k", "v");
    EXPECT_FALSE(FinalSaveData(std::move(ini), "PATCH", false));
    EXPECT_FALSE(fs::exists(Path("nowhere")));
    ASSERT_FALSE(Errors.empty());
    EXPECT_NE(Errors.back().find("error_problem_when_saving"), std::string::npos);
}

TEST_F(SaveLoad, LoadingFlagCountsNestedLoadsAndSaves) {
    ASSERT_EQ(LoadingFlagDepth(), 0);
    auto outer = InitLoadData(Path("missing.ini"), true);
    auto save = InitSaveDataRewrite(Path("n.ini"), true);
    EXPECT_TRUE(TarvoSettings.LoadingOrSaving);
    FinalSaveData(std::move(save), "X", true);
    EXPECT_TRUE(TarvoSettings.LoadingOrSaving);
    FinalLoadData(outer, true);
    EXPECT_FALSE(TarvoSettings.LoadingOrSaving);
    EXPECT_EQ(outer, nullptr);
    FinalSaveData(nullptr, "X", true); // nothing to clear: stays at zero
    EXPECT_EQ(LoadingFlagDepth(), 0);
    SetLoadingFlag();
    FinalSaveData(nullptr, "X", true);
    EXPECT_FALSE(TarvoSettings.LoadingOrSaving);
}

TEST_F(SaveLoad, MissingFileLoadsEmpty) {
    auto ini = InitLoadData(Path("missing.ini"), false);
    ASSERT_TRUE(ini);
    EXPECT_EQ(ini->Count(), 0);
    EXPECT_EQ(ini->SaveVersion, 0);
}

TEST_F(SaveLoad, VersionTests) {
    const std::string current = Path("current.pat");
    ASSERT_TRUE(Save(current, "x"));
    std::ofstream(Path("newer.pat")) << "[VERSION]\nsave version=130\ntarvo version=VA6\ndate tarvo=240702\n";
    std::ofstream(Path("old.pat"))
        << "\xEF\xBB\xBF[VERSION]\nsave version=99\ntarvo version=ZU5\ndate tarvo=190101\n";
    std::ofstream(Path("foreign.pat")) << "[VERSION]\ntarvo version=XX1\n";
    std::ofstream(Path("none.pat")) << "[A]\nk=1\n";
    const std::string missing = Path("missing.pat");

    EXPECT_TRUE(IsFileVersionCompatible(current));
    EXPECT_TRUE(IsFileVersionCompatible(Path("old.pat")));
    EXPECT_FALSE(IsFileVersionCompatible(Path("foreign.pat")));
    EXPECT_FALSE(IsFileVersionCompatible(Path("none.pat")));
    EXPECT_TRUE(IsFileVersionCompatible(missing));

    EXPECT_TRUE(IsSavedBeforeBuild(current));
    EXPECT_TRUE(IsSavedBeforeBuild(Path("old.pat")));
    EXPECT_FALSE(IsSavedBeforeBuild(Path("newer.pat")));
    EXPECT_TRUE(IsSavedBeforeBuild(missing));

    EXPECT_TRUE(IsSaveVersionAtLeast(current, 124));
    EXPECT_FALSE(IsSaveVersionAtLeast(Path("old.pat"), 100));
    EXPECT_FALSE(IsSaveVersionAtLeast(Path("none.pat"), 1));
    EXPECT_TRUE(IsSaveVersionAtLeast(missing, 999));

    EXPECT_EQ(GetFileBuildDate(current), 240701);
    EXPECT_EQ(GetFileBuildDate(Path("old.pat")), 190101);
    EXPECT_EQ(GetFileBuildDate(missing), 0);
    EXPECT_EQ(InitLoadData(Path("old.pat"), false)->SaveVersion, 99);
}

TEST_F(SaveLoad, OverrideFileIsLaidOverInMemory) {
    std::ofstream(Path("setup.ini")) << "[SETUP]\nboth=base\nonly=base\n";
    std::ofstream(Path("more.ini")) << "[SETUP]\nboth=over\n[EXTRA]\nx=1\n";
    auto ini = InitLoadDataWithOverride(Path("setup.ini"), Path("more.ini"), false);
    EXPECT_EQ(ini->ReadString("SETUP", "both", ""), "over");
    EXPECT_EQ(ini->ReadString("SETUP", "only", ""), "base");
    EXPECT_EQ(ini->ReadString("EXTRA", "x", ""), "1");
    EXPECT_EQ(tarvo::test::ReadBytes(Path("setup.ini")), "[SETUP]\nboth=base\nonly=base\n");
}

} // namespace
