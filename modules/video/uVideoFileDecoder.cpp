/*
 * Opens a video from a file, a network address or a memory block through the FFmpeg libraries and
 * hands out pictures as RGBA and sound as float samples. The three open calls close the previous
 * input and share OpenInput, which probes the input, picks the streams and fills FInfo. The caller
 * then repeats Step, and must use ScalePicture after stPicture, or the audio methods after
 * stAudio, before the next Step reuses the frames. Arm sets the deadline at which
 * InterruptCallback breaks off a blocking call. A failed open leaves no input behind, and Step
 * then answers stExit.
 */
#include "modules/video/uVideoFileDecoder.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/base/uBasicUtils.h"
#include "core/log/uTrace.h"
#include "core/model/uGeometry.h"
#include "modules/video/uFFmpegBinding.h"

namespace tarvo {

namespace {

// Probing reads at most this much of a file, and for at most this long of it.
constexpr int64_t ProbeBytes = 5000000;
// AV_TIME_BASE is one second in the library's units, so this is five seconds of the content.
constexpr int64_t ProbeMicroseconds = 5 * int64_t(AV_TIME_BASE);
constexpr int32_t MemoryIOBlock = 32768;

// An unknown rate or time base comes as 0/0 and yields 0, which the callers treat as missing.
// 30000/1001 yields about 29.97.
double Rational(AVRational r) {
    return r.den ? double(r.num) / double(r.den) : 0.0;
}

// The decoder's choice of picture format: VA-API surfaces when offered, else
// the software format, which the library lists last.
AVPixelFormat PickFormat(AVCodecContext*, const AVPixelFormat* AFormats) {
    // The list ends with AV_PIX_FMT_NONE. Without a VA-API entry the loop stops on that end mark
    // and f[-1] is the last real format; for an empty list there is no such element, so the end
    // mark itself is returned.
    const AVPixelFormat* f = AFormats;
    for (; *f != AV_PIX_FMT_NONE; ++f)
        if (*f == AV_PIX_FMT_VAAPI) return *f;
    return f == AFormats ? AV_PIX_FMT_NONE : f[-1];
}

bool HasRenderDevice() {
    // With the error code overload a missing /dev/dri gives an empty range instead of an
    // exception, and the answer is false.
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/dev/dri", ec))
        if (e.path().filename().string().starts_with("renderD")) return true;
    return false;
}

} // namespace

// Runs between filling the codec context and avcodec_open2, since the device and the format
// callback must be in place when the codec opens. Each early return leaves FVideo untouched, so
// decoding goes on in software and the open does not fail.
void TuVideoFileDecoder::AttachHardware(const AVCodec* ACodec) {
    // One flag serves all decoders of the process: only the first reason is traced, not one for
    // every opened file.
    static std::atomic<bool> traced{false};
    auto software = [](const std::string& AWhy) {
        if (!traced.exchange(true)) TraceWarning("hardware video decoding off/n" + AWhy);
    };
    if (!HasRenderDevice()) return software("no render device in /dev/dri");
    const TFFmpegHardwareCalls* H = FFmpegHardwareCalls();
    if (!H) return software("the decoding libraries lack the VA-API calls");
    bool offered = false;
    // The library lists a codec's hardware set-ups by index and ends with null. Only one that
    // accepts a device context counts, because that is the way the device is handed over below.
    for (int i = 0; const AVCodecHWConfig* c = H->avcodec_get_hw_config(ACodec, i); ++i)
        if (c->device_type == AV_HWDEVICE_TYPE_VAAPI &&
            (c->methods & AV_CODEC_HW_CONFIG_METHOD_HW_DEVICE_CTX))
            offered = true;
    if (!offered) return; // this codec decodes in software only
    if (H->av_hwdevice_ctx_create(&FHardwareDevice, AV_HWDEVICE_TYPE_VAAPI, nullptr, nullptr, 0) < 0) {
        FHardwareDevice = nullptr;
        return software("the VA-API device cannot be opened");
    }
    // The codec context gets a reference of its own, which the library drops together with that
    // context.
    FVideo->hw_device_ctx = H->av_buffer_ref(FHardwareDevice);
    FVideo->get_format = PickFormat;
}

TuVideoFileDecoder::~TuVideoFileDecoder() {
    Close();
}

// The library polls this during blocking calls, and 1 makes it give up. With a time-out of 1500 ms
// armed at 10000 the deadline is 11500, and the first poll after it aborts. FInterrupted ends the
// wait at once, whatever the deadline.
int TuVideoFileDecoder::InterruptCallback(void* AOpaque) {
    auto* d = static_cast<TuVideoFileDecoder*>(AOpaque);
    if (d->FInterrupted.load()) return 1;
    return GetElapsedMs() > double(d->FDeadline.load()) ? 1 : 0;
}

// Must come right before each blocking library call: the deadline is an absolute time, so one left
// from an earlier call would cut the next one short.
void TuVideoFileDecoder::Arm() {
    FDeadline.store(int64_t(GetElapsedMs()) + FReadTimeoutMs);
}

// Copies the smaller of the request and the rest: with 1696 bytes left, a request for 32768
// returns 1696. The end is reported as AVERROR_EOF, as the library does not take 0 for the end of
// data.
int TuVideoFileDecoder::ReadMemory(void* AOpaque, uint8_t* ABuf, int ASize) {
    auto* d = static_cast<TuVideoFileDecoder*>(AOpaque);
    const size_t left = d->FMemSize - d->FMemPos;
    if (left == 0) return AVERROR_EOF;
    const size_t n = std::min(left, size_t(std::max(ASize, 0)));
    std::memcpy(ABuf, d->FMemData + d->FMemPos, n);
    d->FMemPos += n;
    return int(n);
}

int64_t TuVideoFileDecoder::SeekMemory(void* AOpaque, int64_t AOffset, int AWhence) {
    auto* d = static_cast<TuVideoFileDecoder*>(AOpaque);
    // AVSEEK_FORCE is only a hint added to the mode and has to be masked out before the
    // comparisons.
    const int whence = AWhence & ~AVSEEK_FORCE;
    // This is a question for the total size, not a move, so the position stays.
    if (whence == AVSEEK_SIZE) return int64_t(d->FMemSize);
    int64_t base = whence == SEEK_CUR ? int64_t(d->FMemPos) : whence == SEEK_END ? int64_t(d->FMemSize) : 0;
    if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) return -1;
    const int64_t to = base + AOffset;
    // Standing exactly at the end is allowed, and the next read then reports the end. A target
    // outside the block is refused with the position unchanged.
    if (to < 0 || to > int64_t(d->FMemSize)) return -1;
    d->FMemPos = size_t(to);
    return to;
}

