#pragma once
// One open video file (or a buffer in memory) decoded picture by picture:
// the demuxer, the video decoder with frame threading, the optional audio
// decoder and the scaler to RGBA at the player's output size. The player's
// decoder thread owns it; nothing here is shared with the engine thread.
//
// Outside files are hostile: probing is bounded, pictures above
// MaxVideoPixels are refused before any buffer is sized, and every blocking
// read is cut after ReadTimeoutMs or as soon as Interrupt is called (from any
// thread).
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

struct AVBufferRef;
struct AVCodec;
struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVIOContext;
struct AVPacket;
struct SwsContext;

namespace tarvo {

inline constexpr int64_t MaxVideoPixels = int64_t(8192) * 4320;
inline constexpr int64_t ReadTimeoutMs = 10000;

// What an open file tells about itself.
struct TVideoFileInfo {
    double fps = 25;               // frames per second; 25 when the file says 0
    double nbFrames = 0;           // Original_nbFrames
    double durationMs = 0;         // Original_duration
    double timeBase = 0;           // seconds per time-stamp unit of the video stream
    int32_t width = 0, height = 0; // the decoded picture
    std::string codec;             // the video codec's name
    int32_t audioChannels = 0;     // 0 without a usable audio stream
    int32_t audioRate = 0;
};

// How a live stream is opened: a forced input format (empty: probed), RTSP
// over TCP, the longest a connection or a read may block, and the protocols
// the address may use (empty: any).
struct TStreamOptions {
    std::string Format;
    bool Tcp = false;
    int64_t TimeoutMs = 5000;
    std::string ProtocolWhitelist;
};

// An Open error as the modules trace it: its first letter a capital.
inline std::string TracedDecoderError(std::string AError) {
    if (!AError.empty() && AError[0] >= 'a' && AError[0] <= 'z') AError[0] = char(AError[0] - 'a' + 'A');
    return AError;
}

class TuVideoFileDecoder {
  public:
    // What one Step produced.
    enum TStep {
        stPicture, // a picture is ready: PictureSeconds, ScalePicture
        stAudio,   // an audio frame is ready: AudioChannel
        stRead,    // a packet was read, nothing came out yet
        stError,   // a read failed; the next step tries again
        stEof,     // the file and the decoders are drained
        stExit     // nothing open, or the read was interrupted
    };

    TuVideoFileDecoder() = default;
    ~TuVideoFileDecoder();
    TuVideoFileDecoder(const TuVideoFileDecoder&) = delete;
    TuVideoFileDecoder& operator=(const TuVideoFileDecoder&) = delete;

    // Opens a file; on failure returns false with the trace text in AError
    // and leaves nothing open. AThreads: decoder threads (0: by picture width).
    bool Open(const std::string& AName, bool AWithAudio, std::string& AError, int32_t AThreads = 0);
    // A live stream, with the low-latency options; a forced format that the
    // libraries lack is named in AFormatMissing and the stream probed instead.
    bool OpenStream(const std::string& AAddress, const TStreamOptions& AOptions, std::string& AError,
                    std::string& AFormatMissing);
    // The same on bytes in memory, which must outlive the decoder's use.
    bool OpenMemory(const uint8_t* AData, size_t ASize, bool AWithAudio, std::string& AError);
    void Close();
    bool IsOpen() const { return FFormat != nullptr; }
    const TVideoFileInfo& Info() const { return FInfo; }
    // The "Unsupported Audio Format" or "Could not open audio codec" of the
    // last Open, empty when audio opened or there was none.
    const std::string& AudioError() const { return FAudioError; }

    // Later Opens decode through VA-API when a render device and the codec
    // offer it; otherwise in software, the first refusal traced once per run.
    void SetHardwareDecoding(bool AOn) { FWantHardware = AOn; }
    bool HardwareDecoding() const { return FHardwareDevice != nullptr; }

    // The size ScalePicture writes (at least 1 x 1).
    void SetOutputSize(int32_t AWidth, int32_t AHeight);
    int32_t OutWidth() const { return FOutW; }
    int32_t OutHeight() const { return FOutH; }

    // At most one packet read, then what came out of the decoders.
    TStep Step();
    // The picture of the last stPicture scaled into AOut (OutWidth x
    // OutHeight RGBA pixels, rows AStride bytes apart); false when it cannot.
    bool ScalePicture(uint8_t* AOut, int32_t AStride);
    double PictureSeconds() const { return FPictureSeconds; }
    // Channel AChannel of the last stAudio as floats from -1 to 1 (packed and
    // planar 16-bit, 32-bit integer and float; other formats give zeros).
    void AudioChannel(int32_t AChannel, std::vector<float>& AOut) const;
    int32_t AudioSamples() const;
    int32_t AudioFrameChannels() const;
    int32_t AudioFrameRate() const;

    // Seeks the default stream to ATargetUs (microseconds) and flushes the
    // decoders. AAnyFrame lands on any frame, otherwise on a key frame; a
    // target of 0 seeks backward so the first picture is found.
    bool Seek(int64_t ATargetUs, bool AAnyFrame);

    // Cuts the current and every later blocking read (any thread).
    void Interrupt() { FInterrupted.store(true); }

  private:
    bool OpenInput(const std::string& AName, bool AWithAudio, std::string& AError, int32_t AThreads);
    static int InterruptCallback(void* AOpaque);
    void Arm(); // a fresh read deadline
    void AttachHardware(const AVCodec* ACodec);

    AVFormatContext* FFormat = nullptr;
    AVIOContext* FMemoryIO = nullptr;
    AVCodecContext* FVideo = nullptr;
    AVCodecContext* FAudio = nullptr;
    AVFrame* FPicture = nullptr;
    AVFrame* FSound = nullptr;
    AVFrame* FTransfer = nullptr; // a hardware picture brought to memory
    AVBufferRef* FHardwareDevice = nullptr;
    bool FWantHardware = false;
    AVPacket* FPacket = nullptr;
    SwsContext* FScaler = nullptr;
    int32_t FScalerSrcW = 0, FScalerSrcH = 0, FScalerSrcFormat = -1, FScalerW = 0, FScalerH = 0;
    int32_t FVideoStream = -1, FAudioStream = -1;
    int32_t FOutW = 1, FOutH = 1;
    const TStreamOptions* FStream = nullptr; // during OpenStream only
    int64_t FReadTimeoutMs = ReadTimeoutMs;
    bool FPendingVideo = false, FPendingAudio = false, FDraining = false;
    double FPictureSeconds = 0;
    int64_t FPicturesSinceSeek = 0;
    TVideoFileInfo FInfo;
    std::string FAudioError;
    std::atomic<bool> FInterrupted{false};
    std::atomic<int64_t> FDeadline{0};
    // The memory source.
    const uint8_t* FMemData = nullptr;
    size_t FMemSize = 0, FMemPos = 0;
    static int ReadMemory(void* AOpaque, uint8_t* ABuf, int ASize);
    static int64_t SeekMemory(void* AOpaque, int64_t AOffset, int AWhence);
};

} // namespace tarvo
