// The patch info module and its Markdown page: registration with the patch,
// duplicates, the text's comma-text form through the editor window, images
// and their saved keys, and the page (raw HTML drawn, what could run shown as text).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "AppTestSupport.h"
#include "app/form/uPanelForm.h"
#include "app/panels/pgInfoEditor.h"
#include "app/panels/uMarkdown.h"
#include "app/uModuleFamilies.h"
#include "controls/standard/uListbox.h"
#include "core/files/uFiles.h"
#include "core/ini/uMemIniFile.h"
#include "core/model/uGlobals.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "engine/patch/uPatchTypes.h"
#include "engine/structure/uSubPatch.h"
#include "platform/ui/uUiHtmlView.h"
#include "platform/ui/uUiMemo.h"
#include "tests/engine/ModuleTestSupport.h"
#include "tests/support/patch_fixture.h"

namespace tarvo::testing {
namespace {

// Runs each test on an open patch that knows the info module, with the program's temp path moved
// into a fresh folder, so that page and image files can be looked for there. TearDown closes the
// patch and the shared HTML view first, then puts the setting back and deletes the folder.
class InfoEditor : public ModuleTest, public TPatchFixture {
  protected:
    void SetUp() override {
        ModuleTest::SetUp();
        test::EnsureHeadlessApplication();
        InstallPanelForms();
        Folder = test::MakeTempFolderForApp();
        // An empty folder name would turn the temp path below into "/", the root of the disk.
        ASSERT_FALSE(Folder.empty());
        SavedTemp = TarvoSettings.TempPath;
        TarvoSettings.TempPath = Folder + "/";
        OpenPatch({RegisterInfoEditorModule});
    }
    void TearDown() override {
        ClosePatch();
        UiHtmlView::Close();
        TarvoSettings.TempPath = SavedTemp;
        std::filesystem::remove_all(Folder);
        ModuleTest::TearDown();
    }
    // Gives null when the patch makes no module or one of another class, so a test that goes on to
    // use it can assert on the pointer first.
    TpgPatch_Info_Editor* NewInfo() {
        return dynamic_cast<TpgPatch_Info_Editor*>(
            patch->AddModule(InfoEditorModuleNum, 10, 10, "", "", false, -1));
    }
    // Writes into the src subfolder, apart from Folder itself, where showing a page puts its
    // images. A file found directly under Folder is therefore the page's copy and not the source.
    // The unnamed stream closes at the end of its statement, so the bytes are on disk before the
    // path is returned; writing a name again replaces its content.
    std::string WriteFile(const std::string& AName, const std::string& ABytes) {
        std::filesystem::create_directories(Folder + "/src");
        const std::string path = Folder + "/src/" + AName;
        std::ofstream(path, std::ios::binary) << ABytes;
        return path;
    }
    std::string Folder, SavedTemp;
};

TEST_F(InfoEditor, TheFirstModuleOfAPatchRegistersAndAFurtherOneIsADuplicate) {
    RegisterModuleFamilies();
    EXPECT_TRUE(TModuleTypeTable::Global().Known(InfoEditorModuleNum));
    TpgPatch_Info_Editor* first = NewInfo();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetCaption(), "Info Editor");
    EXPECT_FALSE(first->duplicated);
    EXPECT_EQ(InfoEditorModuleOf(patch), first);
    // A further module is still created, but it is marked as duplicated and the patch keeps
    // pointing at the first.
    TpgPatch_Info_Editor* second = NewInfo();
    EXPECT_TRUE(second->duplicated);
    EXPECT_EQ(InfoEditorModuleOf(patch), first);
    // Removing the duplicate leaves the registration; removing the first clears it.
    patch->delModule(second);
    EXPECT_EQ(InfoEditorModuleOf(patch), first);
    patch->delModule(first);
    EXPECT_EQ(InfoEditorModuleOf(patch), nullptr);
}

// In a sub-patch the module belongs to the inner patch while the sub-patch
// module holds it; an inner patch no module holds has no owner, so nothing
// registers there.
TEST_F(InfoEditor, InsideASubPatchTheInnerPatchOwnsTheModuleOnlyWhileItsHolderHoldsIt) {
    // The fixture opened the patch with the info module's family alone, so the sub-patch type has
    // to be added before AddModule can make one.
    TModuleTypeTable::AddFamily(RegisterSubPatchModules);
    auto* sp = dynamic_cast<TpgSub_Patch*>(patch->AddModule(ModuleTypeSubPatch, 10, 10, "", "", false, 1));
    ASSERT_NE(sp, nullptr);
    TuPatch* inner = sp->patch();
    ASSERT_NE(inner, nullptr);
    auto* held =
        dynamic_cast<TpgPatch_Info_Editor*>(inner->AddModule(InfoEditorModuleNum, 10, 10, "", "", false, -1));
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->GetOwnerPatch(), inner);
    EXPECT_EQ(InfoEditorModuleOf(inner), held);
    EXPECT_EQ(InfoEditorModuleOf(patch), nullptr) << "the outer patch keeps its own";

