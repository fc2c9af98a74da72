/*
 * Runs the file helpers against real files in a temporary folder: path texts and type tests,
 * copying, whole-file reads and writes, atomic replacement, searches, kept tree listings and
 * deletion. The fixture makes a new folder before each of its tests and removes it afterwards; P
 * turns a relative name into a path inside it, and Names turns results back into relative names
 * for comparison. Many checks look at what a call must leave alone, such as link targets,
 * permissions, foreign files and temporary files still in use. The accent option is global, so the
 * fixture resets it after each test.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "core/files/uFiles.h"
#include "core/model/uGlobals.h"
#include "temp_tree.h"

namespace fs = std::filesystem;
using namespace tarvo;
using test::ReadBytes;
using test::WriteBytes;

namespace {

// A fresh folder per test, removed afterwards.
class FilesTree : public ::testing::Test {
  protected:
    void SetUp() override {
        root = test::MakeTempFolder("tarvo-files");
        // With an empty root, P would give paths relative to the working directory, so the test
        // body must not run.
        ASSERT_FALSE(root.empty());
    }
    void TearDown() override {
        // Reset here and not only in the test that sets it, so a test that stops halfway does not
        // pass the option on to the next.
        ExpertPolicy.ExtendedAccentsCharSet = 0;
        // With an error code remove_all does not throw, so a failed clean-up does not fail the
        // test.
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    // The name must be relative, since an absolute one would replace root when joined. An empty
    // name gives root itself with a slash at its end.
    std::string P(const std::string& rel) const { return (root / rel).string(); }
    fs::path root;
};

// Keeps the order of the results, so the comparisons below check the order of a search as well as
// its content.
std::vector<std::string> Names(const std::vector<std::string>& paths, const fs::path& base) {
    std::vector<std::string> out;
    for (const auto& p : paths)
        out.push_back(fs::path(p).lexically_relative(base).string());
    return out;
}

// The extension is the lower-cased text after the last dot, even across a slash ("a.b/c" gives
// "b/c"), and a name without a dot gives the whole name. Removing the extension leaves ".hidden"
// and "a." as they are. A backslash parts the name in "C:\dir\a.wav" but not in "a/b\c", which has
// a slash. From a "//srv/share/" path both server and share are removed, while "//srv" alone is
// left whole.
TEST(FilesPathParts, TextOperationsOnTables) {
    struct Case {
        std::string (*fn)(const std::string&);
        std::string in, out;
    } cases[] = {
        {uFileGetExt, "README", "readme"},
        {uFileGetExt, "name.", "name."},
        {uFileGetExt, ".WAV", "wav"},
        {uFileGetExt, "", ""},
        {uFileGetExt, "a.b/c", "b/c"},
        {uFileGetExt, "/x/Song.Final.FLAC", "flac"},
        {uFileExtractName, "a/b\\c", "b\\c"},
        {uFileExtractName, "C:\\dir\\a.wav", "a.wav"},
        {uFileExtractName, "plain", "plain"},
        {uFileExtractDir, "/a/b/c.wav", "/a/b"},
        {uFileExtractDir, "", ""},
        {uFileRemoveExt, ".hidden", ".hidden"},
        {uFileRemoveExt, "a.", "a."},
        {uFileRemoveExt, "a.b.c", "a.b"},
        {uFileRemoveDrive, "C:/Music/a.wav", "Music/a.wav"},
        {uFileRemoveDrive, "//srv/share/dir/a.wav", "dir/a.wav"},
        {uFileRemoveDrive, "//srv", "//srv"},
        {uFileRemoveDrive, "C:\\Music\\a.wav", "C:\\Music\\a.wav"},
        {uFileRemoveDrive, "/Users/a.wav", "/Users/a.wav"},
        {GetFirstCommaItem, "a,b,c", "a"},
        {GetFirstCommaItem, "abc", "abc"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.fn(c.in), c.out) << c.in;
    EXPECT_EQ(uFileChangeExt("a.b.c", "d"), "a.b.d");
}

// A bare "wav" counts as audio because a name without a dot is its own extension. The types may
// overlap: a gif is both video and image. The encrypted mark is compared with its case, unlike the
// extensions, so "ws.encrypted.wkp" is not taken as encrypted.
TEST(FilesTypes, ExtensionTestsCompareWholeListItems) {
    struct Case {
        bool (*test)(const std::string&);
        const char* name;
        bool expected;
    } cases[] = {
        {uFileIsAudio, "x.WAV", true},
        {uFileIsAudio, "x.ai", false},
        {uFileIsAudio, "wav", true},
        {uFileIsAudio, "x.ogg", false},
        {uFileIsAudio, "", false},
        {uFileIsScript, "x.s", false},
        {uFileIsVideo, "x.gif", true},
        {uFileIsImage, "x.gif", true},
        {uFileIsVideo, "x.png", false},
        {uFileIsMIDI, "a.midi", true},
        {uFileIsILDA, "a.ild", true},
        {uFileIsPatch, "a.pat", true},
        {uFileIsPatch, "a.pa", false},
        {uFileIsWorkspace, "a.WKP", true},
        {uFileIsDMX, "a.dmx", true},
        {uFileIsPlugin, "a.plg", true},
        {uFileIsSamplerBank, "a.samplerbank", true},
        {uFileIsFastScript, "a.fastscript", true},
        {uFileIsUserModule, "m.usr-linux64", true},
        {uFileIsUserModule, "m.usr-osx64", true},
        {uFileIsUserModule, "m.usr-macos64uni", true},
        {uFileIsUserModule, "m.so", false},
        {uFileIsEncrypted, "ws.Encrypted.wkp", true},
        {uFileIsEncrypted, "ws.encrypted.wkp", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.test(c.name), c.expected) << c.name;
    // An empty list lets the name through. The name's extension is lower-cased but the list is
    // not, so lists have to be written in lower case: "WAV,AIF" does not match a.wav.
    EXPECT_TRUE(uFileIsExtInList("a.xyz", ""));
    EXPECT_FALSE(uFileIsExtInList("a.wav", "WAV,AIF"));
    EXPECT_TRUE(uFileIsExtInList("a.WAV", "wav,aif"));
    // Whole items: a part of one is no match.
    for (const char* n : {"x.a", "x.av", "x.wa", "x.wav,aif"})
        EXPECT_FALSE(uFileIsExtInList(n, "wav,aif")) << n;
}

TEST_F(FilesTree, CopyHonoursOverwriteAndStreamsLargeFiles) {
    WriteBytes(P("src.bin"), "new");
    WriteBytes(P("dst.bin"), "old");
    // Cleared first, so that EEXIST below can only come from this copy.
    errno = 0;
    EXPECT_FALSE(uFileCopy(P("src.bin"), P("dst.bin"), false));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(ReadBytes(P("dst.bin")), "old");
    EXPECT_TRUE(uFileCopy(P("src.bin"), P("dst.bin"), true));
    EXPECT_EQ(ReadBytes(P("dst.bin")), "new");
    EXPECT_FALSE(uFileCopy(P("missing.bin"), P("x.bin"), true));
    // A copy that fails for want of a source must not leave an empty destination behind.
    EXPECT_FALSE(fs::exists(P("x.bin")));

    // Bigger than the copy buffer, into a folder that does not exist yet.
    std::string big(2 * 1048576 + 12345, '\0');
    // The term i * 7 alone repeats every 256 bytes, so blocks swapped or written twice could look
    // right. Adding i / 1000 shifts the pattern and makes such a mistake show.
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7 + i / 1000);
    WriteBytes(P("big.bin"), big);
    EXPECT_TRUE(uFileCopy(P("big.bin"), P("deep/er/big.bin"), false));
    EXPECT_EQ(ReadBytes(P("deep/er/big.bin")), big);

    // Copying a file onto itself must not empty it.
    EXPECT_TRUE(uFileCopy(P("big.bin"), P("big.bin"), true));
    // Opening the destination for writing would cut the source to nothing here, as both are the
    // same file.
    EXPECT_EQ(fs::file_size(P("big.bin")), big.size());
}

TEST_F(FilesTree, SingleFileOperations) {
    WriteBytes(P("a.txt"), "12345");
    EXPECT_EQ(uFileGetSize(P("a.txt")), 5);
    EXPECT_EQ(uFileGetSize(P("none.txt")), -1);
    // A folder has no size as a file and gives the same -1 as a missing name.
    EXPECT_EQ(uFileGetSize(root.string()), -1);
    auto age = std::chrono::system_clock::now() - uFileGetDate(P("a.txt"));
    EXPECT_LT(std::chrono::abs(age), std::chrono::hours(1));
    // Renaming a file to its own name reports false, and the file is still there for the next
    // rename.
    EXPECT_FALSE(uFileRename(P("a.txt"), P("a.txt")));
    EXPECT_TRUE(uFileRename(P("a.txt"), P("b.txt")));
    EXPECT_TRUE(uFileExists(P("b.txt")));
    EXPECT_FALSE(uFileExists(root.string()));

    fs::create_symlink(P("b.txt"), P("link"));
    fs::create_symlink(P("gone"), P("dangling"));
    // The second argument chooses between following the link and looking at the link itself, so a
    // dangling link exists only with false.
    EXPECT_TRUE(uFileExists(P("link"), true));
    EXPECT_FALSE(uFileExists(P("dangling"), true));
    EXPECT_TRUE(uFileExists(P("dangling"), false));
    uFileDeleteFile(P("link"));
    // Asks about the link itself; plain fs::exists would follow it and answer for the target.
    EXPECT_FALSE(fs::exists(fs::symlink_status(P("link"))));
    EXPECT_TRUE(fs::exists(P("b.txt"))); // the target stays

    uFileForceDir(P("x/y/z"));
    EXPECT_TRUE(fs::is_directory(P("x/y/z")));
}

TEST_F(FilesTree, WholeFileTexts) {
    WriteBytes(P("bom.txt"), "\xEF\xBB\xBFhello");
    EXPECT_EQ(uFileReadAllText(P("bom.txt")), "\xEF\xBB\xBFhello"); // U+FEFF stays
    try {
        uFileReadAllText(P("missing.txt"));
        FAIL() << "no error for a missing file";
    } catch (const std::exception& e) {
        // The whole message is compared, so the wording and the quoted path are part of what
        // callers can rely on.
        EXPECT_EQ(std::string(e.what()), "File \"" + P("missing.txt") + "\" not found");
    }
    uFileWriteAllText(P("w.txt"), "caf\xC3\xA9");
    EXPECT_EQ(ReadBytes(P("w.txt")), "caf\xC3\xA9");
    uFileWriteAllText(P("w.txt"), "");
    EXPECT_EQ(fs::file_size(P("w.txt")), 0u);
    uFileAppendAllText(P("ap.txt"), "a");
    // The new text is encoded as asked, without a mark and without regard to what the file holds:
    // one byte "a" is followed by E9 00. The length 3 is given because the expected bytes end in a
    // zero.
    uFileAppendAllText(P("ap.txt"), "\xC3\xA9", TTextEncoding::UTF16LE);
    EXPECT_EQ(ReadBytes(P("ap.txt")), std::string("a\xE9\x00", 3));

    // UTF-16 with its mark, read as lines and joined as a comma text.
    WriteBytes(P("u16.txt"), std::string("\xFF\xFE"
                                         "a\0 \0b\0\n\0\xE9\0,\0\n\0",
                                         16));
    // The two lines are "a b" and "é,". One is quoted for its space and the other for its comma,
    // so the separating comma stays clear. The mark is not part of the first line.
    EXPECT_EQ(uFileTextFileToCommaText(P("u16.txt")), "\"a b\",\"\xC3\xA9,\"");
    EXPECT_EQ(uFileTextFileToCommaText(P("missing.txt")), "");
    WriteBytes(P("c.txt"), "first line\r\nSecond LINE\n");
    // The search ignores case, and the carriage return before the line end does not disturb it.
    EXPECT_TRUE(uFileContainsText(P("c.txt"), "second line"));
    EXPECT_FALSE(uFileContainsText(P("c.txt"), "third"));
}

TEST_F(FilesTree, LineListsSaveWithMarkAndLoadBack) {
    TStringList list{"one", "t\xC3\xA9l\xC3\xA9", ""};
    SafeSaveToFile(list, P("sub/list.txt"));
    // The mark comes first and every line gets a line end, the last one too, so the empty third
    // item shows as a second line feed. The folder sub did not exist before this save.
    EXPECT_EQ(ReadBytes(P("sub/list.txt")), "\xEF\xBB\xBFone\nt\xC3\xA9l\xC3\xA9\n\n");
    SafeSaveToFile({"replaced"}, P("sub/list.txt"));
    TStringList back{"junk"};
    // Loading replaces what the list held and drops the mark, or "replaced" would not compare
    // equal.
    SafeLoadFromFile(back, P("sub/list.txt"));
    EXPECT_EQ(back, TStringList{"replaced"});
    EXPECT_EQ(std::distance(fs::directory_iterator(P("sub")), {}), 1); // no temporary left behind
    // A missing file empties the list and raises no error, so a caller cannot tell it from an
    // empty file by the list alone.
    SafeLoadFromFile(back, P("missing.txt"));
    EXPECT_TRUE(back.empty());
    TStringList r{"a", "B", "b"};
    // Matching ignores case and stops at the first hit: "B" goes and the later "b" stays.
    RemoveFromList(r, "b");
    EXPECT_EQ(r, (TStringList{"a", "b"}));
}

TEST_F(FilesTree, ReplacingKeepsPermissionsFollowsLinksAndRemovesOnlyStaleTemporaries) {
    // A private file stays private (it was made world-readable once).
    WriteBytes(P("secret.ini"), "old");
    // Atomic replacement puts a new file in the old one's place, so the permissions have to be
    // carried over; the save must not fall back to the defaults for new files.
    fs::permissions(P("secret.ini"), fs::perms::owner_read | fs::perms::owner_write);
    TStringList list{"new"};
    SafeSaveToFile(list, P("secret.ini"));
    EXPECT_EQ(fs::status(P("secret.ini")).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(ReadBytes(P("secret.ini")), "\xEF\xBB\xBFnew\n");

    // A link keeps naming the file, whose content is replaced.
    WriteBytes(P("real/target.ini"), "old");
    fs::create_symlink(P("real/target.ini"), P("link.ini"));
    // The link has to be resolved first, since a rename onto the link's own name would replace the
    // link and leave the target old.
    uFileReplaceAtomically(P("link.ini"), "new");
    EXPECT_TRUE(fs::is_symlink(P("link.ini")));
    EXPECT_EQ(ReadBytes(P("real/target.ini")), "new");

    // A replacement in progress keeps its file; an abandoned one loses it.
    auto temps = [&] {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(root))
            if (e.path().filename().string().rfind(".doc.ini.tmp-", 0) == 0) out.push_back(e.path().string());
        return out;
    };
    {
        // The scope matters: the object owns its temporary file, and until Commit doc.ini does not
        // have the new content.
        TuAtomicReplace writing(P("doc.ini"));
        writing.Write("half");
        WriteBytes(P(".doc.ini.tmp-ABCDEF"), "left by a kill");
        WriteBytes(P("sub/.other.pat.tmp-123456"), "left by a kill");
        // Cleans up for one file name only: the stale doc.ini temporary goes, the one in use
        // stays, and the one for other.pat is left for the sweep below.
        uFileRemoveStaleTemps(P("doc.ini"));
        EXPECT_EQ(temps(), std::vector<std::string>{writing.TempName()});
        // Goes through the subfolders and returns how many files it removed. The temporary still
        // being written is neither removed nor counted.
        EXPECT_EQ(uFileRemoveStaleTempsBelow(root.string()), 1); // the one in sub
        EXPECT_TRUE(fs::exists(writing.TempName()));
        // Writes add up: "half" from before the two clean-ups is still there, and Commit places
        // both parts together.
        writing.Write(" and the rest");
        writing.Commit();
    }
    EXPECT_EQ(ReadBytes(P("doc.ini")), "half and the rest");
    EXPECT_TRUE(temps().empty());
    {
        // Leaving the scope without Commit drops the temporary file and keeps the old content.
        TuAtomicReplace dropped(P("doc.ini"));
        dropped.Write("never placed");
    }
    EXPECT_EQ(ReadBytes(P("doc.ini")), "half and the rest");
    EXPECT_TRUE(temps().empty());
    // The folder is not made here, unlike in SafeSaveToFile, and the failure reaches the caller as
    // an exception.
    EXPECT_THROW(uFileReplaceAtomically(P("no/such/folder/x.ini"), "x"), std::system_error);
}

TEST_F(FilesTree, OnlyRegularFilesAreRead) {
    ASSERT_EQ(::mkfifo(P("fifo").c_str(), 0600), 0);
    std::string bytes;
    // Would block for ever waiting for a writer if it were opened for reading.
    EXPECT_FALSE(uFileReadAllBytes(P("fifo"), bytes));
    EXPECT_FALSE(uFileReadAllBytes(root.string(), bytes));
    // Reading this device to its end would not finish, so it has to be refused by its type.
    EXPECT_FALSE(uFileReadAllBytes("/dev/zero", bytes));
    EXPECT_THROW(uFileReadAllText(P("fifo")), std::runtime_error);
    TStringList lines{"kept?"};
    // A refused file empties the list just as a missing one does; the old line must not stay and
    // pass for loaded content.
    SafeLoadFromFile(lines, P("fifo"));
    EXPECT_TRUE(lines.empty());
    WriteBytes(P("plain"), "abc");
    EXPECT_TRUE(uFileReadAllBytes(P("plain"), bytes));
    EXPECT_EQ(bytes, "abc");
    // Bounded reads refuse a file past their size, whole.
    EXPECT_TRUE(uFileReadAllBytes(P("plain"), bytes, 3));
    EXPECT_FALSE(uFileReadAllBytes(P("plain"), bytes, 2));
    EXPECT_EQ(errno, EFBIG);
    EXPECT_FALSE(uFileLoadLines(P("plain"), lines, 2));
    EXPECT_FALSE(uFileLoadLines(P("fifo"), lines, 1 << 20));
}

// A save never turns a device, a FIFO, a folder or another user's file into a
// text file: each is refused, left as it was, and no temporary file stays.
TEST_F(FilesTree, SavesReplaceOnlyRegularFilesOfThisUser) {
    // Set made to false when the system does not let the test create the object, and the case is
    // skipped. The function untouched is asked after the attempts to save.
    struct Case {
        const char* name;
        bool made;
        std::function<bool()> untouched;
    };
    std::vector<Case> cases;
    // Uses lstat, so a link is reported as a link and not as its target, and a missing name gives
    // 0. An object replaced by a text file would show as another type.
    const auto type = [](const std::string& p) {
        struct stat st {};
        return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & S_IFMT : 0;
    };
    ASSERT_EQ(::mkfifo(P("fifo.ini").c_str(), 0600), 0);
    cases.push_back({"fifo.ini", true, [&] { return type(P("fifo.ini")) == S_IFIFO; }});
    ASSERT_EQ(::mkfifo(P("fifo").c_str(), 0600), 0);
    fs::create_symlink(P("fifo"), P("fifo-link.ini"));
    cases.push_back({"fifo-link.ini", true, [&] { return type(P("fifo")) == S_IFIFO; }});
    fs::create_directories(P("folder.ini"));
    cases.push_back({"folder.ini", true, [&] { return type(P("folder.ini")) == S_IFDIR; }});
    // A device of our own making (as root the real /dev/null would be at stake).
    const bool device = ::mknod(P("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    if (device) fs::create_symlink(P("null"), P("device-link.ini"));
    cases.push_back({"device-link.ini", device, [&] { return type(P("null")) == S_IFCHR; }});
    // Another user's file: one given away when we can, else one of root's.
    WriteBytes(P("theirs.ini"), "their keys");
    // Root may give a file away and must do so, since root's own files would count as its own. Any
    // other user finds a foreign file in /etc/passwd.
    const bool givenAway = ::geteuid() == 0 && ::chown(P("theirs.ini").c_str(), 65534, 65534) == 0;
    fs::create_symlink(givenAway ? P("theirs.ini") : std::string("/etc/passwd"), P("foreign-link.ini"));
    const std::string before = ReadBytes(givenAway ? P("theirs.ini") : "/etc/passwd");
    cases.push_back({"foreign-link.ini", true,
                     [&] { return ReadBytes(givenAway ? P("theirs.ini") : "/etc/passwd") == before; }});
    for (const Case& c : cases) {
        if (!c.made) continue;
        SCOPED_TRACE(c.name);
        std::string why;
        // The check can be asked on its own and gives its reason as text; the replacement below
        // has to refuse the same files.
        EXPECT_FALSE(uFileMayBeReplaced(P(c.name), why));
        EXPECT_FALSE(why.empty());
        try {
            uFileReplaceAtomically(P(c.name), "new");
            // Not fatal, so the checks after it still show whether the object was damaged, and the
            // other cases still run.
            ADD_FAILURE() << "replaced";
        } catch (const std::system_error& e) {
            EXPECT_EQ(e.code().value(), EPERM);
        }
        SafeSaveToFile({"line"}, P(c.name)); // traced, not thrown
        EXPECT_TRUE(c.untouched());
    }
    // A refusal must come before a temporary file is made, or must clean it up.
    for (const auto& e : fs::directory_iterator(root))
        EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
    // A link to a file of our own is followed and its target replaced.
    WriteBytes(P("mine.ini"), "old");
    fs::create_symlink(P("mine.ini"), P("mine-link.ini"));
    uFileReplaceAtomically(P("mine-link.ini"), "new");
    EXPECT_EQ(ReadBytes(P("mine.ini")), "new");
    EXPECT_TRUE(fs::is_symlink(P("mine-link.ini")));
}

TEST_F(FilesTree, KeepAsideNeverReplacesAnEarlierKeptFile) {
    WriteBytes(P("setup.ini"), "first");
    // Moves the file and returns its new name. When "setup.ini.old" is taken the next one becomes
    // "setup.ini.old-2", so both contents survive; a missing file gives an empty name.
    EXPECT_EQ(KeepAside(P("setup.ini"), "old"), P("setup.ini.old"));
    WriteBytes(P("setup.ini"), "second");
    EXPECT_EQ(KeepAside(P("setup.ini"), "old"), P("setup.ini.old-2"));
    EXPECT_FALSE(fs::exists(P("setup.ini")));
    EXPECT_EQ(ReadBytes(P("setup.ini.old")), "first");
    EXPECT_EQ(ReadBytes(P("setup.ini.old-2")), "second");
    EXPECT_EQ(KeepAside(P("missing.ini"), "old"), "");
}

TEST_F(FilesTree, SearchesByMaskSkipDotUnderscoreFiles) {
    for (const char* f : {"a.wav", "b.AIF", "c.txt", "._d.wav", "sub/e.wav", "sub/deeper/f.aif", "aif"})
        WriteBytes(P(f), "x");
    fs::create_directories(P("emptydir"));
    TStringList list{"kept"};
    // The fourth argument empties the list first and the fifth goes into subfolders. With both
    // false the earlier item stays in front and only the top folder is searched.
    uFileFindAllFilesInDir(root.string(), "wav,aif", list, false, false);
    EXPECT_EQ(Names(TStringList(list.begin() + 1, list.end()), root), (TStringList{"a.wav", "b.AIF"}));
    EXPECT_EQ(list.front(), "kept");
    uFileFindAllFilesInDir(root.string(), "wav aif", list, true, true);
    // Results are grouped by mask in the order given, so sub/e.wav comes before b.AIF. The file
    // named just "aif" does not match, as the mask item stands for an extension.
    EXPECT_EQ(Names(list, root), (TStringList{"a.wav", "sub/e.wav", "b.AIF", "sub/deeper/f.aif"}));
    // A folder that does not exist is no error, and the list is still emptied.
    uFileFindAllFilesInDir(P("nothere"), "*.*", list, true, true);
    EXPECT_TRUE(list.empty());
    uFileFindAllFoldersInDir(root.string(), "*", list, true, true);
    EXPECT_EQ(Names(list, root), (TStringList{"emptydir", "sub", "sub/deeper"}));

    TStringList files;
    uFileFindFilesStringList("*.wav", root.string(), files, true, true);
    EXPECT_EQ(Names(files, root), (TStringList{"a.wav", "sub/e.wav"}));
    // Only the name part of the path is looked for, so a file that has moved from another place
    // can be found again.
    EXPECT_EQ(uFileFindInFolder("/elsewhere/f.aif", root.string()), P("sub/deeper/f.aif"));
    EXPECT_EQ(uFileFindInFolder("f.aif", ""), "");
    EXPECT_STREQ(FindFile("e.wav", root.string().c_str()), P("sub/e.wav").c_str());
    EXPECT_STREQ(FindFile("none.wav", root.string().c_str()), "");
}

TEST_F(FilesTree, OneListingServesEveryMaskAndLinksToFoldersStayOut) {
    for (const char* f : {"a.wav", "b.png", "c.PNG", "._f.png", "sub/d.png", "sub/e.wav", "z/g.png"})
        WriteBytes(P(f), "x");
    // Links to files are listed, even when the target is gone. A link to a folder is neither
    // entered nor listed, which also keeps a search from running in circles.
    fs::create_symlink(P("a.wav"), P("tofile.png"));
    fs::create_symlink(P("gone"), P("dangling.png"));
    fs::create_directory_symlink(P("sub"), P("tofolder"));
    const std::vector<std::string> masks = {"*.png", "*.wav", "*.none"};
    const std::vector<TStringList> lists = uFileFindFilesByMasks(masks, root.string(), true);
    // There is one list per mask, in the order of the masks, and a mask without a match still has
    // its empty list; callers can pair them by index.
    ASSERT_EQ(lists.size(), masks.size());
    EXPECT_EQ(Names(lists[0], root),
              (TStringList{"b.png", "c.PNG", "dangling.png", "tofile.png", "sub/d.png", "z/g.png"}));
    EXPECT_EQ(Names(lists[1], root), (TStringList{"a.wav", "sub/e.wav"}));
    // The shared listing must give what a search for each mask alone gives, in the same order.
    for (size_t i = 0; i < masks.size(); ++i) {
        TStringList single;
        uFileFindFilesStringList(masks[i], root.string(), single, true, true);
        EXPECT_EQ(lists[i], single) << masks[i];
    }
    TStringList all;
    uFileFindAllFilesInDir(root.string(), "png,wav", all, true, false);
    EXPECT_EQ(Names(all, root), (TStringList{"b.png", "c.PNG", "dangling.png", "tofile.png", "a.wav"}));
    uFileFindAllFoldersInDir(root.string(), "*", all, true, true);
    EXPECT_EQ(Names(all, root), (TStringList{"sub", "z"}));
    // Nothing is kept from one search to the next.
    WriteBytes(P("sub/new.png"), "x");
    EXPECT_EQ(Names(uFileFindFilesByMasks({"*.png"}, P("sub"), false)[0], root),
              (TStringList{"sub/d.png", "sub/new.png"}));
    EXPECT_EQ(uFileFindFilesByMasks(masks, P("nothere"), true), std::vector<TStringList>(3));
}

// A folder's modification time set to a second of its own: a change made
// within the tick of the last listing still shows.
void SetModified(const std::string& folder, int64_t second) {
    // The two entries are the access time and the modification time.
    const timespec times[2] = {{second, 0}, {second, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, folder.c_str(), times, 0), 0) << folder;
}

int64_t HourFromNowNs() {
    // Dividing one duration by another gives a plain count, here of nanoseconds. Passed as the
    // current time, it makes folders written a moment ago look an hour old and so fit to be kept.
    return (std::chrono::system_clock::now().time_since_epoch() + std::chrono::hours(1)) / std::chrono::nanoseconds(1);
}

TEST_F(FilesTree, AKeptTreeListingReadsOnlyTheFoldersChangedSinceAndListsAsASearchDoes) {
    for (const char* f : {"a.wav", "sub/b.png", "sub/deep/c.txt", "z/d.txt", "z/e.txt", "Config/Cache/.keep"})
        WriteBytes(P(f), "x");
    // The kept file lies inside the tree it describes, so each save changes Config/Cache and that
    // folder is read again next time. The counts below include it.
    const std::string kept = P("Config/Cache/listing.txt");
    const int64_t later = HourFromNowNs(); // every folder settled
    // One listing, as the next start makes it: what it read, what it lists.
    auto next = [&](int32_t expectRead, const std::string& step) {
        TuKeptTreeListing listing(kept);
        const std::vector<std::string> files = listing.ListFiles(root.string(), later);
        EXPECT_EQ(files, uFileFindFilesArray("*", root.string(), true)) << step;
        EXPECT_EQ(listing.FoldersRead(), expectRead) << step;
        listing.Save();
    };
    // Six folders: the root, sub, sub/deep, z, Config and Config/Cache.
    next(6, "first: every folder read");
    // The folder of the kept file changed with its save.
    next(1, "unchanged: only the kept file's folder");
    struct TChange {
        const char* Step;
        std::function<void()> Make;
        std::vector<const char*> Touched; // folders given a new modification time
        int32_t Read;                     // folders read, the kept file's among them
    };
    // The counts add up from the folders touched. The rename reads the root, the new y and
    // Config/Cache, which makes 3. Once sub holds a link it is read each time, so the last two
    // cases give 2. Changing the content of y/e.txt leaves the folder's own time alone, so y is
    // not read.
    const std::vector<TChange> changes = {
        {"a file added deep down", [&] { WriteBytes(P("sub/deep/new.txt"), "x"); }, {"sub/deep"}, 2},
        {"a file removed", [&] { fs::remove(P("z/d.txt")); }, {"z"}, 2},
        {"a folder renamed", [&] { fs::rename(P("z"), P("y")); }, {""}, 3},
        {"a folder made again in its place",
         [&] {
             fs::remove_all(P("sub/deep"));
             WriteBytes(P("sub/deep/other.txt"), "x");
         },
         {"sub", "sub/deep"}, 3},
        {"a link added: its folder is read every time",
         [&] { fs::create_symlink(P("a.wav"), P("sub/link.wav")); }, {"sub"}, 2},
        {"nothing changed but the link's folder", [] {}, {}, 2},
        {"a file's content changed", [&] { WriteBytes(P("y/e.txt"), "longer"); }, {}, 2},
    };
    // Lies far before the present, so a touched folder gets an older time than the kept one. The
    // listing must therefore take any difference as a change, not only a newer time.
    int64_t second = 1000000000;
    for (const TChange& c : changes) {
        c.Make();
        for (const char* f : c.Touched)
            SetModified(P(f), ++second);
        next(c.Read, c.Step);
    }
}

TEST_F(FilesTree, AKeptTreeListingThatCannotBeTrustedIsReadAgainWhole) {
    for (const char* f : {"tree/a.wav", "tree/sub/b.png", "tree/sub/deep/c.txt"})
        WriteBytes(P(f), "x");
    // The kept file lies beside the tree this time, so saving it does not change a folder that is
    // listed.
    const std::string tree = P("tree"), kept = P("kept.txt");
    const std::vector<std::string> search = uFileFindFilesArray("*", tree, true);
    {
        TuKeptTreeListing listing(kept);
        listing.ListFiles(tree, HourFromNowNs());
        listing.Save();
    }
    const std::string good = ReadBytes(kept);
    std::string foreign = good;
    // If the path were not found, replace would throw on the bad position, so a change of format
    // cannot turn this case into an unnoticed copy of the good file.
    foreign.replace(foreign.find(tree), tree.size(), P("elsewhere"));
    std::string counted = good;
    counted.replace(counted.find(" 2\t"), 3, " 9\t"); // the tree's folder claims nine entries
    const struct {
        const char* Case;
        std::string Bytes;
    } cases[] = {
        {"another format", "listing 0\n" + good.substr(good.find('\n') + 1)},
        {"cut short", good.substr(0, good.size() - 5)},
        {"another tree's", foreign},
        {"entries miscounted", counted},
        {"empty", ""},
    };
    // Each damaged file must lead to the full search result with all 3 folders read: tree, sub and
    // deep. Taking over the entries that still look right is not enough.
    for (const auto& c : cases) {
        WriteBytes(kept, c.Bytes);
        TuKeptTreeListing listing(kept);
        EXPECT_EQ(listing.ListFiles(tree, HourFromNowNs()), search) << c.Case;
        EXPECT_EQ(listing.FoldersRead(), 3) << c.Case;
    }
    // Folders changed within the last two seconds are never kept: a change in
    // the same tick of the file system's clock would not show.
    for (int i = 0; i < 2; ++i) {
        TuKeptTreeListing listing(kept);
        EXPECT_EQ(listing.ListFiles(tree), search);
        EXPECT_EQ(listing.FoldersRead(), 3);
        listing.Save();
    }
}

TEST_F(FilesTree, MultiFolderSearchSortsQuotedFolders) {
    WriteBytes(P("a/one.wav"), "x");
    WriteBytes(P("b/two.wav"), "x");
    WriteBytes(P("with space, comma/three.wav"), "x");
    // b is named first but the result starts with a: the folders are sorted before they are
    // searched.
    std::string quoted = "\"" + P("b") + "\",\"" + P("a") + "\"";
    EXPECT_EQ(Names(uFileFindFilesArray("*.wav", quoted, true), root),
              (TStringList{"a/one.wav", "b/two.wav"}));
    // Without quotes the text is one folder name, comma included. No such folder exists here,
    // while the next check finds one whose name really has a comma and a space.
    EXPECT_TRUE(uFileFindFilesArray("*.wav", P("b") + "," + P("a"), true).empty());
    EXPECT_EQ(Names(uFileFindFilesArray("*.wav", P("with space, comma"), true), root),
              (TStringList{"with space, comma/three.wav"}));
}

TEST_F(FilesTree, AccentTolerantSearchFindsTheFileWithOrWithoutAccents) {
    WriteBytes(P("x/\xC3\xA9t\xC3\xA9.wav"), "x"); // été.wav
    // Turns the tolerance on: all three spellings, with or without accents and in capitals, find
    // the one file.
    ExpertPolicy.ExtendedAccentsCharSet = -1;
    for (const char* name : {"ete.wav", "\xC3\xA9t\xC3\xA9.wav", "ETE.WAV"})
        EXPECT_EQ(Names(uFileFindFilesArray(name, root.string(), false), root),
                  (TStringList{"x/\xC3\xA9t\xC3\xA9.wav"}))
            << name;
    ExpertPolicy.ExtendedAccentsCharSet = 0;
    // With the option off the accents must match, so "ete.wav" finds nothing while the accented
    // name still does.
    EXPECT_TRUE(uFileFindFilesArray("ete.wav", root.string(), true).empty());
    EXPECT_EQ(uFileFindFilesArray("\xC3\xA9t\xC3\xA9.wav", root.string(), true).size(), 1u);
}

TEST_F(FilesTree, RecursiveDeleteStaysInsideItsFolder) {
    WriteBytes(P("outside/keep.txt"), "keep");
    WriteBytes(P("outside/keep2.txt"), "keep");
    WriteBytes(P("in/a.txt"), "x");
    WriteBytes(P("in/sub/b.wav"), "x");
    WriteBytes(P("in/._c.wav"), "x");
    // A delete that followed this link would empty the folder outside, so the link must not be
    // entered.
    fs::create_directory_symlink(P("outside"), P("in/sub/dirlink"));
    fs::create_symlink(P("outside/keep2.txt"), P("in/filelink"));
    // The mask also takes names without a dot, such as filelink, and the dot-underscore file that
    // searches skip. For filelink the link itself is removed and its target stays.
    uFileDeleteFiles(P("in"), "*.*");
    EXPECT_TRUE(fs::exists(P("outside/keep.txt")));
    EXPECT_TRUE(fs::exists(P("outside/keep2.txt")));
    EXPECT_FALSE(fs::exists(P("in/a.txt")));
    EXPECT_FALSE(fs::exists(P("in/sub/b.wav")));
    EXPECT_FALSE(fs::exists(P("in/._c.wav")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(P("in/filelink"))));
    EXPECT_TRUE(fs::is_directory(P("in/sub"))); // folders stay
}

TEST_F(FilesTree, StringSearchInFiles) {
    // A folder that is not there gives true, so this result alone does not prove that the text was
    // found.
    EXPECT_TRUE(uFileFindStringInAllFiles(P("nothing"), "template_x", "*.*"));
    WriteBytes(P("t/a.txt"), "nothing here");
    WriteBytes(P("t/sub/b.tpl"), "SET_VALUE Gain 3");
    // Case is ignored and subfolders are searched, but only files of the given extension are read:
    // the same text is not found with "txt".
    EXPECT_TRUE(uFileFindStringInAllFiles(P("t"), "set_value", "tpl"));
    EXPECT_FALSE(uFileFindStringInAllFiles(P("t"), "set_value", "txt"));
}

} // namespace
