// The browser follows the disk as a person sees it: with its Video tab open,
// a clip copied into the videos folder after the start shows as a new row
// of the tab, and goes again when the file is removed, without the folder
// being closed and opened.
#include "tests/journeys/JourneyVideoOut.h"

namespace tarvo::journey {
namespace {

class JourneyBrowserFollowsDisk : public JourneyVideoOut {};

TEST_F(JourneyBrowserFollowsDisk, AClipCopiedIntoTheVideosFolderAfterTheStartShowsInTheVideoTab) {
    const fs::path videos = Home() / "Videos";
    fs::create_directories(videos);
    OpenTheEditor();
    ASSERT_FALSE(HasFailure());
    const TRect browser = OpenBrowser();
    ASSERT_FALSE(HasFailure());
    Step("open the browser's Video tab: its folders, the videos folder empty");
    const TPoint tab = InWindow(TPoint{browser.X + BrowserVideoTab.X, browser.Y + BrowserVideoTab.Y});
    const TRect list = Places::BrowserList.Moved(browser.X, browser.Y);
    TShot before = Grab();
    Click(tab.X, tab.Y);
    WaitForChange(before, InWindow(list), "the Video tab to list its folders", 50);
    before = WaitForStill(InWindow(list), "the Video tab to be drawn", 500ms);
    Shot("video-tab");
    const size_t rows = TextRows(before, list).size();
    ASSERT_GE(rows, size_t(2)) << "the tab lists its folders";

    Step("copy a clip into the videos folder: it shows in the tab");
    MakeClip();
    ASSERT_FALSE(HasFatalFailure());
    const TShot shown = WaitForChange(before, InWindow(list), "the copied clip to show in the tab", 50);
    EXPECT_TRUE(WaitUntil([&] { return TextRows(Grab(), list).size() == rows + 1; },
                          "one more row in the tab"));
    Shot("copied-clip-shown");
    (void)shown;

    Step("remove the clip from the folder: its row goes");
    fs::remove(Clip);
    EXPECT_TRUE(WaitUntil([&] { return TextRows(Grab(), list).size() == rows; }, "the clip's row to go"));
    Shot("removed-clip-gone");
    ExpectNoUntranslatedKey();
}

} // namespace
} // namespace tarvo::journey
