// A stand-in for the network video library, built by the tests and opened by
// path: the entries the binding resolves, over an in-process network where a
// sender's frames reach every receiver connected to its name. The fake_ndi_*
// entries add sources of no sender, push frames as such a source, and read
// what senders sent.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "modules/video/uNDIRecords.h"

using namespace tarvo;

namespace {

// One frame on its way to one receiver, owning its bytes. The p_data pointers in Video and Audio
// stay unset while it is built and queued, since a copied item would still point into the buffers
// it was copied from; capture fills them in.
struct TItem {
    TNDIlib_frame_type_e Type = NDIlib_frame_type_none;
    TNDIlib_video_frame Video;
    TNDIlib_audio_frame Audio;
    std::vector<uint8_t> Pixels;
    std::vector<float> Samples;
    std::string Text;
};

struct TRecv {
    std::string Source;
    std::string Metadata; // what the receiver sent its source
    std::deque<std::unique_ptr<TItem>> Queue;
    // Items that capture handed out, kept alive until the matching free entry gives their pointer
    // back. Moving the unique_ptr from Queue to here leaves the item itself in place, so even a
    // short Text keeps its address.
    std::vector<std::unique_ptr<TItem>> Lent;
};

struct TSender {
    std::string Name, Metadata;
    int64_t VideoFrames = 0, AudioFrames = 0, AudioSamples = 0;
    uint32_t LastW = 0, LastH = 0, LastChannels = 0, LastRate = 0;
    std::vector<uint8_t> LastPixels;
    std::vector<float> LastAudio;
};

struct TFinder {
    std::vector<std::string> Strings;
    std::vector<TNDIlib_source> Array;
    // Generation of the source list at the last call. It starts at 0 and gGeneration at 1, so a
    // new finder's first call returns without waiting.
    uint64_t Seen = 0;
};

// Guards the lists and counters below and the contents of senders and receivers. It isn't
// recursive: SourcesLocked, Deliver and FindSender expect the caller to hold it, while GiveBack
// takes it itself.
std::mutex gLock;
// Shared by finders waiting for sources and receivers waiting for frames, so a wakeup may concern
// someone else and every wait needs its predicate.
std::condition_variable gChanged;
uint64_t gGeneration = 1; // of the source list
std::vector<std::pair<std::string, std::string>> gExtra;
std::vector<TSender*> gSenders;
std::vector<TRecv*> gRecvs;
int gInits = 0, gDestroys = 0, gDestroyedSenders = 0;
bool gInitResult = true;
// Upper limit of a finder's wait, whatever the caller asks: a timeout of 1000 waits at most 30 ms.
int gFindWaitMs = 30;

std::vector<std::pair<std::string, std::string>> SourcesLocked() {
    std::vector<std::pair<std::string, std::string>> r;
    for (TSender* s : gSenders)
        r.emplace_back(s->Name, "127.0.0.1:5961");
    for (const auto& e : gExtra)
        r.push_back(e);
    return r;
}

// Needs gLock held. Each matching receiver gets its own copy, because each frees its frames
// separately. A frame for a name without receivers is lost, and a receiver already holding 256
// keeps those and misses the new one.
void Deliver(const std::string& ASource, const TItem& AItem) {
    for (TRecv* r : gRecvs)
        if (r->Source == ASource && r->Queue.size() < 256) {
            auto copy = std::make_unique<TItem>(AItem);
            r->Queue.push_back(std::move(copy));
        }
    gChanged.notify_all();
}

TItem VideoItem(uint32_t W, uint32_t H, uint32_t AStride, const uint8_t* AData, uint32_t N, uint32_t D) {
    TItem it;
    it.Type = NDIlib_frame_type_video;
    // Copies whole rows with their padding: a stride of 16 and a height of 2 take 32 bytes, so
    // AData must hold that many.
    it.Pixels.assign(AData, AData + size_t(AStride) * H);
    it.Video.xres = W, it.Video.yres = H;
    it.Video.frame_rate_N = N, it.Video.frame_rate_D = D;
    it.Video.line_stride_in_bytes = AStride;
    return it;
}

TItem AudioItem(uint32_t ARate, uint32_t AChannels, uint32_t ASamples, uint32_t AStrideBytes,
                const float* AData) {
    TItem it;
    it.Type = NDIlib_frame_type_audio;
    for (uint32_t c = 0; c < AChannels; ++c) {
        // The stride is in bytes and the pointer steps in floats: with 4096 bytes, channel 1
        // starts 1024 floats after channel 0.
        const float* ch = AData + size_t(c) * (AStrideBytes / 4);
        it.Samples.insert(it.Samples.end(), ch, ch + ASamples);
    }
    it.Audio.sample_rate = ARate, it.Audio.no_channels = AChannels, it.Audio.no_samples = ASamples;
    // The copy dropped any gap between channels, so the stride is recomputed rather than taken
    // from the sender: 480 samples give 1920 bytes.
    it.Audio.channel_stride_in_bytes = ASamples * 4;
    return it;
}

TSender* FindSender(const char* AName) {
    for (TSender* s : gSenders)
        if (s->Name == AName) return s;
    return nullptr;
}

} // namespace

