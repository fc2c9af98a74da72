// The clipboard module on the offscreen clipboard, and the file modules inside
// and outside the folders they may act in (a document folder of the test's
// own, a folder beside it and a link that leads out of it).
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "core/base/uPolicies.h"
#include "tests/modules/ModulesTestSupport.h"
#include "tests/ui/UiTestSupport.h"

namespace tarvo::testing {
namespace {

namespace fs = std::filesystem;

class ClipboardFiles : public ModulesTest {
  protected:
    void SetUp() override {
        ModulesTest::SetUp();
        Folders = std::make_unique<TTempDocuments>("files");
        ASSERT_TRUE(Folders->Made());
        Root = Folders->Root;
        Docs = Folders->Docs;
        Outside = Folders->Outside;
    }
    void TearDown() override {
        Folders.reset();
        ModulesTest::TearDown();
    }
    static void Write(const std::string& Path, const std::string& Text) { std::ofstream(Path) << Text; }
    static std::string Read(const std::string& Path) {
        std::ifstream f(Path);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
    // The module's button pressed, its report delivered as the main thread does.
    static void Press(TuModule* M, int32_t Button) {
        T(M, Button)->SetValue(1, true);
        Drain(qtMain);
        T(M, Button)->SetValue(0, false);
    }
    static void AllowAnyPath(TuModule* M) {
        TEVT on(nullptr, 1);
        on.Pvalue[0] = 1;
        M->CreateSettingsIfNeeded();
        M->SetSettingValueByName("allow any path", &on);
    }
    std::unique_ptr<TTempDocuments> Folders;
    std::string Root, Docs, Outside;
};

TEST_F(ClipboardFiles, TheClipboardTakesAndGivesText) {
    uitest::EnsureApp();
    TuModule* m = MakeNum(837);
    T(m, 1)->EVT->SetText("héllo, world");
    Press(m, 3); // set
    T(m, 0)->EVT->SetText("old");
    Press(m, 2); // get
    EXPECT_EQ(T(m, 0)->EVT->GetText(), "héllo, world");
    T(m, 1)->EVT->SetText("");
    Press(m, 3);
    Press(m, 2);
    EXPECT_EQ(T(m, 0)->EVT->GetText(), "");
}

TEST_F(ClipboardFiles, DeleteActsOnEveryLineInsideTheDocumentFolderOnly) {
    const std::string a = Docs + "/a.txt", b = Docs + "/sub/b.txt", out = Outside + "/c.txt";
    fs::create_directories(Docs + "/sub");
    for (const std::string& f : {a, b, out})
        Write(f, "x");
    fs::create_symlink(Outside, Docs + "/link");
    TuModule* m = MakeNum(842);
    T(m, 0)->EVT->SetText(a + "\n" + Docs + "/missing.txt\n" + b + "\n" + out + "\n" + Docs + "/link/c.txt");
    Press(m, 1);
    EXPECT_FALSE(fs::exists(a));
    EXPECT_FALSE(fs::exists(b));
    EXPECT_TRUE(fs::exists(out)); // outside, and through a link leading out
    EXPECT_TRUE(Traced("the file doesn't exist"));
    EXPECT_TRUE(Traced("outside the allowed folders"));

    // "allow any path" reaches it, except in kiosk mode.
    AllowAnyPath(m);
    T(m, 0)->EVT->SetText(out);
    KioskPolicy.State = LongBoolTrue;
    Press(m, 1);
    EXPECT_TRUE(fs::exists(out));
    KioskPolicy.State = LongBoolFalse;
    Press(m, 1);
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(ClipboardFiles, RenameAndCopyReplaceTheTargetAndKeepItWhenTheSourceIsMissing) {
    struct Case {
        int32_t Num;
        bool SourceStays;
    } cases[] = {{843, false}, {844, true}};
    for (const Case& c : cases) {
        const std::string src = Docs + "/src.txt", dst = Docs + "/new/dst.txt";
        fs::create_directories(Docs + "/new");
        Write(src, "source");
        Write(dst, "target");
        TuModule* m = MakeNum(c.Num);
        T(m, 0)->EVT->SetText(src);
        T(m, 1)->EVT->SetText(dst);
        Press(m, 2);
        EXPECT_EQ(Read(dst), "source") << c.Num;
        EXPECT_EQ(fs::exists(src), c.SourceStays) << c.Num;

        // A missing source leaves the target alone.
        fs::remove(src);
        Write(dst, "target");
        Press(m, 2);
        EXPECT_EQ(Read(dst), "target") << c.Num;

        // Neither out of the folder nor into another.
        Write(src, "source");
        T(m, 1)->EVT->SetText(Outside + "/dst.txt");
        Press(m, 2);
        EXPECT_FALSE(fs::exists(Outside + "/dst.txt")) << c.Num;
        EXPECT_TRUE(fs::exists(src)) << c.Num;
    }
}

} // namespace
} // namespace tarvo::testing
