// Folders outside the allowed ones that the person let a document read
// from: kept for the document's content in the answers file (so the next
// run of the same document keeps them, a changed document does not), and
// for a document never saved only until it is saved or another takes its
// place.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/ini/uDocumentGate.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;
using TFolders = std::vector<std::string>;

class DocumentFolders : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/tarvo-folders-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        Dir = tmpl;
        SetOutsideMemoryFile(Dir + "/answers.txt");
        ForgetOutsideAnswers();
        SetOutsideDocument("");
    }
    void TearDown() override {
        SetOutsideDocument("");
        SetOutsideMemoryFile("");
        ForgetOutsideAnswers();
        fs::remove_all(Dir);
    }
    std::string Document(const std::string& AName, const std::string& AText) {
        const std::string f = Dir + "/" + AName;
        std::ofstream(f) << AText;
        return f;
    }
    std::string Dir;
};

TEST_F(DocumentFolders, AFolderAllowedForASavedDocumentStaysWithItsContent) {
    const std::string show = Document("show.wkp", "[WORKSPACE]\nname=show\n");
    AllowFolderForDocument(show, "/media/clips with spaces/");
    AllowFolderForDocument(show, "/media/clips with spaces");
    EXPECT_EQ(FoldersAllowedForDocument(show), TFolders{"/media/clips with spaces"}) << "once, without its slash";
    EXPECT_TRUE(FoldersAllowedForDocument(Document("other.wkp", "[WORKSPACE]\nname=other\n")).empty());

    // The next run reads the answers file: the same content keeps its folder.
    ForgetOutsideAnswers();
    EXPECT_EQ(FoldersAllowedForDocument(show), TFolders{"/media/clips with spaces"});
    // Changed, it is another document.
    Document("show.wkp", "[WORKSPACE]\nname=show, changed\n");
    ForgetOutsideAnswers();
    EXPECT_TRUE(FoldersAllowedForDocument(show).empty());
}

TEST_F(DocumentFolders, ANewDocumentsFoldersGoWithItsSaveOrWithTheNextDocument) {
    AllowFolderForDocument("", "/media/a");
    EXPECT_EQ(FoldersAllowedForDocument(""), TFolders{"/media/a"});
    const std::string saved = Document("saved.wkp", "[WORKSPACE]\nname=saved\n");
    DocumentSavedAs("", saved);
    SetOutsideDocument(saved);
    EXPECT_EQ(FoldersAllowedForDocument(saved), TFolders{"/media/a"}) << "the save keeps them";
    EXPECT_TRUE(FoldersAllowedForDocument("").empty()) << "the next new document starts with none";

    AllowFolderForDocument("", "/media/b");
    SetOutsideDocument("");
    EXPECT_TRUE(FoldersAllowedForDocument("").empty()) << "a new document never saved takes its folders along";
}

} // namespace
} // namespace tarvo