extern "C" {

// ---- the library's entries ----
bool NDIlib_initialize() {
    std::lock_guard<std::mutex> g(gLock);
    // Counted before the result is known, so refused attempts count as well.
    ++gInits;
    return gInitResult;
}
void NDIlib_destroy() {
    std::lock_guard<std::mutex> g(gLock);
    ++gDestroys;
}
const char* NDIlib_version() {
    return "fake 1.0";
}

void* NDIlib_find_create(const TNDIlib_find_create*) {
    return new TFinder;
}
void NDIlib_find_destroy(void* F) {
    delete static_cast<TFinder*>(F);
}
// The current sources after a short wait for a change since this finder's
// last call; none while there are none.
const TNDIlib_source* NDIlib_find_get_sources(void* AFinder, uint32_t* ACount, uint32_t ATimeout) {
    auto* f = static_cast<TFinder*>(AFinder);
    std::unique_lock<std::mutex> g(gLock);
    gChanged.wait_for(g, std::chrono::milliseconds(std::min<uint32_t>(ATimeout, uint32_t(gFindWaitMs))),
                      [&] { return f->Seen != gGeneration; });
    *ACount = 0;
    const auto list = SourcesLocked();
    // Recorded even when the list turns out empty, so the next call waits for a real change
    // instead of returning at once.
    f->Seen = gGeneration;
    if (list.empty()) return nullptr;
    f->Strings.clear();
    // All strings go in before any c_str() is taken below, because a growing vector moves its
    // strings and would leave earlier pointers dangling. Source i has its name at 2 * i and its
    // address at 2 * i + 1.
    for (const auto& [n, u] : list)
        f->Strings.push_back(n), f->Strings.push_back(u);
    f->Array.clear();
    for (size_t i = 0; i < list.size(); ++i)
        f->Array.push_back({f->Strings[2 * i].c_str(), f->Strings[2 * i + 1].c_str()});
    *ACount = uint32_t(list.size());
    // The array and its strings belong to the finder and last until it is destroyed or a later
    // call finds sources and refills them.
    return f->Array.data();
}

void* NDIlib_send_create(const TNDIlib_send_create* D) {
    if (!D || !D->p_ndi_name || !*D->p_ndi_name) return nullptr;
    std::lock_guard<std::mutex> g(gLock);
    auto* s = new TSender;
    s->Name = D->p_ndi_name;
    gSenders.push_back(s);
    ++gGeneration;
    gChanged.notify_all();
    return s;
}
void NDIlib_send_destroy(void* S) {
    std::lock_guard<std::mutex> g(gLock);
    // Unlisted under the lock before the delete, so no other entry can reach a freed sender.
    // Receivers of its name stay connected and would get the frames of a later sender with the
    // same name.
    gSenders.erase(std::remove(gSenders.begin(), gSenders.end(), S), gSenders.end());
    delete static_cast<TSender*>(S);
    ++gDestroyedSenders;
    ++gGeneration;
}
void NDIlib_send_add_connection_metadata(void* S, const TNDIlib_metadata_frame* M) {
    std::lock_guard<std::mutex> g(gLock);
    // Replaces what an earlier call stored. The length bounds the copy, so the text needs no
    // terminator.
    static_cast<TSender*>(S)->Metadata.assign(M->p_data, M->length);
}
// Despite the name, the pixels are copied before this returns, so the caller may reuse its buffer
// at once.
void NDIlib_send_send_video_async(void* AS, const TNDIlib_video_frame* V) {
    std::lock_guard<std::mutex> g(gLock);
    auto* s = static_cast<TSender*>(AS);
    ++s->VideoFrames;
    s->LastW = V->xres, s->LastH = V->yres;
    s->LastPixels.assign(V->p_data, V->p_data + size_t(V->line_stride_in_bytes) * V->yres);
    Deliver(s->Name, VideoItem(V->xres, V->yres, V->line_stride_in_bytes, V->p_data, V->frame_rate_N,
                               V->frame_rate_D));
}
void NDIlib_send_send_audio(void* AS, const TNDIlib_audio_frame* A) {
    std::lock_guard<std::mutex> g(gLock);
    auto* s = static_cast<TSender*>(AS);
    ++s->AudioFrames;
    // Counts samples per channel: a stereo frame of 480 samples adds 480, not 960.
    s->AudioSamples += A->no_samples;
    s->LastChannels = A->no_channels, s->LastRate = A->sample_rate;
    // Unlike the delivered copy, this keeps the sender's channel stride, gaps included.
    s->LastAudio.assign(A->p_data, A->p_data + size_t(A->channel_stride_in_bytes / 4) * A->no_channels);
    Deliver(s->Name,
            AudioItem(A->sample_rate, A->no_channels, A->no_samples, A->channel_stride_in_bytes, A->p_data));
}

// The connection is just a name, so a receiver may be created before its source exists.
void* NDIlib_recv_create2(const TNDIlib_recv_create* D) {
    if (!D || !D->source_to_connect_to.p_ndi_name) return nullptr;
    std::lock_guard<std::mutex> g(gLock);
    auto* r = new TRecv;
    r->Source = D->source_to_connect_to.p_ndi_name;
    gRecvs.push_back(r);
    return r;
}
void NDIlib_recv_destroy(void* R) {
    std::lock_guard<std::mutex> g(gLock);
    gRecvs.erase(std::remove(gRecvs.begin(), gRecvs.end(), R), gRecvs.end());
    // Also frees queued and lent items, so pointers from earlier captures end here.
    delete static_cast<TRecv*>(R);
}
void NDIlib_recv_add_connection_metadata(void* R, const TNDIlib_metadata_frame* M) {
    std::lock_guard<std::mutex> g(gLock);
    static_cast<TRecv*>(R)->Metadata.assign(M->p_data, M->length);
}
void NDIlib_recv_set_tally(void*, const TNDIlib_tally*) {}
TNDIlib_frame_type_e NDIlib_recv_capture(void* AR, TNDIlib_video_frame* V, TNDIlib_audio_frame* A,
                                         TNDIlib_metadata_frame* M, uint32_t ATimeout) {
    auto* r = static_cast<TRecv*>(AR);
    std::unique_lock<std::mutex> g(gLock);
    // The predicate is tested first, so a queued frame is returned without waiting, even with a
    // timeout of 0.
    gChanged.wait_for(g, std::chrono::milliseconds(ATimeout), [&] { return !r->Queue.empty(); });
    if (r->Queue.empty()) return NDIlib_frame_type_none;
    std::unique_ptr<TItem> it = std::move(r->Queue.front());
    r->Queue.pop_front();
    const TNDIlib_frame_type_e t = it->Type;
    if (t == NDIlib_frame_type_video && V) {
        *V = it->Video;
        // Set after the struct copy, which would otherwise overwrite it. The pointer stays valid
        // until the frame is given back or the receiver is destroyed.
        V->p_data = it->Pixels.data();
    } else if (t == NDIlib_frame_type_audio && A) {
        *A = it->Audio;
        A->p_data = it->Samples.data();
    } else if (t == NDIlib_frame_type_metadata && M) {
        M->length = uint32_t(it->Text.size());
        M->p_data = it->Text.data();
    }
    r->Lent.push_back(std::move(it));
    return t;
}
// Finds the lent item by the address of its data, so the caller must pass p_data unchanged. An
// address that matches nothing is ignored.
static void GiveBack(void* AR, const void* AData) {
    std::lock_guard<std::mutex> g(gLock);
    auto& lent = static_cast<TRecv*>(AR)->Lent;
    for (auto i = lent.begin(); i != lent.end(); ++i)
        if ((*i)->Pixels.data() == AData || (*i)->Samples.data() == AData || (*i)->Text.data() == AData) {
            lent.erase(i);
            return;
        }
}
void NDIlib_recv_free_video(void* R, const TNDIlib_video_frame* V) {
    GiveBack(R, V->p_data);
}
void NDIlib_recv_free_audio(void* R, const TNDIlib_audio_frame* A) {
    GiveBack(R, A->p_data);
}
void NDIlib_recv_free_metadata(void* R, const TNDIlib_metadata_frame* M) {
    GiveBack(R, M->p_data);
}

// ---- steering by the tests ----
void fake_ndi_reset(int AInitResult) {
    std::lock_guard<std::mutex> g(gLock);
    gExtra.clear();
    gInitResult = AInitResult != 0;
    ++gGeneration;
}
void fake_ndi_add_source(const char* AName, const char* AUrl) {
    std::lock_guard<std::mutex> g(gLock);
    gExtra.emplace_back(AName, AUrl);
    ++gGeneration;
    gChanged.notify_all();
}
// Lets a test wait for the connection before pushing, since frames pushed earlier reach nobody.
int fake_ndi_receivers(const char* ASource) {
    std::lock_guard<std::mutex> g(gLock);
    return int(std::count_if(gRecvs.begin(), gRecvs.end(), [&](TRecv* r) { return r->Source == ASource; }));
}
int fake_ndi_senders() {
    std::lock_guard<std::mutex> g(gLock);
    return int(gSenders.size());
}
int fake_ndi_destroys() {
    std::lock_guard<std::mutex> g(gLock);
    return gDestroys;
}
int fake_ndi_inits() {
    std::lock_guard<std::mutex> g(gLock);
    return gInits;
}
// What the last receiver of ASource told it; its length, copied into ABuffer.
int fake_ndi_receiver_metadata(const char* ASource, char* ABuffer, int ASize) {
    std::lock_guard<std::mutex> g(gLock);
    for (TRecv* r : gRecvs)
        if (r->Source == ASource) {
            // Writes a terminator only when the metadata is shorter than ASize. The length
            // returned is the full one, even if the copy was cut.
            std::strncpy(ABuffer, r->Metadata.c_str(), size_t(ASize));
            return int(r->Metadata.size());
        }
    return -1;
}
// Pushes as source ASource to its receivers.
void fake_ndi_push_video(const char* ASource, unsigned W, unsigned H, unsigned AStride,
                         const unsigned char* AData, unsigned N, unsigned D) {
    std::lock_guard<std::mutex> g(gLock);
    Deliver(ASource, VideoItem(W, H, AStride, AData, N, D));
}
void fake_ndi_push_audio(const char* ASource, unsigned ARate, unsigned AChannels, unsigned ASamples,
                         const float* APlanar) {
    std::lock_guard<std::mutex> g(gLock);
    Deliver(ASource, AudioItem(ARate, AChannels, ASamples, ASamples * 4, APlanar));
}
void fake_ndi_push_metadata(const char* ASource, const char* AText) {
    std::lock_guard<std::mutex> g(gLock);
    TItem it;
    it.Type = NDIlib_frame_type_metadata;
    // Taken up to the first zero byte; the length that capture reports leaves out the terminator.
    it.Text = AText;
    Deliver(ASource, it);
}
// Counts of sender AName: video frames, audio frames, samples per channel, last
// width and height; false when no such sender exists. Metadata into ABuffer.
int fake_ndi_sender(const char* AName, long long* ACounts, char* ABuffer, int ASize) {
    std::lock_guard<std::mutex> g(gLock);
    TSender* s = FindSender(AName);
    if (!s) return 0;
    // ACounts needs room for seven values: channel count and sample rate follow width and height.
    ACounts[0] = s->VideoFrames, ACounts[1] = s->AudioFrames, ACounts[2] = s->AudioSamples;
    ACounts[3] = s->LastW, ACounts[4] = s->LastH, ACounts[5] = s->LastChannels, ACounts[6] = s->LastRate;
    std::strncpy(ABuffer, s->Metadata.c_str(), size_t(ASize));
    return 1;
}
// The last frame's first pixel bytes (B, G, R, A) of AName, or -1.
long long fake_ndi_sender_pixel(const char* AName, unsigned AIndex) {
    std::lock_guard<std::mutex> g(gLock);
    TSender* s = FindSender(AName);
    // AIndex counts four-byte pixels through the whole buffer, row padding included: with a stride
    // of 16, index 4 is the first pixel of the second row.
    if (!s || size_t(AIndex) * 4 + 3 >= s->LastPixels.size()) return -1;
    const uint8_t* p = s->LastPixels.data() + size_t(AIndex) * 4;
    // Widened before shifting, so a high fourth byte can't turn the result negative and look like
    // the -1 above. Bytes 1, 2, 3, 255 give 0xFF030201.
    return (long long)p[0] | (long long)p[1] << 8 | (long long)p[2] << 16 | (long long)p[3] << 24;
}

} // extern "C"
