/*
 * Connects the patch to NDI network video in both directions. The camera module lists sources on
 * one thread, hands the list over by message, and lets a selection start a connection on a second
 * thread. That thread copies pictures to the outlet and pushes sound into per-channel queues,
 * which Process empties block by block. The sender works the other way round: Process pushes inlet
 * audio into queues, and the video job sends it along with the converted pictures. TNDIAudioQueue
 * joins the threads without a lock, with one pushing side and one popping side. Connections follow
 * a generation number, so a new selection ends the running one.
 */
#include "modules/video/pgVideoNDI.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "controls/standard/uButton.h"
#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "core/base/uPolicies.h"
#include "core/base/uStringsUtils.h"
#include "core/files/uFiles.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/model/uGlobals.h"
#include "core/model/uLockers.h"
#include "core/model/uMix.h"
#include "core/services/uMessages.h"
#include "core/services/uRealTimeThread.h"
#include "core/startup/uInitTarvo.h"
#include "engine/modules/uModuleIds.h"
#include "engine/modules/uModuleOwner.h"
#include "engine/modules/uVideoJobPool.h"
#include "modules/operators/pgAudioModule.h"
#include "primitives/uFramePool.h"

namespace tarvo {

namespace {

enum : intptr_t { idSources = 2579, idRefresh = 2580, idBufferSize = 2581, idListed = 2582 };
enum : intptr_t { idFormat = 2579 };

// Samples per channel. The camera's buffer slider stops at 8191, so the fill level that Process
// waits for fits in the queue.
constexpr int32_t AudioQueueSize = 8192;
constexpr int32_t CameraChannels = 4;
// Also bounds how long the receive loop takes to notice that it must stop.
constexpr uint32_t CaptureTimeoutMs = 20;
constexpr uint32_t FindTimeoutMs = 2000;
// With 2000 ms for an attempt, a listing can take about 12 s.
constexpr int32_t FindAttempts = 6;
// Larger pictures are refused. At the limit a picture takes 8192 * 4320 * 4 = 141557760 bytes,
// which still fits in 32 bits.
constexpr uint32_t MaxFrameWidth = 8192, MaxFrameHeight = 4320;
constexpr float SilenceValue = 1e-10f;

void Silence(TEVT& E, int32_t ALength) {
    E.setLen(ALength);
    std::fill(E.Pvalue, E.Pvalue + ALength, SilenceValue);
}

// AFormat must take the int first and then up to two strings. A format with just %d works too,
// since surplus arguments are ignored. Text beyond 1023 characters is cut.
std::string Format(const char* AFormat, int32_t A, const std::string& B = "", const std::string& C = "") {
    char buf[1024];
    std::snprintf(buf, sizeof buf, AFormat, A, B.c_str(), C.c_str());
    return buf;
}

void Trace(const std::string& S) {
    TraceToPanel(S, false, tmTraceAndLog);
}

int32_t EngineRate() {
    return int32_t(std::lround(double(TarvoSettings.SampleRate)));
}

// The library when it opened and initialised; the error otherwise.
const TNDIApi* SetUpLibrary(const TuModule& M) {
    const TNDIApi* a = NDILibrary().Api();
    if (!a) {
        M.TraceErrorModule("NDI Cannot initialize.", "");
        return nullptr;
    }
    Trace("NDI Lib Version is " + NDILibrary().Version());
    return a;
}

} // namespace

// ---- TNDIAudioQueue -------------------------------------------------------------

int32_t TNDIAudioQueue::Push(const float* AData, int32_t ACount) {
    if (ACount <= 0) return 0;
    const uint64_t w = FWrite.load(std::memory_order_relaxed);
    const uint64_t r = FRead.load(std::memory_order_acquire);
    const int32_t room = Capacity() - int32_t(w - r);
    const int32_t n = std::clamp(ACount, 0, room);
    for (int32_t i = 0; i < n; ++i)
        FData[size_t((w + uint64_t(i)) % FData.size())] = AData[i];
    // Stored after the copy and with release order, so a consumer that sees the new total also
    // sees the samples behind it.
    FWrite.store(w + uint64_t(n), std::memory_order_release);
    // When the queue is full the newest samples are lost; unread ones are not overwritten.
    if (n < ACount) Dropped += ACount - n;
    return n;
}

// Asks for a clear and leaves FRead alone, because the consumer owns it. With 5000 written and
// 3000 read, the mark becomes 5000, and the next Count moves the read position there. Samples
// pushed after the mark survive, but the room is not regained until that Count.
void TNDIAudioQueue::Clear() {
    FMark.store(FWrite.load(std::memory_order_acquire), std::memory_order_release);
}

// Consumer side, and not a plain getter: it carries out a pending clear before counting. The
// exchange takes the mark away, so one request is applied once.
int32_t TNDIAudioQueue::Count() {
    uint64_t r = FRead.load(std::memory_order_relaxed);
    const uint64_t m = FMark.exchange(NoMark, std::memory_order_acq_rel);
    if (m != NoMark) {
        // The consumer may have read past the mark before it was stored. Going back to it would
        // play old samples again.
        if (m > r) FRead.store(r = m, std::memory_order_release);
        FCleared = true;
    }
    return int32_t(FWrite.load(std::memory_order_acquire) - r);
}

int32_t TNDIAudioQueue::Pop(float* AData, int32_t ACount) {
    const int32_t n = std::clamp(ACount, 0, Count());
    // Loaded after Count has run, since a pending clear there may have moved the read position.
    const uint64_t r = FRead.load(std::memory_order_relaxed);
    for (int32_t i = 0; i < n; ++i)
        AData[i] = FData[size_t((r + uint64_t(i)) % FData.size())];
    // Hands the slots back to the producer, so it must follow the copy.
    FRead.store(r + uint64_t(n), std::memory_order_release);
    return n;
}

// ---- TpgVideo_NDI_Camera -----------------------------------------------------------

TpgVideo_NDI_Camera::~TpgVideo_NDI_Camera() {
    // Raised before the joins, as the lister and the receive loop both test it. The lister tests
    // it between attempts, so the join can last for one find timeout of 2 s.
    FStopping = true;
    active = false;
    if (FLister.joinable()) FLister.join();
    delete std::exchange(VideoThreader, nullptr); // joins a running cycle, which ends its receiver
    if (VideoOut) {
        TPatchLock lock(*this);
        VideoOut->EVT->setLen(0);
    }
    // The lister calls into the finder, so the finder goes after that thread has been joined.
    if (pNDI_find && FApi && FApi->find_destroy) FApi->find_destroy(pNDI_find);
    pNDI_find = nullptr;
    if (TuFramePoolNew* pool = MainFramePool()) pool->GarbageCollector(this);
}

// Builds the controls on each call; the first call goes on to make the queues, the finder and the
// receive thread, and then starts a listing.
void TpgVideo_NDI_Camera::CreateControls() {
    // Coloured as the video modules, and the video engine is started if it is not running yet.
    FModuleBackColor = Palette(static_cast<TColorSet>(VideoModuleColorIndex));
    SetBackColor(FModuleBackColor);
    VerifyVideoActive();
    CreateOnOff();
    DevicesLB = TuListBox::CreateListBox(this, "sources", 0, 0, 200, 200, "");
    registerControl(DevicesLB, true, false, true);
    SetSeparator(DevicesLB, true, "sources");
    DevicesLB->CallBackID = idSources;
    DevicesLB->ForceItemIndexNoCallBack(0);
    CamerasList = TuFader::CreateTextField(this, "cameras list", "", 0, 0);
    registerControl(CamerasList, false, true, true);
    CamerasList->DontNeedSave = LongBoolTrue;
    RefreshList = TuButton::CreateButton(this, "refresh list", 0, 0, false);
    registerControl(RefreshList, true, false, true);
    RefreshList->CallBackID = idRefresh;
    AudioOut.clear();
    for (int32_t k = 1; k <= CameraChannels; ++k) {
        TuVuMeter* m = CreateAudioJack(*this, "out " + std::to_string(k + 1), false);
        if (k == 1) SetSeparator(m, true, "audio out");
        AudioOut.push_back(m);
    }
    audioBufferSize = TuFader::CreateIntSlider(this, "audio buffer size", 0, 0, "samples");
    registerControl(audioBufferSize, true, false, false);
    // The lower limit is one audio block, because Process needs at least that much queued to fill
    // an output.
    audioBufferSize->SetMinMax(float(std::max<int32_t>(TarvoSettings.BLOC, 1)), 8191);
    audioBufferSize->LogScale = lsLog;
    audioBufferSize->SetValueNoCallBack(2048);
    audioBufferSize->DefaultValue = 2048;
    audioBufferSize->CallBackID = idBufferSize;
    VideoOut = TuFader::CreateBitMapFader(this, "video out", 0, 0);
    registerControl(VideoOut, false, true, true);
    SetSeparator(VideoOut, true, "video out");
    VideoOut->EVT->setLen(0);
    for (TuFader** f : {&OutWidthFader, &OutHeightFader}) {
        *f = TuFader::CreateIntValue(this, f == &OutWidthFader ? "width" : "height", 0, 0, "pix");
        registerControl(*f, false, true, true);
        (*f)->EVT->MinMaxNoLimit = LongBoolTrue;
        (*f)->DontNeedSave = LongBoolTrue;
    }
    SetSeparator(OutWidthFader, true, "video settings");
    FpsFader = TuFader::CreateFloatValue(this, "fps", 0, 0, "", "%.2f");
    registerControl(FpsFader, false, true, true);
    FpsFader->EVT->MinMaxNoLimit = LongBoolTrue;
    FpsFader->SetEditEnabled(false);
    FpsFader->SetValueNoCallBack(0);

    // The queues, the finder and the receiver are made once: a rebuild of the
    // controls keeps them (the receiver reads the queues, and a second one
    // would outlive the module).
    if (VideoThreader) return;
    AudioQueue.clear();
    DeMuxBuffer.clear();
    // Index k means the same channel in AudioOut, AudioQueue, DeMuxBuffer and audioReady.
    for (int32_t k = 0; k < CameraChannels; ++k) {
        AudioQueue.push_back(std::make_unique<TNDIAudioQueue>(AudioQueueSize));
        DeMuxBuffer.emplace_back(nullptr, AudioQueueSize);
    }

    // Set before the thread exists, because ReceiveCycle reads it there.
    FApi = SetUpLibrary(*this);
    if (FApi && FApi->find_create) {
        TNDIlib_find_create d;
        d.show_local_sources = 1;
        d.p_groups = "";
        d.p_extra_ips = nullptr;
        pNDI_find = FApi->find_create(&d);
    }
    // The module carries on without a finder: ListSources returns false, the source list stays
    // empty, and no connection is made.
    if (!pNDI_find) TraceErrorModule("NDI Can't Create finder", "");
    VideoThreader = new TuRealTimeThread(
        "VideoNDIThreadPThread",
        [this](TuRealTimeThread* T) {
            // Read again on each run, so a change of the video speed takes effect without a new
            // thread. The period is kept at 1 or more.
            T->TimeOut = uint32_t(std::max<int32_t>(VideoPolicy.VideoSpeedMS, 1));
            TuModuleOwner* p = Patch();
            TuModuleOwner* root = p ? p->getRootPatch() : nullptr;
            // Nothing is received while the patch is still loading; the next period tries again.
            if (root && root->loading()) return;
            ReceiveCycle();
        },
        this, 1000, tpMedium);
    // Returns at once; the result comes back later through CallBack as idListed.
    ListSources();
}

// Nulls the module's pointers to AControl, which is why the other methods test their controls
// before use.
void TpgVideo_NDI_Camera::ForgetControl(const TuFader* AControl) {
    for (TuFader** f :
         {&CamerasList, &VideoOut, &FpsFader, &OutWidthFader, &OutHeightFader, &audioBufferSize})
        if (*f == AControl) *f = nullptr;
    if (AControl == RefreshList) RefreshList = nullptr;
    if (AControl == DevicesLB) DevicesLB = nullptr;
    // The entry is nulled and not erased, so the remaining outputs keep the index of their queue.
    for (TuVuMeter*& m : AudioOut)
        if (m == AControl) m = nullptr;
    TuModule::ForgetControl(AControl);
}

void TpgVideo_NDI_Camera::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (LParam != 0) {
        TuModule::CallBack(Sender, Msg, WParam, LParam);
        return;
    }
    switch (WParam) {
    case idRefresh:
        ListSources();
        break;
    case idSources:
        SelectSource();
        break;
    case idBufferSize:
        if (audioBufferSize) FBufferSize = int32_t(std::lround(audioBufferSize->EVT->GetValue()));
        // Emptying the queues makes Process prime again, now up to the new size.
        ResetAudio();
        break;
    case idListed:
        Listed();
        break;
    case idOnOffChanged: {
        // The base class handles the switch first, and before the lock is taken, so its code does
        // not run under FListLock.
        TuModule::CallBack(Sender, Msg, WParam, LParam);
        std::lock_guard<std::mutex> g(FListLock);
        // Switching off needs no Restart: the receive loop tests the switch and leaves after its
        // current capture.
        active = OnOff && OnOff->IsOn() && !FSources.empty();
        if (active && VideoThreader) VideoThreader->Restart();
        break;
    }
    default:
        TuModule::CallBack(Sender, Msg, WParam, LParam);
        break;
    }
}