bool TuVideoFileDecoder::Open(const std::string& AName, bool AWithAudio, std::string& AError,
                              int32_t AThreads) {
    Close();
    return OpenInput(AName, AWithAudio, AError, AThreads);
}

bool TuVideoFileDecoder::OpenStream(const std::string& AAddress, const TStreamOptions& AOptions,
                                    std::string& AError, std::string& AFormatMissing) {
    Close();
    // The options are borrowed from the caller for the length of OpenInput, which reads its stream
    // settings through this pointer. It is cleared afterwards so that a later Open takes the file
    // branch.
    FStream = &AOptions;
    FReadTimeoutMs = std::max<int64_t>(AOptions.TimeoutMs, 1);
    AFormatMissing.clear();
    // Reports a format name the library does not know. The open is still tried: the same lookup in
    // OpenInput then gives null, and the library detects the format itself.
    if (const TFFmpegCalls* F = FFmpegCalls(); F && !AOptions.Format.empty())
        if (!F->av_find_input_format(AOptions.Format.c_str())) AFormatMissing = AOptions.Format;
    const bool opened = OpenInput(AAddress, false, AError, 0);
    FStream = nullptr;
    return opened;
}

// The bytes are not copied, so the caller must keep the block alive and unchanged until Close or
// the next open. ReadMemory and SeekMemory serve the library from it.
bool TuVideoFileDecoder::OpenMemory(const uint8_t* AData, size_t ASize, bool AWithAudio,
                                    std::string& AError) {
    Close();
    const TFFmpegCalls* F = FFmpegCalls();
    if (!F) {
        AError = "could not open source file";
        return false;
    }
    FMemData = AData;
    FMemSize = ASize;
    FMemPos = 0;
    auto* buffer = static_cast<unsigned char*>(F->av_malloc(MemoryIOBlock));
    if (!buffer) {
        AError = "could not open source file";
        return false;
    }
    FMemoryIO = F->avio_alloc_context(buffer, MemoryIOBlock, 0, this, &ReadMemory, nullptr, &SeekMemory);
    if (!FMemoryIO) {
        // Until the I/O context exists nobody else owns the buffer, so it is freed here.
        // Afterwards Close frees it through the context.
        F->av_free(buffer);
        AError = "could not open source file";
        return false;
    }
    return OpenInput("", AWithAudio, AError, 1);
}

