/*
 * Turns a speed, a pitch and a mode into a run of the rubberband program and passes the resulting
 * file name to the owner panel. FillStretchSettings loads the parameters, the two Calculate
 * methods derive Speed, and Stretch either hands over the source at once or starts FWorker. The
 * worker stores its outcome in FRun and posts idStretchDone to the main queue, where CallBack runs
 * Finish, which joins the thread, checks the output and calls HandOver. A joinable FWorker is the
 * busy state, so it must be joined before another run can start.
 */
#include "modules/filelists/uAudioStretchPanel.h"

#include <cstdlib>
#include <unistd.h>

#include "audio/files/uAudioFile.h"
#include "controls/standard/uFader.h"
#include "core/files/uFiles.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "core/services/uMessages.h"
#include "core/services/uRealTimeThread.h"
#include "engine/synchro/TuSynchroPanel.h"

namespace tarvo {

namespace {

constexpr int32_t ProgressPeriodMs = 200;

std::string BundleRubberBand() {
    return TarvoSettings.ApplicationPath + "/Contents/Helpers/rubberband";
}

} // namespace

float MasterTempo() {
    TuSynchroPanel* s = MasterSynchro();
    // 120 also stands in when the synchro exists but has no tempo control yet.
    return s && s->TempoFader ? s->TempoFader->EVT->Pvalue[0] : 120.0f;
}

std::string RubberBandProgramPath() {
    return HelperProgramPath(TarvoSettings.ApplicationPath, "rubberband");
}

std::vector<std::string> RubberBandArguments(const std::string& ASrc, const std::string& ADest, float APC,
                                             float APitch, int32_t AMode) {
    // APC is a time ratio, the inverse of the speed, and AMode is the zero-based row of the mode
    // list. Speed 2, pitch 3 and mode 4 arrive as -t 0.5, -p 3 and -c 5.
    return {"-t", FormatSingleG15(APC),      "-p", FormatSingleG15(APitch),
            "-c", std::to_string(AMode + 1), ASrc, ADest};
}

TuAudioStretchPanel::TuAudioStretchPanel(TuComponent* AOwner, float L, float T, float W, float H)
    : TuPanel(AOwner, L, T, W, H) {
    SetCaption(tarvo::Translate("caption_stretch"));
    FHelpKey = "audio-stretch-panel";
}

TuAudioStretchPanel::~TuAudioStretchPanel() {
    // The worker is joined before the queue is emptied. In the other order it could still post a
    // message that points to the destroyed panel.
    StopWorker();
    if (TuMessagesHandler* h = MessagesHandler(qtMain)) h->DeleteAllMessages(this);
}

void TuAudioStretchPanel::StopWorker() {
    if (!FWorker.joinable()) return;
    // The flag asks the run to end early and also keeps the worker from posting idStretchDone; the
    // join then waits until the thread has left this object.
    if (FCancel) FCancel->store(true);
    FWorker.join();
}

void TuAudioStretchPanel::FillStretchSettings(const std::string& AFileName, double ATempo, double ADuration,
                                              double ASelection) {
    filename = AFileName;
    nbBeats = 8;
    Tempo = MasterTempo();
    originfilename = StretchedFileSourceName(filename);
    SetCaption(tarvo::Translate("caption_stretch") + " : " +
               uFileRemoveExt(uFileExtractName(originfilename)));
    const TWaveCaracteristics c = GetWaveFormat(originfilename);
    // ASelection scales the length: a 10 s source with 0.5 counts as 5 s in the speed
    // calculations.
    AudioFileLength = static_cast<float>(static_cast<double>(c.lengthsec) * ASelection);
    // Equal names mean that the file is a source and not a stretched copy, so there are no
    // parameters to read from its name and the neutral ones apply.
    if (filename == originfilename) {
        Pitch = 0;
        Speed = 1;
        StretchMode = 4;
        Tempo = static_cast<float>(ATempo);
        Duration = ADuration != 0 ? static_cast<float>(ADuration) : AudioFileLength;
        return;
    }
    TStretchParams p;
    ParseStretchedFileName(filename, p);
    Speed = p.Speed;
    Pitch = p.Pitch;
    StretchMode = p.Mode;
    nbBeats = p.Beats;
    Tempo = p.Tempo;
    // A duration of 0 counts as not given, and the length of the source takes its place.
    Duration = p.Duration != 0 ? p.Duration : AudioFileLength;
}

void TuAudioStretchPanel::EditSettingsDelayed() {
    // The message reaches this panel's CallBack, which passes it to TuPanel first; the switch
    // there has no case of its own for idEditSettings.
    if (TuMessagesHandler* h = MessagesHandler(qtMain))
        h->uPostMessage(this, this, MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this)),
                        MsgControl, idEditSettings, 0, 100);
}

