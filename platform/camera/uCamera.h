#pragma once
// Cameras attached to the machine: the list of devices with their capture
// formats, and capture of one device, frame by frame, on a thread of the
// capture's own. The backend is V4L2 unless a test installs another.
//
// Threads: Devices may be called from any thread. A capture's frame handler
// runs on the capture thread; Stop joins that thread, so no handler runs
// after it returns.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarvo {

struct TCameraDevice {
    std::string Name;
    std::string Path;                 // /dev/v4l/by-id link or bus info: unique per device
    std::vector<std::string> Formats; // "FOURCC W x H"
};

// One frame: AWidth x AHeight pixels, 4 bytes each in B, G, R, A order.
using TCameraFrameProc = std::function<void(int32_t AWidth, int32_t AHeight, const uint8_t* APixels)>;

class TCameraCapture {
  public:
    virtual ~TCameraCapture() = default;
    // Starts capturing the device of APath in format AFormat (-1: its
    // default); false with the reason in AError.
    virtual bool Start(const TCameraDevice& ADevice, int32_t AFormat, TCameraFrameProc AOnFrame,
                       std::string& AError) = 0;
    virtual void Stop() = 0;
    virtual bool Running() const = 0;
};

class TCameraBackend {
  public:
    virtual ~TCameraBackend() = default;
    virtual std::vector<TCameraDevice> Devices() = 0;
    virtual std::unique_ptr<TCameraCapture> NewCapture() = 0;
};

TCameraBackend& CameraBackend();
// Tests put their own backend in place (none: V4L2 again).
void SetCameraBackend(TCameraBackend* ABackend);
// The V4L2 library opened instead, before its first use (tests); false once tried.
bool SetCameraLibraryName(const std::string& AName);

} // namespace tarvo