    TSubPatch orphan(sp, ptSubpatch); // names the module, which does not hold it
    auto* loose =
        dynamic_cast<TpgPatch_Info_Editor*>(orphan.AddModule(InfoEditorModuleNum, 10, 10, "", "", false, -1));
    ASSERT_NE(loose, nullptr);
    EXPECT_EQ(loose->GetOwnerPatch(), nullptr);
    EXPECT_EQ(InfoEditorModuleOf(&orphan), nullptr);
    // orphan is a local patch; its module is taken out while the patch still exists, and loose
    // must not be used after this.
    orphan.delModule(loose);
}

TEST_F(InfoEditor, TheEditorStoresItsLinesAsCommaTextOnOkAndOnClosingButNotOnCancel) {
    TpgPatch_Info_Editor* m = NewInfo();
    m->info = "old";
    m->doEditInfo();
    // The window belongs to the current round of editing. It is fetched from the module again
    // after each later doEditInfo, because that call can replace it.
    TuInfo_Editor_panel* ed = m->InfoEditor;
    ASSERT_NE(ed, nullptr);
    ASSERT_NE(ed->Editor, nullptr) << "the editor window has its text editor";
    EXPECT_EQ(ed->Editor->Text(), "old");
    // Lines is what the editor shows, Stored what the module keeps. In the first case the line
    // with a comma is put in quotes, and the line that is a single quote becomes four: two around
    // it and the quote itself doubled. Leading blanks alone cause no quoting.
    struct Case {
        const char* Lines;
        const char* Stored;
    } cases[] = {
        {"a\nb, c\n\"", "a,\"b, c\",\"\"\"\""},
        {"", ""},
        {"  spaced line", "  spaced line"},
    };
    for (const Case& c : cases) {
        ed->Editor->SetText(c.Lines);
        // Calls the window's handler with the button's id, as a press of OK would. The loop goes
        // on using the same window, which OK hides without destroying.
        ed->CallBack(nullptr, MsgControl, idInfoOk, 0);
        EXPECT_EQ(m->info, c.Stored) << c.Lines;
    }
    m->doEditInfo(); // hidden: a fresh window from the current text
    ed = m->InfoEditor;
    ed->Editor->SetText("edited");
    ed->CallBack(nullptr, MsgControl, idInfoCancel, 0);
    // Still the text of the last case above: Cancel drops "edited".
    EXPECT_EQ(m->info, "  spaced line");
    m->doEditInfo();
    m->InfoEditor->Editor->SetText("closed by its box");
    // Closing by the window's own box stores the text just as OK does.
    m->InfoEditor->doOnFormClose();
    EXPECT_EQ(m->info, "closed by its box");
    // Reading a comma text that ends with "," gives an empty last line.
    m->InfoEditor->SetEditedText("x,");
    EXPECT_EQ(m->InfoEditor->Editor->Text(), "x\n");
}