void TpgVideo_NDI_Camera::SetBlocSize(int32_t ABlocSize) {
    TuModule::SetBlocSize(ABlocSize);
    if (audioBufferSize) audioBufferSize->SetMinMax(float(std::max(ABlocSize, 1)), 8191);
}

// Starts a listing on its own thread, one at a time: a refresh during a running one returns false.
bool TpgVideo_NDI_Camera::ListSources() {
    // The exchange stands last, so the busy flag is not raised when an earlier test fails.
    // Otherwise it would stay up with no thread to lower it.
    if (!pNDI_find || !FApi || !FApi->find_get_sources || FListing.exchange(true)) return false;
    // A finished thread is still joinable, and assigning over a joinable std::thread ends the
    // program.
    if (FLister.joinable()) FLister.join();
    FLister = std::thread([this] { ListerBody(); });
    return true;
}

// Runs on FLister and touches no control. It asks the finder up to six times, as sources may take
// a while to show up, and passes on the last list it got.
void TpgVideo_NDI_Camera::ListerBody() {
    std::vector<std::pair<std::string, std::string>> found;
    try {
        for (int32_t attempt = 1; attempt <= FindAttempts && !FStopping; ++attempt) {
            uint32_t count = 0;
            const TNDIlib_source* s = FApi->find_get_sources(pNDI_find, &count, FindTimeoutMs);
            // A null list ends the search but keeps what the previous attempt found.
            if (!s) break;
            // An attempt returns the full list, so adding to the old one would give duplicates.
            found.clear();
            Trace(Format("NDI Network sources found : %d", int32_t(count)));
            for (uint32_t j = 0; j < count; ++j) {
                // Copied into strings, since the library owns its list and may replace it at the
                // next find call.
                const std::string name = s[j].p_ndi_name ? s[j].p_ndi_name : "";
                const std::string url = s[j].p_url_address ? s[j].p_url_address : "";
                Trace(Format("NDI source %d. %s : %s", int32_t(j + 1), name, url));
                found.emplace_back(name, url);
            }
        }
    } catch (const std::exception& e) {
        // An exception that left the thread would end the program. What was found before it is
        // still handed over below.
        TraceExceptionProc("TpgVideo_NDI_Camera.ListNDICamera", e);
    }
    {
        std::lock_guard<std::mutex> g(FListLock);
        FFound = std::move(found);
    }
    // The controls are the main thread's: the result goes there.
    if (TuMessagesHandler* h = MessagesHandler(qtMain); h && !FStopping)
        h->uPostMessage(this, this, MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this)),
                        MsgControl, idListed, 0, 0);
    // Lowered last, when the result has been stored and posted. A new listing may start from here
    // on, and it joins this thread first.
    FListing = false;
}

