#pragma once
// TFHid: a thin object over the hidapi library, opened by name at run time
// ("libhidapi-hidraw.so.0"; missing, HidLibraryAvailable says so and every
// wrapper stays inactive). A wrapper holds at most one open device. Failures
// are thrown as EFHidError with the messages below and caught by the caller.
//
// THidReader reads one open device on its own thread into a bounded ring, so
// the patch thread only takes reports (TakeReport) and never calls the device;
// a full ring drops the newest report and counts it; a read error closes the
// device on the reader's thread and is traced once.
//
// Threads: a TFHid is used by one thread at a time (the main thread); the
// library binding is made once, under its own lock. THidReader: Start and
// Stop on the main thread, TakeReport on the patch thread (real-time safe).
#include <atomic>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tarvo {

class EFHidError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct TFHidDevice {
    std::string DevicePath;
    uint16_t Vendor = 0, Product = 0, ReleaseNumber = 0;
    std::string SerialNumber, Manufacturer, ProductName;
    uint16_t UsagePage = 0, Usage = 0;
};
using TFHidDevices = std::vector<TFHidDevice>;
using TBytes = std::vector<uint8_t>;

// The library file; tests name a library of their own (by path) before the
// first wrapper is made.
inline constexpr const char* HidLibrarySoname = "libhidapi-hidraw.so.0";
void SetHidLibraryName(const std::string& AName);
std::string HidLibraryName();
// Binds the library on first call; false when it or one of its entries is missing.
bool HidLibraryAvailable();

struct hid_device_;
using THidHandle = hid_device_*;

class TFHid {
  public:
    // Binds the library when needed and initialises it on first use.
    TFHid();
    ~TFHid();
    TFHid(const TFHid&) = delete;
    TFHid& operator=(const TFHid&) = delete;

    bool Active() const { return FDevice != nullptr; }
    // Every device interface (0 = any vendor or product).
    TFHidDevices Enumerate(int32_t AVendor, int32_t AProduct);
    void Open(int32_t AVendor, int32_t AProduct, const std::string& ASerialNumber);
    void Open(const std::string& ADevicePath);
    void Close();
    void SetBlockingMode(bool ABlocking);
    std::string LastError() const;
    int32_t Write(const uint8_t* AData, int32_t ASize);
    int32_t Write(const TBytes& AData);
    int32_t Read(uint8_t* AData, int32_t ASize);
    int32_t Read(uint8_t* AData, int32_t ASize, int32_t ATimeoutMs);
    TBytes Read();
    TBytes Read(int32_t ATimeoutMs);
    int32_t SendFeatureReport(const uint8_t* AData, int32_t ASize);
    int32_t SendFeatureReport(const TBytes& AData);
    int32_t GetFeatureReport(uint8_t* AData, int32_t ASize);
    TBytes GetFeatureReport(uint8_t AReport);
    std::string GetManufacturerString();
    std::string GetProductString();
    std::string GetSerialNumberString();

    // The open device handed over to a reader (the wrapper becomes inactive),
    // and the path it was opened with.
    THidHandle Release();
    const std::string& OpenPath() const { return FPath; }

  private:
    void CheckActive() const;
    void CheckInactive() const;
    THidHandle FDevice = nullptr;
    std::string FPath;
    bool FInitialised = false;
};

struct THidReport {
    int32_t Len = 0;
    uint8_t Data[256];
};

class THidReader {
  public:
    THidReader();
    ~THidReader();
    THidReader(const THidReader&) = delete;
    THidReader& operator=(const THidReader&) = delete;

    // Takes over the open device of AHid and reads it until Stop.
    void Start(TFHid& AHid);
    // Ends the thread and closes the device (when the reader did not already).
    void Stop();
    bool Running() const { return FDevice.load() != nullptr || FThread.joinable(); }
    // True once a read failed (the device is closed then).
    bool Failed() const { return FFailed.load(); }
    const std::string& Path() const { return FPath; }
    // The oldest waiting report into AOut; false when none. Real-time safe.
    bool TakeReport(THidReport& AOut);
    // Reports dropped because the ring was full.
    uint32_t Overflows() const { return FOverflows.load(); }

  private:
    void Run();
    struct TRing;
    std::unique_ptr<TRing> FRing;
    std::thread FThread;
    std::atomic<THidHandle> FDevice{nullptr};
    std::atomic<bool> FStop{false}, FFailed{false};
    std::atomic<uint32_t> FOverflows{0};
    std::string FPath;
};

} // namespace tarvo
