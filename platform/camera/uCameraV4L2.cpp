/*
 * Lists the machine's V4L2 cameras and streams one of them through memory-mapped driver buffers.
 * Devices opens the /dev/video* nodes in turn, keeps those that can capture and stream, and pairs
 * them with stable by-id links. Start accepts such an entry, negotiates a format, maps and queues
 * the buffers, then launches Run, which waits for frames, converts them to BGRA and calls the
 * handler. Stop joins that thread before releasing what it used, and also undoes a Start that
 * failed halfway. Both listing and capture number formats through ListFormats, so an index from
 * one is valid in the other.
 */
#include <fcntl.h>
#include <libv4l2.h>
#include <libv4lconvert.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <thread>

#include "core/files/uLazyLibrary.h"
#include "platform/camera/uCamera.h"

namespace tarvo {

namespace {

// libv4l2 and libv4lconvert are opened by the first camera list or capture,
// not linked: most starts use no camera.
struct TV4L2Api {
    // decltype takes the signature from the library's header without evaluating the function, so
    // no link-time reference to the library arises.
    decltype(&::v4l2_open) open;
    decltype(&::v4l2_close) close;
    decltype(&::v4l2_ioctl) ioctl;
    decltype(&::v4l2_mmap) mmap;
    decltype(&::v4l2_munmap) munmap;
};
struct TV4LConvertApi {
    decltype(&::v4lconvert_create) create;
    decltype(&::v4lconvert_convert) convert;
    decltype(&::v4lconvert_destroy) destroy;
};

// The chain stops at the first entry point that cannot be bound and returns false, so true means
// the whole table is filled.
bool BindV4L2(TV4L2Api& a, TLibHandle h) {
    return BindLibraryEntry(a.open, "v4l2_open", h) && BindLibraryEntry(a.close, "v4l2_close", h) &&
           BindLibraryEntry(a.ioctl, "v4l2_ioctl", h) && BindLibraryEntry(a.mmap, "v4l2_mmap", h) &&
           BindLibraryEntry(a.munmap, "v4l2_munmap", h);
}
bool BindV4LConvert(TV4LConvertApi& a, TLibHandle h) {
    return BindLibraryEntry(a.create, "v4lconvert_create", h) &&
           BindLibraryEntry(a.convert, "v4lconvert_convert", h) &&
           BindLibraryEntry(a.destroy, "v4lconvert_destroy", h);
}

TLazyLibrary<TV4L2Api>& V4L2Library() {
    // Never destroyed: a capture thread may still stop while the process exits.
    static auto* lib =
        new TLazyLibrary<TV4L2Api>("libv4l2.so.0", "no camera can be listed or opened", &BindV4L2);
    return *lib;
}
TLazyLibrary<TV4LConvertApi>& V4LConvertLibrary() {
    // Left undestroyed like the library above, since Run and Stop call through it too.
    static auto* lib =
        new TLazyLibrary<TV4LConvertApi>("libv4lconvert.so.0", "no camera can be opened", &BindV4LConvert);
    return *lib;
}

// Bound whenever a descriptor of ours is open.
const TV4L2Api& V4L2() {
    return *V4L2Library().Get();
}

// Repeats a request that a signal interrupted (EINTR), so callers see -1 only for a real failure,
// with errno still set.
int Ioctl(int AFd, unsigned long ARequest, void* AArg) {
    int r;
    do
        r = V4L2().ioctl(AFd, ARequest, AArg);
    while (r == -1 && errno == EINTR);
    return r;
}

// The code holds its first character in the lowest byte: 0x47504A4D gives 4D, 4A, 50, 47, which
// reads "MJPG".
std::string FourCC(uint32_t A) {
    std::string s(4, ' ');
    for (int i = 0; i < 4; ++i)
        s[size_t(i)] = char((A >> (8 * i)) & 0xFF);
    return s;
}

struct TFormat {
    uint32_t PixelFormat;
    uint32_t W, H;
};

// Enumerates formats, and the sizes within each, until the driver refuses the next index. The
// order matters: Start uses a position in this list as its AFormat. A failing descriptor gives an
// empty list.
std::vector<TFormat> ListFormats(int AFd) {
    std::vector<TFormat> out;
    v4l2_fmtdesc fd{};
    fd.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    for (fd.index = 0; Ioctl(AFd, VIDIOC_ENUM_FMT, &fd) == 0; ++fd.index) {
        v4l2_frmsizeenum fs{};
        fs.pixel_format = fd.pixelformat;
        for (fs.index = 0; Ioctl(AFd, VIDIOC_ENUM_FRAMESIZES, &fs) == 0; ++fs.index) {
            if (fs.type == V4L2_FRMSIZE_TYPE_DISCRETE)
                out.push_back({fd.pixelformat, fs.discrete.width, fs.discrete.height});
            else {
                // A stepwise or continuous range is a single answer covering many sizes, so only
                // its maximum is listed and the size loop ends.
                out.push_back({fd.pixelformat, fs.stepwise.max_width, fs.stepwise.max_height});
                break;
            }
        }
    }
    return out;
}

// The /dev/v4l/by-id links, by the device they name.
std::map<std::string, std::string> ByIdLinks() {
    std::map<std::string, std::string> links;
    std::error_code ec;
    // With the error code, a missing by-id directory gives an empty map instead of an exception.
    for (const auto& e : std::filesystem::directory_iterator("/dev/v4l/by-id", ec)) {
        const auto target = std::filesystem::canonical(e.path(), ec);
        if (!ec) links[target.string()] = e.path().string();
    }
    return links;
}

class TV4L2Capture : public TCameraCapture {
  public:
    // Destroying a std::thread that is still joinable terminates the process, so the capture is
    // stopped first.
    ~TV4L2Capture() override { Stop(); }
    bool Start(const TCameraDevice& ADevice, int32_t AFormat, TCameraFrameProc AOnFrame,
               std::string& AError) override;
    void Stop() override;
    // True from a successful Start until Stop, whether or not frames arrive.
    bool Running() const override { return FThread.joinable(); }

