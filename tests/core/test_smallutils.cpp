#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/base/uBinaryToHexa.h"
#include "core/base/uFontsList.h"
#include "core/files/uGravConvert.h"
#include "temp_tree.h"

namespace fs = std::filesystem;
using namespace tarvo;
const auto Read = test::ReadBytes;
const auto Write = test::WriteBytes;

namespace {

TEST(BinaryToHexa, BytesAndHexadecimalTextRoundTrip) {
    EXPECT_EQ(BytesToHexaString(std::string("\x00\xAB\x7F", 3)), "00AB7F");
    EXPECT_EQ(BytesToHexaString(""), "");
    EXPECT_EQ(HexaStringToBytes("00ab7F"), std::string("\x00\xAB\x7F", 3));
    EXPECT_EQ(HexaStringToBytes("ABC"), "\xAB");                            // an odd last digit is ignored
    EXPECT_EQ(HexaStringToBytes("12G456"), std::string("\x12\x00\x00", 3)); // stops at the bad pair
    std::string all;
    for (int i = 0; i < 256; ++i)
        all += static_cast<char>(i);
    EXPECT_EQ(HexaStringToBytes(BytesToHexaString(all)), all);

    const uint8_t src[] = {0x0F, 0xF0};
    char narrow[5] = "****";
    BinaryToHexa(src, narrow, 2);
    EXPECT_STREQ(narrow, "0FF0");
    char16_t wide[5] = u"****";
    BinaryToHexaWide(src, wide, 2);
    EXPECT_EQ(std::u16string(wide), u"0FF0");
    BinaryToHexa(src, narrow, 0);
    EXPECT_STREQ(narrow, "0FF0");
}

TEST(BinaryToHexa, XorStringIsItsOwnInverse) {
    EXPECT_EQ(XorString(XorString("secret", 77), 77), "secret");
    EXPECT_EQ(XorString("plain", 0), "plain");
    EXPECT_EQ(XorString("abc", 1), XorString("abc", 257)); // only the low byte counts
    // Scrambled bytes that are not valid UTF-8 still come back whole.
    const std::string accented = "\xC3\xA9t\xC3\xA9";
    std::string scrambled = XorString(accented, 0x80);
    EXPECT_EQ(XorString(HexaStringToBytes(BytesToHexaString(scrambled)), 0x80), accented);
}

TEST(FontsList, DefaultComesFirst) {
    std::vector<std::string> list;
    SetFontFamiliesProvider(nullptr);
    FillFontsList(list);
    EXPECT_EQ(list, std::vector<std::string>{"Default"});
    SetFontFamiliesProvider([] { return std::vector<std::string>{"Zeta Sans", "Alpha Serif"}; });
    list.clear();
    FillFontsList(list);
    EXPECT_EQ(list, (std::vector<std::string>{"Default", "Zeta Sans", "Alpha Serif"}));
    SetFontFamiliesProvider(nullptr);
}

// The families read on a worker: the start goes on while the provider still
// runs, readers get the whole list or wait for it, and a provider that can
// answer only on the reader's thread is asked there.
namespace {
std::atomic<bool> gFontsGateOpen{false};
std::atomic<int> gFontsCalls{0};
std::thread::id gFontsLastThread;
std::mutex gFontsThreadLock;
} // namespace

TEST(FontsList, TheFamiliesAreReadOnAWorkerAndHandedOverWhole) {
    SetFontFamiliesProvider([] {
        // Held until the test opens the gate (bounded: a fill made in place fails, not hangs).
        for (int i = 0; i < 60000 && !gFontsGateOpen.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::lock_guard<std::mutex> g(gFontsThreadLock);
        gFontsLastThread = std::this_thread::get_id();
        ++gFontsCalls;
        return std::vector<std::string>{"Zeta Sans", "Alpha Serif"};
    });
    gFontsGateOpen = false;
    gFontsCalls = 0;
    std::vector<std::string> list{"stale"}, first;
    std::string text = "stale", firstText;
    FillFontsListLater(list, text); // returns with the provider held at its gate
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(text.empty());
    gFontsGateOpen = true;
    CompleteFontsList();
    EXPECT_EQ(list, (std::vector<std::string>{"Default", "Zeta Sans", "Alpha Serif"}));
    EXPECT_EQ(text, R"(Default,"Zeta Sans","Alpha Serif")");
    EXPECT_EQ(gFontsCalls.load(), 1);
    {
        std::lock_guard<std::mutex> g(gFontsThreadLock);
        EXPECT_NE(gFontsLastThread, std::this_thread::get_id());
    }
    CompleteFontsList(); // nothing pending: nothing changes
    EXPECT_EQ(gFontsCalls.load(), 1);

    // A list begun while another is pending completes the first one.
    FillFontsListLater(first, firstText);
    FillFontsListLater(list, text);
    EXPECT_EQ(first, (std::vector<std::string>{"Default", "Zeta Sans", "Alpha Serif"}));
    CompleteFontsList();
    EXPECT_EQ(text, R"(Default,"Zeta Sans","Alpha Serif")");

    // Nothing given off the reader's thread: asked again on it.
    static std::thread::id reader;
    reader = std::this_thread::get_id();
    SetFontFamiliesProvider([] {
        return std::this_thread::get_id() == reader ? std::vector<std::string>{"Main Only"}
                                                    : std::vector<std::string>{};
    });
    FillFontsListLater(list, text);
    CompleteFontsList();
    EXPECT_EQ(list, (std::vector<std::string>{"Default", "Main Only"}));
    SetFontFamiliesProvider(nullptr);
}

// The worker's start held for later: a reader before it runs reads the
// families itself, the start then finds nothing to do; a started worker reads
// them as before; the end drops a list whose worker never started.
TEST(FontsList, AHeldWorkerStartLeavesTheReaderToReadTheFamilies) {
    static std::atomic<int> calls{0};
    static std::thread::id lastThread;
    static std::mutex lastLock;
    SetFontFamiliesProvider([] {
        std::lock_guard<std::mutex> g(lastLock);
        lastThread = std::this_thread::get_id();
        ++calls;
        return std::vector<std::string>{"Zeta Sans"};
    });
    std::function<void()> held;
    const auto hold = [&held](std::function<void()> AStart) {
        held = std::move(AStart);
        return true;
    };
    const std::vector<std::string> whole{"Default", "Zeta Sans"};
    std::vector<std::string> list{"stale"};
    std::string text = "stale";

    FillFontsListLater(list, text, hold);
    ASSERT_TRUE(held);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(calls.load(), 0) << "nothing read before the start or a reader";
    CompleteFontsList();
    EXPECT_EQ(list, whole);
    EXPECT_EQ(text, R"(Default,"Zeta Sans")");
    EXPECT_EQ(calls.load(), 1);
    held();
    CompleteFontsList();
    EXPECT_EQ(calls.load(), 1) << "the late start reads nothing";

    held = nullptr;
    FillFontsListLater(list, text, hold);
    held();
    CompleteFontsList();
    EXPECT_EQ(list, whole);
    EXPECT_EQ(calls.load(), 2);
    {
        std::lock_guard<std::mutex> g(lastLock);
        EXPECT_NE(lastThread, std::this_thread::get_id()) << "read by the started worker";
    }

    held = nullptr;
    FillFontsListLater(list, text, hold);
    EndFontsList();
    held();
    CompleteFontsList();
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(calls.load(), 2);
    SetFontFamiliesProvider(nullptr);
}

class GravTree : public ::testing::Test {
  protected:
    void SetUp() override {
        root = test::MakeTempFolder("tarvo-grav");
        ASSERT_FALSE(root.empty());
    }
    void TearDown() override {
        SetSelectDirectoryDialog(nullptr);
        fs::remove_all(root);
    }
    fs::path root;
};

TEST_F(GravTree, PagesBecomeTextFilesBesideTheirFolders) {
    Write(root / "a/x.md", "page a");
    Write(root / "b/y.md", "page b");
    Write(root / "b/01.intro/docs.md", "intro");
    Write(root / "c/1.md", "first");
    Write(root / "c/2.md", "second");
    Write(root / "c/notes.txt", "not a page");
    ConvertGravFolder(root.string());
    EXPECT_EQ(Read(root / "a.en.txt"), "page a");
    EXPECT_EQ(Read(root / "b.en.txt"), "page b");
    EXPECT_EQ(Read(root / "b/01.intro.en.txt"), "intro");
    EXPECT_EQ(Read(root / "c.en.txt"), "second"); // the last listed wins
}

TEST_F(GravTree, DocumentationCommandAsksForTheFolder) {
    Write(root / "a/x.md", "page a");
    ConvertGravDocumentation(); // no chooser: nothing happens
    EXPECT_FALSE(fs::exists(root / "a.en.txt"));

    static std::string chosen, caption;
    chosen = root.string();
    SetSelectDirectoryDialog([](const std::string& c, const std::string&, std::string& folder, bool) {
        caption = c;
        folder = chosen;
        return true;
    });
    ConvertGravDocumentation();
    EXPECT_EQ(caption, "select GRAV folder");
    EXPECT_EQ(Read(root / "a.en.txt"), "page a");

    fs::remove(root / "a.en.txt");
    SetSelectDirectoryDialog(
        [](const std::string&, const std::string&, std::string&, bool) { return false; });
    ConvertGravDocumentation(); // cancelled
    EXPECT_FALSE(fs::exists(root / "a.en.txt"));
}

} // namespace
