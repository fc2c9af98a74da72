/*
 * Turns a network stream or file into frames on a module's outlet, using one worker thread per
 * module. Control callbacks raise flags and wake the worker; its step opens the stream if asked,
 * decodes up to one picture, scales and letterboxes it, and leaves it in FLatest. Process runs on
 * the engine side, moves that pack into FShown and publishes it with the current dimmer. The two
 * modules differ in their controls and in the overrides that supply address, format, transport and
 * stall handling. Their controls must exist before StartWorker, and StopWorker must run before
 * they go.
 */
#include "modules/video/pgVideoStream.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "controls/standard/uButton.h"
#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "core/base/uBasicUtils.h"
#include "core/base/uPolicies.h"
#include "core/base/uStringsUtils.h"
#include "core/log/uTrace.h"
#include "core/model/uLockers.h"
#include "core/services/uRealTimeThread.h"
#include "engine/commands/uCommandFiles.h"
#include "engine/commands/uFolderConsent.h"
#include "engine/modules/uModuleOwner.h"
#include "modules/video/pgVideo.h"
#include "modules/video/uFFmpegBinding.h"
#include "modules/video/uVideoPlayerPanel.h"
#include "primitives/uFramePool.h"
#include "primitives/uFrameScale.h"

namespace tarvo {

namespace {

// CallBack receives these ids in WParam. Controls with the same effect share one, so a reconnect
// button needs no branch of its own.
enum : intptr_t {
    idFlowChanged = 696336,
    idTraceDevices = 696337,
    idSizeReduction = 720390,
    idIPAddress = 40976,
    idUseTcp = 40977,
};

// The patch's stop countdown at its last block (as the video player reads it).
constexpr float LastBlockBeforeStop = 1.0f / 3.0f;

} // namespace

// ---- Addresses ----

bool StreamAddressAllowed(const std::string& AAddress, std::string& AReason) {
    const std::string a = TrimControls(AAddress);
    if (a.empty()) {
        AReason = "empty address";
        return false;
    }
    const size_t sep = a.find("://");
    // Without "://", a colon past index 1 marks a protocol: "concat:a" has it at 6 and is refused.
    // A drive letter has it at 1 and passes as a path, as does a path that starts with a slash and
    // holds a colon later on.
    const size_t colon = a.find(':');
    // "concat:", "data:", "subfile:" ... name no host and may read anything.
    if (sep == std::string::npos && colon != std::string::npos && colon > 1 && a[0] != '/') {
        AReason = "protocol refused: " + LowerCaseASCII(a.substr(0, colon));
        return false;
    }
    std::string path;
    if (sep != std::string::npos) {
        // Everything before "://" counts as the scheme, so a nested form such as "concat:http"
        // matches no whitelist entry and is refused.
        const std::string scheme = LowerCaseASCII(a.substr(0, sep));
        if (scheme != "file") {
            for (const std::string& p : SplitCommaText(StreamProtocolWhitelist, false))
                if (p == scheme && p != "file") return true;
            AReason = "protocol refused: " + scheme;
            return false;
        }
        path = a.substr(sep + 3);
    } else
        path = a;
    if (!ConsentToFileFolder(CommandAbsolutePath(path), TFileFrom::Patch)) {
        AReason = "the file is outside the allowed folders";
        return false;
    }
    return true;
}

std::string MaskStreamCredentials(const std::string& AAddress) {
    const size_t sep = AAddress.find("://");
    if (sep == std::string::npos) return AAddress;
    const size_t hostStart = sep + 3;
    const size_t hostEnd = std::min(AAddress.find('/', hostStart), AAddress.size());
    // The search runs backwards from the end of the host part, so an '@' inside the password is
    // masked too and one in the path is ignored. For "u:p@cam/1" after a 7-character scheme, '@'
    // is at 10 and '/' at 14: the first 7 characters stay, followed by "****@cam/1".
    const size_t at = AAddress.rfind('@', hostEnd == std::string::npos ? AAddress.size() : hostEnd);
    if (at == std::string::npos || at < hostStart) return AAddress;
    return AAddress.substr(0, hostStart) + "****@" + AAddress.substr(at + 1);
}

// ---- Base ----

TpgVideo_Stream_Base::~TpgVideo_Stream_Base() {
    // The worker uses the decoder and FLatest, so it has to be joined before either is released.
    // Derived destructors have already called this; the second call finds a null thread and
    // deletes nothing.
    StopWorker();
    FDecoder.Close();
    TuFramePoolNew* pool = LeasingFramePool();
    FLatest.Release(pool, this);
    FShown.Release(pool, this);
}

void TpgVideo_Stream_Base::StopWorker() {
    // The flag and the interrupt come before the join: the flag ends the attempt loop in
    // WorkerStep and the wait for the opening lock, the interrupt addresses a decoder call in
    // progress. Joining first would wait for the step to run its full course.
    FStopping = true;
    FDecoder.Interrupt();
    delete VideoThreader; // joins a running step
    VideoThreader = nullptr;
}

void TpgVideo_Stream_Base::StartWorker(const char* AName) {
    // Once: a rebuild of the controls keeps the worker (a second one would outlive the module).
    if (VideoThreader) return;
    VideoThreader = new TuRealTimeThread(
        AName, [this](TuRealTimeThread*) { WorkerStep(); }, this, 16, tpMedium);
}

void TpgVideo_Stream_Base::ForgetControl(const TuFader* AControl) {
    // Process tests this pointer before use, so clearing it here is what keeps a removed control
    // from being touched.
    if (AControl == playing) playing = nullptr;
    TpgImage_Player_Base::ForgetControl(AControl);
}

void TpgVideo_Stream_Base::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    TpgImage_Player_Base::CallBack(Sender, Msg, WParam, LParam);
    if (LParam != 0 || WParam != idSizeReduction) return;
    // The index is stored before the flag is raised, so a worker that sees the flag also finds the
    // new index. The stream is not reopened for this.
    if (SizeReductionComboBox) SizeReductionIndex = SizeReductionComboBox->getItemIndex();
    SizeReductionChanged = true;
    WakeWorker();
}