  private:
    void Run();
    int FFd = -1;
    struct TBuffer {
        void* Start = MAP_FAILED;
        size_t Length = 0;
    };
    // Position i holds the driver's buffer i; Run relies on this when it looks up a dequeued
    // index.
    std::vector<TBuffer> FBuffers;
    v4l2_format FFormat{};
    v4lconvert_data* FConvert = nullptr;
    TCameraFrameProc FOnFrame;
    std::atomic<bool> FStop{false};
    std::thread FThread;
};

bool TV4L2Capture::Start(const TCameraDevice& ADevice, int32_t AFormat, TCameraFrameProc AOnFrame,
                         std::string& AError) {
    // A second Start replaces the running capture; the members below must be released before they
    // are filled again.
    Stop();
    // A by-id link or the device node itself.
    std::string node = ADevice.Path;
    std::error_code ec;
    // Resolves a link to its node; if that fails the path is tried as given.
    if (const auto c = std::filesystem::canonical(node, ec); !ec) node = c.string();
    if (!V4L2Library().Get()) return AError = V4L2Library().Error(), false;
    if (!V4LConvertLibrary().Get()) return AError = V4LConvertLibrary().Error(), false;
    // Non-blocking, so that dequeuing never hangs the capture thread; the waiting is done by poll
    // with a timeout.
    FFd = V4L2().open(node.c_str(), O_RDWR | O_NONBLOCK);
    if (FFd < 0) {
        AError = "cannot open " + node + ": " + std::strerror(errno);
        return false;
    }
    FFormat = {};
    FFormat.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // Reads the current format, which stays in force when AFormat is -1 or beyond the list.
    Ioctl(FFd, VIDIOC_G_FMT, &FFormat);
    const std::vector<TFormat> formats = ListFormats(FFd);
    if (AFormat >= 0 && AFormat < int32_t(formats.size())) {
        FFormat.fmt.pix.pixelformat = formats[size_t(AFormat)].PixelFormat;
        FFormat.fmt.pix.width = formats[size_t(AFormat)].W;
        FFormat.fmt.pix.height = formats[size_t(AFormat)].H;
        FFormat.fmt.pix.field = V4L2_FIELD_ANY;
        // The driver may adjust the requested size and writes the result back into FFormat, which
        // is where Run takes its dimensions from.
        if (Ioctl(FFd, VIDIOC_S_FMT, &FFormat) < 0) {
            AError = "the format is refused";
            Stop();
            return false;
        }
    }
    v4l2_requestbuffers req{};
    // Four is a request; the driver may grant another number and returns it in req.count, which
    // bounds the loop below.
    req.count = 4;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    if (Ioctl(FFd, VIDIOC_REQBUFS, &req) < 0 || req.count < 1) {
        AError = "no streaming buffers";
        Stop();
        return false;
    }
    for (uint32_t i = 0; i < req.count; ++i) {
        v4l2_buffer b{};
        b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        b.memory = V4L2_MEMORY_MMAP;
        b.index = i;
        // Stopping at the first failure keeps the positions in FBuffers equal to driver indexes.
        // Capture goes on with the buffers mapped so far, provided there is at least one.
        if (Ioctl(FFd, VIDIOC_QUERYBUF, &b) < 0) break;
        TBuffer buf;
        buf.Length = b.length;
        buf.Start = V4L2().mmap(nullptr, b.length, PROT_READ | PROT_WRITE, MAP_SHARED, FFd, b.m.offset);
        if (buf.Start == MAP_FAILED) break;
        FBuffers.push_back(buf);
        // Buffers are queued before streaming starts so the driver has somewhere to write the
        // first frames.
        Ioctl(FFd, VIDIOC_QBUF, &b);
    }
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (FBuffers.empty() || Ioctl(FFd, VIDIOC_STREAMON, &type) < 0) {
        AError = "streaming refused";
        Stop();
        return false;
    }
    FConvert = V4LConvertLibrary().Get()->create(FFd);
    FOnFrame = std::move(AOnFrame);
    // Stop left this flag set; it has to be cleared before the thread starts or Run would end at
    // once. The handler and converter are likewise in place by then.
    FStop = false;
    FThread = std::thread([this] { Run(); });
    return true;
}

// Loops on the capture thread until FStop is set. The frame size is fixed on entry, so both pixel
// arrays are allocated once and reused for every frame.
void TV4L2Capture::Run() {
    v4l2_format rgb = FFormat;
    rgb.fmt.pix.pixelformat = V4L2_PIX_FMT_RGB24;
    const uint32_t w = FFormat.fmt.pix.width, h = FFormat.fmt.pix.height;
    rgb.fmt.pix.bytesperline = w * 3;
    rgb.fmt.pix.sizeimage = w * h * 3;
    std::vector<uint8_t> rgbBytes(size_t(w) * h * 3), bgra(size_t(w) * h * 4);
    while (!FStop.load()) {
        pollfd p{FFd, POLLIN, 0};
        // The 100 ms timeout bounds how long an idle camera can delay Stop, since the flag is
        // checked again after each wait.
        if (poll(&p, 1, 100) <= 0) continue;
        v4l2_buffer b{};
        b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        b.memory = V4L2_MEMORY_MMAP;
        if (Ioctl(FFd, VIDIOC_DQBUF, &b) < 0) continue;
        // A frame with an unknown index, without a converter or with a failed conversion is
        // dropped, and its buffer still goes back to the driver below.
        if (b.index < FBuffers.size() && FConvert &&
            V4LConvertLibrary().Get()->convert(FConvert, &FFormat, &rgb,
                                               static_cast<uint8_t*>(FBuffers[b.index].Start),
                                               int(b.bytesused), rgbBytes.data(), int(rgbBytes.size())) > 0) {
            // Swaps red and blue and adds an opaque alpha: RGB 10, 20, 30 becomes 30, 20, 10, 255.
            for (size_t i = 0, n = size_t(w) * h; i < n; ++i) {
                bgra[4 * i] = rgbBytes[3 * i + 2];
                bgra[4 * i + 1] = rgbBytes[3 * i + 1];
                bgra[4 * i + 2] = rgbBytes[3 * i];
                bgra[4 * i + 3] = 255;
            }
            // The pixels are overwritten by the next frame, so a handler that keeps them must copy
            // them before returning.
            if (FOnFrame) FOnFrame(int32_t(w), int32_t(h), bgra.data());
        }
        // Returns the buffer to the driver; without this the queue would run dry after a few
        // frames.
        Ioctl(FFd, VIDIOC_QBUF, &b);
    }
}

// The order is fixed: the thread is joined first because Run reads the mappings and the converter,
// then streaming ends, and the descriptor closes last because the earlier steps use it. Members
// return to their empty values, so repeated calls are harmless. It must not be called from the
// frame handler, as a thread cannot join itself.
void TV4L2Capture::Stop() {
    FStop = true;
    if (FThread.joinable()) FThread.join();
    if (FFd >= 0) {
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        Ioctl(FFd, VIDIOC_STREAMOFF, &type);
    }
    for (TBuffer& b : FBuffers)
        if (b.Start != MAP_FAILED) V4L2().munmap(b.Start, b.Length);
    FBuffers.clear();
    if (FConvert) V4LConvertLibrary().Get()->destroy(FConvert);
    FConvert = nullptr;
    if (FFd >= 0) V4L2().close(FFd);
    FFd = -1;
}

class TV4L2Backend : public TCameraBackend {
  public:
    std::vector<TCameraDevice> Devices() override {
        std::vector<TCameraDevice> out;
        const auto links = ByIdLinks();
        std::vector<std::string> nodes;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator("/dev", ec))
            if (e.path().filename().string().rfind("video", 0) == 0) nodes.push_back(e.path().string());
        // Directory order is unspecified; sorting makes the list repeatable. It is by text, so
        // video10 comes before video2.
        std::sort(nodes.begin(), nodes.end());
        // Nodes are checked first, so a machine without any never loads the library.
        if (nodes.empty() || !V4L2Library().Get()) return out;
        for (const std::string& n : nodes) {
            const int fd = V4L2().open(n.c_str(), O_RDWR | O_NONBLOCK);
            if (fd < 0) continue;
            v4l2_capability cap{};
            if (Ioctl(fd, VIDIOC_QUERYCAP, &cap) == 0) {
                // One camera can own several nodes. device_caps describes the opened node, while
                // capabilities covers the whole device, so the former is preferred when the driver
                // provides it.
                const uint32_t caps =
                    (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
                if ((caps & V4L2_CAP_VIDEO_CAPTURE) && (caps & V4L2_CAP_STREAMING)) {
                    TCameraDevice d;
                    d.Name = reinterpret_cast<const char*>(cap.card);
                    const auto link = links.find(n);
                    d.Path = link != links.end() ? link->second : reinterpret_cast<const char*>(cap.bus_info);
                    if (d.Path.empty()) d.Path = n;
                    for (const TFormat& f : ListFormats(fd))
                        d.Formats.push_back(FourCC(f.PixelFormat) + " " + std::to_string(f.W) + " x " +
                                            std::to_string(f.H));
                    out.push_back(std::move(d));
                }
            }
            V4L2().close(fd);
        }
        return out;
    }
    std::unique_ptr<TCameraCapture> NewCapture() override { return std::make_unique<TV4L2Capture>(); }
};

// Not owned: whoever installs a backend keeps it alive until it is replaced.
TCameraBackend* Installed = nullptr;

} // namespace

TCameraBackend& CameraBackend() {
    static TV4L2Backend v4l2;
    return Installed ? *Installed : v4l2;
}

void SetCameraBackend(TCameraBackend* ABackend) {
    Installed = ABackend;
}

bool SetCameraLibraryName(const std::string& AName) {
    return V4L2Library().SetName(AName);
}

} // namespace tarvo
