// The array editor modules' arrays, cursor, files and presets, and the matrix
// modules routing audio and MIDI.
#include <filesystem>
#include <fstream>

#include "controls/standard/uVuMeter.h"
#include "core/ini/uMemIniFile.h"
#include "core/model/uEVT.h"
#include "tests/modules/MIDITestSupport.h"
#include "tests/modules/widgets/ArrayEditorTestSupport.h"

namespace tarvo::testing {
namespace {

// The array is flat, line after line, so a change of column count has to move values to keep them
// in their cells. Going from two to three columns turns 1,2,3,4 into 1,2,0,3,4,0; merely appending
// two zeros would shift the 3 into the first line.
TEST_F(ArrayEditorTest, ColumnsGrowAndShrinkKeepingEachLine) {
    auto* m = Make<TpgPanel_Array_Editor_Data>(746, 2, 3);
    Wire(m, "nb columns", {2});
    Serve(10);
    Wire(m, "array", {{1, 2, 3, 4}});
    Serve(10);
    Wire(m, "nb columns", {3});
    Serve(10);
    EXPECT_TRUE(Equal(Array(m), E{{1, 2, 0, 3, 4, 0}})) << Show(Array(m));
    Wire(m, "nb columns", {2});
    Serve(10);
    EXPECT_TRUE(Equal(Array(m), E{{1, 2, 3, 4}})) << Show(Array(m));
    // Lines removed and added again take the reset value.
    Wire(m, "reset value", {7});
    Wire(m, "nb lines", {1});
    Serve(10);
    // The cut to one line has dropped 3 and 4 for good, so the line that comes back holds 7,7
    // while the first keeps 1,2.
    Wire(m, "nb lines", {2});
    Serve(10);
    EXPECT_TRUE(Equal(Array(m), E{{1, 2, 7, 7}})) << Show(Array(m));
    EXPECT_FLOAT_EQ(m->Grid()->Cell(1, 1)->value, 7);
}

TEST_F(ArrayEditorTest, TheCursorOutputsALineAColumnOrACell) {
    // Room for a third line, so that a position past the grid can come in.
    auto* m = Make<TpgPanel_Array_Editor_Data>(746, 3, 3);
    Wire(m, "nb lines", {2});
    Serve(10);
    Wire(m, "array", {{0, 1, 2, 3, 4, 5}});
    Serve(10);
    struct Case {
        float Mode, Pos;
        E Out;
    };
    for (const Case& c : std::vector<Case>{{0, 5, E{{3, 4, 5}}}, // 5 mod 2 lines
                                           {1, 5, E{{2, 5}}},    // 5 mod 3 columns
                                           {2, 7, E{{1}}},       // 7 mod 6 cells
                                           {0, -1, E(std::vector<float>{})}}) {
        Wire(m, "cursor mode", {c.Mode});
        Serve(10);
        Wire(m, "cursor position", {c.Pos});
        Serve(10);
        EXPECT_TRUE(Equal(Read(*In(m, "cursor out")->EVT), c.Out))
            << c.Mode << " " << c.Pos << ": " << Show(Read(*In(m, "cursor out")->EVT));
    }
    // Holds because the last case sent -1; a case added after it would change the position the
    // grid keeps.
    EXPECT_EQ(m->Grid()->CursorPosition(), -1);
}

// Gives each test a directory of its own on disk and answers the file dialogs, so that saving and
// loading run without a user.
class ArrayEditorFiles : public ArrayEditorTest {
  protected:
    void SetUp() override {
        ArrayEditorTest::SetUp();
        Dir = std::filesystem::temp_directory_path() / "tarvo_array_editor_files";
        std::filesystem::create_directories(Dir);
        File = (Dir / "grid.editor").string();
        // Every dialog gets the same path, which is why a press of "load from file" reads what
        // "save to file" wrote, or what the test itself wrote to File.
        UiDialogs::SetResponder([this](const TDialogRequest&) {
            TDialogAnswer a;
            a.Result = mrOk;
            a.Files = {File};
            return a;
        });
    }
    void TearDown() override {
        std::filesystem::remove_all(Dir);
        ArrayEditorTest::TearDown();
    }
    // Returns the whole file as text, and an empty string when it can't be opened.
    std::string Content() const {
        std::ifstream f(File);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
    std::filesystem::path Dir;
    std::string File;
};

TEST_F(ArrayEditorFiles, NumbersAndHeadersGoThroughTheFile) {
    auto* m = Make<TpgPanel_Array_Editor_Data>(746, 3, 4);
    Wire(m, "array", {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12.5f}});
    // Two captions for four columns: they repeat, and the file gets A,B,A,B. The line caption with
    // a comma stays quoted in the file, and numbers are written with two decimals, so 12.5 becomes
    // 12.50.
    WireText(m, "column headers captions", "A,B");
    WireText(m, "line headers captions", "x,\"y,z\",w");
    Wire(m, "save load headers", {1});
    Serve(10);
    Press(m, "save to file");
    Serve(10);
    EXPECT_EQ(Content(),
              "name,A,B,A,B\nx,1.00,2.00,3.00,4.00\n\"y,z\",5.00,6.00,7.00,8.00\nw,9.00,10.00,11.00,12.50\n");

