/*
 * Two sound files are convolved in the background, and the result is written, played and saved
 * from a panel. Button presses arrive in CallBack; doProcess loads the sources on the main thread,
 * copies their channels into a TRun and starts FWorker on it. The worker fills Result, sets Done
 * and posts FinishRun to the main thread, which scales the samples, writes the temporary file and
 * plays it. FRun owns the run while the worker holds a bare pointer to it, so the thread must be
 * joined before FRun is released. Counter names the current result file, which doPlay and doSave
 * look up again.
 */
#include "app/mainform/uConvolverPanel.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "app/mainform/fMain.h"
#include "audio/dsp/uDspConvolution.h"
#include "audio/files/uAudioFile.h"
#include "audio/files/uFileWaveIn.h"
#include "audio/files/uWavePool.h"
#include "controls/standard/uButton.h"
#include "controls/standard/uFader.h"
#include "controls/standard/uListbox.h"
#include "core/base/uBasicUtils.h"
#include "core/files/uFiles.h"
#include "core/ini/uMemIniFile.h"
#include "core/model/uEVT.h"
#include "core/model/uGlobals.h"
#include "core/ini/uTranslate.h"
#include "core/model/uColors.h"
#include "app/mainform/uMainFormPanels.h"
#include "app/mainform/uMainFormState.h"
#include "platform/ui/uUiApplication.h"
#include "platform/ui/uUiDialogs.h"

namespace tarvo {

namespace {
const char* const AudioExtensions = "wav,aiff,aif,mp3,flac,bwf";

// The panel's saved state: its folders and choices. The section exists before
// the panel, so it looks the panel up when used.
class TConvolverSection : public TuStateSectionIntf {
  public:
    explicit TConvolverSection(TMainForm& AForm) : Form(AForm) {}
    void SaveSection(TuMemIniFile& AIni, const std::string& ASection) override {
        if (TuConvolverPanel* p = Panel()) p->SaveData(AIni, ASection);
    }
    void LoadSection(TuMemIniFile& AIni, const std::string& ASection) override {
        if (TuConvolverPanel* p = Panel()) p->LoadData(AIni, ASection);
    }
    TuConvolverPanel* Panel() const { return ConvolverPanelOf(Form); }
    TMainForm& Form;
};
} // namespace

// One run: the source channel pairs, and what the worker made of them.
struct TuConvolverPanel::TRun {
    // One entry per output channel: the samples of the first file, then those of the second.
    // Filled before the thread starts and not changed afterwards.
    std::vector<std::pair<std::vector<float>, std::vector<float>>> Pairs;
    // In the order of Pairs. A channel that failed or was cancelled may leave a partial entry, so
    // the contents count only when Ok is true.
    std::vector<std::vector<float>> Result;
    double Rate = 0;
    std::string FileName;
    // Set by StopRun and read in the worker's progress callback, so a cancel takes effect at the
    // next progress report, not at once.
    std::atomic<bool> Cancel{false};
    // Stored after Ok and Result, so a thread that reads true here also sees those two complete.
    std::atomic<bool> Done{false};
    bool Ok = false;
};

TuConvolverPanel::TuConvolverPanel(TuComponent* AOwner, TMainForm* AForm, float L, float T, float W, float H)
    : TuPanel(AOwner, L, T, W, H), Form(AForm) {
    SetCanShow(false);
    SetVisible(false);
    SetAutoSize(true);
    CanEditCommands = LongBoolTrue;
    dontDrawSelected = LongBoolTrue;
    SetBackColor(Palette(clg2));
    SetCaption(tarvo::Translate("caption_convolver"));
    FHelpKey = "convolver-panel";
    const TCallBackProc cb = MakeCallBack<&TuConvolverPanel::CallBack>(this);
    const float m = 2;
    const std::string audio = TarvoSettings.ApplicationPath + "/Contents/Resources/Medias/Audio";
    auto field = [&](const char* capt, float top, intptr_t id) {
        TuFader* f = TuFader::CreateTextField(this, capt, audio, m, top);
        f->SetWidth(400);
        f->CallBackProc = cb;
        f->CallBackID = id;
        return f;
    };
    auto list = [&](const char* capt, float top) {
        TuListBox* l = TuListBox::CreateListBox(this, capt, m, top, 400, 200, "");
        l->CallBackID = -1;
        return l;
    };
    auto button = [&](const char* capt, float top, intptr_t id) {
        TuButton* b = TuButton::CreateButton(this, capt, 400 + 8, top, false);
        b->CallBackProc = cb;
        b->CallBackID = id;
        return b;
    };
    dir1 = field("dir 1", 25, idConvolverDir1);
    list1 = list("list 1", 41);
    dir2 = field("dir 2", 265, idConvolverDir2);
    list2 = list("list 2", 281);
    Process = button("process", 25, idConvolverProcess);
    ProcessRnd = button("process rnd", 41, idConvolverProcessRnd);
    Save = button("save", 57, idConvolverSave);
    play = button("play", 80, idConvolverPlay);
    ListDir(audio, list1, list2);
    list1->Randomize();
    list2->Randomize();
    SetFloatingWindow(true);
}

TuConvolverPanel::~TuConvolverPanel() {
    BeforeDestruction();
    // The thread has to be joined before the members go: destroying a joinable std::thread ends
    // the program. The run is dropped without being written, so it adds no file to the list below.
    // Closures still queued find FAlive expired and leave the panel alone.
    StopRun();
    for (const std::string& f : FWritten) {
        // With an error_code, remove reports a file that is locked or already gone instead of
        // throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove(f, ec);
    }
}

void TuConvolverPanel::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    TuPanel::CallBack(Sender, Msg, WParam, LParam);
    if (LParam != 0) return;
    switch (WParam) {
    case idConvolverDir1: ListDir(dir1->EVT->GetText(), list1); break;
    case idConvolverDir2: ListDir(dir2->EVT->GetText(), list2); break;
    case idConvolverProcess:
        if (!processing) doProcess();
        break;
    case idConvolverProcessRnd:
        // Tested before the lists are touched, so a press during a run leaves the selection as it
        // is.
        if (!processing) {
            list1->Randomize();
            list2->Randomize();
            doProcess();
        }
        break;
    case idConvolverSave: doSave(); break;
    case idConvolverPlay: doPlay(); break;
    default: break;
    }
}

