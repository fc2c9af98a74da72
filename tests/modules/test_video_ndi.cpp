// The network video modules over a stand-in library that loops senders to
// receivers in process: without the library both stay idle; with it, sources
// listed, frames sent by "NDI Send" arriving on "NDI Camera" in size and
// colour, padded lines, resampled and primed audio, audio-only sending, the
// texts each side tells the other, and senders and receivers going with
// their modules.
#include <dlfcn.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "core/model/uSetEngineFormat.h"
#include "modules/video/pgVideoNDI.h"
#include "tests/modules/VideoTestSupport.h"

namespace tarvo::testing {
namespace {

// The stand-in's steering entries.
struct TFakeNDI {
    // The tests pass 1 for a library that works and 0 for one that is present but refuses to
    // initialise.
    void (*reset)(int);
    void (*add_source)(const char*, const char*);
    int (*receivers)(const char*);
    int (*senders)();
    int (*destroys)();
    int (*receiver_metadata)(const char*, char*, int);
    // After the source name come width, height, bytes per line, the pixels, and the frame rate as
    // numerator and denominator.
    void (*push_video)(const char*, unsigned, unsigned, unsigned, const unsigned char*, unsigned, unsigned);
    // After the source name come sample rate, channel count, samples per channel, and the samples
    // channel after channel.
    void (*push_audio)(const char*, unsigned, unsigned, unsigned, const float*);
    void (*push_metadata)(const char*, const char*);
    // Fills seven counters and a text for the sender of that name, and returns 0 when there is
    // none.
    int (*sender)(const char*, long long*, char*, int);
};

TFakeNDI& Fake() {
    // The entries are bound once, on first use, and the handle is never closed, so the pointers
    // stay valid for the whole run. When the library does not open, all entries stay null, which
    // is why the tests check reset before calling it.
    static TFakeNDI f = [] {
        TFakeNDI r{};
        void* h = ::dlopen(TARVO_FAKE_NDI, RTLD_NOW);
        if (!h) return r;
        // The target type is deduced from the member passed in, so adding an entry takes one more
        // member and one more bind line. A symbol that is not found leaves its entry null.
        const auto bind = [h](auto& AEntry, const char* AName) {
            AEntry = reinterpret_cast<std::remove_reference_t<decltype(AEntry)>>(::dlsym(h, AName));
        };
        bind(r.reset, "fake_ndi_reset");
        bind(r.add_source, "fake_ndi_add_source");
        bind(r.receivers, "fake_ndi_receivers");
        bind(r.senders, "fake_ndi_senders");
        bind(r.destroys, "fake_ndi_destroys");
        bind(r.receiver_metadata, "fake_ndi_receiver_metadata");
        bind(r.push_video, "fake_ndi_push_video");
        bind(r.push_audio, "fake_ndi_push_audio");
        bind(r.push_metadata, "fake_ndi_push_metadata");
        bind(r.sender, "fake_ndi_sender");
        return r;
    }();
    return f;
}

// Until AReady holds; false after a minute, which only a hang reaches.
template <class F> bool Eventually(F AReady) {
    // 12000 rounds of 5 ms make up the minute. The predicate runs many times, so it must bear
    // repetition.
    for (int i = 0; i < 12000; ++i) {
        if (AReady()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return AReady();
}

struct TSent {
    long long Video = 0, AudioFrames = 0, Samples = 0, W = 0, H = 0, Channels = 0, Rate = 0;
    std::string Metadata;
    bool Exists = false;
};

TSent Sent(const char* AName) {
    // The order of the counters is fixed by the library's entry: video frames, audio frames,
    // samples, width, height, channels, rate. They start at zero.
    long long c[7] = {};
    char meta[2048] = {};
    TSent s;
    // Passing one byte less than the buffer keeps its last zero, so the text is terminated even
    // when it fills the space.
    s.Exists = Fake().sender(AName, c, meta, sizeof meta - 1) != 0;
    s.Video = c[0], s.AudioFrames = c[1], s.Samples = c[2], s.W = c[3], s.H = c[4], s.Channels = c[5],
    s.Rate = c[6];
    s.Metadata = meta;
    return s;
}

class NDIBase : public VideoTest {
  protected:
    // A patch that runs and does not fade.
    struct TRunning : TTestPatch {
        float GetGridFadeCoeff(TGetGridFadeMode) override { return 1; }
        bool PatchIsRunning() override { return true; }
    };
    void SetUp() override {
        VideoTest::SetUp();
        // Rate and block size are global to the engine. The expected sample counts below are
        // worked out for 48000 and 256, so both are set here and the old values restored in
        // TearDown.
        OldRate = TarvoSettings.SampleRate;
        OldBloc = TarvoSettings.BLOC;
        SetEngineFormat(48000.0, 256);
        Running = std::make_unique<TRunning>();
    }
    void TearDown() override {
        // The modules go while their patch and library stand.
        for (TuModule* m : Made) {
            // Jobs are stopped before the destructor starts, so that none still runs on a module
            // that is half gone.
            if (auto* v = dynamic_cast<TuVideoJobModule*>(m)) v->StopVideoJobs();
            delete m;
        }
        Made.clear();
        Running.reset();
        // The global pointer is cleared before the library object is destroyed, so it never points
        // at a dead one.
        SetNDILibrary(nullptr);
        Lib.reset();
        SetEngineFormat(OldRate, OldBloc);
        VideoTest::TearDown();
    }
    void UseLibrary(const std::string& APath) {
        // The new library is installed before a module is made; modules created afterwards are the
        // ones that see it.
        Lib = std::make_unique<TNDILibrary>(std::vector<std::string>{APath});
        SetNDILibrary(Lib.get());
    }
    // Creates the module through the same table of kinds that registers it, found by number. It is
    // put in Made before the cast, so TearDown deletes it even when the cast to T yields null.
    template <class T> T* MakeNDI(int32_t ANum) {
        for (const TModuleKind& k : VideoModuleKinds())
            if (k.Num == ANum) {
                TuModule* m = k.Create(Running.get(), 0, 0, -1, -1);
                Made.push_back(m);
                return dynamic_cast<T*>(m);
            }
        ADD_FAILURE() << "no kind " << ANum;
        return nullptr;
    }
    TpgVideo_NDI_Camera* Camera() { return MakeNDI<TpgVideo_NDI_Camera>(686); }
    // A sender of AName with "format" AFormat and "mode" AMode, switched on.
    TpgVideo_NDI_Send* Sender(const std::string& AName, int32_t AFormat = 2, int32_t AMode = 0) {
        auto* s = MakeNDI<TpgVideo_NDI_Send>(798);
        s->SourceName->SetTextValue(AName);
        s->FormatCB->ForceItemIndexNoCallBack(AFormat);
        s->ModeCB->ForceItemIndexNoCallBack(AMode);
        // Name, format and mode are in place before Activate, so the sender starts with all of
        // them at once.
        s->Active->SetValueNoCallBack(1);
        s->Activate();
        return s;
    }
    // Waits for the camera's listing and hands its result to the controls.
    void AwaitListing(TpgVideo_NDI_Camera* C) {
        // Listing runs in the background and its result reaches the controls through the main
        // queue, so waiting alone is not enough: the queue has to be drained as well.
        ASSERT_TRUE(Eventually([&] { return !C->Listing(); }));
        Drain(qtMain);
    }
    // Lists again and connects to the item naming ASource, "on" on.
    void Connect(TpgVideo_NDI_Camera* C, const std::string& ASource) {
        // The first wait lets the listing begun when the camera was made finish; the refresh then
        // picks up sources added since.
        AwaitListing(C);
        C->CallBack(C->RefreshList, MsgControl, 2580, 0);
        AwaitListing(C);
        const auto sources = C->Sources();
        // Stays -1 when no listed source has the name, which the assertion below reports. A failed
        // assertion here leaves only this helper, not the calling test.
        int32_t at = -1;
        for (size_t i = 0; i < sources.size(); ++i)
            if (sources[i].first == ASource) at = int32_t(i);
        ASSERT_GE(at, 0) << ASource << " not listed";
        C->OnOff->SetValueNoCallBack(1);
        C->DevicesLB->ForceItemIndexNoCallBack(at);
        C->CallBack(C->DevicesLB, MsgControl, 2579, 0);
        // Both ends are asked: the camera must say it is receiving and the library must count
        // exactly one receiver. Frames pushed before that could be lost.
        ASSERT_TRUE(Eventually([&] { return C->Receiving() && Fake().receivers(ASource.c_str()) == 1; }));
    }
    // The frame on the camera's outlet.
    TuFrame* Shown(TpgVideo_NDI_Camera* C) {
        // Frames arrive while the test runs, so the event is read and the frame looked up under
        // the patch's lock.
        TPatchLock lock(*C);
        const TEVT& e = *C->VideoOut->EVT;
        // An event shorter than three values holds no frame pointer, so it is not read as one.
        const void* ref = e.Flen < 3 ? nullptr : GetEVTPointerAt(e, 0);
        TuFrame* f = nullptr;
        if (ref) Pool.getFrameFromPointer(nullptr, ref, f);
        return f;
    }
    std::unique_ptr<TRunning> Running;
    std::unique_ptr<TNDILibrary> Lib;
    double OldRate = 48000;
    int32_t OldBloc = 256;
};

TEST_F(NDIBase, WithoutTheLibraryBothModulesExistAndStayIdle) {
    // Two ways of having no usable library: a path that does not exist, then a library that opens
    // but will not initialise. Both must look the same to the modules.
    for (const bool present : {false, true}) {
        SCOPED_TRACE(present ? "refuses to initialise" : "missing");
        // Without this, messages left from the first round would satisfy the checks of the second.
        TracedLines().clear();
        if (present) {
            ASSERT_NE(Fake().reset, nullptr);
            Fake().reset(0); // the library is there but cannot run
        }
        UseLibrary(present ? TARVO_FAKE_NDI : "/nonexistent/libndi.so.6");
        auto* cam = Camera();
        auto* send = Sender("Idle");
        EXPECT_TRUE(Traced("NDI Cannot initialize."));
        EXPECT_TRUE(Traced("NDI Can't Create finder"));
        EXPECT_FALSE(cam->ListSources());
        EXPECT_TRUE(cam->Sources().empty());
        cam->CallBack(cam->OnOff, MsgControl, idOnOffChanged, 0);
        EXPECT_FALSE(cam->active.load());
        EXPECT_FALSE(send->IsSending());
        // With no sender behind them, a frame and the audio calls must simply pass through without
        // effect.
        Run(send, {Frame(64, 48, Px(1, 2, 3))});
        send->Process();
        cam->Process();
        // Even an idle camera delivers a full block, so whatever reads its audio outlet finds the
        // length it expects.
        EXPECT_EQ(cam->AudioOut[0]->EVT->Flen, int32_t(TarvoSettings.BLOC));
        // Each round uses up its own modules and library: the modules go first, while the library
        // still stands, and emptying Made leaves nothing for TearDown to delete again.
        for (TuModule* m : Made)
            delete m;
        Made.clear();
        SetNDILibrary(nullptr);
        Lib.reset();
    }
    // The refusal is state inside the loaded library and would outlast this test, so it is
    // switched back on.
    Fake().reset(1);
}

TEST(NDITexts, FormatAndProductMetadataAreExact) {
    EXPECT_EQ(NDIFormatMetadata(48000),
              "<ndi_format>\r\n"
              "   <video_format xres=\"1920\" yres=\"1080\" frame_rate_n=\"30000\" frame_rate_d=\"1001\" "
              "aspect_ratio=\"1.77778\" progressive=\"true\"/>\r\n"
              "   <video_format xres=\"1280\" yres=\"720\" frame_rate_n=\"30000\" frame_rate_d=\"1001\" "
              "aspect_ratio=\"1.77778\" progressive=\"true\"/>\r\n"
              "   <video_format xres=\"720\" yres=\"480\" frame_rate_n=\"30000\" frame_rate_d=\"1001\" "
              "aspect_ratio=\"1.77778\" progressive=\"true\"/>\r\n"
              "   <video_format xres=\"640\" yres=\"480\" frame_rate_n=\"30000\" frame_rate_d=\"1001\" "
              "aspect_ratio=\"1.33333\" progressive=\"true\"/>\r\n"
              "   <audio_format no_channels=\"1\" sample_rate=\"48000\"/>\r\n"
              "   <audio_format no_channels=\"2\" sample_rate=\"48000\"/>\r\n"
              "   <audio_format no_channels=\"4\" sample_rate=\"48000\"/>\r\n"
              "</ndi_format>");
    // A rate that is not whole keeps its fraction in the text.
    EXPECT_NE(NDIFormatMetadata(44100.5).find("sample_rate=\"44100.5\""), std::string::npos);
    // A quote in the window caption must not end the attribute.
    EXPECT_EQ(NDISenderMetadata("Show \"A\" & <B>", "show.tvw", "2.1"),
              "<ndi_product long_name=\"Show &quot;A&quot; &amp; &lt;B&gt;\" short_name=\"Tarvo Send NDI\" "
              "manufacturer=\"Pendrakovist\" version=\"6.0.240701\" session=\"show.tvw\" model_name=\"2.1\" "
              "serial=\"\"/>");
    // Only the colon before the port turns into a dash; the dots, the brackets and the name stay
    // as they are.
    EXPECT_EQ(NDISourceItem("HOST (cam)", "192.168.0.7:5961"), "HOST (cam) 192.168.0.7-5961");
}

TEST(NDIAudioQueue, KeepsWhatFitsCountsTheRestAndClearsOnlyWhatCameBefore) {
    // With room for 8, the first push stores 6 samples, and the second stores 2 and counts the
    // other 4 as dropped.
    TNDIAudioQueue q(8);
    const float in[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(q.Push(in, 6), 6);
    EXPECT_EQ(q.Push(in, 6), 2);
    EXPECT_EQ(q.Dropped.load(), 4);
    float out[8] = {};
    EXPECT_EQ(q.Pop(out, 3), 3);
    EXPECT_EQ(out[2], 3);
    // Five samples are still waiting here: 4, 5, 6, 1, 2. Clearing discards those, but not what is
    // pushed before the reader next looks.
    q.Clear();
    EXPECT_EQ(q.Push(in + 4, 2), 2); // written after the clear: kept
    EXPECT_EQ(q.Count(), 2);
    // The notice of a clear is handed out once; asking again returns false until there is another
    // clear.
    EXPECT_TRUE(q.TakeCleared());
    EXPECT_FALSE(q.TakeCleared());
    EXPECT_EQ(q.Pop(out, 8), 2);
    EXPECT_EQ(out[0], 5);
    EXPECT_EQ(out[1], 6);
}

class NDI : public NDIBase {
  protected:
    void SetUp() override {
        NDIBase::SetUp();
        // Resetting also removes sources and senders left by an earlier test, and it has to happen
        // before a module opens the library.
        ASSERT_NE(Fake().reset, nullptr) << "the stand-in library did not open";
        Fake().reset(1);
        UseLibrary(TARVO_FAKE_NDI);
    }
};

TEST_F(NDI, SourcesAreListedWithColonsAsDashes) {
    Fake().add_source("HOST (cam)", "192.168.0.7:5961");
    auto* cam = Camera();
    EXPECT_TRUE(Traced("NDI Lib Version is fake 1.0"));
    AwaitListing(cam);
    ASSERT_EQ(cam->DevicesLB->Count(), 1);
    EXPECT_EQ(cam->DevicesLB->Items()[0], "HOST (cam) 192.168.0.7-5961");
    EXPECT_EQ(cam->CamerasList->EVT->GetText(), "HOST (cam) 192.168.0.7-5961");
    EXPECT_TRUE(Traced("NDI Network sources found : 1"));
    EXPECT_TRUE(Traced("NDI source 1. HOST (cam) : 192.168.0.7:5961"));
    // The only item is the current one: it is selected.
    EXPECT_TRUE(cam->active.load());
}

TEST_F(NDI, SentFramesArriveInTheChosenFormatWithTheirColours) {
    auto* send = Sender("Loop A", 2);
    auto* cam = Camera();
    Connect(cam, "Loop A");
    char meta[2048] = {};
    Fake().receiver_metadata("Loop A", meta, sizeof meta - 1);
    EXPECT_EQ(std::string(meta), NDIFormatMetadata(48000));
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix.
    EXPECT_EQ(Sent("Loop A").Metadata.rfind("<ndi_product long_name=\"", 0), 0u);
    EXPECT_NE(Sent("Loop A").Metadata.find(" session=\"test.pat\" "), std::string::npos);

    const auto halves = [](int32_t W) {
        return [W](int32_t x, int32_t) { return x < W / 2 ? Px(250, 10, 0) : Px(0, 20, 240); };
    };
    struct TCase {
        int32_t W, H;
        bool Halves;
    };
    // The receiver must show 640 x 480 in each case: unchanged, scaled down from 1280 x 720, or
    // relaid from 480 x 640.
    for (const TCase c : {TCase{640, 480, true}, TCase{1280, 720, true}, TCase{480, 640, false}}) {
        SCOPED_TRACE(std::to_string(c.W) + " x " + std::to_string(c.H));
        // Taken before sending, since the frame may arrive before Run returns.
        const int64_t before = cam->FramesReceived;
        // 480 x 640: the same pixel count, sent as they lie (the first half of the
        // pixels green, the rest white).
        TuFrame* in = c.Halves ? Frame(c.W, c.H, halves(c.W)) : Frame(c.W, c.H, [&](int32_t, int32_t y) {
            return y < c.H / 2 ? Px(0, 200, 0) : Px(255, 255, 255);
        });
        Run(send, {in});
        ASSERT_TRUE(Eventually([&] { return cam->FramesReceived > before; }));
        TuFrame* out = Shown(cam);
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(out->Width(), 640);
        ASSERT_EQ(out->Height(), 480);
        if (c.Halves) {
            // Columns 10 and 630 lie far from the colour change in the middle, so blending there
            // by the scaling cannot disturb them.
            EXPECT_PRED2(SamePixel, out->GetPixelNoCheck(10, 240), Px(250, 10, 0))
                << Show(out->GetPixelNoCheck(10, 240));
            EXPECT_PRED2(SamePixel, out->GetPixelNoCheck(630, 240), Px(0, 20, 240));
        } else {
            EXPECT_PRED2(SamePixel, out->GetPixelNoCheck(5, 100), Px(0, 200, 0));
            EXPECT_PRED2(SamePixel, out->GetPixelNoCheck(5, 400), Px(255, 255, 255));
        }
    }
    EXPECT_EQ(cam->OutWidthFader->EVT->GetValue(), 640);
    EXPECT_EQ(cam->OutHeightFader->EVT->GetValue(), 480);
    // The rate is 30000 / 1001, about 29.97 frames a second.
    EXPECT_NEAR(cam->FpsFader->EVT->GetValue(), 29.97, 0.005);
    EXPECT_EQ(Sent("Loop A").Video, 3);
}

TEST_F(NDI, PaddedLinesAreReadAtTheirStrideAndHugeFramesRefused) {
    Fake().add_source("Pad (x)", "10.0.0.1:1");
    auto* cam = Camera();
    Connect(cam, "Pad (x)");
    // 3 x 2 pixels, B G R A, each line padded by 8 bytes of 0x77.
    std::vector<unsigned char> px(20 * 2, 0x77);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            unsigned char* p = px.data() + y * 20 + x * 4;
            p[0] = uint8_t(10 * x), p[1] = uint8_t(100 + y), p[2] = 200, p[3] = 255;
        }
    // The bytes go in as B, G, R, A, so the expected pixel below names them in reverse, with red
    // 200 throughout.
    Fake().push_video("Pad (x)", 3, 2, 20, px.data(), 25, 1);
    ASSERT_TRUE(Eventually([&] { return cam->FramesReceived == 1; }));
    TuFrame* out = Shown(cam);
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(out->Width(), 3);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_PRED2(SamePixel, out->GetPixelNoCheck(x, y), Px(200, uint8_t(100 + y), uint8_t(10 * x)))
                << x << "," << y << " " << Show(out->GetPixelNoCheck(x, y));
    EXPECT_NEAR(cam->FpsFader->EVT->GetValue(), 25, 1e-6);
    // 9000 columns exceed what the camera accepts. The frame must be counted as refused, with the
    // received count left at 1.
    std::vector<unsigned char> wide(size_t(9000) * 4 * 2, 1);
    Fake().push_video("Pad (x)", 9000, 2, 9000 * 4, wide.data(), 25, 0);
    ASSERT_TRUE(Eventually([&] { return cam->FramesRefused == 1; }));
    EXPECT_EQ(cam->FramesReceived.load(), 1);
    Fake().push_metadata("Pad (x)", "<hello/>");
    EXPECT_TRUE(Eventually([&] {
        // The line is written by another thread, so the list is searched under its lock; the lock
        // is released between the polls, or that thread could never write.
        std::lock_guard g(TracedLinesLock());
        return Traced("Meta data received :<hello/>");
    }));
}

TEST_F(NDI, AudioIsResampledToTheEngineRateAndPrimedBeforeItPlays) {
    Fake().add_source("Sound (x)", "10.0.0.2:1");
    auto* cam = Camera();
    Connect(cam, "Sound (x)");
    ASSERT_EQ(cam->AudioOut.size(), 4u);
    EXPECT_LT(cam->findFaderIndexByCaption("out 5"), cam->findFaderIndexByCaption("audio buffer size"));
    // Six channels at 44.1 kHz, channel c holding (c + 1) / 10.
    const unsigned n = 1000;
    // Constant channels make the check independent of the resampling method: whatever the
    // interpolation, 0.1 stays 0.1. The camera has four outlets, so channels five and six are not
    // heard.
    std::vector<float> planar(6 * n);
    for (unsigned c = 0; c < 6; ++c)
        std::fill(planar.begin() + c * n, planar.begin() + (c + 1) * n, float(c + 1) / 10);
    const int32_t per = int32_t(std::lround(n * 48000.0 / 44100.0)); // 1088
    Fake().push_audio("Sound (x)", 44100, 6, n, planar.data());
    // The wait watches the last of the four queues, and the others are then checked at once, so
    // the channels must be filled in order.
    ASSERT_TRUE(Eventually([&] { return cam->AudioQueue[3]->Count() == per; }));
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(cam->AudioQueue[size_t(k)]->Count(), per) << k;
    // Below the 2048 samples of "audio buffer size": silence.
    cam->Process();
    // Silence is a tiny positive value here, not zero.
    EXPECT_FLOAT_EQ(cam->AudioOut[0]->EVT->Pvalue[0], 1e-10f);
    Fake().push_audio("Sound (x)", 44100, 6, n, planar.data());
    ASSERT_TRUE(Eventually([&] { return cam->AudioQueue[3]->Count() == 2 * per; }));
    int played = 0;
    for (int block = 0; block < 9; ++block) {
        cam->Process();
        // 0.05 lies between silence and the quietest channel, 0.1, so this counts the blocks that
        // carry sound.
        if (cam->AudioOut[0]->EVT->Pvalue[0] > 0.05f) ++played;
        for (int k = 0; k < 4; ++k) {
            ASSERT_EQ(cam->AudioOut[size_t(k)]->EVT->Flen, 256);
            // The ninth block is left out, as only 2176 - 2048 = 128 samples remain for it, too
            // few to fill 256.
            if (block < 8) {
                EXPECT_NEAR(cam->AudioOut[size_t(k)]->EVT->Pvalue[100], (k + 1) / 10.0, 1e-6);
            }
        }
    }
    // 2176 samples give eight blocks of 256; the ninth meets an underrun.
    EXPECT_EQ(played, 8);
    EXPECT_FLOAT_EQ(cam->AudioOut[0]->EVT->Pvalue[0], 1e-10f);
}

TEST_F(NDI, AudioIsSentWithFramesOrAloneInAudioOnlyMode) {
    struct TCase {
        int32_t Mode;
        bool Frames;
        long long Video, Samples;
    };
    // Mode 1 sends picture and sound, mode 2 sound alone and mode 0 the picture alone. Three
    // blocks of 256 give the 768 samples.
    for (const TCase c : {TCase{1, true, 1, 768}, TCase{2, false, 0, 768}, TCase{0, true, 1, 0}}) {
        SCOPED_TRACE("mode " + std::to_string(c.Mode));
        // A name per mode keeps the counters apart, since the earlier senders still exist while
        // the later ones run.
        const std::string name = "Sound " + std::to_string(c.Mode);
        auto* send = Sender(name, 2, c.Mode);
        // Jobs queued while the sender was set up are dropped, so that the pending count below
        // reflects the audio blocks alone.
        ClearQueues();
        for (int block = 0; block < 3; ++block) {
            for (TuVuMeter* in : send->AudioIn) {
                in->EVT->setLen(256);
                std::fill(in->EVT->Pvalue, in->EVT->Pvalue + 256, in == send->AudioIn[0] ? 0.25f : -0.5f);
            }
            send->Process();
        }
        // Audio only: each block wakes the job although no frame comes.
        EXPECT_EQ(Pending(qtVideo) > 0, c.Mode == 2);
        if (c.Frames)
            Run(send, {Frame(640, 480, Px(1, 2, 3))});
        else
            RunJob(send);
        const TSent s = Sent(name.c_str());
        EXPECT_EQ(s.Video, c.Video);
        EXPECT_EQ(s.Samples, c.Samples);
        if (c.Samples) {
            // The three blocks were collected and leave together as one audio frame when the job
            // runs.
            EXPECT_EQ(s.AudioFrames, 1);
            EXPECT_EQ(s.Channels, 2);
            EXPECT_EQ(s.Rate, 48000);
        }
    }
}

TEST_F(NDI, ACameraKeepsReceivingWhenAnotherSenderIsSwitchedOff) {
    auto* a = Sender("Loop A");
    auto* b = Sender("Loop B");
    auto* cam = Camera();
    Connect(cam, "Loop B");
    // Compared against its value now, since earlier teardowns may already have counted.
    const int destroys = Fake().destroys();
    // Through the switch, as a click changes it.
    a->Active->SetValue(0, false);
    // The switch takes effect through the main queue, so the sender is gone only after draining.
    Drain(qtMain);
    EXPECT_FALSE(a->IsSending());
    EXPECT_FALSE(Sent("Loop A").Exists);
    EXPECT_EQ(Fake().destroys(), destroys); // the library itself stays up
    Run(b, {Frame(640, 480, Px(9, 8, 7))});
    ASSERT_TRUE(Eventually([&] { return cam->FramesReceived == 1; }));
    // Switched on again, it is rebuilt under its current name.
    a->SourceName->SetTextValue("Loop C");
    a->Active->SetValue(1, false);
    Drain(qtMain);
    EXPECT_TRUE(a->IsSending());
    EXPECT_TRUE(Sent("Loop C").Exists);
}

TEST_F(NDI, ModulesDeletedWhileRunningReleaseTheirReceiverAndSender) {
    auto* send = Sender("Loop D");
    auto* cam = Camera();
    Connect(cam, "Loop D");
    std::atomic<bool> stop{false};
    // Frames keep coming while the camera goes.
    std::thread feeder;
    // Declared after the thread, so it is destroyed first. An assertion that fails returns early,
    // and destroying a thread that is still joinable would end the whole program; this stops and
    // joins it on that path too.
    struct TJoin {
        std::atomic<bool>& Stop;
        std::thread& T;
        ~TJoin() {
            Stop = true;
            if (T.joinable()) T.join();
        }
    } join{stop, feeder};
    feeder = std::thread([&] {
        std::vector<unsigned char> px(4 * 4 * 4, 50);
        while (!stop) {
            Fake().push_video("Loop D", 4, 4, 16, px.data(), 30, 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    // Several frames must have arrived, so the camera is deleted in the middle of live traffic.
    ASSERT_TRUE(Eventually([&] { return cam->FramesReceived > 3; }));
    // Taken out of Made before the delete, or TearDown would delete it again.
    Made.erase(std::find(Made.begin(), Made.end(), cam));
    delete cam;
    // Checked without waiting: the receiver must be gone by the time the destructor returns,
    // although frames are still being pushed.
    EXPECT_EQ(Fake().receivers("Loop D"), 0);
    stop = true;
    feeder.join();
    const int senders = Fake().senders();
    Made.erase(std::find(Made.begin(), Made.end(), send));
    send->StopVideoJobs();
    delete send; // "active" still on
    EXPECT_EQ(Fake().senders(), senders - 1);
}

} // namespace
} // namespace tarvo::testing