// Expects a closed decoder, with FMemoryIO set for a memory block or FStream set for a network
// stream. Failures go through Close, so whatever was allocated up to that point is released there.
// A sound track that cannot be decoded is no failure: it is reported in FAudioError and the
// pictures still play.
bool TuVideoFileDecoder::OpenInput(const std::string& AName, bool AWithAudio, std::string& AError,
                                   int32_t AThreads) {
    const TFFmpegCalls* F = FFmpegCalls();
    if (!F) {
        AError = "could not open source file";
        Close();
        return false;
    }
    FInterrupted.store(false);
    AVFormatContext* fmt = F->avformat_alloc_context();
    if (!fmt) {
        AError = "could not open source file";
        Close();
        return false;
    }
    fmt->interrupt_callback.callback = &InterruptCallback;
    fmt->interrupt_callback.opaque = this;
    fmt->probesize = ProbeBytes;
    fmt->format_probesize = int(ProbeBytes);
    fmt->max_analyze_duration = ProbeMicroseconds;
    if (FMemoryIO) {
        fmt->pb = FMemoryIO;
        // Marks the I/O context as ours, so closing the format context leaves it alone and Close
        // can free it afterwards.
        fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
    }
    AVDictionary* options = nullptr;
    const AVInputFormat* forced = nullptr;
    if (FStream) {
        // Low latency; the time-outs in microseconds, under the names the
        // protocols read ("stimeout" is no longer read: a dead camera blocked).
        const std::string us = std::to_string(FReadTimeoutMs * 1000);
        for (const auto& [key, value] : {std::pair<const char*, std::string>{"tune", "zerolatency"},
                                         {"fflags", "nobuffer"},
                                         {"preset", "ultrafast"},
                                         {"flush_packets", "1"},
                                         {"timeout", us},
                                         {"rw_timeout", us}})
            F->av_dict_set(&options, key, value.c_str(), 0);
        if (FStream->Tcp) F->av_dict_set(&options, "rtsp_transport", "tcp", 0);
        if (!FStream->ProtocolWhitelist.empty())
            F->av_dict_set(&options, "protocol_whitelist", FStream->ProtocolWhitelist.c_str(), 0);
        if (!FStream->Format.empty()) forced = F->av_find_input_format(FStream->Format.c_str());
    } else {
        FReadTimeoutMs = ReadTimeoutMs;
        F->av_dict_set(&options, "buffer size", "100000000", 0);
        F->av_dict_set(&options, "rc_buffer_size", "100000000", 0);
    }
    Arm();
    // A failed open frees the context.
    const int opened = F->avformat_open_input(&fmt, FMemoryIO ? nullptr : AName.c_str(), forced, &options);
    // The open call leaves the options it did not use in the dictionary, so it has to be freed on
    // success as well as on failure.
    F->av_dict_free(&options);
    if (opened < 0) {
        AError = "could not open source file";
        Close();
        return false;
    }
    // Stored only after the open has succeeded, since on failure the library has already freed the
    // context and Close would free it again.
    FFormat = fmt;
    // The open may have used up most of its time, so the probe gets a fresh deadline.
    Arm();
    // The probe decodes pictures too: the same size limit holds there.
    std::vector<AVDictionary*> probeOptions(FFormat->nb_streams, nullptr);
    for (AVDictionary*& o : probeOptions)
        F->av_dict_set(&o, "max_pixels", std::to_string(MaxVideoPixels).c_str(), 0);
    // The library expects one dictionary per stream, in stream order, which is why the array was
    // sized from nb_streams.
    const int found = F->avformat_find_stream_info(FFormat, probeOptions.data());
    for (AVDictionary*& o : probeOptions)
        F->av_dict_free(&o);
    if (found < 0) {
        AError = "could not find stream information";
        Close();
        return false;
    }
    // The first video and the first audio stream win; further ones are ignored, and Step drops
    // their packets.
    for (unsigned i = 0; i < FFormat->nb_streams; ++i) {
        const AVCodecParameters* par = FFormat->streams[i]->codecpar;
        if (par->codec_type == AVMEDIA_TYPE_VIDEO && FVideoStream < 0) FVideoStream = int32_t(i);
        if (par->codec_type == AVMEDIA_TYPE_AUDIO && FAudioStream < 0) FAudioStream = int32_t(i);
    }
    if (FVideoStream < 0) {
        AError = "didn't find a video stream";
        Close();
        return false;
    }
    AVStream* vs = FFormat->streams[FVideoStream];
    const AVCodec* codec = F->avcodec_find_decoder(vs->codecpar->codec_id);
    if (!codec) {
        AError = "unsupported video codec!";
        Close();
        return false;
    }
    // 64 bits keep the product below from overflowing: 100000 by 100000 is 10000000000, far beyond
    // 32 bits, and must still compare as too large.
    const int64_t w = vs->codecpar->width, h = vs->codecpar->height;
    FVideo = F->avcodec_alloc_context3(codec);
    if (!FVideo || w <= 0 || h <= 0 || w * h > MaxVideoPixels ||
        F->avcodec_parameters_to_context(FVideo, vs->codecpar) < 0) {
        AError = "could not open video codec";
        Close();
        return false;
    }
    // The check above covers only the size announced by the container. This limit makes the codec
    // itself refuse larger pictures that turn up in the data.
    FVideo->max_pixels = MaxVideoPixels;
    FVideo->thread_count = AThreads > 0 ? AThreads : GetDisplayScaleFactor(int32_t(w));
    // Frame threading decodes several pictures at once, so they come out some packets late; Step
    // drains them at the end.
    FVideo->thread_type = FF_THREAD_FRAME;
    if (FWantHardware) AttachHardware(codec);
    if (F->avcodec_open2(FVideo, codec, nullptr) < 0) {
        AError = "could not open video codec";
        Close();
        return false;
    }

    // What the stream says about itself.
    FInfo = TVideoFileInfo{};
    FInfo.fps = Rational(vs->avg_frame_rate);
    // The negated comparison also catches NaN. 25 keeps the divisions by fps below, and those in
    // Step, away from zero.
    if (!(FInfo.fps > 0) || !std::isfinite(FInfo.fps)) FInfo.fps = 25;
    FInfo.nbFrames = double(std::max<int64_t>(vs->nb_frames, 0));
    FInfo.timeBase = Rational(vs->time_base);
    // A frame count from the container is preferred: 250 frames at 25 fps make 10000 ms. Otherwise
    // it goes the other way, and a duration of 10000 ms at 25 fps gives 250 frames.
    if (FInfo.nbFrames > 0)
        FInfo.durationMs = 1000 * FInfo.nbFrames / FInfo.fps;
    else {
        // A stream without a duration of its own (Matroska, WebM) takes the container's.
        double d = vs->duration == AV_NOPTS_VALUE ? 0.0 : double(vs->duration) * FInfo.timeBase * 1000;
        if (!(d > 0) && FFormat->duration != AV_NOPTS_VALUE && FFormat->duration > 0)
            d = double(FFormat->duration) * 1000 / AV_TIME_BASE;
        FInfo.durationMs = std::isfinite(d) && d > 0 ? d : 0.0;
        FInfo.nbFrames = std::nearbyint(FInfo.durationMs * FInfo.fps / 1000);
    }
    // With neither count nor duration, as in a live stream, a large length stands in, so nbFrames
    // is positive after each successful open. At 25 fps it amounts to 20000000 ms.
    if (FInfo.nbFrames <= 0) {
        FInfo.nbFrames = 500000;
        FInfo.durationMs = 1000 * 500000 / FInfo.fps;
    }
    FInfo.width = int32_t(w);
    FInfo.height = int32_t(h);
    FInfo.codec = F->avcodec_get_name(vs->codecpar->codec_id);

    FAudioError.clear();
    if (FAudioStream >= 0 && AWithAudio) {
        const AVCodecParameters* ap = FFormat->streams[FAudioStream]->codecpar;
        const AVCodec* acodec = F->avcodec_find_decoder(ap->codec_id);
        FAudio = acodec ? F->avcodec_alloc_context3(acodec) : nullptr;
        if (!acodec)
            FAudioError = "Unsupported Audio Format";
        else if (!FAudio || F->avcodec_parameters_to_context(FAudio, ap) < 0 ||
                 F->avcodec_open2(FAudio, acodec, nullptr) < 0 || FAudio->ch_layout.nb_channels < 1 ||
                 FAudio->sample_rate < 1)
            FAudioError = "Could not open audio codec";
        if (!FAudioError.empty()) {
            if (FAudio) F->avcodec_free_context(&FAudio);
            if (FHardwareDevice)
                if (const TFFmpegHardwareCalls* H = FFmpegHardwareCalls())
                    H->av_buffer_unref(&FHardwareDevice);
            // From here on the input counts as silent: with FAudio null and no stream index, Step
            // discards the sound packets.
            FAudioStream = -1;
        } else {
            FInfo.audioChannels = FAudio->ch_layout.nb_channels;
            FInfo.audioRate = FAudio->sample_rate;
        }
    } else
        FAudioStream = -1;

    FPicture = F->av_frame_alloc();
    FSound = F->av_frame_alloc();
    FPacket = F->av_packet_alloc();
    if (!FPicture || !FSound || !FPacket) {
        AError = "could not open video codec";
        Close();
        return false;
    }
    // A size chosen earlier survives a new open, as Close does not reset it. Only when both sides
    // are still at most 1 is the video's own size taken.
    if (FOutW <= 1 && FOutH <= 1) SetOutputSize(FInfo.width, FInfo.height);
    return true;
}