void TuConvolverPanel::ListDir(const std::string& ADir, TuListBox* AList, TuListBox* AAlso) {
    if (Form) Form->progress(tarvo::Translate("convolver panel list dir"), true, 3000);
    TStringList files;
    uFileFindAllFilesInDir(ADir, AudioExtensions, files, true, true);
    std::string ct;
    for (const std::string& f : files) {
        if (f.find(',') != std::string::npos) continue; // would split in the comma text
        ct += (ct.empty() ? "" : ",") + f;
    }
    AList->SetCommaText(ct);
    if (AAlso) AAlso->SetCommaText(ct);
}

// An index outside the list, such as -1 for no selection, gives an empty string, which doProcess
// treats as a source that did not load.
std::string TuConvolverPanel::SelectedFile(TuListBox* AList) const {
    const int32_t i = AList->getItemIndex();
    return i >= 0 && i < AList->Count() ? AList->Items()[size_t(i)] : std::string();
}

// The name follows Counter, which doProcess raises at the start of a run: the third run uses
// "convol3.wav". From that moment the earlier result is out of reach of doPlay and doSave, even if
// the new run fails, though its file stays until the panel is freed.
std::string TuConvolverPanel::GetRandomFilename() const {
    return TarvoSettings.TempPath + "convol" + std::to_string(Counter) + ".wav";
}