// Takes over the list that ListerBody left. The items are added in the order of FSources, so an
// index in the list box is also an index there; SelectSource relies on this.
void TpgVideo_NDI_Camera::Listed() {
    std::vector<std::string> items;
    {
        std::lock_guard<std::mutex> g(FListLock);
        FSources = FFound;
        for (const auto& [name, url] : FSources)
            items.push_back(NDISourceItem(name, url));
    }
    const std::string text = JoinCommaText(items, true);
    if (DevicesLB) {
        // The current item stays where it was (the first while none was), within the new list.
        const int32_t at = std::max(DevicesLB->getItemIndex(), 0);
        DevicesLB->SetCommaText(text);
        // If item 3 was current and the new list has 2 items, min(3, 1) selects item 1.
        if (!items.empty()) DevicesLB->ForceItemIndexNoCallBack(std::min(at, int32_t(items.size()) - 1));
    }
    if (CamerasList) CamerasList->SetTextValue(text);
    // Takes FListLock itself, so it must run after the block above has released it. It also raises
    // the generation, so a refresh reconnects even if the same source stays selected.
    SelectSource();
}

std::vector<std::pair<std::string, std::string>> TpgVideo_NDI_Camera::Sources() const {
    std::lock_guard<std::mutex> g(FListLock);
    return FSources;
}

