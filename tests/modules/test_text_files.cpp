// The text-file modules on real files: every encoding and line ending read
// into a comma text and a string and written back, the names they refuse
// (outside the user's folders, through a link, past the read limit) and the
// outlets they keep when a read fails.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "core/base/uPolicies.h"
#include "core/model/uGlobals.h"
#include "tests/modules/ModulesTestSupport.h"

namespace tarvo::testing {
namespace {

namespace fs = std::filesystem;

// A document folder, a bundle and a folder outside both, of the test's own.
class TextFolders : public ModulesTest {
  protected:
    void SetUp() override {
        ModulesTest::SetUp();
        Folders = std::make_unique<TTempDocuments>("text");
        ASSERT_TRUE(Folders->Made());
        Root = Folders->Root;
        Docs = Folders->Docs;
        Outside = Folders->Outside;
        fs::create_directories(Root + "/bundle");
        SavedApp = TarvoSettings.ApplicationPath;
        TarvoSettings.ApplicationPath = Root + "/bundle";
    }
    void TearDown() override {
        TarvoSettings.ApplicationPath = SavedApp;
        Folders.reset();
        ModulesTest::TearDown();
    }
    static void WriteBytes(const std::string& Path, const std::string& Bytes) {
        std::ofstream(Path, std::ios::binary) << Bytes;
    }
    static std::string ReadBytes(const std::string& Path) {
        std::ifstream f(Path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
    static void SetSetting(TuModule* M, const std::string& Name, float Value) {
        TEVT v(nullptr, 1);
        v.Pvalue[0] = Value;
        M->CreateSettingsIfNeeded();
        M->SetSettingValueByName(Name, &v);
    }
    // A name on "file name" (which reads at once on the open module), then the
    // button; the queued run delivered as the program does.
    static void Run(TuModule* M, const std::string& Name) {
        ByCaption(M, "file name")->SetTextValue(Name);
        Drain(qtAsync);
        TuFader* b = M->findFaderByCaption(M->Num == 771 ? "save" : "reload");
        b->SetValue(1, false);
        Drain(qtAsync);
        EXPECT_EQ(ByCaption(M, "processing")->EVT->GetValue(), 0.0f);
        EXPECT_EQ(b->EVT->GetValue(), 0.0f);
    }
    std::unique_ptr<TTempDocuments> Folders;
    std::string Root, Docs, Outside, SavedApp;
};

std::string Utf16(const std::string& Utf8, bool Little) {
    std::string out = Little ? "\xFF\xFE" : "\xFE\xFF";
    for (char16_t c : UTF8ToUTF16(Utf8)) {
        const char lo = char(c & 0xFF), hi = char(c >> 8);
        out += Little ? std::string{lo, hi} : std::string{hi, lo};
    }
    return out;
}

TEST_F(TextFolders, EveryEncodingAndLineEndingIsReadAndWrittenBack) {
    // Items with a comma, a quote, nothing, and characters beyond 8 bits
    // (one outside the 16-bit plane).
    const std::vector<std::string> lines = {"a", "b,c", "say \"hi\"", "",
                                            "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"};
    const std::string comma = "a,\"b,c\",\"say \"\"hi\"\"\",,\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
    const std::string joined = "a\nb,c\nsay \"hi\"\n\n\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
    const std::string written = "\xEF\xBB\xBF" + joined; // no break after the last line
    enum TEnc { Utf8, Utf8Bom, Utf16Le, Utf16Be };
    for (TEnc enc : {Utf8, Utf8Bom, Utf16Le, Utf16Be})
        for (const char* eol : {"\r", "\n", "\r\n"})
            for (bool finalBreak : {false, true}) {
                SCOPED_TRACE("encoding " + std::to_string(enc) + ", eol " + std::to_string(std::strlen(eol)) +
                             (finalBreak ? ", final break" : ""));
                std::string text;
                for (size_t i = 0; i < lines.size(); ++i)
                    text += (i ? eol : "") + lines[i];
                if (finalBreak) text += eol;
                const std::string bytes = enc == Utf8      ? text
                                          : enc == Utf8Bom ? "\xEF\xBB\xBF" + text
                                                           : Utf16(text, enc == Utf16Le);
                const std::string in = Docs + "/in.txt", out = Docs + "/out.txt";
                WriteBytes(in, bytes);
                TuModule* open = MakeNum(688);
                Run(open, in);
                EXPECT_EQ(ByCaption(open, "comma text")->EVT->GetText(), comma);
                EXPECT_EQ(ByCaption(open, "string")->EVT->GetText(), joined);

                TuModule* save = MakeNum(771);
                ByCaption(save, "comma text")->SetEVTValue(ByCaption(open, "comma text")->EVT);
                Run(save, out);
                EXPECT_EQ(ReadBytes(out), written);
                // And the written file reads as the same text.
                Run(open, out);
                EXPECT_EQ(ByCaption(open, "comma text")->EVT->GetText(), comma);
                EXPECT_FALSE(Traced("ERROR"));
            }
}

TEST_F(TextFolders, EdgeTextsOfOneLine) {
    struct TCase {
        std::string File, Comma, String;
    } cases[] = {
        {"\n", "\"\"", ""},        // one empty line
        {"", "", ""},              // no line
        {"x y\r\n", "x y", "x y"}, // a blank needs no quotes in a strict list
        {"\xEF\xBB\xBF", "", ""},  // a mark alone
    };
    TuModule* open = MakeNum(688);
    for (const TCase& c : cases) {
        WriteBytes(Docs + "/t.txt", c.File);
        Run(open, Docs + "/t.txt");
        EXPECT_EQ(ByCaption(open, "comma text")->EVT->GetText(), c.Comma) << c.File;
        EXPECT_EQ(ByCaption(open, "string")->EVT->GetText(), c.String) << c.File;
    }
}

TEST_F(TextFolders, ANewNameReadsAtOnceAndClearEmptiesBothOutlets) {
    WriteBytes(Docs + "/one.txt", "one");
    WriteBytes(Docs + "/two.txt", "two");
    TuModule* open = MakeNum(688);
    ByCaption(open, "file name")->SetTextValue(Docs + "/one.txt");
    EXPECT_EQ(ByCaption(open, "processing")->EVT->GetValue(), 1.0f); // until the run is done
    Drain(qtAsync);
    EXPECT_EQ(ByCaption(open, "string")->EVT->GetText(), "one");
    EXPECT_EQ(ByCaption(open, "processing")->EVT->GetValue(), 0.0f);
    ByCaption(open, "file name")->SetTextValue(Docs + "/two.txt");
    Drain(qtAsync);
    EXPECT_EQ(ByCaption(open, "string")->EVT->GetText(), "two");
    ByCaption(open, "clear")->SetValue(1, false);
    EXPECT_EQ(ByCaption(open, "string")->EVT->GetText(), "");
    EXPECT_EQ(ByCaption(open, "comma text")->EVT->GetText(), "");

    // The save module writes only on "save".
    TuModule* save = MakeNum(771);
    ByCaption(save, "comma text")->SetTextValue("x");
    ByCaption(save, "file name")->SetTextValue(Docs + "/new.txt");
    Drain(qtAsync);
    EXPECT_FALSE(fs::exists(Docs + "/new.txt"));
    for (const char* hidden : {"string", "clear"}) {
        const int32_t i = save->findFaderIndexByCaption(hidden);
        ASSERT_GE(i, 0);
        EXPECT_FALSE(save->TabFader(i).TerminalIn || save->TabFader(i).TerminalOut) << hidden;
    }
}

TEST_F(TextFolders, HostileNamesAreRefusedAndNothingIsReadOrWritten) {
    WriteBytes(Outside + "/secret.txt", "secret");
    fs::create_symlink(Outside, Docs + "/link");
    TuModule* open = MakeNum(688);
    TuModule* save = MakeNum(771);
    ByCaption(save, "comma text")->SetTextValue("pwned");
    for (const std::string& name :
         {Outside + "/secret.txt", Docs + "/../elsewhere/secret.txt", Docs + "/link/secret.txt",
          std::string("/etc/passwd"), std::string("../../../../../../etc/passwd")}) {
        SCOPED_TRACE(name);
        TracedLines().clear();
        ByCaption(open, "string")->SetTextValue("kept");
        Run(open, name);
        EXPECT_EQ(ByCaption(open, "string")->EVT->GetText(), "kept");
        EXPECT_TRUE(Traced("outside the allowed folders"));
        Run(save, name);
        EXPECT_EQ(ReadBytes(Outside + "/secret.txt"), "secret");
    }

    // "allow any path" reaches it, except in kiosk mode.
    for (TuModule* m : {open, save})
        SetSetting(m, "allow any path", 1);
    KioskPolicy.State = LongBoolTrue;
    Run(open, Outside + "/secret.txt");
    EXPECT_EQ(ByCaption(open, "string")->EVT->GetText(), "kept");
    KioskPolicy.State = LongBoolFalse;
    Run(open, Outside + "/secret.txt");
    EXPECT_EQ(ByCaption(open, "string")->EVT->GetText(), "secret");
    Run(save, Outside + "/secret.txt");
    EXPECT_EQ(ReadBytes(Outside + "/secret.txt"), "\xEF\xBB\xBFpwned");
}

TEST_F(TextFolders, FailedReadsAreTracedAndKeepTheOutlets) {
    TuModule* open = MakeNum(688);
    ByCaption(open, "comma text")->SetTextValue("kept");
    // Missing.
    Run(open, Docs + "/missing.txt");
    EXPECT_TRUE(Traced("file not found"));
    // Past the read limit, which is a setting.
    SetSetting(open, "read limit", 1);
    WriteBytes(Docs + "/big.txt", std::string((1 << 20) + 1, 'x'));
    Run(open, Docs + "/big.txt");
    EXPECT_TRUE(Traced("larger than the read limit"));
    EXPECT_TRUE(Traced("TpgFile_Open_Text_File.doProceed"));
    // Not a regular file.
    ::mkfifo((Docs + "/fifo").c_str(), 0600);
    Run(open, Docs + "/fifo");
    EXPECT_TRUE(Traced("cannot be read"));
    EXPECT_EQ(ByCaption(open, "comma text")->EVT->GetText(), "kept");
    // An empty name does nothing.
    TracedLines().clear();
    Run(open, "");
    EXPECT_FALSE(Traced("ERROR"));
    EXPECT_EQ(ByCaption(open, "comma text")->EVT->GetText(), "kept");

    // A save into a folder that does not exist fails without leaving anything.
    TuModule* save = MakeNum(771);
    ByCaption(save, "comma text")->SetTextValue("x");
    Run(save, Docs + "/no/such/folder.txt");
    EXPECT_TRUE(Traced("TpgFile_Save_Text_File.doProceed"));
    EXPECT_FALSE(fs::exists(Docs + "/no"));
}

TEST_F(TextFolders, AnExistingFileIsReplacedWholeKeepingItsMode) {
    const std::string f = Docs + "/keep.txt";
    WriteBytes(f, "old content that is longer than the new one");
    fs::permissions(f, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const std::string link = Docs + "/alias.txt";
    fs::create_symlink(f, link);
    TuModule* save = MakeNum(771);
    ByCaption(save, "comma text")->SetTextValue("new,\"two, lines\"");
    Run(save, link);
    EXPECT_TRUE(fs::is_symlink(link)); // the link's target is replaced, not the link
    EXPECT_EQ(ReadBytes(f), "\xEF\xBB\xBFnew\ntwo, lines");
    EXPECT_EQ(fs::status(f).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    for (const auto& e : fs::directory_iterator(Docs))
        EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
}

} // namespace
} // namespace tarvo::testing