void TpgVideo_Stream_Base::Reconnect() {
    // The flag is raised before the wake, otherwise the woken step could find nothing to do.
    // Several requests made before that step merge into one opening.
    flowChanged = true;
    WakeWorker();
}

void TpgVideo_Stream_Base::WakeWorker() {
    // Before StartWorker there is nothing to wake; the flags stay raised and the first working
    // step picks them up.
    if (VideoThreader) VideoThreader->Restart();
}

bool TpgVideo_Stream_Base::OpenStream() {
    const std::string address = TrimControls(AddressText());
    const std::string format = FormatText();
    const bool tcp = UseTcp();
    // One opening at a time in the whole program; a stop never waits for it.
    TLoadVideoGuard lock(FStopping);
    if (!lock.Held()) return false;
    // The old stream is closed before the new address is even checked, so a refused or failed
    // opening leaves the module without a stream, not on the previous one.
    FDecoder.Close();
    videoloaded = false;
    {
        // A picture of the old stream still waiting here is dropped, so Process cannot publish it
        // after the switch. FShown is left alone because it belongs to the engine side.
        std::lock_guard<std::mutex> g(FLatestLock);
        FLatest.Release(MainFramePool(), this);
        FHasLatest = false;
    }
    // Stamped before the attempt, so failed openings count for the stall delay too. An empty
    // address stops here: it closes the stream with no error and is not counted in Opens.
    lastReconnectTime = int64_t(GetElapsedMs());
    if (address.empty()) return false;
    ++Opens;
    const std::string shown = MaskStreamCredentials(address);
    std::string reason;
    if (!StreamAddressAllowed(address, reason)) {
        TraceErrorModule("Could not open source file", "name : " + shown + " (" + reason + ")");
        return false;
    }
    TStreamOptions options;
    // "none" is the list's entry for no forced format, which the decoder options express as an
    // empty string.
    options.Format = format == "none" ? "" : format;
    options.Tcp = tcp;
    options.ProtocolWhitelist = StreamProtocolWhitelist;
    std::string error, missing;
    const bool opened = FDecoder.OpenStream(address, options, error, missing);
    // Reported whether or not the opening succeeded, since a missing format does not by itself
    // make it fail here.
    if (!missing.empty()) TraceWarningModule("stream format unavailable", missing);
    if (!opened) {
        // The address is added for one error only, recognised by its exact text; changing that
        // text in the decoder would drop the name from the trace.
        TraceErrorModule(TracedDecoderError(error),
                         error == "could not open source file" ? "name : " + shown : "");
        return false;
    }
    // OutWidth and OutHeight are settled first and then given to the decoder. PushPicture
    // allocates its frames from the same two values, so both sides must agree before the first
    // picture is scaled.
    doSizeReductionChanged(FDecoder.Info().width, FDecoder.Info().height);
    FDecoder.SetOutputSize(OutWidth, OutHeight);
    // Stamped again so the stall delay runs from the end of the opening: one that took 12 s does
    // not use up 12 of the 30 s.
    lastReconnectTime = int64_t(GetElapsedMs());
    videoloaded = true;
    return true;
}