void TuAudioStretchPanel::CalculatePCTempo() {
    if (AudioFileLength == 0) return;
    // 8 beats at 120 bpm last 4 s, so a 6 s source needs speed 1 / (4 / 6) = 1.5. With an unknown
    // length of 0 the old Speed stays.
    Speed = 1.0f / (static_cast<float>(nbBeats * 60) / Tempo / AudioFileLength);
}

void TuAudioStretchPanel::CalculatePCDuration() {
    if (Duration == 0) return;
    // A 6 s source that must last 4 s gets speed 1.5.
    Speed = AudioFileLength / Duration;
}

void TuAudioStretchPanel::HandOver() {
    // An owner that is not a TuPanel gets no call.
    if (auto* owner = dynamic_cast<TuPanel*>(Owner())) owner->ApplyStretch(newfilename);
}

void TuAudioStretchPanel::RevertToOrigin() {
    newfilename = originfilename;
    HandOver();
}

void TuAudioStretchPanel::Stretch() {
    // One stretch at a time, until its result has been handed over.
    if (Busy()) return;
    // Neutral parameters need no program: the source already is the result, and no copy is
    // written.
    if (Pitch == 0 && Speed == 1) {
        newfilename = originfilename;
        HandOver();
        return;
    }
    const TStretchParams p{Speed, Pitch, StretchMode, nbBeats, Tempo, Duration};
    newfilename = StretchedFileName(originfilename, p);
    // The size is in bytes, so a name with accented letters in UTF-8 reaches the limit with fewer
    // characters.
    if (uFileExtractName(newfilename).size() > MaxStretchedNameBytes) {
        TraceObjectContextMsg(this, "ProcessFile name too long", newfilename);
        newfilename = originfilename;
        HandOver();
        return;
    }
    const std::string program = RubberBandProgramPath();
    if (program.empty()) {
        TraceObjectContextMsg(this, "ProcessFile command tool not found", BundleRubberBand());
        newfilename = originfilename;
        HandOver();
        return;
    }
    if (const auto& progress = AudioFileServices().Progress)
        progress(tarvo::Translate("caption_audiofile_stretch") + " " + uFileExtractName(originfilename));
    std::vector<std::string> argv =
        RubberBandArguments(originfilename, newfilename, 1.0f / Speed, Pitch, StretchMode);
    argv.insert(argv.begin(), program);
    // A stale copy must not pass for this run's result.
    uFileDeleteFile(newfilename);
    // Each run gets its own flag, shared with the thread's closure, so a flag set for an earlier
    // run cannot cancel this one.
    FCancel = std::make_shared<std::atomic<bool>>(false);
    FWorker = std::thread([this, argv, cancel = FCancel] {
        // The ticker is local to the worker's function, so it lives as long as the run and ends
        // with it, after a cancelled run too.
        TuRealTimeThread ticker(
            "ExecuteProcessAndWait",
            [](TuRealTimeThread*) {
                if (const auto& tick = AudioFileServices().ProgressTick) tick();
            },
            nullptr, ProgressPeriodMs, tpIDLE);
        // Written before the message is posted. Finish joins the thread before it reads FRun, so
        // no lock is needed.
        FRun = RunProgramCaptureErrors(argv, 5, cancel);
        if (cancel->load()) return;
        if (TuMessagesHandler* h = MessagesHandler(qtMain))
            h->uPostMessage(this, this, MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this)),
                            MsgControl, idStretchDone, 0, 0);
    });
}