bool TuConvolverPanel::doProcess() {
    if (processing) return false;
    processing = true;
    ++Counter;
    auto run = std::make_unique<TRun>();
    try {
        std::unique_ptr<TuAudioFile> a(TuAudioFile::CreateForRead(nullptr, twmNone));
        std::unique_ptr<TuAudioFile> b(TuAudioFile::CreateForRead(nullptr, twmNone));
        std::string f1 = SelectedFile(list1), f2 = SelectedFile(list2);
        const bool l1 = !f1.empty() && a->LoadSampleInMemory(f1, false, false, true, nullptr) && a->theWave &&
                        a->theWave->location == 1;
        const bool l2 = !f2.empty() && b->LoadSampleInMemory(f2, false, false, true, nullptr) && b->theWave &&
                        b->theWave->location == 1;
        // Counter starts at 0 with the panel, so a file of the same name may be left from an
        // earlier session. Without this, a failed run could offer that old sound as its result.
        uFileDeleteFile(GetRandomFilename());
        const int32_t c1 = l1 ? a->NBChannels() : 0, c2 = l2 ? b->NBChannels() : 0;
        // Copies one channel, so that the worker does not depend on the two audio files, which are
        // freed at the end of this block. The length is the smaller of the buffer size and the
        // sample count, with a negative count taken as zero.
        auto chan = [](TuAudioFile& f, int32_t c) {
            const TDataArray& d = f.theWave->PCM[size_t(c)];
            const size_t n = std::min(d.size(), size_t(std::max<int64_t>(0, f.theWave->numSamples())));
            return std::vector<float>(d.begin(), d.begin() + std::ptrdiff_t(n));
        };
        // Mono and stereo sources are accepted; a source that did not load counts 0 channels and
        // fails here too, leaving Pairs empty.
        if (c1 >= 1 && c1 <= 2 && c2 >= 1 && c2 <= 2) {
            const int32_t out = std::max(c1, c2);
            // A mono file is paired with both channels of a stereo one. With c1 = 1 and c2 = 2,
            // out is 2 and the pairs are (a0, b0) and (a0, b1).
            for (int32_t c = 0; c < out; ++c)
                run->Pairs.emplace_back(chan(*a, std::min(c, c1 - 1)), chan(*b, std::min(c, c2 - 1)));
            run->Rate = a->SampleRate();
        }
    } catch (...) {
        // An exception between two channels would otherwise leave one pair behind, and a stereo
        // run would go on as mono.
        run->Pairs.clear();
    }
    if (run->Pairs.empty()) {
        processing = false;
        return false;
    }
    run->FileName = GetRandomFilename();
    if (Form) Form->progress(tarvo::Translate("trace_processing"), true, 3000);
    FRun = std::move(run);
    TRun* r = FRun.get();
    std::weak_ptr<bool> alive = FAlive;
    // Assigning to a thread that is still joinable would end the program. The test of processing
    // at the top prevents it, because FinishRun and StopRun join the old thread before they lower
    // the flag.
    FWorker = std::thread([this, r, alive] {
        try {
            const size_t n = r->Pairs.size();
            int32_t shown = -1; // the percent last posted: one post per change
            r->Ok = true;
            for (size_t c = 0; c < n && r->Ok; ++c) {
                auto& [x, h] = r->Pairs[c];
                std::vector<float> y;
                r->Ok = dsp::ConvolveArrays(x.data(), int32_t(x.size()), h.data(), int32_t(h.size()), y,
                                            [r, c, n, alive, &shown](int32_t pc) {
                                                // Progress over all channels: the second of two
                                                // channels (c = 1) at 50 percent gives (100 + 50) /
                                                // 2 = 75.
                                                const int32_t total = int32_t((c * 100 + size_t(pc)) / n);
                                                if (total == shown) return !r->Cancel.load();
                                                shown = total;
                                                QueueOnMainThread([alive, total] {
                                                    if (alive.expired()) return;
                                                    if (TMainForm* f = TheMainForm()) f->progresspc(float(total));
                                                });
                                                return !r->Cancel.load();
                                            });
                r->Result.push_back(std::move(y));
            }
        } catch (...) {
            r->Ok = false;
        }
        r->Done = true;
        // The closure may arrive late. If WaitForRun has already finished the run, FRun is null;
        // if a newer run has started, its Done is still false; in both cases nothing happens. The
        // alive test comes first because `this` may be gone by then.
        QueueOnMainThread([this, alive] {
            if (!alive.expired() && FRun && FRun->Done) FinishRun();
        });
    });
    return true;
}

// Blocks the main thread until the worker ends, so the worker must not wait for the main thread at
// any point; it posts its progress and its end instead.
bool TuConvolverPanel::WaitForRun() {
    if (!FRun) return false;
    if (FWorker.joinable()) FWorker.join();
    return FinishRun();
}

void TuConvolverPanel::StopRun() {
    if (FRun) FRun->Cancel = true;
    if (FWorker.joinable()) FWorker.join();
    FRun.reset();
    processing = false;
}