// Can be called at any stage of an open and repeatedly, since each pointer is tested first and
// cleared afterwards. The format context goes before the I/O context it reads from.
void TuVideoFileDecoder::Close() {
    const TFFmpegCalls* F = FFmpegCalls();
    if (F) {
        if (FScaler) F->sws_freeContext(FScaler);
        if (FPacket) F->av_packet_free(&FPacket);
        if (FPicture) F->av_frame_free(&FPicture);
        if (FSound) F->av_frame_free(&FSound);
        if (FTransfer) F->av_frame_free(&FTransfer);
        if (FVideo) F->avcodec_free_context(&FVideo);
        if (FAudio) F->avcodec_free_context(&FAudio);
        if (FFormat) F->avformat_close_input(&FFormat);
        if (FMemoryIO) {
            // The buffer is taken from the context because the library may have replaced the one
            // allocated in OpenMemory. Freeing the context does not free it, so it goes first.
            F->av_free(FMemoryIO->buffer);
            F->avio_context_free(&FMemoryIO);
        }
    }
    FScaler = nullptr;
    FPacket = nullptr;
    FPicture = FSound = FTransfer = nullptr;
    FHardwareDevice = nullptr;
    FVideo = FAudio = nullptr;
    FFormat = nullptr;
    FMemoryIO = nullptr;
    FScalerSrcW = FScalerSrcH = FScalerW = FScalerH = 0;
    FScalerSrcFormat = -1;
    FVideoStream = FAudioStream = -1;
    FPendingVideo = FPendingAudio = FDraining = false;
    FPicturesSinceSeek = 0;
    FInfo = TVideoFileInfo{};
}