// Copies the chosen name and address for the receive thread, which then needs just FSelLock. Where
// both locks are held, FListLock comes first; keep that order to avoid a deadlock.
void TpgVideo_NDI_Camera::SelectSource() {
    const int32_t i = DevicesLB ? DevicesLB->getItemIndex() : -1;
    std::lock_guard<std::mutex> l(FListLock);
    std::lock_guard<std::mutex> g(FSelLock);
    // A running connection ends at its next capture: it watches the generation.
    active = false;
    // Raised even when nothing valid is selected, so that the old connection ends in that case
    // too.
    ++FSelGen;
    // Covers a missing list box, which gives -1, and an index beyond a list that has become
    // shorter.
    FHasSel = i >= 0 && i < int32_t(FSources.size());
    if (!FHasSel) return;
    FSelName = FSources[size_t(i)].first;
    FSelUrl = FSources[size_t(i)].second;
    active = true;
    if (VideoThreader) VideoThreader->Restart(); // connects now, not at the next period
}

// Tested before connecting and again before each capture, so any one of these conditions turning
// false ends the connection.
bool TpgVideo_NDI_Camera::ReceivingAllowed() const {
    TuModuleOwner* p = const_cast<TpgVideo_NDI_Camera*>(this)->Patch();
    return !FStopping && active && OnOff && OnOff->IsOn() && p && p->PatchIsRunning();
}

// Leaves marks and moves no samples, so both CallBack and the receive thread may call it. Process
// drops the samples at its next Count.
void TpgVideo_NDI_Camera::ResetAudio() {
    for (auto& q : AudioQueue)
        q->Clear();
}