void TpgVideo_Stream_Base::WorkerStep() {
    // These returns come before any flag is consumed, so a request made while the module is off or
    // the patch is loading stays pending and is served by a later step.
    if (FStopping.load() || (OnOff && !OnOff->IsOn()) || !FFmpegCalls()) return;
    if (TuModuleOwner* patch = Patch(); patch && patch->loading()) return;
    // The flag is cleared even when no stream is open; nothing is lost, because OpenStream works
    // out the output size itself.
    if (SizeReductionChanged.exchange(false) && FDecoder.IsOpen()) {
        doSizeReductionChanged(FDecoder.Info().width, FDecoder.Info().height);
        FDecoder.SetOutputSize(OutWidth, OutHeight);
    }
    // Cleared before the opening starts, so a change made during a long opening raises it again
    // and causes another one at the next step.
    if (flowChanged.exchange(false)) OpenStream();
    if (!FDecoder.IsOpen()) return;
    int32_t reads = 0;
    // One picture ends the step. Otherwise up to 100 decoder steps are tried, and reads counts
    // those that gave neither a picture nor an end.
    for (int32_t attempt = 0; attempt < 100 && !FStopping.load(); ++attempt) {
        const TuVideoFileDecoder::TStep step = FDecoder.Step();
        if (step == TuVideoFileDecoder::stPicture) {
            PushPicture();
            return;
        }
        if (step == TuVideoFileDecoder::stExit || step == TuVideoFileDecoder::stEof) break;
        ++reads;
    }
    OnStall(reads);
}

void TpgVideo_Stream_Base::PushPicture() {
    TuFramePoolNew* pool = LeasingFramePool();
    if (!pool) return;
    BitMapFramePack pack;
    pack.original = pool->getNewFramePermanent(this, OutWidth, OutHeight);
    // The row length is in bytes, four per pixel: a frame 720 wide has rows of 2880.
    if (!pack.original || !FDecoder.ScalePicture(reinterpret_cast<uint8_t*>(pack.original->Data()),
                                                 pack.original->Width() * 4)) {
        pack.Release(pool, this);
        return;
    }
    pack.original->HasAlpha = false;
    // The fader is rounded and acts as a switch on the policy's aspect type: type 2 with the fader
    // at 1 gives 2, at 0 gives 0 and no letterboxing. A missing fader counts as 1. If boxing
    // fails, the unboxed picture is used.
    const int32_t aspect =
        int32_t(VideoPolicy.VideoAspectRatio) *
        int32_t(std::nearbyint(FitAspectRatioToMain ? FitAspectRatioToMain->EVT->GetValue() : 1));
    pack.afterAspectRatio = pack.original;
    if (aspect >= 1)
        if (TuFrame* boxed = LetterboxFrameToAspectType(this, pack.original, aspect, true))
            pack.afterAspectRatio = boxed;
    BitMapFramePack old;
    {
        // Only the swap is done under the lock, because Process skips its turn when it finds it
        // taken. A picture the engine never collected is in old and is released afterwards, so the
        // newest one wins.
        std::lock_guard<std::mutex> g(FLatestLock);
        old = FLatest;
        FLatest = pack;
        FHasLatest = true;
    }
    old.Release(pool, this);
    ++Pictures;
}

void TpgVideo_Stream_Base::TakeLatest(BitMapFramePack& APack) {
    std::unique_lock<std::mutex> g(FLatestLock, std::try_to_lock);
    if (!g.owns_lock() || !FHasLatest) return; // the worker is handing one over: the next block takes it
    APack = FLatest;
    // Ownership moves to the caller. If the pack stayed here, the worker's next swap would release
    // a frame that is on the outlet.
    FLatest = BitMapFramePack{};
    FHasLatest = false;
}