    // The array is reset and both caption texts are replaced before loading, so the values checked
    // below have to come from the file.
    m->doReset();
    WireText(m, "column headers captions", "1,2,3,4");
    WireText(m, "line headers captions", "1,2,3");
    Serve(10);
    Press(m, "load from file");
    Serve(10);
    EXPECT_TRUE(Equal(Array(m), E{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12.5f}})) << Show(Array(m));
    // The captions come back in the repeated form that was saved, not as the shorter "A,B" typed
    // at first.
    EXPECT_EQ(In(m, "column headers captions")->EVT->GetText(), "A,B,A,B");
    EXPECT_EQ(In(m, "line headers captions")->EVT->GetText(), "x,\"y,z\",w");
    EXPECT_FLOAT_EQ(In(m, "file loaded")->EVT->GetValue(), 1);

    // Without headers: the first line gives the columns, values fill in reading order.
    Wire(m, "save load headers", {0});
    Serve(10);
    std::ofstream(File) << "1,2,3,x,5\n6,7,8\n";
    Press(m, "load from file");
    Serve(10);
    EXPECT_FLOAT_EQ(In(m, "nb columns")->EVT->GetValue(), 4); // 5 columns asked, 4 at most
    EXPECT_FLOAT_EQ(In(m, "nb lines")->EVT->GetValue(), 2);
    const E a = Array(m);
    ASSERT_EQ(a.Len, 8);
    // The x is no number and takes no cell, and the 5 lies beyond the fourth column, so 6 follows
    // 3 directly. That gives six values for eight cells; the last two are not checked.
    EXPECT_TRUE(Equal(E{std::vector<float>(a.V.begin(), a.V.begin() + 6)}, E{{1, 2, 3, 6, 7, 8}})) << Show(a);
    // An empty file with headers on: no lines, no columns.
    Wire(m, "save load headers", {1});
    Serve(10);
    // Opening with trunc is what empties the file; nothing is written to it.
    std::ofstream(File, std::ios::trunc).flush();
    Press(m, "load from file");
    Serve(10);
    EXPECT_FLOAT_EQ(In(m, "nb lines")->EVT->GetValue(), 0);
    EXPECT_FLOAT_EQ(In(m, "nb columns")->EVT->GetValue(), 0);
}

TEST_F(ArrayEditorTest, PresetsHoldTheArrayAndTheText) {
    auto* d = Make<TpgPanel_Array_Editor_Data>(746, 2, 2);
    auto* s = Make<TpgPanel_Array_Editor_String>(768, 1, 2);
    Wire(d, "array", {{1, 2, 3, 4}});
    // The quotes keep the first comma inside a cell, so this text fills two cells, "a,b" and "c",
    // not three.
    WireText(s, "comma text", "\"a,b\",c");
    Serve(10);
    TuMemIniFile ini("");
    // Both modules save under the same prefix in one ini, so each must find its own data again on
    // loading.
    d->SavePreset(ini, "P", 0);
    s->SavePreset(ini, "P", 0);
    Wire(d, "array", {{0, 0, 0, 0}});
    WireText(s, "comma text", "x,y");
    Serve(10);
    d->LoadPreset(ini, "P", 0, 0, 0);
    s->LoadPreset(ini, "P", 0, 0, 0);
    Serve(10);
    EXPECT_TRUE(Equal(Array(d), E{{1, 2, 3, 4}})) << Show(Array(d));
    EXPECT_FLOAT_EQ(d->Grid()->Cell(1, 1)->value, 4);
    EXPECT_EQ(Text(s), "\"a,b\",c");
    EXPECT_EQ(s->Grid()->Cell(0, 0)->caption, "a,b");
}

TEST_F(ArrayEditorTest, RandomizePerLineLeavesOneSwitchOnInEachLine) {
    auto* m = Make<TpgPanel_Matrix>(773, 3, 4);
    Wire(m, "matrix type", {0});
    Wire(m, "exclusive mode", {1});
    // Starts with all four switches of each line on, so Randomize has to turn three off as well as
    // choose one.
    Wire(m, "array", {{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}});
    Serve(10);
    for (int round = 0; round < 5; ++round) {
        m->Randomize();
        const E a = Array(m);
        ASSERT_EQ(a.Len, 12);
        for (int32_t l = 0; l < 3; ++l) {
            float on = 0;
            for (int32_t c = 0; c < 4; ++c)
                on += a.V[size_t(l * 4 + c)];
            EXPECT_EQ(on, 1) << Show(a);
        }
    }
}

// ---- the mix matrices ----

TEST_F(ArrayEditorTest, RequestedSizesBeyondTheJacksAreClamped) {
    struct Case {
        int32_t Num, Lines, Columns, WantLines, WantColumns;
    };
    // Modules 792 and 793 stop at 144 lines, and 792 at 144 columns too, while 773 keeps its 300
    // by 200.
    for (const Case& c : std::vector<Case>{{792, 4096, 3, 144, 3},
                                           {792, 2, 4096, 2, 144},
                                           {793, 4096, 2, 144, 2},
                                           {773, 300, 200, 300, 200}}) {
        auto* m = Make<TpgPanel_Matrix>(c.Num, c.Lines, c.Columns);
        EXPECT_EQ(m->nbLinesMax, c.WantLines) << c.Num;
        EXPECT_EQ(m->nbColumnsMax, c.WantColumns) << c.Num;
        EXPECT_EQ(m->Grid()->nbLinesInitial, c.WantLines);
        EXPECT_EQ(Array(m).Len, c.WantLines * c.WantColumns);
        if (auto* a = dynamic_cast<TpgAudio_Mix_Matrix*>(m)) {
            EXPECT_EQ(a->input.size(), size_t(c.WantLines));
            EXPECT_EQ(a->output.size(), size_t(c.WantColumns));
            // Every cell mixes without writing past the jacks.
            Wire(m, "array", E(std::vector<float>(size_t(c.WantLines * c.WantColumns), 1)));
            Serve(10);
            a->Process();
        }
        if (auto* mi = dynamic_cast<TpgMIDI_Mix_Matrix*>(m)) {
            EXPECT_EQ(mi->input.size(), size_t(c.WantLines));
        }
        delete m;
    }
    // The memory check bounds what one grid may ask.
    int32_t l = 4096, c = 4096;
    // Both arguments are changed in place: 4097 by 4097 is about 16.8 million, over the limit of
    // 4,194,304 checked below, yet at least one line and one column must remain.
    EXPECT_TRUE(FitArrayEditorSize(l, c));
    EXPECT_LE(int64_t(l + 1) * (c + 1), int64_t(1) << 22);
    EXPECT_GE(l, 1);
    EXPECT_GE(c, 1);
}

TEST_F(ArrayEditorTest, TheAudioMixRampsGainsAndSumsInputsInItsColumn) {
    auto* m = Make<TpgAudio_Mix_Matrix>(792, 2, 2);
    const int32_t n = EVTBlockSize();
    // Writes the same value over a whole block of one input. The inputs are filled once and read
    // again by each later Process.
    auto fill = [&](int32_t i, float v) {
        TEVT& e = *m->input[size_t(i)]->EVT;
        e.setLen(n);
        for (int32_t k = 0; k < n; ++k)
            e.Pvalue[k] = v;
    };
    fill(0, 1);
    fill(1, 0.25f);
    Wire(m, "array", {{0, 1, 0, 1}}); // both inputs to output 2
    Serve(10);
    m->Process();
    const TEVT& out1 = *m->output[0]->EVT;
    const TEVT& out2 = *m->output[1]->EVT;
    ASSERT_EQ(out2.Flen, n);
    EXPECT_NEAR(out2.Pvalue[0], 0, 1e-6);
    // Each sample moves the gain one hundredth of the way to its target, starting from 0: 0, then
    // 0.01, then 0.01 + 0.99 * 0.01 = 0.0199. The factor 1.25 is the sum of the two inputs, 1 and
    // 0.25.
    EXPECT_NEAR(out2.Pvalue[1], 0.01f * 1.25f, 1e-6);
    EXPECT_NEAR(out2.Pvalue[2], 0.0199f * 1.25f, 1e-6);
    for (int32_t k = 0; k < n; ++k)
        EXPECT_NEAR(out1.Pvalue[k], 0, 1e-6); // silence
    for (int block = 0; block < 2000; ++block)
        m->Process();
    EXPECT_FLOAT_EQ(out2.Pvalue[n - 1], 1.25f);
    // OldCoeff is indexed like the array, so 1 is the cell from the first input to the second
    // output.
    EXPECT_FLOAT_EQ(m->OldCoeff[1], 1);
    // Turned off, the cell ramps down until nothing is left, then costs nothing.
    Wire(m, "array", {{0, 0, 0, 1}});
    Serve(10);
    m->Process();
    // One block after the switch the first input is still fading, so the output stays above the
    // 0.25 of the second input alone.
    EXPECT_GT(out2.Pvalue[n - 1], 0.25f);
    // The gain has to reach exactly 0, not just come near it; the block count keeps the loop
    // finite if it never does.
    for (int block = 0; block < 4000 && m->OldCoeff[1] != 0; ++block)
        m->Process();
    EXPECT_EQ(m->OldCoeff[1], 0);
    // One more block is needed, as the one in which the gain reached 0 may still begin with a
    // remainder of the fade.
    m->Process();
    EXPECT_FLOAT_EQ(out2.Pvalue[0], 0.25f);
}

TEST_F(ArrayEditorTest, TheMIDIMixScalesNotesAndPassesOtherMessages) {
    auto* m = Make<TpgMIDI_Mix_Matrix>(793, 2, 2);
    auto send = [&](int32_t i, std::vector<TMIDI> msgs) {
        TEVT& e = *m->input[size_t(i)]->EVT;
        e.setLen(int32_t(msgs.size()));
        for (size_t k = 0; k < msgs.size(); ++k)
            e.SetMIDIArrayValue(int32_t(k), msgs[k]);
    };
    auto got = [&](int32_t j) {
        std::vector<TMIDI> v;
        const TEVT& e = *m->output[size_t(j)]->EVT;
        for (int32_t k = 0; k < e.Flen; ++k)
            v.push_back(*e.GetMIDIArrayValue(k));
        return v;
    };
    struct Case {
        float Cell;
        TMIDI In, Out;
    };
    // The cell scales the last byte of note on and note off, 100 to 50 and 40 to 20, but the 0xB0
    // message keeps its 100 at the same gain of 0.5. The first number of each message is passed on
    // unchanged.
    for (const Case& c : std::vector<Case>{{0.5f, {0, 0x90, 60, 100}, {0, 0x90, 60, 50}},
                                           {1, {0, 0x90, 60, 127}, {0, 0x90, 60, 127}},
                                           {0.5f, {3, 0x80, 64, 40}, {3, 0x80, 64, 20}},
                                           {0.5f, {1, 0xB0, 7, 100}, {1, 0xB0, 7, 100}}}) {
        Wire(m, "array", {{c.Cell, 0, 0, 0}});
        Serve(10);
        send(0, {c.In});
        // Sets the second input's length to 0, so that only the first input can contribute.
        send(1, {});
        m->Process();
        EXPECT_EQ(got(0), std::vector<TMIDI>{c.Out});
        // A cell at 0 sends nothing at all, not notes with a velocity of 0.
        EXPECT_TRUE(got(1).empty());
    }
    // Two inputs into one output: the first input's messages, then the second's.
    Wire(m, "array", {{0, 1, 0, 1}});
    Serve(10);
    // The note off already has velocity 0 and must still get through: a zero in the message
    // doesn't block it, only a zero cell does.
    send(0, {{0, 0x90, 60, 90}, {0, 0x80, 60, 0}});
    send(1, {{1, 0x90, 72, 80}});
    m->Process();
    EXPECT_EQ(got(1), (std::vector<TMIDI>{{0, 0x90, 60, 90}, {0, 0x80, 60, 0}, {1, 0x90, 72, 80}}));
    EXPECT_TRUE(got(0).empty());
}

} // namespace
} // namespace tarvo::testing