void TuAudioStretchPanel::Finish() {
    // Destroying or assigning to a joinable std::thread terminates the program, so the join must
    // come before a later Stretch can assign FWorker.
    if (FWorker.joinable()) FWorker.join();
    if (const auto& pc = AudioFileServices().ProgressPercent) pc(100);
    // An empty file counts as no output, even when the program reports success.
    const bool made = uFileExists(newfilename) && uFileGetSize(newfilename) > 0;
    if (!FRun.Succeeded() || !made) {
        // The cases go from the earliest failure to the latest: a program that never started has
        // no signal or exit status to report.
        const std::string why = !FRun.Started          ? FRun.StartError
                                : FRun.Signal          ? "signal " + std::to_string(FRun.Signal)
                                : FRun.ExitStatus != 0 ? "exit status " + std::to_string(FRun.ExitStatus)
                                                       : "no output";
        TraceError("rubberband " + originfilename + ": " + why +
                       (FRun.ErrorHead.empty() ? "" : " " + FRun.ErrorHead),
                   true);
        if (!made || !FRun.Succeeded()) {
            // A partial copy is removed, since its name would present it as a finished stretch
            // with these parameters.
            uFileDeleteFile(newfilename);
            newfilename = originfilename;
        }
    }
    HandOver();
}

void TuAudioStretchPanel::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    TuPanel::CallBack(Sender, Msg, WParam, LParam);
    // The base class has already handled the message and may have destroyed the panel. Stretch
    // posts idStretchDone with LParam 0, so it passes this test.
    if (LParam != 0 || IsDestroyed()) return;
    switch (WParam) {
    case idStretchApplyManually:
        Stretch();
        break;
    case idStretchBackToOriginal:
        RevertToOrigin();
        break;
    case idStretchCalcTempo:
        CalculatePCTempo();
        break;
    case idStretchApplySynchronized:
        // Speed is worked out first because Stretch reads only Speed and does not derive it from
        // the beats and the tempo.
        CalculatePCTempo();
        Stretch();
        break;
    case idStretchCalcDuration:
        CalculatePCDuration();
        break;
    case idStretchApplyDuration:
        CalculatePCDuration();
        Stretch();
        break;
    case idStretchDone:
        Finish();
        break;
    default:
        break;
    }
}

void TuAudioStretchPanel::CreateSettings() {
    TuPanel::CreateSettings();
    const int32_t t = AddSettingsTab("tab_properties");
    const TCallBackProc own = MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this));
    auto tr = [](const char* k) { return tarvo::Translate(k); };
    AddLineCaption(t, tr("caption_stretch"), 0);
    // The row number is the stored mode: row 4, the default, is "monophonic instrumental". It also
    // goes into the names of stretched copies, so reordering the entries would change what
    // existing names mean.
    AddLineComboBox(
        t, &StretchMode, tr("caption_stretch_mode"),
        "piano,smooth,multi timbral texture,percussion with stable notes,monophonic instrumental,solo "
        "percussion");
    AddLineCaption(t, tr("caption_manually"), 0);
    AddLineFloat(t, &Speed, tr("caption_speed"), 1, "x", 0.01f, 16, 1, "%.3f");
    AddLineFloat(t, &Pitch, tr("caption_pitch"), 0, "halftone", -48, 48, 0, "%.3f");
    AddLineButton(t, tr("cmd_apply_manually"), own, idStretchApplyManually);
    AddLineCaption(t, tr("caption_synchronized"), 0);
    AddLineInteger(t, &nbBeats, tr("caption_nb_beats"), 1, 256, 0, "beat", 8);
    // These limits hold only without a master tempo control; otherwise the line takes the range of
    // that control.
    float tmin = 20, tmax = 300;
    if (TuSynchroPanel* s = MasterSynchro(); s && s->TempoFader) {
        tmin = s->TempoFader->EVT->FMin;
        tmax = s->TempoFader->EVT->FMax;
    }
    AddLineFloatValue(t, &Tempo, tr("tempo"), tmin, tmax, "bpm", "%.1f", 120);
    AddLineButton(t, tr("cmd_apply_synchronized"), own, idStretchApplySynchronized);
    AddLineCaption(t, tr("caption_duration"), 0);
    AddLineFloatValue(t, &Duration, tr("duration"), 1, 2147483648.0f, "s", "%.2f", 10);
    AddLineButton(t, tr("cmd_apply_duration"), own, idStretchApplyDuration);
    AddLineCaption(t, tr("caption_original"), 0);
    AddLineAsyncButton(t, tr("cmd_back_to_original"), own, idStretchBackToOriginal);
}

} // namespace tarvo
