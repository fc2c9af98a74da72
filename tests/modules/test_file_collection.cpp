// The file list panels: every command code against the list, the owner's
// notices and the samples kept in step; ".list" files; the media export; the
// extension test; the offscreen picture of the panel.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "controls/standard/uButton.h"
#include "controls/standard/uListbox.h"
#include "core/ini/uMemIniFile.h"
#include "core/ini/uSaveLoad.h"
#include "tests/modules/FileListTestSupport.h"

namespace tarvo::testing {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are on disk, which the byte-for-byte comparison of saved
// lists relies on. A file that cannot be opened reads as an empty string, the same as an empty
// file.
std::string ReadAll(const std::string& APath) {
    std::ifstream in(APath, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class FileCollection : public FileListTest {};

// Each case gets a fresh list of c.wav, a.wav and b.wav with a.wav selected, queues its dialog
// answers in prepare, then sends its code through CallBack as a button would. The checks after
// that are shared, so a new command needs only a row in the table.
TEST_F(FileCollection, EveryCommandKeepsTheSamplesInStepAndTellsTheOwner) {
    struct Case {
        const char* what;
        intptr_t code;
        // Prepares the answers; returns the expected list (names only).
        std::function<std::vector<std::string>(FileCollection&)> prepare;
    };
    // The starting order is unsorted and the selection sits in the middle, so sort, up and down
    // each have a visible effect: up gives a, c, b and down gives c, b, a.
    const std::vector<Case> cases = {
        {"add", idFileColAdd,
         [](FileCollection& t) {
             // Chosen in the user's documents: no folder question comes between.
             const std::string d = t.Dir.Docs + "/d.wav", e = t.Dir.Docs + "/E.WAV";
             WriteWav(d, 4410);
             WriteWav(e, 4410);
             // The text file among the chosen names must be dropped by the extension test, while
             // E.WAV passes it in upper case. The two accepted files are appended in the order
             // chosen.
             t.Answer(mrOk, {d, t.Dir.Root + "/notes.txt", e});
             return std::vector<std::string>{"c.wav", "a.wav", "b.wav", "d.wav", "E.WAV"};
         }},
        {"remove", idFileColRemove,
         [](FileCollection&) {
             return std::vector<std::string>{"c.wav", "b.wav"};
         }},
        {"clear", idFileColClear,
         [](FileCollection& t) {
             t.Answer(mrYes);
             return std::vector<std::string>{};
         }},
        {"clear refused", idFileColClear,
         [](FileCollection& t) {
             t.Answer(mrNo);
             return std::vector<std::string>{"c.wav", "a.wav", "b.wav"};
         }},
        {"sort", idFileColSort,
         [](FileCollection&) {
             return std::vector<std::string>{"a.wav", "b.wav", "c.wav"};
         }},
        {"up", idFileColUp,
         [](FileCollection&) {
             return std::vector<std::string>{"a.wav", "c.wav", "b.wav"};
         }},
        {"down", idFileColDown,
         [](FileCollection&) {
             return std::vector<std::string>{"c.wav", "b.wav", "a.wav"};
         }},
        {"paste", idFileColPasteList,
         [](FileCollection& t) {
             // Another panel's list on the clipboard.
             auto* other = t.NewList();
             std::string z = t.File("z.wav");
             // A row and its sample are added by separate calls, so both are needed for the copied
             // list to be a consistent one.
             other->addWave(z, false);
             other->addItem(z);
             other->CallBack(nullptr, 0, idFileColCopyList, 0);
             EXPECT_TRUE(uFileExists(TarvoSettings.ListClipBoardFileName));
             // The copied list lives in a file, so it outlasts the panel it came from. The paste
             // then replaces the three entries instead of adding to them, which is why z.wav is
             // expected alone.
             delete other;
             t.Answer(mrYes);
             return std::vector<std::string>{"z.wav"};
         }},
        {"rename", idFileColRename,
         [](FileCollection& t) {
             // The answer has no extension, so the source's is added: take becomes take.wav, in
             // the row a.wav had.
             t.Answer(mrOk, {t.Dir.Root + "/take"});
             return std::vector<std::string>{"c.wav", "take.wav", "b.wav"};
         }},
        {"copy", idFileColCopyFile,
         [](FileCollection& t) {
             // An extension other than the source's is kept as part of the name, so copy.aif
             // becomes copy.aif.wav. The copy takes over the selected row and the source leaves
             // the list, though not the disk.
             t.Answer(mrOk, {t.Dir.Root + "/copy.aif"});
             return std::vector<std::string>{"c.wav", "copy.aif.wav", "b.wav"};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Files left by the previous case, such as take.wav after the rename, must not meet the
        // names of the next one.
        for (const auto& e : fs::directory_iterator(Dir.Root))
            if (e.is_regular_file()) fs::remove(e.path());
        auto* l = NewList();
        for (const char* n : {"c.wav", "a.wav", "b.wav"}) {
            std::string f = File(n);
            l->addItem(f);
            l->addWave(f, false);
        }
        l->ListDisplay->setItemIndex(1);
        // Setting the index alone is not taken as a user's choice here; the list box code is sent
        // as well, as a click on the row would do.
        l->CallBack(nullptr, 0, idFileColListBox, 0);
        Serve();
        // Cleared after the selection has been served, so that the counts below hold only the
        // notices of the command under test.
        Sampler->Own.clear();
        const std::vector<std::string> want = c.prepare(*this);
        l->CallBack(nullptr, 0, c.code, 0);
        Serve();
        std::vector<std::string> got;
        for (const std::string& s : l->Items())
            got.push_back(uFileExtractName(s));
        EXPECT_EQ(got, want);
        ExpectInStep(*l);
        for (const std::string& s : l->Items())
            EXPECT_TRUE(uFileExists(s)) << s;
        const bool refused = std::string(c.what) == "clear refused";
        EXPECT_EQ(Sampler->Notices(idFileListChanged) > 0, !refused);
        // The added 1 exempts the refused clear from this check; every other command must send at
        // least one selection notice.
        EXPECT_GT(Sampler->Notices(idFileListSelected) + (refused ? 1 : 0), 0);
        delete l;
        // An answer that a case did not use would otherwise be taken by the next case's dialog.
        Answers.clear();
    }
    // The rename moved the file, the copy kept its source.
    EXPECT_TRUE(uFileExists(Dir.Root + "/a.wav"));
}

// One list is carried through all the steps, so the row numbers depend on what came before:
// missing.wav is row 0, a.wav row 1 and b.wav row 2.
TEST_F(FileCollection, EdgesOfTheCommands) {
    auto* l = NewList();
    // An empty list: the read-outs show the no-selection values.
    EXPECT_EQ(l->lengthms->EVT->Pvalue[0], 0);
    EXPECT_EQ(l->nbChannels->EVT->Pvalue[0], 2);
    EXPECT_EQ(l->resolution->EVT->Pvalue[0], 16);
    // A file that cannot be loaded still has its element.
    std::string bad = Dir.Root + "/missing.wav";
    l->addItem(bad);
    l->addWave(bad, false);
    EXPECT_EQ(l->filesCount, 1);
    EXPECT_FALSE(l->waves[0]->EstCharge);
    // 22050 frames at 44100 Hz last 22050 / 44100 = 0.5 s, the 500 ms expected from the read-out
    // below.
    std::string a = File("a.wav", 22050), b = File("b.wav");
    for (std::string* f : {&a, &b}) {
        l->addItem(*f);
        l->addWave(*f, false);
    }
    // The read-outs of a loaded entry.
    l->ListDisplay->setItemIndex(1);
    l->ApplyChangesSelect();
    EXPECT_EQ(l->lengthms->EVT->Pvalue[0], 500);
    EXPECT_EQ(l->nbChannels->EVT->Pvalue[0], 1);
    EXPECT_EQ(l->samplingRate->EVT->Pvalue[0], 44100);
    // Down on the last and up on the first change nothing but still notify.
    for (auto [row, code] : {std::pair{2, idFileColDown}, std::pair{0, idFileColUp}}) {
        l->ListDisplay->setItemIndex(row);
        l->CallBack(nullptr, 0, idFileColListBox, 0);
        Serve();
        Sampler->Own.clear();
        l->CallBack(nullptr, 0, code, 0);
        Serve();
        // Row 2 is enough for both passes: a down that moved b.wav, or an up that wrapped row 0
        // round to the end, would put another name there.
        EXPECT_EQ(uFileExtractName(l->Items()[2]), "b.wav");
        EXPECT_GT(Sampler->Notices(idFileListChanged), 0);
    }
    // Removing the last entry selects the one before; an index outside removes nothing.
    l->remove(2);
    // The loop above last selected row 0, so the 1 comes from the removal.
    EXPECT_EQ(l->SelectedIndex(), 1);
    Sampler->Own.clear();
    l->remove(7);
    Serve();
    EXPECT_EQ(l->Count(), 2);
    EXPECT_GT(Sampler->Notices(idFileListChanged), 0);
    ExpectInStep(*l);
    // A failed rename keeps the entry and traces.
    l->ListDisplay->setItemIndex(1);
    // With the source gone and the target in a folder that does not exist, the rename has no way
    // to succeed.
    fs::remove(a);
    Answer(mrOk, {Dir.Root + "/nowhere/x.wav"});
    l->rename();
    EXPECT_EQ(l->Items()[1], a);
    EXPECT_TRUE(Traced("error_cant_rename_or_copy") || Traced(Translate("error_cant_rename_or_copy")));
    // Pasting without a clipboard file leaves the list.
    fs::remove(TarvoSettings.ListClipBoardFileName);
    // The clipboard file may remain from an earlier paste test; removing one that is not there is
    // no error.
    l->pasteList();
    EXPECT_EQ(l->Count(), 2);
    EXPECT_TRUE(Traced(Translate("warning_clipboard_empty")));
    delete l;
}

TEST_F(FileCollection, DroppedFilesAreLoadedAndTheLastSelected) {
    auto* l = ListOf({File("a.wav"), File("b.wav")});
    for (const char* n : {"c.wav", "d.wav", "e.wav"})
        l->ListDisplay->Listvalue->push_back(File(n));
    // The rows are put into the list box first and the handler called afterwards, so the handler
    // finds two rows with samples and three without. The last of the five is index 4.
    l->ListDisplay->onAfterDrop(l->ListDisplay);
    ExpectInStep(*l);
    EXPECT_EQ(l->SelectedIndex(), 4);
    delete l;
}

TEST_F(FileCollection, RowsEditedInTheListBoxItselfAreReloaded) {
    auto* l = ListOf({File("a.wav"), File("b.wav")});
    const std::string c = File("c.wav", 22050);
    l->ListDisplay->SetDispItemIndex(1, false);
    l->ListDisplay->SetTextValue(c);
    Serve();
    ASSERT_EQ(l->Items()[1], c);
    ExpectInStep(*l);
    // The text alone would not show a reload; the duration does, since c.wav was written with
    // 22050 frames, or 500 ms.
    EXPECT_NEAR(l->waves[1]->RealDurationMs(), 500, 1);
    delete l;
}

// The names ending in .a and .av are the telling cases: both are pieces of "wav", so a plain
// substring search would accept them.
TEST_F(FileCollection, ExtensionsAreWholeItemsInLowerCase) {
    auto* l = new TuFileCollection(Sampler, 0, 0, 500, 300, "Audio", "wav");
    struct {
        const char* name;
        bool accepted;
    } cases[] = {{"/x/a.WAV", true},
                 {"/x/a.wav", true},
                 {"/x/notes.txt", false},
                 {"/x/b.a", false},
                 {"/x/b.av", false}};
    for (const auto& c : cases)
        EXPECT_EQ(l->Accepts(c.name), c.accepted) << c.name;
    l->filter = AllFilesFilter;
    EXPECT_TRUE(l->Accepts("/x/notes.txt"));
    // The drop filter of the list box is the same.
    EXPECT_EQ(l->ListDisplay->extensions, "wav");
    // The source's extension decides: a different one on the target gets it appended, a missing
    // one gets it in lower case, and a source without any leaves the target as given.
    EXPECT_EQ(TuFileCollection::TargetName("/s/take.wav", "/s/take.mp3"), "/s/take.mp3.wav");
    EXPECT_EQ(TuFileCollection::TargetName("/s/take.WAV", "/s/x"), "/s/x.wav");
    EXPECT_EQ(TuFileCollection::TargetName("/s/take", "/s/x.aif"), "/s/x.aif");
    delete l;
}

TEST_F(FileCollection, ListFilesRoundTripByteForByteAndBoundWhatTheyClaim) {
    auto* l = ListOf({File("a.wav"), File("b b.wav"), File("c.wav")});
    const std::string first = Dir.Root + "/one.list", second = Dir.Root + "/two.list";
    TDialogAnswer save;
    save.Result = mrOk;
    save.Files = {first};
    Answers.push_back(save);
    l->saveList();
    std::unique_ptr<TuMemIniFile> ini = InitLoadData(first, false);
    ASSERT_TRUE(ini);
    // The count is stored beside items numbered from 0, so IDISPLAY_1 is the second entry, here
    // the one with a space in its name.
    EXPECT_EQ(ini->ReadInteger("LIST", "CNTDISPLAY", int64_t{0}), 3);
    EXPECT_EQ(ini->ReadString("LIST", "IDISPLAY_1", ""), Dir.Root + "/b b.wav");
    FinalLoadData(ini, false);
    // Loaded into another list, then saved again: the same bytes.
    auto* m = NewList();
    Answer(mrOk, {first});
    m->loadList();
    EXPECT_EQ(m->SelectedIndex(), 0);
    ExpectInStep(*m);
    save.Files = {second};
    Answers.push_back(save);
    m->saveList();
    EXPECT_EQ(ReadAll(first), ReadAll(second));
    // A file claiming 2 billion items loads only what it holds.
    {
        // The inner block closes the stream before the load, so the text is on disk when it is
        // read.
        std::ofstream out(Dir.Root + "/huge.list");
        out << "[LIST]\nCNTDISPLAY=2000000000\nIDISPLAY_0=" << Dir.Root << "/a.wav\nIDISPLAY_1=" << Dir.Root
            << "/c.wav\n";
    }
    Answer(mrOk, {Dir.Root + "/huge.list"});
    m->loadList();
    // The panel held three entries before, so 2 also shows that loading replaces the list.
    EXPECT_EQ(m->Count(), 2);
    ExpectInStep(*m);
    delete l;
    delete m;
}

TEST_F(FileCollection, ExportSortsByKindAndTheFirstNameWins) {
    fs::create_directories(Dir.Root + "/one");
    fs::create_directories(Dir.Root + "/two");
    // The temporary stream is closed at the end of the statement. It creates no folders, so those
    // must exist beforehand.
    auto put = [&](const std::string& p, const std::string& text) { std::ofstream(p) << text; };
    put(Dir.Root + "/one/kick.wav", "first");
    put(Dir.Root + "/two/kick.wav", "second");
    put(Dir.Root + "/anim.gif", "gif");
    put(Dir.Root + "/pic.png", "png");
    put(Dir.Root + "/set.samplerbank", "bank");
    put(Dir.Root + "/notes.txt", "txt");
    std::vector<std::string> banks;
    // The hook records its arguments in place of exporting the bank's samples. It refers to the
    // local vector, so it must be reset before this test returns.
    ExportSamplerBankSamplesHook() = [&](const std::string& B, const std::string& D) {
        banks.push_back(B + ">" + D);
    };
    const TStringList items = {Dir.Root + "/one/kick.wav", Dir.Root + "/two/kick.wav",
                               Dir.Root + "/missing.wav",  Dir.Root + "/anim.gif",
                               Dir.Root + "/pic.png",      Dir.Root + "/set.samplerbank",
                               Dir.Root + "/notes.txt"};
    const std::string out = Dir.Root + "/export";
    // Only the missing file counts as a failure; the second kick.wav is skipped without adding to
    // the result.
    EXPECT_EQ(ProcessExportMedia(out, items, Sampler), 1); // the missing file, traced
    ExportSamplerBankSamplesHook() = nullptr;
    EXPECT_EQ(ReadAll(out + "/Medias/Audio/kick.wav"), "first");
    EXPECT_TRUE(uFileExists(out + "/Medias/Video/anim.gif"));
    EXPECT_TRUE(uFileExists(out + "/Medias/Images/pic.png"));
    EXPECT_TRUE(uFileExists(out + "/Medias/Bank/set.samplerbank"));
    EXPECT_TRUE(uFileExists(out + "/Medias/Other/notes.txt"));
    ASSERT_EQ(banks.size(), 1u);
    // The bank file itself goes to Medias/Bank, but its samples are directed to the Audio folder,
    // passed with a trailing slash.
    EXPECT_EQ(banks[0], Dir.Root + "/set.samplerbank>" + out + "/Medias/Audio/");
    // The list keeps its paths.
    auto* l = NewList();
    l->addItem(items[0]);
    l->ExportMedia(Dir.Root + "/export2");
    EXPECT_EQ(l->Items()[0], items[0]);
    delete l;
}

} // namespace
} // namespace tarvo::testing
