#pragma once
// TVideoRecorder: one take of the video recorder, muxing one video stream
// into a movie file through the FFmpeg libraries (bound at run time). The
// format comes from the file's extension; every frame is a key frame.
//
// Threads: one thread at a time (the recorder module holds its lock around
// every call).
#include <cstdint>
#include <string>

struct AVCodec;
struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVOutputFormat;
struct AVPacket;
struct AVStream;
struct SwsContext;

namespace tarvo {

class TuFrame;

struct TOutputStream {
    AVStream* st = nullptr;
    int64_t next_pts = 0; // frames written so far
    AVCodecContext* enc = nullptr;
    AVFrame* frame = nullptr;     // in the encoder's pixel format
    AVFrame* tmp_frame = nullptr; // RGBA, none when the encoder takes RGBA
    SwsContext* sws_ctx = nullptr;
};

class TVideoRecorder {
  public:
    TVideoRecorder() = default;
    ~TVideoRecorder(); // finalises a take still open
    TVideoRecorder(const TVideoRecorder&) = delete;
    TVideoRecorder& operator=(const TVideoRecorder&) = delete;

    // Opens the file and writes its header; false (traced) when the take
    // cannot be written: nothing else is done with it then.
    bool PrepareRec(const std::string& APath, const std::string& AFileName, int32_t W, int32_t H,
                    int32_t FPS);
    // Encodes one frame of exactly width x height pixels.
    void PutFrame(const TuFrame* AFrame);
    // Drains the encoder, writes the trailer and closes everything.
    void FinaliseRec();

    bool Ready() const { return FReady; }
    const std::string& FileName() const { return filename; }
    int32_t Width() const { return width; }
    int32_t Height() const { return height; }

    // The file a take of APath and AFileName writes: a plain name, a video
    // extension (".mov" appended otherwise), the movies folder for a missing
    // folder (AFallback set then).
    static std::string TargetFile(const std::string& APath, const std::string& AFileName, bool* AFallback);

  private:
    bool AddStream();
    bool OpenVideo();
    void WritePackets();
    void CloseStream();
    std::string ErrorText(int AError) const;

    TOutputStream video_st;
    std::string filename;
    const AVOutputFormat* fmt = nullptr;
    AVFormatContext* oc = nullptr;
    const AVCodec* video_codec = nullptr;
    AVPacket* pkt = nullptr;
    int ret = 0;
    bool encode_video = false;
    bool FFileOpen = false;
    bool FReady = false;
    int32_t width = 0, height = 0, frameRate = 25;
};

} // namespace tarvo