// One call is one whole connection. It returns when receiving is no longer allowed or another
// source is selected, and the thread's next run connects again if it may.
void TpgVideo_NDI_Camera::ReceiveCycle() {
    const TNDIApi* a = FApi;
    // These three entries are required. The other receiver calls are tested where they are used
    // and left out when the library lacks them.
    if (!a || !a->recv_create2 || !a->recv_capture || !a->recv_destroy || !ReceivingAllowed()) return;
    std::string name, url;
    uint64_t gen = 0;
    {
        std::lock_guard<std::mutex> g(FSelLock);
        if (!FHasSel) return;
        // Name, address and generation are taken under one lock, so they belong to the same
        // selection. The copies must outlive recv_create2, which gets pointers into them.
        name = FSelName, url = FSelUrl, gen = FSelGen;
    }
    TNDIlib_recv_create d;
    d.source_to_connect_to.p_ndi_name = name.c_str();
    d.source_to_connect_to.p_url_address = url.c_str();
    d.color_format = NDIlib_recv_color_format_BGRA_BGRA;
    d.bandwidth = 100;
    d.allow_video_fields = 1;
    d.p_ndi_recv_name = nullptr;
    void* recv = a->recv_create2(&d);
    if (!recv) {
        TraceErrorModule("NDI Cannot Create the receiver.", "");
        return;
    }
    ++Connections;
    std::string format = NDIFormatMetadata(double(TarvoSettings.SampleRate));
    TNDIlib_metadata_frame meta;
    meta.length = uint32_t(format.size());
    meta.timecode = NDIlib_send_timecode_synthesize;
    meta.p_data = format.data();
    if (a->recv_add_connection_metadata) a->recv_add_connection_metadata(recv, &meta);
    TNDIlib_tally tally;
    // Tells the source that its picture is on program.
    tally.on_program = 1;
    tally.on_preview = 0;
    if (a->recv_set_tally) a->recv_set_tally(recv, &tally);

    FLoopGen = gen;
    // If the generation goes from 4 to 5, this loop, started with 4, ends after its current
    // capture, and the next cycle connects with 5.
    while (ReceivingAllowed() && FSelGen == gen) {
        TNDIlib_video_frame v;
        TNDIlib_audio_frame au;
        TNDIlib_metadata_frame m;
        // Fills the one structure that matches the returned type. That data stays the library's
        // and goes back through the matching free call.
        const TNDIlib_frame_type_e type = a->recv_capture(recv, &v, &au, &m, CaptureTimeoutMs);
        // The last frame stays on the outlet between pictures: its lease is
        // renewed at every capture (at most 20 ms apart), long before it runs out.
        if (type != NDIlib_frame_type_video && frame)
            if (TuFramePoolNew* pool = LeasingFramePool()) pool->ReserveFrame(this, frame, FrameDefaultLeaseMs);
        switch (type) {
        case NDIlib_frame_type_none:
            // No data within the timeout: the last picture is put on the outlet again.
            if (frame && VideoOut) {
                TPatchLock lock(*this);
                VideoOut->EVT->SetBitmapPointer(frame);
            }
            break;
        case NDIlib_frame_type_video:
            ReceiveVideo(v);
            // Allowed here because ReceiveVideo has copied the pixels into a pool frame.
            if (a->recv_free_video) a->recv_free_video(recv, &v);
            break;
        case NDIlib_frame_type_audio:
            Demultiplex(au);
            if (a->recv_free_audio) a->recv_free_audio(recv, &au);
            break;
        case NDIlib_frame_type_metadata:
            Trace("Meta data received :" + std::string(m.p_data ? m.p_data : ""));
            if (a->recv_free_metadata) a->recv_free_metadata(recv, &m);
            break;
        default:
            break;
        }
    }
    a->recv_destroy(recv);
    FLoopGen = 0;
    // Keeps the end of this source's sound from playing at the start of the next connection.
    ResetAudio();
    if (VideoOut) {
        TPatchLock lock(*this);
        VideoOut->EVT->setLen(0);
    }
    // Without this the next connection would renew the lease of the old picture and show it again.
    frame = nullptr;
}

// Copies the picture into a pool frame and puts that on the outlet. An empty picture, or a pool
// with no free frame, leaves the previous one showing.
void TpgVideo_NDI_Camera::ReceiveVideo(const TNDIlib_video_frame& V) {
    TuFramePoolNew* pool = LeasingFramePool();
    if (!pool || !VideoOut || !V.p_data || V.xres == 0 || V.yres == 0) return;
    if (V.xres > MaxFrameWidth || V.yres > MaxFrameHeight) {
        ++FramesRefused;
        return;
    }
    const int32_t w = int32_t(V.xres), h = int32_t(V.yres);
    // Lines may be padded: each starts at its own stride.
    const size_t stride = V.line_stride_in_bytes >= V.xres * 4 ? V.line_stride_in_bytes : size_t(w) * 4;
    TuFrame* f = pool->getNewFrame(this, w, h);
    if (!f) return;
    TuPixel* d = f->GetData();
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* s = V.p_data + size_t(y) * stride;
        TuPixel* row = d + size_t(y) * size_t(w);
        for (int32_t x = 0; x < w; ++x) {
            // The library delivers the bytes as B, G, R, A, so red is at offset 2 and blue at 0.
            row[x].R = s[4 * x + 2];
            row[x].G = s[4 * x + 1];
            row[x].B = s[4 * x];
            row[x].A = s[4 * x + 3];
        }
    }
    f->HasAlpha = false;
    f->Dimmer = 1;
    {
        // One lock covers the picture, its size and its rate, so they change together.
        TPatchLock lock(*this);
        VideoOut->EVT->SetBitmapPointer(f);
        if (OutWidthFader) OutWidthFader->SetValueNoCallBack(float(w));
        if (OutHeightFader) OutHeightFader->SetValueNoCallBack(float(h));
        // The rate comes as a fraction: 30000 / 1001 shows 29.97, and a zero denominator shows 0.
        if (FpsFader)
            FpsFader->SetValueNoCallBack(
                V.frame_rate_D == 0 ? 0.0f : float(double(V.frame_rate_N) / V.frame_rate_D));
    }
    // Remembered so that ReceiveCycle can renew its lease and show it again between pictures.
    frame = f;
    ++FramesReceived;
}

