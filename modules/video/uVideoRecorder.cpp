/*
 * Turns RGBA pictures into one movie file by way of a table of FFmpeg functions fetched through
 * FFmpegCalls. PrepareRec builds the output in a fixed order: format context, stream and encoder,
 * pictures, file, header. PutFrame then copies and converts a picture for the encoder, and
 * WritePackets passes the finished packets on to the muxer. FReady is set once the header is
 * written; it opens PutFrame and tells FinaliseRec that there is a take to drain and a trailer to
 * write. Failed preparations, a new take and the destructor all end in FinaliseRec, so the FFmpeg
 * objects are released in one place.
 */
#include "modules/video/uVideoRecorder.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "core/files/uFiles.h"
#include "core/files/uFolders.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "modules/video/uFFmpegBinding.h"
#include "primitives/TuFrame.h"

namespace tarvo {

namespace fs = std::filesystem;

TVideoRecorder::~TVideoRecorder() {
    FinaliseRec();
}

// The buffer starts zeroed, so the text is empty, not garbage, when the libraries are not loaded.
std::string TVideoRecorder::ErrorText(int AError) const {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    if (const TFFmpegCalls* f = FFmpegCalls()) f->av_strerror(AError, buf, sizeof buf);
    return buf;
}

std::string TVideoRecorder::TargetFile(const std::string& APath, const std::string& AFileName,
                                       bool* AFallback) {
    // Only a name: a wire cannot steer the take out of its folder.
    std::string name = fs::path(AFileName).filename().string();
    // "clips/" and "clips/.." come here as an empty name and "..", neither of which can name a
    // file, so both become "tarvo.mov".
    if (name.empty() || name == "." || name == "..") name = "tarvo.mov";
    if (!uFileIsVideo(name)) name += ".mov";
    std::error_code ec;
    // With the error code is_directory does not throw: an unreadable path, or one that names a
    // file, counts as invalid and leads to the movies folder.
    const bool valid = !APath.empty() && fs::is_directory(APath, ec);
    if (AFallback) *AFallback = !valid;
    return (valid ? APath : uFileGetMoviesFolder()) + "/" + name;
}

bool TVideoRecorder::PrepareRec(const std::string& APath, const std::string& AFileName, int32_t W, int32_t H,
                                int32_t FPS) {
    // A take still open is completed first, because the members set below would otherwise lose its
    // contexts.
    FinaliseRec();
    const TFFmpegCalls* f = FFmpegCalls();
    encode_video = false;
    if (!f) {
        TraceError("TVideoRecorder.PrepareRec/nvideo libraries not loaded", true);
        return false;
    }
    bool fallback = false;
    filename = TargetFile(APath, AFileName, &fallback);
    if (fallback) {
        TraceWarning(Translate("warning_invalid_video_record_path"));
        std::error_code ec;
        fs::create_directories(fs::path(filename).parent_path(), ec);
    }
    // The time base is 1/frameRate, so a rate of 0 or less is raised to 1 to keep the denominator
    // valid.
    width = W, height = H, frameRate = std::max(FPS, 1);
    // FFmpeg guesses the container from the file name. A video extension it has no muxer for
    // leaves oc null, and the next call asks for the "h264" muxer by name.
    ret = f->avformat_alloc_output_context2(&oc, nullptr, nullptr, filename.c_str());
    if (!oc) f->avformat_alloc_output_context2(&oc, nullptr, "h264", filename.c_str());
    if (!oc) {
        TraceError("TVideoRecorder.PrepareRec/nCould not deduce output format", true);
        return false;
    }
    oc->bit_rate = 10000000;
    fmt = oc->oformat;
    // A container without a default video codec cannot hold the take, so no stream is added and
    // preparation fails below.
    if (fmt->video_codec != AV_CODEC_ID_NONE && AddStream()) encode_video = true;
    // FReady is still false here, so FinaliseRec frees what was built without draining the encoder
    // or writing a trailer.
    if (!encode_video || !OpenVideo()) {
        FinaliseRec();
        return false;
    }
    if (!(fmt->flags & AVFMT_NOFILE)) {
        // A take never silently overwrites: the old file goes to the trash.
        std::error_code ec;
        // This comes after the encoder has opened: a codec failure leaves the earlier file where
        // it was.
        if (fs::exists(filename, ec)) uFileSendToTrash("record video", filename);
        ret = f->avio_open(&oc->pb, filename.c_str(), AVIO_FLAG_WRITE);
        if (ret < 0) {
            TraceError("Could not open \"" + filename + "\": " + ErrorText(ret), true);
            FinaliseRec();
            return false;
        }
        // Tells FinaliseRec that oc->pb was opened here and has to be closed here; a format with
        // AVFMT_NOFILE does its own input and output.
        FFileOpen = true;
    }
    // The muxer may replace the stream's time base in this call, which is why WritePackets
    // rescales each packet.
    ret = f->avformat_write_header(oc, nullptr);
    if (ret < 0) {
        TraceError("Error occurred when opening output file: " + ErrorText(ret), true);
        FinaliseRec();
        return false;
    }
    FReady = true;
    return true;
}

// Leaves its pieces in video_st and oc on failure; the caller's FinaliseRec releases them.
bool TVideoRecorder::AddStream() {
    const TFFmpegCalls* f = FFmpegCalls();
    video_codec = f->avcodec_find_encoder(fmt->video_codec);
    if (!video_codec) {
        TraceError(std::string("TVideoRecorder.add_stream/nCould not find encoder for ") +
                       f->avcodec_get_name(fmt->video_codec),
                   true);
        return false;
    }
    video_st.st = f->avformat_new_stream(oc, nullptr);
    if (!video_st.st) {
        TraceError("TVideoRecorder.add_stream/nCould not allocate stream", true);
        return false;
    }
    video_st.st->id = int(oc->nb_streams) - 1;
    AVCodecContext* c = f->avcodec_alloc_context3(video_codec);
    if (!c) {
        TraceError("TVideoRecorder.add_stream/nCould not allocate an encoding context", true);
        return false;
    }
    video_st.enc = c;
    c->codec_id = fmt->video_codec;
    c->width = width;
    c->height = height;
    c->bit_rate = 80000000;
    // One tick is one frame, so a timestamp is simply a frame count: at 25 frames a second, pts 50
    // is shown at 2 s.
    video_st.st->time_base = AVRational{1, frameRate};
    c->time_base = video_st.st->time_base;
    c->framerate = AVRational{frameRate, 1};
    c->gop_size = 1; // every frame a key frame
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    if (c->codec_id == AV_CODEC_ID_MPEG1VIDEO) {
        c->max_b_frames = 2;
        c->mb_decision = 2;
    }
    // Such containers keep the codec headers once in the file header instead of in the packets.
    // The flag works only if set before avcodec_open2.
    if (fmt->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    return true;
}

namespace {

// Returns a picture the caller owns, or null. Format and size must be set before
// av_frame_get_buffer, which computes the planes from them; the alignment of 32 may pad the rows.
AVFrame* AllocPicture(const TFFmpegCalls* f, AVPixelFormat APixFmt, int W, int H) {
    AVFrame* p = f->av_frame_alloc();
    if (!p) {
        TraceError("Could not allocate video frame", true);
        return nullptr;
    }
    p->format = APixFmt;
    p->width = W;
    p->height = H;
    if (f->av_frame_get_buffer(p, 32) < 0) {
        TraceError("TVideoRecorder.alloc_picture/nCould not allocate frame data.", true);
        f->av_frame_free(&p);
        return nullptr;
    }
    return p;
}

} // namespace

// Needs the encoder context from AddStream. What it has allocated when it fails is left for
// FinaliseRec.
bool TVideoRecorder::OpenVideo() {
    const TFFmpegCalls* f = FFmpegCalls();
    AVCodecContext* c = video_st.enc;
    ret = f->avcodec_open2(c, video_codec, nullptr);
    if (ret < 0) {
        TraceError("Could not open video codec: " + ErrorText(ret), true);
        return false;
    }
    video_st.frame = AllocPicture(f, c->pix_fmt, c->width, c->height);
    if (!video_st.frame) return false;
    // PutFrame fills this RGBA picture first and converts from it into video_st.frame.
    if (c->pix_fmt != AV_PIX_FMT_RGBA) {
        video_st.tmp_frame = AllocPicture(f, AV_PIX_FMT_RGBA, c->width, c->height);
        if (!video_st.tmp_frame) {
            TraceError("Could not allocate temporary picture", true);
            return false;
        }
    }
    // Copied after the encoder is open, since opening fills in the codec headers that the
    // container header needs.
    if (f->avcodec_parameters_from_context(video_st.st->codecpar, c) < 0) {
        TraceError("TVideoRecorder.open_video/nCould not copy the stream parameters", true);
        return false;
    }
    pkt = f->av_packet_alloc();
    return pkt != nullptr;
}

// Takes packets until the encoder has no more. One frame sent may yield none, one or several.
void TVideoRecorder::WritePackets() {
    const TFFmpegCalls* f = FFmpegCalls();
    while (true) {
        ret = f->avcodec_receive_packet(video_st.enc, pkt);
        // EAGAIN means the encoder wants another frame first; EOF means it has been drained. Both
        // are the normal end.
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) return;
        if (ret < 0) {
            TraceError("Error encoding video frame: " + ErrorText(ret), true);
            return;
        }
        // One frame long: a last packet of no duration falls outside the file's edit list.
        if (pkt->duration <= 0) pkt->duration = 1;
        // From encoder ticks to stream ticks: with 1/25 and 1/12800, pts 3 becomes 3 * 512 = 1536.
        f->av_packet_rescale_ts(pkt, video_st.enc->time_base, video_st.st->time_base);
        pkt->stream_index = video_st.st->index;
        // The muxer takes over the packet's data and leaves pkt blank, so the same packet serves
        // the next turn.
        ret = f->av_interleaved_write_frame(oc, pkt);
        if (ret < 0) {
            TraceError("Error while writing video frame: " + ErrorText(ret), true);
            return;
        }
    }
}

void TVideoRecorder::PutFrame(const TuFrame* AFrame) {
    // A picture of another size is dropped without a trace: the encoder's size is fixed for the
    // whole take and the copies below rely on it.
    if (!FReady || !AFrame || AFrame->Width() != width || AFrame->Height() != height) return;
    const TFFmpegCalls* f = FFmpegCalls();
    AVFrame* pic = video_st.frame;
    // The encoder may still refer to the previous picture's buffer; this gives the frame a buffer
    // of its own before it is overwritten.
    if (f->av_frame_make_writable(pic) < 0) return;
    const uint8_t* src = reinterpret_cast<const uint8_t*>(AFrame->GetData());
    const size_t row = size_t(width) * 4;
    if (video_st.enc->pix_fmt == AV_PIX_FMT_RGBA) {
        // Row by row because the target rows may be padded: at width 100 a source row has 400
        // bytes, while linesize may be 416.
        for (int32_t y = 0; y < height; ++y)
            std::memcpy(pic->data[0] + size_t(y) * size_t(pic->linesize[0]), src + size_t(y) * row, row);
    } else {
        // Made for the first picture and kept, as sizes and formats do not change within a take;
        // CloseStream frees it.
        if (!video_st.sws_ctx) {
            video_st.sws_ctx =
                f->sws_getContext(width, height, AV_PIX_FMT_RGBA, width, height, video_st.enc->pix_fmt,
                                  SWS_BICUBIC, nullptr, nullptr, nullptr);
            if (!video_st.sws_ctx) {
                TraceError("TVideoRecorder.get_video_frame/nCould not initialize the conversion context",
                           true);
                return;
            }
        }
        AVFrame* t = video_st.tmp_frame;
        if (f->av_frame_make_writable(t) < 0) return;
        for (int32_t y = 0; y < height; ++y)
            std::memcpy(t->data[0] + size_t(y) * size_t(t->linesize[0]), src + size_t(y) * row, row);
        f->sws_scale(video_st.sws_ctx, t->data, t->linesize, 0, height, pic->data, pic->linesize);
    }
    // The early returns above use up no timestamp, so a picture dropped there leaves no gap in the
    // numbering.
    pic->pts = video_st.next_pts++;
    ret = f->avcodec_send_frame(video_st.enc, pic);
    if (ret < 0) {
        TraceError("Error encoding video frame: " + ErrorText(ret), true);
        return;
    }
    // Emptying the encoder after each frame keeps it ready to accept the next one.
    WritePackets();
}

// Frees the encoder side only. The stream st belongs to oc and goes with it in FinaliseRec.
void TVideoRecorder::CloseStream() {
    const TFFmpegCalls* f = FFmpegCalls();
    if (!f) return;
    if (video_st.enc) f->avcodec_free_context(&video_st.enc);
    if (video_st.frame) f->av_frame_free(&video_st.frame);
    if (video_st.tmp_frame) f->av_frame_free(&video_st.tmp_frame);
    if (video_st.sws_ctx) f->sws_freeContext(video_st.sws_ctx);
    // Clears the pointers just freed and sets next_pts back to 0, so the next take starts at time
    // zero.
    video_st = TOutputStream{};
    if (pkt) f->av_packet_free(&pkt);
}

// May be called repeatedly or with nothing open: each step checks its own flag or pointer. The
// encoder is drained before the trailer, and the trailer is written before the file is closed.
void TVideoRecorder::FinaliseRec() {
    const TFFmpegCalls* f = FFmpegCalls();
    if (!f) return;
    if (FReady) {
        // Frames the encoder still holds belong to the take.
        if (f->avcodec_send_frame(video_st.enc, nullptr) >= 0) WritePackets();
        f->av_write_trailer(oc);
    }
    FReady = false;
    CloseStream();
    if (oc) {
        // Freeing the format context does not close the file, so this has to come first.
        if (FFileOpen) f->avio_closep(&oc->pb);
        f->avformat_free_context(oc);
        oc = nullptr;
    }
    FFileOpen = false;
    encode_video = false;
}

} // namespace tarvo