bool TuConvolverPanel::FinishRun() {
    if (!FRun) return false;
    if (FWorker.joinable()) FWorker.join();
    // Taken out of FRun before the writing, so a second call for the same run returns false
    // instead of writing and playing it again.
    std::unique_ptr<TRun> run = std::move(FRun);
    processing = false;
    bool written = false;
    try {
        if (run->Ok && !run->Result.empty() && !run->Result[0].empty()) {
            std::unique_ptr<TuAudioFile> r(TuAudioFile::CreateForWrite(nullptr, twmNone));
            TuWaveFile& w = *r->theWave;
            const size_t len = run->Result[0].size();
            const int32_t nch = int32_t(run->Result.size());
            for (int32_t c = 0; c < nch; ++c) {
                std::vector<float>& y = run->Result[size_t(c)];
                // The channels of one wave share a length, that of the first result: a shorter
                // channel is padded with silence, a longer one cut.
                y.resize(len, 0.0f);
                // Each channel is scaled by its own peak: with a peak of 4 its samples are divided
                // by 8 and the peak becomes 0.5. A silent channel has m = 0 and is left alone,
                // which avoids a division by zero.
                float m = 0;
                for (float v : y) m = std::max(m, std::fabs(v));
                // Half of full scale: the result keeps headroom.
                if (m > 0)
                    for (float& v : y) v /= 2 * m;
                w.PCM[size_t(c)].assign(y.begin(), y.end());
            }
            if (run->Rate > 0) w.waveFormat.data.nSamplesPerSec = uint32_t(std::lround(run->Rate));
            w.waveFormat.data.nChannels = uint16_t(nch);
            w.location = 1;
            w.SetNumSamples(int64_t(len)); // after the buffers, the location and the channels
            written = r->SaveToFile(run->FileName, nch, false);
            if (written) FWritten.push_back(run->FileName);
        }
    } catch (...) {
        written = false;
    }
    if (Form) Form->progresspc(0);
    // Finds the file just written because Counter has not moved since the run began: doProcess
    // raises it only when no run is under way.
    if (written) doPlay();
    return written;
}

void TuConvolverPanel::doPlay() {
    TuWavePoolIntf* player = Form ? Form->WavePool.get() : nullptr;
    if (!player) return;
    // Comes before the test for a file, so pressing "play" while a run is under way still stops
    // the sound of the previous one.
    player->StopPrelisten();
    const std::string f = GetRandomFilename();
    if (Counter > 0 && uFileExists(f)) player->StartPreListen(this, f, ConvolverPrelistenId);
}

void TuConvolverPanel::doSave() {
    try {
        const std::string result = GetRandomFilename();
        if (Counter <= 0 || !uFileExists(result)) return;
        std::string name = "convol " + GetDateTimeStamp("-", false) + ".wav";
        if (!UiDialogs::SavePanel(tarvo::Translate("caption_convolver"), TarvoSettings.LastSoundPath,
                                  "Audio files (*.wav)| *.wav", "wav", name))
            return;
        // Choosing the temporary file itself as the target ends here; the delete below would
        // otherwise remove the source before it is copied.
        if (name == result) return;
        uFileDeleteFile(name);
        if (uFileCopy(result, name, true) && Form) Form->progress(tarvo::Translate("trace_saved"), true, 3000);
    } catch (...) {
    }
}

void TuConvolverPanel::SaveData(TuMemIniFile& AIniFile, const std::string& nam) {
    TuPanel::SaveData(AIniFile, nam);
    // The key suffixes must stay the same as in LoadData, or a saved choice is no longer found.
    dir1->SaveData(AIniFile, nam + "DIR1");
    dir2->SaveData(AIniFile, nam + "DIR2");
    list1->SaveData(AIniFile, nam + "LIST1");
    list2->SaveData(AIniFile, nam + "LIST2");
}

void TuConvolverPanel::LoadData(TuMemIniFile& AIniFile, const std::string& nam) {
    TuPanel::LoadData(AIniFile, nam);
    dir1->LoadData(AIniFile, nam + "DIR1");
    dir2->LoadData(AIniFile, nam + "DIR2");
    list1->LoadData(AIniFile, nam + "LIST1");
    list2->LoadData(AIniFile, nam + "LIST2");
}

// Null as long as the form has no such panel, and also once the control has been freed while its
// holder remains; the state section then saves and loads nothing.
TuConvolverPanel* ConvolverPanelOf(TMainForm& AForm) {
    auto* i = dynamic_cast<TuControlPanelIntf*>(AForm.PanelNamed("ConvolverPanel"));
    auto* p = i ? dynamic_cast<TuConvolverPanel*>(i->Control) : nullptr;
    return p && IsLive(p) ? p : nullptr;
}

std::unique_ptr<TuPanelIntf> MakeConvolverPanel(TMainForm& AForm) {
    auto* p = new TuConvolverPanel(AForm.backPanel, &AForm, 0, 0, 490, 490);
    return std::make_unique<TuControlPanelIntf>(p, [] {});
}

std::unique_ptr<TuStateSectionIntf> MakeConvolverStateSection(TMainForm& AForm) {
    return std::make_unique<TConvolverSection>(AForm);
}

} // namespace tarvo