void TpgVideo_Stream_Base::Process() {
    TuModuleOwner* patch = Patch();
    const bool off = (OnOff && !OnOff->IsOn()) || (patch && patch->PatchJustActivated()) ||
                     (patch && patch->GetAboutToStopCoeff() == LastBlockBeforeStop);
    if (off) {
        // The outlet is emptied but FShown keeps its pack, so a module that keeps its last frame
        // can send it again once it is back on.
        if (BitMapFrameOut) BitMapFrameOut->EVT->setLen(0);
        ThumbNail = nullptr;
        if (playing) playing->SetValueNoCallBack(0);
        return;
    }
    BitMapFramePack pack;
    TakeLatest(pack);
    TuFramePoolNew* pool = LeasingFramePool();
    // The fade and the fader multiply: 0.5 and 0.8 give 0.4. The factor is stored on the frame and
    // the pixels stay as they are.
    const float dimmer = GetGridFadeCoeff(gfmAll) * (DimmerFader ? DimmerFader->EVT->GetValue() : 1.0f);
    if (pack.afterAspectRatio) {
        // The frame replaced stays valid downstream for its lease.
        FShown.Release(pool, this);
        FShown = pack;
        FShown.afterAspectRatio->Dimmer = dimmer;
        if (BitMapFrameOut) BitMapFrameOut->EVT->SetBitmapPointer(FShown.afterAspectRatio);
        ThumbNail = FShown.afterAspectRatio;
        if (OutWidthFader) OutWidthFader->SetValueNoCallBack(float(FShown.afterAspectRatio->Width()));
        if (OutHeightFader) OutHeightFader->SetValueNoCallBack(float(FShown.afterAspectRatio->Height()));
    } else if (KeepsLastFrame() && FShown.afterAspectRatio && BitMapFrameOut && pool) {
        // A camera that drops frames keeps its last picture, sent again each
        // block: the same frame, or a new one when the dimmer moved.
        TuFrame* shown = FShown.afterAspectRatio;
        if (TuFrame* out = ResendWithDimmer(*pool, shown, dimmer, true)) {
            if (out != shown) {
                // The new frame takes the place in the pack. If the replaced one is the original,
                // the pack still holds it and frees it later; a boxed or earlier dimmed frame has
                // no other holder and must be released here.
                FShown.afterAspectRatio = out;
                ThumbNail = out;
                // The one replaced stays valid downstream for its lease.
                if (shown != FShown.original) pool->ReleaseFrame(shown, this);
            }
            BitMapFrameOut->EVT->SetBitmapPointer(out);
        }
    }
    // Applies only while nothing has been shown yet. After a first picture, a failed reconnection
    // leaves the outlet as it was.
    if (!videoloaded.load() && !FShown.afterAspectRatio && BitMapFrameOut) BitMapFrameOut->EVT->setLen(0);
    // Follows the outlet, not the connection, so it stays on while a kept frame is being sent.
    if (playing && BitMapFrameOut) playing->SetValueNoCallBack(BitMapFrameOut->EVT->Flen >= 3 ? 1 : 0);
}

// ---- Player Flow ----

void TpgVideo_Player_Flow::CreateControls() {
    CreateControlLocation();
    CreateOnOff();
    InputFormatComboBox = TuListBox::CreateComboBox(this, "stream format", 0, 0,
                                                    "none,dshow,qtkit,avfoundation,vfwcap,mpg,yuv2,mjpeg,"
                                                    "mpeg,mp4,mp3,avi,mov,wmv,vob,libx264,h264,rtp,rtsp,"
                                                    "matroska,webm,v4l2,lavfi");
    registerControl(InputFormatComboBox, true, false, true);
    SetSeparator(InputFormatComboBox, true, "stream");
    InputFormatComboBox->CallBackID = idFlowChanged;
    // Selects "none" without a callback, so building the controls does not itself request an
    // opening.
    InputFormatComboBox->ForceItemIndexNoCallBack(0);
    LongFileName = TuFader::CreateTextField(this, "stream", "http://192.168.1.20:8080/video", 0, 0);
    registerControl(LongFileName, true, false, true);
    LongFileName->CallBackID = idFlowChanged;
    ReconnectBtn = TuButton::CreateButton(this, "reconnect", 0, 0, false);
    registerControl(ReconnectBtn, true, false, true);
    ReconnectBtn->CallBackID = idFlowChanged;
    TraceAllDevicesBtn = TuButton::CreateButton(this, "trace all devices", 0, 0, false);
    registerControl(TraceAllDevicesBtn, true, false, true);
    TraceAllDevicesBtn->CallBackID = idTraceDevices;
    BitMapFrameOut = TuFader::CreateBitMapFader(this, "video out", 0, 0);
    registerControl(BitMapFrameOut, false, true, true);
    SetSeparator(BitMapFrameOut, true, "video out");
    BitMapFrameOut->EVT->setLen(0);
    CreateDimmerFader(0);
    CreateSizeReductionComboBox();
    CreateSizeOutFader();
    CreateEndListControls(false, false);

    CreatePlayerPanel(TToolBarSet{tbsMinimize, tbsEnable});
    if (const TFFmpegCalls* F = FFmpegCalls()) F->avformat_network_init();
    // Comes last, since the worker's first step may read the controls made above and open a
    // stream, which needs the network initialised.
    StartWorker("VideoPlayerIPThread");
}