// Takes effect at the next ScalePicture, which notices the changed size and rebuilds its scaler.
// The caller's output buffer has to match the clamped size.
void TuVideoFileDecoder::SetOutputSize(int32_t AWidth, int32_t AHeight) {
    FOutW = std::clamp(AWidth, 1, 8192);
    FOutH = std::clamp(AHeight, 1, 8192);
}

// Does one unit of work and says what came of it. Frames waiting in the decoders are handed out
// first, sound before pictures; only when both are empty is one packet read and sent on, which
// returns stRead so that the caller regains control between packets. The pending flags stay set
// after a frame is delivered, because one packet can yield several, and drop when a decoder has no
// more to give.
TuVideoFileDecoder::TStep TuVideoFileDecoder::Step() {
    const TFFmpegCalls* F = FFmpegCalls();
    if (!F || !FFormat) return stExit;
    for (;;) {
        if (FPendingAudio) {
            F->av_frame_unref(FSound);
            if (F->avcodec_receive_frame(FAudio, FSound) == 0) return stAudio;
            FPendingAudio = false;
        }
        if (FPendingVideo) {
            const int r = F->avcodec_receive_frame(FVideo, FPicture);
            if (r == 0) {
                const int64_t ts = FPicture->best_effort_timestamp;
                // Streams without time stamps count pictures.
                FPictureSeconds = ts == AV_NOPTS_VALUE ? double(FPicturesSinceSeek) / FInfo.fps
                                                       : double(ts) * FInfo.timeBase;
                ++FPicturesSinceSeek;
                return stPicture;
            }
            FPendingVideo = false;
        }
        // Reached only after both decoders have been emptied. Later calls keep returning stEof
        // until Seek or a new open clears the flag.
        if (FDraining) return stEof;
        Arm();
        const int r = F->av_read_frame(FFormat, FPacket);
        // Some inputs end with another error code, so an error with the I/O at its end counts as
        // the end too.
        if (r == AVERROR_EOF || (r < 0 && FFormat->pb && F->avio_feof(FFormat->pb))) {
            // Pictures still inside the decoder's threads come out before the end.
            FDraining = true;
            // A null packet tells a decoder that no more data follows and makes it release the
            // pictures it still holds. The loop then collects them through the pending flags.
            F->avcodec_send_packet(FVideo, nullptr);
            FPendingVideo = true;
            if (FAudio) {
                F->avcodec_send_packet(FAudio, nullptr);
                FPendingAudio = true;
            }
            continue;
        }
        // AVERROR_EXIT is what the library returns when InterruptCallback breaks a call off, so
        // such a stop is told apart from a read error.
        if (r < 0) return FInterrupted.load() || r == AVERROR_EXIT ? stExit : stError;
        if (FPacket->stream_index == FVideoStream) {
            F->avcodec_send_packet(FVideo, FPacket);
            FPendingVideo = true;
        } else if (FAudio && FPacket->stream_index == FAudioStream) {
            F->avcodec_send_packet(FAudio, FPacket);
            FPendingAudio = true;
        }
        // The packet is reused for the next read, so its data must be let go here, also for
        // streams nobody decodes.
        F->av_packet_unref(FPacket);
        return stRead;
    }
}