TEST_F(InfoEditor, ImagesFollowTheListAndAreSavedAsHexadecimalText) {
    TpgPatch_Info_Editor* m = NewInfo();
    const std::string a = WriteFile("a.png", std::string("\x01\xAB\xFF", 3));
    const std::string b = WriteFile("b.png", "xy");
    m->ImageListChanged({a, b});
    ASSERT_EQ(m->ImagesList.size(), 2u);
    // Each byte becomes two upper-case digits in file order, so 0x01 keeps its leading zero and
    // three bytes give six characters.
    EXPECT_EQ(m->ImagesList[0].imageAsString, "01ABFF");
    // Dropping a file again refreshes its bytes; a missing file keeps its stored ones.
    WriteFile("a.png", "z");
    // Put straight into the module because no such file exists: the entry has stored bytes but
    // nothing on disk to read them from again.
    m->ImagesList.push_back({"/gone/c.png", "AA"});
    m->ImageListChanged({a, b, "/gone/c.png"});
    // The letter z is byte 0x7A, which shows that the file was read again and the old 01ABFF
    // replaced.
    EXPECT_EQ(m->ImagesList[0].imageAsString, "7A");
    EXPECT_EQ(m->ImagesList[2].imageAsString, "AA");
    m->ImageListChanged({b}); // removed from the list: removed from the module
    ASSERT_EQ(m->ImagesList.size(), 1u);
    EXPECT_EQ(m->ImagesList[0].filename, b);

    m->info = "text";
    // Neither path needs to exist, since saving writes the stored text and does not read the
    // files. The keys count from 0, so the second image is IMGNAME1 and IMG1.
    m->ImagesList = {{"/x/one.png", "01"}, {"/y/two.png", "02"}};
    TuMemIniFile ini("");
    m->SaveData(ini, "M");
    EXPECT_EQ(ini.ReadString("M", "INFO", ""), "text");
    EXPECT_EQ(ini.ReadInteger("M", "IMGC", 0), 2);
    EXPECT_EQ(ini.ReadString("M", "IMGNAME1", ""), "/y/two.png");
    EXPECT_EQ(ini.ReadString("M", "IMG0", ""), "01");
    // The count now claims one image more than there are keys. Loading trusts the count and gives
    // the third entry an empty name, while the two real ones stay intact.
    ini.WriteInteger("M", "IMGC", 3);
    TpgPatch_Info_Editor* other = NewInfo();
    other->LoadData(ini, "M");
    ASSERT_EQ(other->ImagesList.size(), 3u);
    EXPECT_EQ(other->ImagesList[1].imageAsString, "02");
    EXPECT_EQ(other->ImagesList[2].filename, "");
    EXPECT_EQ(other->info, "text");
}