// Splits a block of sound into the channel queues, at the engine's sample rate. Channels beyond
// the fourth are ignored; with fewer, the remaining queues get nothing and their outputs fall
// silent.
void TpgVideo_NDI_Camera::Demultiplex(const TNDIlib_audio_frame& A) {
    if (!A.p_data || A.no_samples == 0 || A.sample_rate == 0) return;
    const int32_t c = int32_t(std::min<uint32_t>(A.no_channels, CameraChannels));
    const int32_t n = int32_t(std::min<uint32_t>(A.no_samples, 1u << 20));
    const size_t stride =
        A.channel_stride_in_bytes >= A.no_samples * 4 ? A.channel_stride_in_bytes / 4 : size_t(n);
    const int32_t rate = EngineRate();
    // The channels lie one after another, not interleaved. With 1600 samples and a stride of 6400
    // bytes, or 1600 floats, channel 2 starts at float 3200.
    for (int32_t k = 0; k < c; ++k) {
        TEVT& ch = DeMuxBuffer[size_t(k)];
        ch.setLen(n);
        std::memcpy(ch.Pvalue, A.p_data + size_t(k) * stride, size_t(n) * sizeof(float));
        const TEVT* out = &ch;
        // From 44100 to 48000 the ratio is about 1.088, so 1024 samples become about 1115. The
        // channels can share EVTtmp because Push copies it before the next channel is converted.
        if (int32_t(A.sample_rate) != rate && rate > 0) {
            ResampleEVT(ch, EVTtmp, 0, float(double(rate) / double(A.sample_rate)));
            out = &EVTtmp;
        }
        AudioQueue[size_t(k)]->Push(out->Pvalue, out->Flen);
    }
}

// Consumer side of the queues. A channel stays silent until FBufferSize samples have gathered,
// then gives one block per call. That reserve absorbs uneven network delivery at the price of
// delay: 2048 samples at 48000 Hz are about 43 ms.
void TpgVideo_NDI_Camera::Process() {
    const int32_t b = TarvoSettings.BLOC;
    const int32_t need = FBufferSize;
    for (int32_t k = 0; k < CameraChannels && k < int32_t(AudioOut.size()); ++k) {
        TuVuMeter* m = AudioOut[size_t(k)];
        TNDIAudioQueue& q = *AudioQueue[size_t(k)];
        // Must come before TakeCleared, because Count is what carries out a clear and sets that
        // flag. It also runs for an output without a control, so the clear still takes place.
        const int32_t count = q.Count();
        if (q.TakeCleared()) audioReady[k] = false;
        if (!m) continue;
        TEVT& e = *m->EVT;
        if (!audioReady[k] && count < need) {
            Silence(e, b);
            continue;
        }
        audioReady[k] = true;
        // With 40 samples left and a block of 64, the output is silent and the 40 stay queued
        // until the level reaches FBufferSize again.
        if (count < b) {
            Silence(e, b);
            audioReady[k] = false; // an underrun primes again
            continue;
        }
        e.setLen(b);
        q.Pop(e.Pvalue, b);
    }
}

// ---- TpgVideo_NDI_Send ---------------------------------------------------------------

namespace {

// The values are the item positions of the "mode" box, so both must keep the same order.
enum : int32_t { modeVideo = 0, modeVideoAudio = 1, modeAudio = 2 };

struct TNDIVideoSizeRec {
    int32_t x, y;
};
// Indexed by the item of the "format" box; a change to one needs the same change in the other.
constexpr TNDIVideoSizeRec NDIFormats[] = {{1920, 1080}, {1280, 720}, {640, 480}};
// Room for 16384 floats, or 8192 for each of two channels, which is one full queue each.
constexpr int32_t SendAudioBytes = 65536;

} // namespace

TpgVideo_NDI_Send::~TpgVideo_NDI_Send() {
    // No job may run while the sender and this module's state go.
    StopVideoJobs();
    // The sender goes with the module even when "active" is still on.
    if (Active) Active->SetOFFValue();
    // Does nothing if switching off has already released the sender.
    ReleaseSender();
}

void TpgVideo_NDI_Send::AfterCreateControls() {
    AudioIn.clear();
    CreateAudioInlets(*this, AudioIn, 2, "in");
    if (!AudioIn.empty() && AudioIn[0]) SetSeparator(AudioIn[0], true, "audio");
    Active = TuSwitch::CreateRightLed(this, "active", 0, 0);
    registerControl(Active, true, false, true);
    SetSeparator(Active, true, "video properties");
    Active->CallBackID = idOnOffChanged;
    FormatCB = TuListBox::CreateComboBox(this, "format", 0, 0, "1920 x 1080,1280 x 720,640 x 480");
    registerControl(FormatCB, true, false, true);
    FormatCB->ForceItemIndexNoCallBack(0);
    FormatCB->CallBackID = idFormat;
    ModeCB = TuListBox::CreateComboBox(this, "mode", 0, 0, "video only,video & audio,audio only");
    registerControl(ModeCB, true, false, false);
    ModeCB->ForceItemIndexNoCallBack(0);
    SourceName = TuFader::CreateTextField(this, "name", "Video From Tarvo", 0, 0);
    registerControl(SourceName, true, false, true);
    AudioQueue.clear();
    for (int32_t k = 0; k < 2; ++k)
        AudioQueue.push_back(std::make_unique<TNDIAudioQueue>(AudioQueueSize));
    FApi = SetUpLibrary(*this);
}

