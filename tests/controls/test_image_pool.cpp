// The image pool: one decode per name, the search for a missing file, what a
// picture that does not decode gives, keys kept and cleared; the thumbnail
// files (cached hexadecimal text, names in a file's head, images beside it);
// and the background images of controls that come from it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../ui/UiTestSupport.h"
#include "ControlTestSupport.h"
#include "TraceCatcher.h"
#include "controls/base/uImagePool.h"
#include "controls/standard/uButton.h"
#include "controls/standard/uSwitch.h"
#include "controls/standard/uTintedLooks.h"
#include "core/files/uFolders.h"
#include "core/files/uPackageFiles.h"
#include "core/model/uGlobals.h"
#include "primitives/TuBitMap.h"

namespace fs = std::filesystem;
using namespace tarvo;
using namespace tarvo::testing;

namespace {

class ImagePoolTest : public ControlTest {
  protected:
    void SetUp() override {
        ControlTest::SetUp();
        uitest::EnsureApp();
        Dir = fs::temp_directory_path() / ("tarvo-pool-" + std::to_string(::getpid()));
        fs::create_directories(Dir / "Contents/Config/Cache");
        SavedRoot = TarvoSettings.ApplicationPath;
        TarvoSettings.ApplicationPath = Dir.string();
        SetImagePool(&Pool);
    }
    void TearDown() override {
        SetImagePool(nullptr);
        TarvoSettings.ApplicationPath = SavedRoot;
        fs::remove_all(Dir);
        ControlTest::TearDown();
    }
    // A W × H picture of one colour saved as PNG.
    std::string Png(const std::string& AName, int W, int H, TAlphaColor C = 0xFF808080) {
        TUiBitmap b(W, H);
        b.Clear(C);
        const std::string f = (Dir / AName).string();
        EXPECT_TRUE(b.SaveToFile(f));
        return f;
    }
    std::string Text(const std::string& AName, const std::string& AContent) {
        const std::string f = (Dir / AName).string();
        std::ofstream(f, std::ios::binary) << AContent;
        return f;
    }
    static std::string Bytes(const std::string& AFile) {
        std::ifstream in(AFile, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    fs::path Dir;
    std::string SavedRoot;
    TuImagePool Pool;
};

TEST_F(ImagePoolTest, EachNameDecodesOnceAndStaysWhenTheFileGoes) {
    const std::string f = Png("a.png", 8, 4);
    TuBitMap* a = Pool.AddImage(f);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->Width(), 8);
    EXPECT_EQ(Pool.AddImage("  " + f + "\t"), a); // blanks around the name do not count
    fs::remove(f);
    EXPECT_EQ(Pool.AddImage(f), a);
    EXPECT_EQ(Pool.ImagePoolDictionary.size(), 1u);
}

TEST_F(ImagePoolTest, AMissingFileIsSearchedForEachTimeAndPooledUnderItsNewName) {
    const std::string moved = Png("moved.png", 3, 3);
    int searches = 0;
    ControlServices().LocateFile = [&](std::string& AName, TuComponent*) {
        ++searches;
        if (AName == "/gone/old.png") AName = moved;
    };
    TuBitMap* b = Pool.AddImage("/gone/old.png");
    ASSERT_TRUE(b);
    EXPECT_TRUE(Pool.IsInPool(moved));
    EXPECT_FALSE(Pool.IsInPool("/gone/old.png"));
    EXPECT_EQ(Pool.AddImage("/gone/old.png"), b);
    EXPECT_EQ(searches, 2);

    TTraceCatcher traces;
    EXPECT_EQ(Pool.AddImage("/gone/never.png"), nullptr);
    EXPECT_TRUE(traces.Has("never.png"));

    // A bare name is the program's own picture: missing, it never sends the
    // user looking for it and is no error on the panel (a line in the log).
    EXPECT_EQ(Pool.AddImage("no such icon.png"), nullptr);
    EXPECT_EQ(Pool.AddImage("no such icon.png"), nullptr);
    EXPECT_EQ(searches, 3);
    EXPECT_FALSE(traces.Has("no such icon.png"));
}

TEST_F(ImagePoolTest, AnOwnPictureComesFromThePackageAndIsOnePictureHoweverItIsAsked) {
    fs::create_directories(Dir / "Contents/Resources/Images");
    fs::create_directories(Dir / "elsewhere");
    const std::string packaged = Png("Contents/Resources/Images/knob.png", 5, 5);
    Png("elsewhere/knob.png", 9, 9);
    ReadAllPackageFilesList();
    const fs::path cwd = fs::current_path();
    // A picture of the same name in the working folder is not the program's.
    fs::current_path(Dir / "elsewhere");
    TuBitMap* a = Pool.AddImage("knob.png");
    fs::current_path(cwd);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->Width(), 5);
    EXPECT_EQ(Pool.AddImage(packaged), a);
    // Pooled, it stays, asked by either name, as a pooled file does.
    fs::remove(packaged);
    EXPECT_EQ(Pool.AddImage("knob.png"), a);
    EXPECT_EQ(Pool.ImagePoolDictionary.size(), 1u);
    // A package picture that went before its first use gives none.
    const std::string gone = Png("Contents/Resources/Images/gone.png", 2, 2);
    ReadAllPackageFilesList();
    fs::remove(gone);
    EXPECT_EQ(Pool.AddImage("gone.png"), nullptr);
    FreePackageFilesList();
}

TEST_F(ImagePoolTest, APictureThatDoesNotDecodeIsTracedAndGivesNone) {
    const std::string f = Text("broken.png", "not a picture at all");
    TTraceCatcher traces;
    EXPECT_EQ(Pool.AddImage(f), nullptr);
    EXPECT_FALSE(Pool.IsInPool(f));
    EXPECT_TRUE(traces.Has("AddImage"));
}

TEST_F(ImagePoolTest, KeysAreKeptUntilClear) {
    auto* first = new TuBitMap(2, 2);
    auto* second = new TuBitMap(2, 2);
    EXPECT_TRUE(Pool.AddBitMapInThePool(first, "derived"));
    EXPECT_FALSE(Pool.AddBitMapInThePool(second, "derived")); // the caller keeps it
    EXPECT_EQ(Pool.ImagePoolDictionary["derived"], first);
    delete second;

    const std::string f = Png("c.png", 2, 2);
    ASSERT_TRUE(Pool.AddImage(f));
    Pool.Clear();
    EXPECT_TRUE(Pool.ImagePoolDictionary.empty());
    EXPECT_TRUE(Pool.AddImage(f)); // loaded again
}

TEST_F(ImagePoolTest, HexTextBecomesACachedFileOnce) {
    struct {
        std::string Hex, Bytes;
    } cases[] = {
        {"89504E47", std::string("\x89PNG", 4)},
        {"89504e4", std::string("\x89PN", 3)},     // an odd digit is left out
        {"8950ZZ47", std::string("\x89P\0\0", 4)}, // decoding stops at the first bad pair
    };
    for (const auto& c : cases) {
        const std::string name = TuImagePool::HexToCachedImageFile(c.Hex);
        EXPECT_EQ(name, uFileGetCacheImageName(c.Hex));
        EXPECT_EQ(Bytes(name), c.Bytes) << c.Hex;
        EXPECT_EQ(TuImagePool::HexToCachedImageFile(c.Hex), name);
    }
    EXPECT_EQ(TuImagePool::HexToCachedImageFile(""), "");

    // A bitmap through hexadecimal text and back is the same picture.
    TuBitMap b(5, 3);
    b.Clear(0xFF10A020);
    const std::string hex = TuImagePool::BitmapToHexString(&b);
    ASSERT_FALSE(hex.empty());
    TuBitMap back(TuImagePool::HexToCachedImageFile(hex));
    EXPECT_EQ(back.Width(), 5);
    EXPECT_EQ(back.Pixel(2, 1), 0xFF10A020u);
    EXPECT_EQ(TuImagePool::FileToHexString(Text("two.bin", "\x01\xAB")), "01AB");
}

TEST_F(ImagePoolTest, ThumbnailOfAFileComesFromTheCacheItsHeadOrBesideIt) {
    const std::string picture = Png("shot.png", 4, 4);
    EXPECT_EQ(TuImagePool::GetThumbnailFileName(picture, true), picture);

    // Named in the head; found in the file's folder when its path is stale.
    const std::string named = Text("a.pat", "[PATCH]\nthumbnail=/elsewhere/shot.png\n");
    EXPECT_EQ(TuImagePool::GetThumbnailFileName(named, true), picture);
    EXPECT_EQ(TuImagePool::GetThumbnailFileName(named, false), "");

    // Embedded as hexadecimal text: written to the cache.
    const std::string embedded = Text("b.pat", "[PATCH]\nthumbnail image=89504E47\n");
    EXPECT_EQ(TuImagePool::GetThumbnailFileName(embedded, true), uFileGetCacheImageName("89504E47"));

    // A cached thumbnail of the name wins; an image beside the file is the last resort.
    const std::string plain = Text("c.pat", "[PATCH]\n");
    EXPECT_EQ(TuImagePool::GetThumbnailFileName(plain, true), "");
    const std::string beside = Png("c.png", 2, 2);
    EXPECT_EQ(TuImagePool::GetThumbnailFileName(plain, true), beside);
    Png(fs::relative(uFileGetCacheImageName(plain), Dir).string(), 1, 1);
    EXPECT_EQ(TuImagePool::GetThumbnailFileName(plain, true), uFileGetCacheImageName(plain));
}

TEST_F(ImagePoolTest, ControlsTakeTheirBackgroundImagesFromThePool) {
    const std::string f = Png("icon.png", 32, 20);
    TuRecControl a(nullptr, 0, 0, 10, 10, "a"), b(nullptr, 0, 0, 10, 10, "b");
    a.FitBackGroundSize = LongBoolTrue;
    a.SetUserBackGroundBitmapName1(f);
    b.SetUserBackGroundBitmapName1(f);
    ASSERT_TRUE(a.UserBackGroundBitmap1);
    EXPECT_EQ(a.UserBackGroundBitmap1, b.UserBackGroundBitmap1); // one decode for both
    EXPECT_EQ(a.GetWidth(), 32.0f);                              // fitted to the picture
    EXPECT_EQ(a.GetHeight(), 20.0f);
    EXPECT_EQ(b.GetWidth(), 10.0f);
    b.SetUserBackGroundBitmapName2(f); // images 2 to 4 never resize
    EXPECT_EQ(b.GetWidth(), 10.0f);

    // Without the pool the control loads and owns its own copy.
    TuRecControl c(nullptr, 0, 0, 10, 10, "c");
    c.DontUseImagePool = LongBoolTrue;
    c.SetUserBackGroundBitmapName1(f);
    ASSERT_TRUE(c.UserBackGroundBitmap1);
    EXPECT_NE(c.UserBackGroundBitmap1, a.UserBackGroundBitmap1);
    EXPECT_EQ(c.FOwnBitmaps.size(), 1u);
    c.SetUserBackGroundBitmapName1("");
    EXPECT_EQ(c.UserBackGroundBitmap1, nullptr);
    EXPECT_TRUE(c.FOwnBitmaps.empty());
}

// The looks are drawn at their first use, in the colours of the first button
// that asked for them, whichever button is painted first.
TEST_F(ImagePoolTest, MouseOverButtonsShareTheirTintedLooksDrawnAtFirstUse) {
    const std::string f = Png("tool.png", 4, 4, 0xFFFFFFFF);
    auto* b1 = TuButton::CreateSmallMenuButton(nullptr, "one", 0, 0, f, true);
    auto* b2 = TuButton::CreateSmallMenuButton(nullptr, "two", 0, 0, "", true);
    b2->FForeGroundColor = b2->FMouseOverColor = 0xFFFF00FF; // no green
    b2->SetUserBackGroundBitmapName1(f);
    for (const char* look : {"foreground ", "mouseover "})
        EXPECT_FALSE(Pool.IsInPool(look + f)) << look << "drawn before its first use";
    EXPECT_FALSE(b1->UserBackGroundBitmap3 || b1->UserBackGroundBitmap4 || b2->UserBackGroundBitmap3);

    const struct {
        bool MouseOver;
        TAlphaColor Colour;
    } looks[] = {{false, b1->FForeGroundColor}, {true, b1->FMouseOverColor}};
    for (const auto& l : looks) {
        SCOPED_TRACE(l.MouseOver);
        TuBitMap* drawn = TintedLook(*b2, l.MouseOver);
        ASSERT_TRUE(drawn);
        EXPECT_EQ(TintedLook(*b1, l.MouseOver), drawn);
        EXPECT_EQ(l.MouseOver ? b1->UserBackGroundBitmap4 : b1->UserBackGroundBitmap3, drawn);
        // White tinted by the first button's colour takes that colour's level.
        EXPECT_NEAR(int(GreenOf(drawn->Pixel(1, 1))), int(GreenOf(l.Colour)) * 255 / 256, 2);
    }
    EXPECT_TRUE(Pool.IsInPool("mouseover " + f));
    EXPECT_TRUE(Pool.TintsToCome.empty());

    auto* plain = TuButton::CreateSmallMenuButton(nullptr, "plain", 0, 0, f, false);
    EXPECT_EQ(plain->UserBackGroundBitmap3, nullptr);
    // Without the pool a button draws its own looks at once.
    auto* own = TuButton::CreateSmallMenuButton(nullptr, "own", 0, 0, "", true);
    own->DontUseImagePool = LongBoolTrue;
    own->SetUserBackGroundBitmapName1(f);
    EXPECT_TRUE(own->UserBackGroundBitmap3 && own->UserBackGroundBitmap4);
    EXPECT_EQ(own->FOwnBitmaps.size(), 3u);
    for (TuButton* b : {b1, b2, plain, own})
        delete b;
}

} // namespace
