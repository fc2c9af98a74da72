// String lists and file search of scripts: the list routines on a table with
// their errors, text files with byte-order marks and CRLF, the allowed
// folders (a script reading /etc/passwd or writing ~/.bashrc is refused
// unless the expert setting allows any file), no disk work in Process, and
// file search on a tree with hidden files and a folder link loop.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/base/uPolicies.h"
#include "tests/modules/ScriptTestSupport.h"

namespace tarvo::testing {
namespace {

// Works on process-wide state, the HOME variable and ExpertPolicy, so whatever a test changes
// there has to be put back in TearDown, or the next test in the same run inherits it.
class ScriptListsTest : public ScriptTest {
  protected:
    void SetUp() override {
        ScriptTest::SetUp();
        ASSERT_TRUE(Docs.Made());
        // The old value is copied before setenv replaces it, because the pointer from getenv may
        // not outlive that call. The new home folder really exists, so a script's write to .bashrc
        // in it does not fail merely for want of a folder.
        if (const char* h = std::getenv("HOME")) SavedHome = h;
        Home = Docs.Root + "/home";
        std::filesystem::create_directories(Home);
        ::setenv("HOME", Home.c_str(), 1);
    }
    void TearDown() override {
        // These settings are global and a failed ASSERT leaves a test early, so the reset stands
        // here, where it runs in either case.
        ExpertPolicy.ScriptsMayUseAnyFile = false;
        ExpertPolicy.ScriptFileLoadLimitMB = 0;
        ExpertPolicy.ScriptFileSearchLimit = 0;
        ::setenv("HOME", SavedHome.c_str(), 1);
        ScriptTest::TearDown();
    }
    // Runs ABody as Init (lists L and N declared) and returns the module.
    TpgScript* Init(const std::string& ABody) {
        // Init runs as part of the compilation inside Script, so the trace is emptied first and
        // what a test then finds in it comes from this run. After a failed expectation the pointer
        // is still returned, possibly null, which is why callers assert on it.
        TracedLines().clear();
        TpgScript* m = Script("var L, N: TStringList; s: string; i: integer;\nprocedure Init;\nbegin\n" +
                              ABody + "\nend;\n");
        EXPECT_TRUE(m && m->Compiled()) << (m ? m->LastCompileMessage() : "");
        return m;
    }
    // Binary mode leaves CR and LF as they are on disk, so line ends can be compared exactly. A
    // file that cannot be opened gives an empty string.
    static std::string Read(const std::string& APath) {
        std::ifstream in(APath, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The stream is a temporary, closed at the end of the statement, so a script started next sees
    // the whole text. An existing file is replaced.
    static void Write(const std::string& APath, const std::string& AText) {
        std::ofstream(APath, std::ios::binary) << AText;
    }
    // Compares whole lines, so "count=1" is not met by a line such as "count=12".
    static bool TracedLine(const std::string& ALine) {
        for (const std::string& l : TracedLines())
            if (l == ALine) return true;
        return false;
    }
    TTempDocuments Docs{"script-lists"};
    std::string Home, SavedHome;
};

TEST_F(ScriptListsTest, ListRoutinesSortSearchAndIndexAsTheyShould) {
    // Sorting ignores case: b, A, c becomes A, b, c. Reads at -1 and 3 of a three-entry list give
    // empty strings and writes there change nothing, while SLDelete on an empty list raises an
    // error. That call therefore comes last, with a line after it that must not be traced.
    ASSERT_TRUE(Init(R"(
  SLCreate(L);
  SLAdd(L, 'b'); SLAdd(L, 'A'); SLAdd(L, 'c');
  SLSortDesc(L); writeln('desc=' + SLGetCommaText(L));
  SLSort(L); writeln('asc=' + SLGetCommaText(L));
  writeln('index=' + IntToStr(SLIndexOf(L, 'B')) + IntToStr(SLIndexOf(L, 'z')));
  SLSetCommaText(L, 'a b,c,"d,e"');
  writeln('count=' + IntToStr(SLCount(L)) + ' first=' + SLGetStrings(L, 0) + ' last=' + SLGetStrings(L, 2));
  writeln('comma=' + SLGetCommaText(L));
  writeln('outside=<' + SLGetStrings(L, -1) + SLGetStrings(L, 3) + '>');
  SLSetStrings(L, 3, 'x');
  SLSetStrings(L, -1, 'x');
  SLSetStrings(L, 1, 'C2');
  SLDelete(L, 2);
  writeln('text=' + SLGetText(L));
  SLSetText(L, 'l1' + #13#10 + 'l2' + #10 + 'l3');
  writeln('lines=' + SLGetCommaText(L));
  s := SLGetCommaText(N); // unwritten: the empty default
  writeln('none=' + IntToStr(SLIndexOf(N, 'x')) + SLGetStrings(N, 0) + s);
  SLAdd(N, 'ignored'); SLClear(N); SLSort(N); SLFree(N);
  SLFree(L);
  writeln('freed=' + IntToStr(SLIndexOf(L, 'l1')));
  SLCreate(L);
  SLDelete(L, 0);
  writeln('not reached');
)"));
    // "index=1-1" is two results side by side: 'B' found at 1, then -1 for 'z'. "none=0" and
    // "freed=0" show that a search in a nil or freed list returns the default 0 and not -1, so a
    // script cannot tell that from a hit at index 0.
    for (const char* line :
         {"desc=c,b,A", "asc=A,b,c", "index=1-1", "count=3 first=a b last=d,e", "comma=a b,c,\"d,e\"",
          "outside=<>", "text=a b\nC2\n", "lines=l1,l2,l3", "none=0", "freed=0"})
        EXPECT_TRUE(TracedLine(line)) << line;
    EXPECT_TRUE(Traced("[script] invalid index in TStringList"));
    EXPECT_TRUE(Traced("List index out of bounds (0)"))
        << "the index error ends the procedure as a script error";
    EXPECT_FALSE(Traced("not reached"));
}

TEST_F(ScriptListsTest, TextFilesAreWrittenWithLineFeedsAndReadWithMarksAndCRLF) {
    const std::string d = Docs.Docs;
    // Three mark bytes, CRLF ends, one blank line and a last line without an end. The hex escape
    // stops after BF because the following 'o' is no hex digit; a text starting with a to f would
    // be swallowed into it.
    Write(d + "/in.txt", "\xEF\xBB\xBFone\r\ntwo\r\n\r\nthree");
    ASSERT_TRUE(Init("  SLCreate(L);\n  SLLoadFromFile(L, '" + d + "/in.txt');\n" +
                     "  writeln('loaded=' + SLGetCommaText(L));\n" + "  SLSaveToFile(L, '" + d +
                     "/out.txt');\n" + "  SLSetCommaText(L, 'four');\n" + "  SLAppendToFile(L, '" + d +
                     "/out.txt');\n" + "  SLAppendToFile(L, '" + d + "/new.txt');\n" +
                     "  SLLoadFromFile(L, '" + d + "/missing.txt');\n" + "  writeln('not reached');"));
    EXPECT_TRUE(TracedLine("loaded=one,two,,three"));
    // Saving ends each entry with a line feed, the blank one and the last one included, so the
    // appended "four" starts on a line of its own.
    EXPECT_EQ(Read(d + "/out.txt"), "one\ntwo\n\nthree\nfour\n");
    // Appending to a file that does not exist creates it.
    EXPECT_EQ(Read(d + "/new.txt"), "four\n");
    EXPECT_TRUE(Traced("Cannot open file")) << "a missing file ends the procedure";
    EXPECT_FALSE(Traced("not reached"));

    // Past the load limit: an error, and the list keeps what it had.
    ExpertPolicy.ScriptFileLoadLimitMB = 1;
    // Two to the power 21 is 2 MiB, twice the limit of 1 set above. The try block in the script
    // swallows the error so that the writeln after it can show the list.
    Write(d + "/big.txt", std::string(size_t(1) << 21, 'x'));
    ASSERT_TRUE(Init("  SLCreate(L); SLAdd(L, 'kept');\n  try SLLoadFromFile(L, '" + d +
                     "/big.txt'); except end;\n  writeln('after=' + SLGetCommaText(L));"));
    EXPECT_TRUE(TracedLine("after=kept"));
}

TEST_F(ScriptListsTest, FilesOutsideTheAllowedFoldersAreRefusedUnlessTheExpertSettingAllowsThem) {
    const std::string bashrc = Home + "/.bashrc", outside = Docs.Outside + "/x.txt";
    // Five disk actions in one run: a save in the home folder, a save that climbs out with "..", a
    // load from /etc, and a folder made outside are the four to be refused. The last one, inside
    // the documents, is allowed and also creates the missing parent "made".
    const std::string body = "  SLCreate(L); SLAdd(L, 'echo hi');\n"
                             "  SLSaveToFile(L, '" +
                             bashrc +
                             "');\n"
                             "  SLSaveToFile(L, '" +
                             Docs.Docs +
                             "/../elsewhere/x.txt');\n"
                             "  SLLoadFromFile(L, '/etc/passwd');\n"
                             "  writeln('count=' + IntToStr(SLCount(L)));\n"
                             "  CreateDir('" +
                             Docs.Outside +
                             "/made');\n"
                             "  CreateDir('" +
                             Docs.Docs + "/made/deep');";
    ASSERT_TRUE(Init(body));
    EXPECT_FALSE(std::filesystem::exists(bashrc));
    EXPECT_FALSE(std::filesystem::exists(outside)) << "\"..\" is resolved before the check";
    EXPECT_FALSE(std::filesystem::exists(Docs.Outside + "/made"));
    EXPECT_TRUE(std::filesystem::is_directory(Docs.Docs + "/made/deep"));
    // The refused load left the one entry in place, and the line being traced at all shows that a
    // refusal does not end the procedure, unlike a missing file.
    EXPECT_TRUE(TracedLine("count=1"));
    int refused = 0;
    for (const std::string& l : TracedLines())
        refused += l.find("file access refused") != std::string::npos;
    EXPECT_EQ(refused, 4);
    EXPECT_TRUE(Traced("/etc/passwd"));

    // A link inside the documents that points outside is outside.
    std::filesystem::create_directory_symlink(Docs.Outside, Docs.Docs + "/link");
    // By its text this path lies in the documents, but through the link it names the same file as
    // outside, so the check has to resolve links as well as "..".
    ASSERT_TRUE(Init("  SLCreate(L); SLAdd(L, 'x');\n  SLSaveToFile(L, '" + Docs.Docs + "/link/x.txt');"));
    EXPECT_FALSE(std::filesystem::exists(outside));
    EXPECT_TRUE(Traced("file access refused"));

    ExpertPolicy.ScriptsMayUseAnyFile = true;
    // Kiosk mode outranks the expert setting: with both on, the same body must still leave .bashrc
    // unwritten.
    KioskPolicy.State = LongBoolTrue; // never in kiosk mode
    ASSERT_TRUE(Init(body));
    EXPECT_FALSE(std::filesystem::exists(bashrc));
    KioskPolicy.State = LongBoolFalse;
    ASSERT_TRUE(Init(body));
    EXPECT_EQ(Read(bashrc), "echo hi\n");
    // A successful load replaces the single entry with the lines of the file, so the count is no
    // longer 1.
    EXPECT_FALSE(TracedLine("count=1")) << "/etc/passwd was read";
    EXPECT_FALSE(Traced("file access refused"));
}

TEST_F(ScriptListsTest, ProcessMayNotTouchTheDisk) {
    const std::string f = Docs.Docs + "/p.txt";
    TracedLines().clear();
    // The target lies in an allowed folder and Init may fill the list, so the refusal can come
    // only from the save being called in Process. Block then runs Process once.
    TpgScript* m = Script("var L: TStringList;\nprocedure Init; begin SLCreate(L); SLAdd(L, 'x'); end;\n"
                          "procedure Process; begin SLSaveToFile(L, '" +
                          f + "'); end;\n");
    ASSERT_TRUE(m && m->Compiled()) << (m ? m->LastCompileMessage() : "");
    Block();
    EXPECT_FALSE(std::filesystem::exists(f));
    EXPECT_TRUE(Traced("file routines are refused in Process"));
}

TEST_F(ScriptListsTest, FileSearchListsFilesByExtensionAndFoldersWithoutFollowingLinks) {
    const std::string t = Docs.Docs + "/tree";
    std::filesystem::create_directories(t + "/sub/inner");
    // Six files at the top and one in sub. The names cover an upper-case extension, a hidden file,
    // and one with no extension.
    for (const char* f : {"a.wav", "b.aif", "c.WAV", "d.txt", ".hidden.wav", "noext", "sub/e.wav"})
        Write(t + "/" + f, "x");
    std::filesystem::create_directory_symlink(t, t + "/sub/loop"); // a loop, never followed
    // One list serves all searches, and each search replaces its content: 7 is followed by 6, not
    // 13. Extensions may be given with or without the dot. The nil list N is reported without
    // ending the procedure, since the search of /etc after it still traces its count.
    ASSERT_TRUE(Init("  SLCreate(L);\n"
                     "  FindFiles('" +
                     t +
                     "', 'wav,.aif', False, L); SLSort(L); writeln('ext=' + SLGetCommaText(L));\n"
                     "  FindFiles('" +
                     t +
                     "', '', True, L); writeln('all=' + IntToStr(SLCount(L)));\n"
                     "  FindFiles('" +
                     t +
                     "', '*', False, L); writeln('star=' + IntToStr(SLCount(L)));\n"
                     "  FindDirectories('" +
                     t +
                     "', True, L); writeln('dirs=' + SLGetCommaText(L));\n"
                     "  FindDirectories('" +
                     t +
                     "', False, L); writeln('top=' + SLGetCommaText(L));\n"
                     "  FindFiles('" +
                     t +
                     "/none', '', True, L); writeln('none=' + IntToStr(SLCount(L)));\n"
                     "  FindFiles('" +
                     t +
                     "', '', True, N);\n"
                     "  FindFiles('/etc', '', False, L); writeln('etc=' + IntToStr(SLCount(L)));"));
    // c.WAV is absent because extensions are compared with case, and the hidden file is present
    // because only its extension counts. In the sorted list the dot comes before the letters.
    EXPECT_TRUE(TracedLine("ext=" + t + "/.hidden.wav," + t + "/a.wav," + t + "/b.aif"));
    // Six top files plus sub/e.wav. Following the loop link would list the same files again under
    // longer paths.
    EXPECT_TRUE(TracedLine("all=7"));
    EXPECT_TRUE(TracedLine("star=6"));
    // The link sub/loop is not listed as a folder either.
    EXPECT_TRUE(TracedLine("dirs=" + t + "/sub," + t + "/sub/inner"));
    EXPECT_TRUE(TracedLine("top=" + t + "/sub"));
    EXPECT_TRUE(TracedLine("none=0"));
    EXPECT_TRUE(Traced("StringList invalid (nil)"));
    EXPECT_TRUE(Traced("FindFile"));
    EXPECT_TRUE(TracedLine("etc=0"));

    // Three is below the seven files of the tree, so a full count cannot be reached.
    ExpertPolicy.ScriptFileSearchLimit = 3;
    ASSERT_TRUE(Init("  SLCreate(L);\n  FindFiles('" + t +
                     "', '', True, L); writeln('capped=' + IntToStr(SLCount(L)));"));
    EXPECT_FALSE(TracedLine("capped=7")) << "the search stops at the entry limit";
    EXPECT_TRUE(Traced("search stopped after 3 entries"));
}

TEST_F(ScriptListsTest, ListsGoWithTheirScriptAndCountAgainstItsQuota) {
    // Lists a script never frees go at its recompilation and with the module
    // (a leak shows under AddressSanitizer).
    TpgScript* m = Init("  SLCreate(L); SLAdd(L, 'a'); SLCreate(L); SLAdd(L, 'b'); SLCreate(N);");
    ASSERT_TRUE(m);
    // Init creates L twice, so the script has lost its handle to the first list and could not free
    // it itself. Each compilation must release the lists of the run before it, and deleting the
    // module those of the last run.
    m->doCompile(true);
    m->doCompile(true);
    ASSERT_TRUE(patch->delModule(m));

    // Twenty doublings make s 1,048,576 characters long, so the hundred SLAdd calls ask for about
    // 100 MiB. The quota must end the procedure before the loop is through.
    ASSERT_TRUE(Init(R"(
  s := 'x';
  for i := 1 to 20 do s := s + s;
  SLCreate(L);
  for i := 1 to 100 do SLAdd(L, s);
  writeln('not reached');
)"));
    EXPECT_TRUE(Traced("script memory quota exceeded"));
    EXPECT_FALSE(Traced("not reached"));
}

} // namespace
} // namespace tarvo::testing