void TpgVideo_NDI_Send::ForgetControl(const TuFader* AControl) {
    if (AControl == Active) Active = nullptr;
    if (AControl == SourceName) SourceName = nullptr;
    if (AControl == FormatCB) FormatCB = nullptr;
    if (AControl == ModeCB) ModeCB = nullptr;
    for (TuVuMeter*& m : AudioIn)
        if (m == AControl) m = nullptr;
    TpgVideo_Filter_Simple_10::ForgetControl(AControl);
}

// A missing box, or an index outside the three modes such as -1, counts as video only.
int32_t TpgVideo_NDI_Send::Mode() const {
    const int32_t m = ModeCB ? ModeCB->getItemIndex() : modeVideo;
    return m >= modeVideo && m <= modeAudio ? m : modeVideo;
}

void TpgVideo_NDI_Send::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    // Handled here alone; this message is not passed to the base class.
    if (LParam == 0 && WParam == idOnOffChanged) {
        Activate();
        return;
    }
    TpgVideo_Filter_Simple_10::CallBack(Sender, Msg, WParam, LParam);
}

// May be called repeatedly: with a sender already running, "on" changes nothing.
void TpgVideo_NDI_Send::Activate() {
    const bool on = Active && Active->IsOn();
    if (on && !pNDI_send) {
        CreateSender();
        // Process queues sound even while there is no sender, so what has gathered is dropped
        // before sending begins.
        for (auto& q : AudioQueue)
            q->Clear();
        // Set last, because doProcess tests it first: the sender and its buffers are complete by
        // then. If creation failed it stays false although the switch is on.
        IsActive = pNDI_send != nullptr;
    } else if (!on) {
        ReleaseSender();
    }
}

void TpgVideo_NDI_Send::CreateSender() {
    const TNDIApi* a = FApi;
    if (!a || !a->send_create || !a->send_destroy) return;
    const int32_t item = FormatCB ? FormatCB->getItemIndex() : 0;
    const TNDIVideoSizeRec size = NDIFormats[item >= 0 && item < 3 ? item : 0];
    // Kept in a member, since the description holds a pointer into it.
    FName = SourceName ? SourceName->EVT->GetText() : "";
    NDI_send_create_desc.p_ndi_name = FName.c_str();
    NDI_send_create_desc.p_groups = "";
    NDI_send_create_desc.clock_video = 1;
    NDI_send_create_desc.clock_audio = 0;
    pNDI_send = a->send_create(&NDI_send_create_desc);
    if (!pNDI_send) return;
    TuModuleOwner* p = Patch();
    TuModuleOwner* root = p ? p->getRootPatch() : nullptr;
    // Also a member, as the metadata frame points into it.
    p_connection_string =
        NDISenderMetadata(ApplicationTitle(), root ? uFileExtractName(root->GetFileName()) : "",
                          TarvoSettings.CurrentVersionInfo);
    NDI_connection_type.length = uint32_t(p_connection_string.size());
    NDI_connection_type.timecode = NDIlib_send_timecode_synthesize;
    NDI_connection_type.p_data = p_connection_string.data();
    if (a->send_add_connection_metadata) a->send_add_connection_metadata(pNDI_send, &NDI_connection_type);
    NDI_video_frame.xres = uint32_t(size.x);
    NDI_video_frame.yres = uint32_t(size.y);
    NDI_video_frame.FourCC = NDIlib_FourCC_BGRA;
    NDI_video_frame.frame_rate_N = 30000;
    NDI_video_frame.frame_rate_D = 1001;
    NDI_video_frame.picture_aspect_ratio = float(size.x) / float(size.y);
    NDI_video_frame.is_progressive = 0;
    NDI_video_frame.timecode = NDIlib_send_timecode_synthesize;
    NDI_video_frame.line_stride_in_bytes = uint32_t(size.x * 4);
    // Both buffers are sized for the chosen format here, before any job writes to them: 1920 x
    // 1080 takes 8294400 bytes each.
    for (auto& b : FVideoBuffers)
        b.assign(size_t(size.x) * size_t(size.y) * 4, 0);
    FNextBuffer = 0;
    NDI_video_frame.p_data = nullptr;
    FAudioBuffer.assign(SendAudioBytes / sizeof(float), 0);
    NDI_audio_frame.sample_rate = uint32_t(EngineRate());
    NDI_audio_frame.no_channels = 2;
    NDI_audio_frame.timecode = NDIlib_send_timecode_synthesize;
    NDI_audio_frame.p_data = FAudioBuffer.data();
}