// Converts the current picture to RGBA at the output size. AOut must hold FOutH rows of AStride
// bytes, each row at least FOutW * 4 bytes long. Returns false without a picture to convert or
// when a library step fails.
bool TuVideoFileDecoder::ScalePicture(uint8_t* AOut, int32_t AStride) {
    const TFFmpegCalls* F = FFmpegCalls();
    if (!F || !FPicture || !AOut) return false;
    const AVFrame* src = FPicture;
    if (FPicture->format == AV_PIX_FMT_VAAPI) {
        // A picture on the graphics card comes to memory first.
        const TFFmpegHardwareCalls* H = FFmpegHardwareCalls();
        if (!H || (!FTransfer && !(FTransfer = F->av_frame_alloc()))) return false;
        // Emptying the frame before reuse lets the library choose its format and allocate it to
        // fit the surface. The scaler below then works with that format, not with the VA-API one.
        F->av_frame_unref(FTransfer);
        if (H->av_hwframe_transfer_data(FTransfer, FPicture, 0) < 0) return false;
        src = FTransfer;
    }
    if (src->width <= 0 || src->height <= 0 || int64_t(src->width) * src->height > MaxVideoPixels)
        return false;
    // Building a scaler is costly, so it is kept while source size, source format and output size
    // stay the same. They are compared for each picture, as a stream may change its size midway.
    if (!FScaler || FScalerSrcW != src->width || FScalerSrcH != src->height ||
        FScalerSrcFormat != src->format || FScalerW != FOutW || FScalerH != FOutH) {
        if (FScaler) F->sws_freeContext(FScaler);
        FScaler = F->sws_getContext(src->width, src->height, AVPixelFormat(src->format), FOutW, FOutH,
                                    AV_PIX_FMT_RGBA, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
        FScalerSrcW = src->width;
        FScalerSrcH = src->height;
        FScalerSrcFormat = src->format;
        FScalerW = FOutW;
        FScalerH = FOutH;
        // The stored sizes do no harm after a failure: the null scaler alone makes the next call
        // try again.
        if (!FScaler) return false;
    }
    uint8_t* dst[4] = {AOut, nullptr, nullptr, nullptr};
    int stride[4] = {AStride, 0, 0, 0};
    return F->sws_scale(FScaler, src->data, src->linesize, 0, src->height, dst, stride) > 0;
}

int32_t TuVideoFileDecoder::AudioSamples() const {
    return FSound ? std::max(FSound->nb_samples, 0) : 0;
}

int32_t TuVideoFileDecoder::AudioFrameChannels() const {
    return FSound ? std::max(FSound->ch_layout.nb_channels, 0) : 0;
}

int32_t TuVideoFileDecoder::AudioFrameRate() const {
    return FSound ? FSound->sample_rate : 0;
}

// Fills AOut with one value per sample of the current sound frame. A channel that does not exist,
// or a sample format not handled below, leaves silence of the right length.
void TuVideoFileDecoder::AudioChannel(int32_t AChannel, std::vector<float>& AOut) const {
    const int32_t n = AudioSamples(), channels = AudioFrameChannels();
    AOut.assign(size_t(n), 0.0f);
    if (!FSound || AChannel < 0 || AChannel >= channels) return;
    const auto format = AVSampleFormat(FSound->format);
    const bool planar =
        format == AV_SAMPLE_FMT_S16P || format == AV_SAMPLE_FMT_S32P || format == AV_SAMPLE_FMT_FLTP;
    if (planar && AChannel >= AV_NUM_DATA_POINTERS && !FSound->extended_data) return;
    const uint8_t* plane = planar ? FSound->extended_data[AChannel] : FSound->extended_data[0];
    if (!plane) return;
    // Planar formats keep each channel in a plane of its own. Interleaved ones mix them, so
    // channel 1 of a stereo frame is read at 1, 3, 5 and so on.
    const size_t step = planar ? 1 : size_t(channels);
    const size_t first = planar ? 0 : size_t(AChannel);
    for (int32_t k = 0; k < n; ++k) {
        const size_t at = first + size_t(k) * step;
        switch (format) {
        case AV_SAMPLE_FMT_S16:
        case AV_SAMPLE_FMT_S16P:
            // Maps to -1 up to just under 1: -32768 gives -1 and 16384 gives 0.5.
            AOut[size_t(k)] = float(reinterpret_cast<const int16_t*>(plane)[at]) / 32768.0f;
            break;
        case AV_SAMPLE_FMT_S32:
        case AV_SAMPLE_FMT_S32P:
            // The division is done in double because a float cannot hold every 32-bit integer
            // exactly.
            AOut[size_t(k)] = float(double(reinterpret_cast<const int32_t*>(plane)[at]) / 2147483647.0);
            break;
        case AV_SAMPLE_FMT_FLT:
        case AV_SAMPLE_FMT_FLTP:
            AOut[size_t(k)] = reinterpret_cast<const float*>(plane)[at];
            break;
        default:
            return;
        }
    }
}

bool TuVideoFileDecoder::Seek(int64_t ATargetUs, bool AAnyFrame) {
    const TFFmpegCalls* F = FFmpegCalls();
    if (!F || !FFormat) return false;
    int flags = AAnyFrame ? AVSEEK_FLAG_ANY : 0;
    // A jump to the start searches backwards for a key frame, whatever AAnyFrame asks, so decoding
    // begins with a picture that needs no earlier one.
    if (ATargetUs <= 0) {
        ATargetUs = 0;
        flags = AVSEEK_FLAG_BACKWARD;
    }
    Arm();
    // Stream -1 makes the library read the target in microseconds instead of a stream's own time
    // base.
    const bool ok = F->av_seek_frame(FFormat, -1, ATargetUs, flags) >= 0;
    // Drops pictures and sound from before the jump and also ends the draining state, so that
    // playback can go on after stEof.
    F->avcodec_flush_buffers(FVideo);
    if (FAudio) F->avcodec_flush_buffers(FAudio);
    FPendingVideo = FPendingAudio = FDraining = false;
    // Keeps the time of streams without time stamps in step with the jump: 2000000 us at 25 fps
    // continues at picture 50.
    FPicturesSinceSeek = int64_t(std::nearbyint(double(ATargetUs) / 1e6 * FInfo.fps));
    return ok;
}

} // namespace tarvo