TEST_F(InfoEditor, RawHTMLOfThePageIsDrawnAndWhatCouldRunStaysText) {
    const std::string md =
        "# Title\n\nHello <script>alert(1)</script> **bold**\n\n<div onclick=\"x()\">block</div>\n\n"
        "[bad](javascript:alert(2)) [good](https://example.org/p)\n";
    const std::string html = MarkdownToHTMLFragment(md);
    // The two checks belong together: the script must be gone as a tag and still be there as
    // escaped text, not silently removed.
    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_NE(html.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
    // The block itself is kept and loses just its event attribute.
    EXPECT_NE(html.find("<div>block</div>"), std::string::npos) << html;
    EXPECT_EQ(html.find("onclick"), std::string::npos);
    EXPECT_NE(html.find("<strong>bold</strong>"), std::string::npos);
    EXPECT_EQ(html.find("javascript:"), std::string::npos);
    EXPECT_NE(html.find("href=\"https://example.org/p\""), std::string::npos);

    // Raw HTML a page may draw, and what becomes of what it may not.
    const struct {
        const char* Markdown;
        // Has must occur in the output and HasNot must be absent. A refused attribute goes while
        // its tag stays, as with the image whose file: address leaves a bare tag; a refused tag is
        // escaped whole. A comment vanishes and the blanks on both sides of it remain, hence the
        // two spaces in "text  more".
        const char* Has;
        const char* HasNot;
    } cases[] = {
        {"a <b>strong</b> word", "<b>strong</b>", "&lt;b&gt;"},
        {"<p align=\"center\">middle</p>", "<p align=\"center\">middle</p>", "&lt;p"},
        {"x <img src=\"pic.png\" width=\"40\" onerror=\"y()\">", "<img src=\"pic.png\" width=\"40\" />", "onerror"},
        {"x <img src=\"file:///etc/passwd\">", "<img />", "file:"},
        {"<a href=\"javascript:z()\">x</a>", "<a>x</a>", "javascript"},
        {"<a href='https://example.org'>x</a>", "<a href=\"https://example.org\">x</a>", "&lt;a"},
        {"<iframe src=\"https://example.org\"></iframe>", "&lt;iframe", "<iframe"},
        {"<form action=\"https://example.org\"><input name=\"q\"></form>", "&lt;form", "<input"},
        {"text <!-- a note --> more", "text  more", "a note"},
        {"<span style=\"background:url(https://example.org/t)\">s</span>", "<span>s</span>", "url("},
        {"<span style=\"color:red\" title=\"a &quot;q&quot;\">s</span>", "<span style=\"color:red\"", "&lt;span"},
        {"broken <b unclosed", "broken &lt;b unclosed", "<b"},
    };
    for (const auto& c : cases) {
        const std::string out = MarkdownToHTMLFragment(c.Markdown);
        EXPECT_NE(out.find(c.Has), std::string::npos) << c.Markdown << " -> " << out;
        EXPECT_EQ(out.find(c.HasNot), std::string::npos) << c.Markdown << " -> " << out;
    }

    const std::string page = MarkdownToHTMLPage("x", "Page");
    // The second argument becomes the title in the head; the Markdown ends up as the innermost
    // part of the body.
    EXPECT_TRUE(page.starts_with("<head><meta charset=\"utf-8\" /><title>Page</title>"));
    EXPECT_TRUE(page.ends_with("<p>x</p>\n</div></div></section></body>"));

    TpgPatch_Info_Editor* m = NewInfo();
    // info holds comma text, so the lines are joined first. The empty line between them ends the
    // paragraph and puts the picture in one of its own.
    m->info = JoinCommaText({"Look <script>alert(3)</script> <b>drawn</b>", "", "![pic](one.png)"}, true);
    // The page refers to one.png without a folder, and the image is found by the last part of its
    // stored path. The ".." entry has no usable file name, and the page must still be shown with
    // it in the list.
    m->ImagesList = {{"/somewhere/one.png", "89504E47"}, {"..", "00"}};
    patch->ShowInfo(); // the patch's info command shows the module's page
    ASSERT_TRUE(UiHtmlView::Visible());
    EXPECT_NE(UiHtmlView::ShownText().find("Look <script>alert(3)</script> drawn"), std::string::npos)
        << "the script shows as text, the bold tag is drawn";
    EXPECT_TRUE(uFileExists(Folder + "/one.png"));
    std::string bytes;
    ASSERT_TRUE(uFileReadAllBytes(Folder + "/one.png", bytes));
    // 89504E47 turned back into four bytes. The escape in the literal ends at P, which is not a
    // hexadecimal digit.
    EXPECT_EQ(bytes, "\x89PNG");
    // Counts the files directly in Folder: showing the info once leaves one page there.
    size_t pages = 0;
    for (const auto& e : std::filesystem::directory_iterator(Folder))
        pages += e.path().extension() == ".html";
    EXPECT_EQ(pages, 1u);
}

TEST_F(InfoEditor, PreviewShowsTheEditorsTextWithTheListsImagesBeforeOk) {
    TpgPatch_Info_Editor* m = NewInfo();
    m->info = "saved";
    m->doEditInfo();
    const std::string img = WriteFile("shot.png", "PNGDATA");
    // Goes into the window's list alone; the module has no image until the preview takes the list
    // over.
    m->InfoEditor->images->addItem(img, false);
    m->InfoEditor->Editor->SetText("not yet saved");
    m->InfoEditor->CallBack(nullptr, MsgControl, idInfoPreview, 0);
    EXPECT_NE(UiHtmlView::ShownText().find("not yet saved"), std::string::npos);
    // Preview hands the images to the module but not the text: info still waits for OK, while
    // ImagesList already has its entry.
    EXPECT_EQ(m->info, "saved");
    ASSERT_EQ(m->ImagesList.size(), 1u);
    // The source lies in src, so this is the copy made for the page.
    EXPECT_TRUE(uFileExists(Folder + "/shot.png"));
}

} // namespace
} // namespace tarvo::testing