// The order matters: stop new sends, wait for the running one, destroy the sender, then free the
// memory it was reading.
void TpgVideo_NDI_Send::ReleaseSender() {
    IsActive = false;
    if (!pNDI_send) return;
    // The job that may be sending ends before the sender and its buffers go.
    if (TuVideoJobs* j = Jobs()) {
        // Taken just to wait for a running job. It can be released at once, because a later job
        // finds IsActive false and returns.
        Lock(j->JobThreadLocker, this);
        UnLock(j->JobThreadLocker);
    }
    if (FApi && FApi->send_destroy) FApi->send_destroy(pNDI_send);
    pNDI_send = nullptr;
    // The swap gives the memory back; clear() would keep the capacity.
    for (auto& b : FVideoBuffers)
        std::vector<uint8_t>().swap(b);
    std::vector<float>().swap(FAudioBuffer);
    NDI_video_frame.p_data = nullptr;
    NDI_audio_frame.p_data = nullptr;
}

// Producer side of the sender's queues. It also copies the mode into FMode, so the video job need
// not read the control.
void TpgVideo_NDI_Send::Process() {
    TpgVideo_Filter_Simple_10::Process();
    TuModuleOwner* p = Patch();
    if (p && p->PatchJustActivated())
        for (auto& q : AudioQueue)
            q->Clear();
    const int32_t mode = Mode();
    FMode = mode;
    // Returns before pushing, since in this mode nothing empties the queues.
    if (mode == modeVideo) return;
    for (size_t k = 0; k < AudioQueue.size() && k < AudioIn.size(); ++k)
        if (AudioIn[k]) AudioQueue[k]->Push(AudioIn[k]->EVT->Pvalue, AudioIn[k]->EVT->Flen);
    // With audio only, no picture is needed to start a job, so a message to the video thread asks
    // for one.
    if (mode == modeAudio && IsActive)
        if (TuMessagesHandler* h = MessagesHandler(qtVideo))
            h->uPostMessage(this, this, MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this)),
                            0xFAB679, VideoJobInletId, 0, 0);
}

// Audio only skips the base class and calls doProcess with no source frame.
void TpgVideo_NDI_Send::ProcessVideo() {
    if (FMode == modeAudio) {
        TuFrame* none = nullptr;
        doProcess(none, dummy);
        return;
    }
    TpgVideo_Filter_Simple_10::ProcessVideo();
}

// Sends one picture, the queued sound, or both, depending on the mode. It is the consumer of the
// queues that Process fills.
void TpgVideo_NDI_Send::doProcess(TuFrame*& src, TuFrame*& /*dest*/) {
    const TNDIApi* a = FApi;
    if (!IsActive || !a || !pNDI_send) return;
    const int32_t mode = FMode;
    const int32_t w = int32_t(NDI_video_frame.xres), h = int32_t(NDI_video_frame.yres);
    if (mode != modeAudio && src && a->send_send_video_async && w > 0 && h > 0) {
        TuFrame* f = src;
        // A picture with a different number of pixels is rescaled first; if that yields nothing
        // usable, no picture is sent but the sound below still goes out.
        if (f->Width() * f->Height() != w * h) f = f->Rescale(this, w, h, false, false);
        if (f && f->GetData() && f->Width() * f->Height() == w * h) {
            frameTmp = f;
            // The library may still read the buffer it got last: write the other one.
            std::vector<uint8_t>& buf = FVideoBuffers[FNextBuffer];
            FNextBuffer = 1 - FNextBuffer;
            const TuPixel* s = f->GetData();
            for (int32_t i = 0, n = w * h; i < n; ++i) {
                buf[size_t(4 * i)] = s[i].B;
                buf[size_t(4 * i + 1)] = s[i].G;
                buf[size_t(4 * i + 2)] = s[i].R;
                buf[size_t(4 * i + 3)] = s[i].A;
            }
            NDI_video_frame.p_data = buf.data();
            a->send_send_video_async(pNDI_send, &NDI_video_frame);
            ++VideoSent;
        }
    }
    if (mode == modeVideo || !a->send_send_audio || AudioQueue.size() < 2) return;
    // The first channel sets the length, limited to half the buffer so that two channels fit.
    const int32_t n = std::min(AudioQueue[0]->Count(), int32_t(FAudioBuffer.size() / 2));
    if (n < 1) return;
    AudioQueue[0]->Pop(FAudioBuffer.data(), n);
    const int32_t got = AudioQueue[1]->Pop(FAudioBuffer.data() + n, n);
    // The second queue may hold less, as Process fills it after the first. With n = 512 and 448
    // samples got, floats 960 to 1023 become zero, so no sound from an earlier send is repeated.
    std::fill(FAudioBuffer.data() + n + got, FAudioBuffer.data() + 2 * n, 0.0f);
    NDI_audio_frame.no_samples = uint32_t(n);
    // The second channel starts n floats after the first, so the stride follows n: 512 samples
    // give 2048 bytes.
    NDI_audio_frame.channel_stride_in_bytes = uint32_t(n * 4);
    NDI_audio_frame.p_data = FAudioBuffer.data();
    a->send_send_audio(pNDI_send, &NDI_audio_frame);
    AudioSent += n;
}

void VideoNDIKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgVideo_NDI_Camera>(Out, {686, "TpgVideo_NDI_Camera", "NDI Camera", "Video"});
    AddKind<TpgVideo_NDI_Send>(Out, {798, "TpgVideo_NDI_Send", "NDI Send", "Video"});
}

} // namespace tarvo