void TpgVideo_Player_Flow::ForgetControl(const TuFader* AControl) {
    if (AControl == InputFormatComboBox) InputFormatComboBox = nullptr;
    if (AControl == ReconnectBtn) ReconnectBtn = nullptr;
    if (AControl == TraceAllDevicesBtn) TraceAllDevicesBtn = nullptr;
    TpgVideo_Stream_Base::ForgetControl(AControl);
}

std::string TpgVideo_Player_Flow::AddressText() const {
    return LongFileName ? LongFileName->EVT->GetText() : "";
}

std::string TpgVideo_Player_Flow::FormatText() const {
    return InputFormatComboBox ? InputFormatComboBox->GetSelectedText() : "none";
}

void TpgVideo_Player_Flow::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    TpgVideo_Stream_Base::CallBack(Sender, Msg, WParam, LParam);
    if (LParam != 0) return;
    if (WParam == idFlowChanged) Reconnect();
    if (WParam == idTraceDevices) traceCameraNames();
}

void TpgVideo_Player_Flow::traceCameraNames() {
    const TFFmpegCalls* F = FFmpegCalls();
    if (!F) return;
    // Holds the iteration state; it must start null to list from the first format, and the call
    // returns null after the last.
    void* opaque = nullptr;
    while (const AVInputFormat* f = F->av_demuxer_iterate(&opaque))
        TraceToPanel(std::string(f->name ? f->name : "") + "--" + (f->long_name ? f->long_name : ""), false,
                     tmTraceOnly);
}

// ---- IP Camera ----

void TpgVideo_IP_Camera::CreateControls() {
    CreateControlLocation();
    CreateOnOff();
    BitMapFrameOut = TuFader::CreateBitMapFader(this, "video out", 0, 0);
    registerControl(BitMapFrameOut, false, true, true);
    SetSeparator(BitMapFrameOut, true, "video out");
    BitMapFrameOut->EVT->setLen(0);
    // A sample address without credentials.
    IPAddress = TuFader::CreateTextField(this, "IP address", "rtsp://192.168.1.64:554/stream1", 0, 0);
    registerControl(IPAddress, true, false, true);
    SetSeparator(IPAddress, true, "global");
    IPAddress->CallBackID = idIPAddress;
    useTCP = TuSwitch::CreateRightLed(this, "use TCP", 0, 0);
    registerControl(useTCP, true, false, true);
    useTCP->CallBackID = idUseTcp;
    ReConnectButton = TuButton::CreateButton(this, "reconnect", 0, 0, false);
    registerControl(ReConnectButton, true, false, true);
    // Shares the TCP switch's id, as both just ask for a reopening with the current settings.
    ReConnectButton->CallBackID = idUseTcp;
    CreateDimmerFader(0);
    SetSeparator(DimmerFader, true, "global");
    CreateSizeReductionComboBox();
    CreateSizeOutFader();
    playing = TuSwitch::CreateActivityLed(this, "is playing", 0, 0);
    registerControl(playing, false, true, true);
    CreateEndListControls(false, true);

    CreatePlayerPanel(TToolBarSet{});
    if (const TFFmpegCalls* F = FFmpegCalls()) F->avformat_network_init();
    StartWorker("VideoPlayerThread");
}

void TpgVideo_IP_Camera::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    TpgVideo_Stream_Base::CallBack(Sender, Msg, WParam, LParam);
    if (LParam == 0 && (WParam == idIPAddress || WParam == idUseTcp)) Reconnect();
}

void TpgVideo_IP_Camera::ForgetControl(const TuFader* AControl) {
    if (AControl == IPAddress) IPAddress = nullptr;
    if (AControl == useTCP) useTCP = nullptr;
    if (AControl == ReConnectButton) ReConnectButton = nullptr;
    TpgVideo_Stream_Base::ForgetControl(AControl);
}

std::string TpgVideo_IP_Camera::AddressText() const {
    return IPAddress ? IPAddress->EVT->GetText() : "";
}

bool TpgVideo_IP_Camera::UseTcp() const {
    return useTCP && useTCP->EVT->GetValue() == 1.0f;
}

void TpgVideo_IP_Camera::OnStall(int32_t AReads) {
    // A stalled camera is reconnected at most once every 30 s.
    if (AReads > 4 && GetElapsedMs() - double(lastReconnectTime) > 30000) flowChanged = true;
}

void VideoStreamKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgVideo_Player_Flow>(Out, {553, "TpgVideo_Player_Flow", "Player Flow", "Video"});
    AddKind<TpgVideo_IP_Camera>(Out, {671, "TpgVideo_IP_Camera", "IP Camera", "Video"});
}

} // namespace tarvo
