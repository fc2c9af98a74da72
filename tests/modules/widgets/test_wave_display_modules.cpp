// The waveform display modules: positions in each kind's range, a file made by
// sox shown reduced to the display's width, markers in both directions, and
// cursor requests sent on "pos request" in the next block.
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "audio/files/uAudioFile.h"
#include "core/ini/uMemIniFile.h"
#include "modules/panels/papgDrawOscilloscope.h"
#include "modules/widgets/pgDrawWaveform.h"
#include "tests/modules/widgets/WidgetModuleSupport.h"

namespace tarvo::testing {
namespace {

class WaveDisplayModules : public WidgetModulesTest {
  protected:
    TpgPanel_Wave_Display_Legacy* Wave(int32_t Num = 661) {
        return Widget<TpgPanel_Wave_Display_Legacy>(Num);
    }
    static E Array(int32_t N, float AValue = 0) { return E(std::vector<float>(size_t(N), AValue)); }
    static E Request(TpgPanel_Wave_Display_Legacy* M) { return Read(*M->PosRequest->EVT); }
};

TEST_F(WaveDisplayModules, EachKindScalesThePositionsToItsRange) {
    for (int32_t num : {96, 661}) {
        SCOPED_TRACE(num);
        TpgPanel_Wave_Display_Legacy* m = Wave(num);
        TuOscilloscopePanel* p = m->Display();
        ASSERT_NE(p, nullptr);
        const float r = num == 96 ? 100 : 1;
        EXPECT_EQ(m->Num, num);
        EXPECT_EQ(m->GetCaption(), "Wave Display Legacy");
        EXPECT_TRUE(p->IsWaveDisplay && p->AllowMarkers);
        EXPECT_EQ(p->Parent(), Panel);
        EXPECT_FLOAT_EQ(In(m, "end pos")->EVT->GetValue(), r);
        Wire(m, "start pos", {0.25f * r});
        Wire(m, "end pos", {0.75f * r});
        EXPECT_FLOAT_EQ(p->StartPos, 0.25f);
        EXPECT_FLOAT_EQ(p->EndPos, 0.75f);
        // Crossed inlets: the display gets them in order, the inlets keep theirs.
        Wire(m, "start pos", {0.9f * r});
        EXPECT_FLOAT_EQ(p->StartPos, 0.75f);
        EXPECT_FLOAT_EQ(p->EndPos, 0.9f);
        EXPECT_FLOAT_EQ(In(m, "start pos")->EVT->GetValue(), 0.9f * r);
        Wire(m, "pos", {0.5f * r});
        EXPECT_FLOAT_EQ(p->FCursorPos, 0.5f);
        m->doReset();
        EXPECT_FLOAT_EQ(p->StartPos, 0);
        EXPECT_FLOAT_EQ(p->EndPos, 1);
    }
}

TEST_F(WaveDisplayModules, ASoxFileIsQueuedReducedToTwiceTheDisplayWidth) {
    TTempDocuments docs("wave-display");
    const std::string path = docs.Root + "/tone.wav";
    ASSERT_EQ(
        std::system(("sox -q -n -r 48000 -c 1 -b 16 '" + path + "' synth 0.25 sine 440 vol 0.5").c_str()), 0);
    std::unique_ptr<TuAudioFile> file(TuAudioFile::CreateForRead(nullptr, twmMono));
    std::string name = path;
    ASSERT_TRUE(file->LoadSample(name, 1, false, false, true, nullptr));
    TEVT points(nullptr, 1);
    file->CreateSelfWaveForm(points, 0, 1, 10000);
    ASSERT_EQ(points.Flen, 10000);

    TpgPanel_Wave_Display_Legacy* m = Wave();
    TuOscilloscopePanel* p = m->Display();
    In(m, "waveform")->SetEVTValue(&points);
    Drain(qtMain);
    EXPECT_EQ(p->GetQueueCount(1), 320); // 160 pixels wide
    EXPECT_EQ(p->GetQueueCount(2), 0);
    // The tone's peaks, at half level, are queued within -1..1.
    TScopeBuffer* b = p->Buffer(1);
    float top = 1;
    for (int32_t i = 1; i <= 320; ++i)
        top = std::min(top, b->GetDataAtPos(b->WritePos() - i));
    EXPECT_NEAR(top, 0.25f, 0.02f); // 1 - (0.5 + 1) / 2

    Wire(m, "waveform2", Array(300, 0.5f));
    Drain(qtMain);
    EXPECT_EQ(p->GetQueueCount(1), 320);
    EXPECT_EQ(p->GetQueueCount(2), 300);

    // From a patch thread the arrays wait for the main thread, the rings' one writer.
    std::thread patchThread([&] { Wire(m, "waveform2", Array(100, 0.25f)); });
    patchThread.join();
    EXPECT_EQ(p->GetQueueCount(2), 300);
    Drain(qtMain);
    EXPECT_EQ(p->GetQueueCount(2), 100);
    // A display wider than its rings makes them grow.
    p->SetWidth(2000);
    Wire(m, "waveform2", Array(5000, 0.25f));
    Drain(qtMain);
    EXPECT_EQ(p->GetQueueCount(2), 4000);
    EXPECT_GE(p->Buffer(2)->Size(), 4000);
}

TEST_F(WaveDisplayModules, MarkersGoBothWaysAndAreCappedAt512) {
    TpgPanel_Wave_Display_Legacy* m = Wave(96);
    TuOscilloscopePanel* p = m->Display();
    Wire(m, "markers", {{80, 20, 50}});
    Drain(qtMain);
    ASSERT_EQ(p->LengthMarkers, 3);
    EXPECT_FLOAT_EQ(p->Markers[0], 0.2f);
    EXPECT_FLOAT_EQ(p->Markers[2], 0.8f);
    EXPECT_FLOAT_EQ(In(m, "num of markers")->EVT->GetValue(), 3);
    // An empty array leaves them.
    Wire(m, "markers", Array(0));
    Drain(qtMain);
    EXPECT_EQ(p->LengthMarkers, 3);
    // The display's markers come back on the outlet in module units.
    p->SetMarkerPos(0, 0.1f, true);
    Drain(qtMain);
    EXPECT_TRUE(Equal(Read(*In(m, "markers")->EVT), E{{10, 50, 80}}));
    // Too many: 512 are kept, and the count says so.
    E many = Array(600);
    for (int i = 0; i < 600; ++i)
        many.V[size_t(i)] = float(599 - i) / 6;
    Wire(m, "markers", many);
    Drain(qtMain);
    EXPECT_EQ(p->LengthMarkers, 512);
    EXPECT_FLOAT_EQ(In(m, "num of markers")->EVT->GetValue(), 512);
    EXPECT_LE(p->Markers[0], p->Markers[511]);
}

TEST_F(WaveDisplayModules, CursorRequestsLeaveOnPosRequestInTheNextBlockOnly) {
    TpgPanel_Wave_Display_Legacy* m = Wave(96);
    TuOscilloscopePanel* p = m->Display();
    m->Process();
    EXPECT_EQ(Request(m).Len, 0);
    Wire(m, "markers", {{30, 60}});
    Drain(qtMain);
    Wire(m, "goto markers", {1});
    m->Process();
    EXPECT_TRUE(Equal(Request(m), E{{60}}));
    m->Process();
    EXPECT_EQ(Request(m).Len, 0);
    Wire(m, "goto markers", {3}); // only two markers
    m->Process();
    EXPECT_EQ(Request(m).Len, 0);
    // A click at the left edge asks for position 0.
    p->RequestCursorPos = 0;
    p->NotifyChanged();
    Drain(qtMain);
    m->Process();
    EXPECT_TRUE(Equal(Request(m), E{{0}}));
    EXPECT_FLOAT_EQ(p->RequestCursorPos, -1);
    // The presets keep the selection and the markers.
    Wire(m, "start pos", {10});
    Wire(m, "end pos", {40});
    TuMemIniFile ini("");
    m->SavePreset(ini, "P", 0);
    m->doReset();
    Wire(m, "markers", {{90}});
    Drain(qtMain);
    m->FadePresets = 0;
    m->LoadPreset(ini, "P", 0, 0, 0);
    Drain(qtMain);
    EXPECT_FLOAT_EQ(p->StartPos, 0.1f);
    EXPECT_FLOAT_EQ(p->EndPos, 0.4f);
    EXPECT_EQ(p->LengthMarkers, 2);
}

} // namespace
} // namespace tarvo::testing
