/*
 * Loads the hidapi library at run time and wraps it in two layers. TFHid lists devices and holds
 * one open at a time, while THidReader takes the open handle over from it and reads reports on its
 * own thread into a ring that the consumer empties. The entry table, the load result and the count
 * of initialised TFHid objects are shared by the process; the first object starts the library and
 * the last one ends it. Handles must be closed before that last object goes.
 */
#include "modules/hid/uFHid.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cwchar>
#include <mutex>

#include "core/files/uDynamicLibraries.h"
#include "core/log/uTrace.h"
#include "core/model/uRingQueue.h"

namespace tarvo {

namespace {

// The records of the hidapi ABI that the wrapper reads.
struct hid_device_info {
    // The order and types of the fields must match the library's own record, since they are read
    // straight from its memory. The strings and the list belong to the library until
    // hid_free_enumeration.
    char* path;
    unsigned short vendor_id;
    unsigned short product_id;
    wchar_t* serial_number;
    unsigned short release_number;
    wchar_t* manufacturer_string;
    wchar_t* product_string;
    unsigned short usage_page;
    unsigned short usage;
    int interface_number;
    hid_device_info* next;
};

struct THidApi {
    int (*hid_init)();
    int (*hid_exit)();
    hid_device_info* (*hid_enumerate)(unsigned short, unsigned short);
    void (*hid_free_enumeration)(hid_device_info*);
    THidHandle (*hid_open)(unsigned short, unsigned short, const wchar_t*);
    THidHandle (*hid_open_path)(const char*);
    int (*hid_write)(THidHandle, const unsigned char*, size_t);
    int (*hid_read_timeout)(THidHandle, unsigned char*, size_t, int);
    int (*hid_read)(THidHandle, unsigned char*, size_t);
    int (*hid_set_nonblocking)(THidHandle, int);
    int (*hid_send_feature_report)(THidHandle, const unsigned char*, size_t);
    int (*hid_get_feature_report)(THidHandle, unsigned char*, size_t);
    void (*hid_close)(THidHandle);
    int (*hid_get_manufacturer_string)(THidHandle, wchar_t*, size_t);
    int (*hid_get_product_string)(THidHandle, wchar_t*, size_t);
    int (*hid_get_serial_number_string)(THidHandle, wchar_t*, size_t);
};

std::mutex gApiLock; // the binding and the use count
std::string gLibraryName = HidLibrarySoname;
// gTried means the one attempt to load was made, gBound that it succeeded. After a failure every
// later call returns false at once until the process restarts.
bool gBound = false, gTried = false;
int32_t gUseCount = 0;
THidApi gApi{};

// Under gApiLock.
bool BindLocked() {
    if (gTried) return gBound;
    gTried = true;
    TLibHandle h = LoadDynamicLibrary(gLibraryName);
    if (!h) return false;
    THidApi& a = gApi;
    const bool ok = BindLibraryEntry(a.hid_init, "hid_init", h) &&
                    BindLibraryEntry(a.hid_exit, "hid_exit", h) &&
                    BindLibraryEntry(a.hid_enumerate, "hid_enumerate", h) &&
                    BindLibraryEntry(a.hid_free_enumeration, "hid_free_enumeration", h) &&
                    BindLibraryEntry(a.hid_open, "hid_open", h) &&
                    BindLibraryEntry(a.hid_open_path, "hid_open_path", h) &&
                    BindLibraryEntry(a.hid_write, "hid_write", h) &&
                    BindLibraryEntry(a.hid_read_timeout, "hid_read_timeout", h) &&
                    BindLibraryEntry(a.hid_read, "hid_read", h) &&
                    BindLibraryEntry(a.hid_set_nonblocking, "hid_set_nonblocking", h) &&
                    BindLibraryEntry(a.hid_send_feature_report, "hid_send_feature_report", h) &&
                    BindLibraryEntry(a.hid_get_feature_report, "hid_get_feature_report", h) &&
                    BindLibraryEntry(a.hid_close, "hid_close", h) &&
                    BindLibraryEntry(a.hid_get_manufacturer_string, "hid_get_manufacturer_string", h) &&
                    BindLibraryEntry(a.hid_get_product_string, "hid_get_product_string", h) &&
                    BindLibraryEntry(a.hid_get_serial_number_string, "hid_get_serial_number_string", h);
    if (!ok) {
        TraceError("HID: an entry of " + gLibraryName + " is missing", true);
        FreeDynamicLibrary(h);
        // Entries found before the missing one point into the library just unloaded, so the table
        // is emptied.
        gApi = {};
        return false;
    }
    gBound = true;
    return true;
}

// At most 256 characters up to the first 0, each kept to its low 16 bits.
std::string WideToString(const wchar_t* W) {
    if (!W) return "n/a";
    std::u16string u;
    for (int i = 0; i < 256 && W[i]; ++i)
        u.push_back(static_cast<char16_t>(static_cast<uint32_t>(W[i]) & 0xFFFF));
    std::string s;
    for (size_t i = 0; i < u.size(); ++i) {
        uint32_t c = u[i];
        // A high and a low surrogate become one character: 0xD83D and 0xDE00 give 0x10000 + 0xF400
        // + 0x200 = 0x1F600, and ++i skips the low half.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < u.size() && u[i + 1] >= 0xDC00 && u[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (u[++i] - 0xDC00);
        if (c < 0x80) {
            s += char(c);
        } else if (c < 0x800) {
            s += char(0xC0 | (c >> 6)), s += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            s += char(0xE0 | (c >> 12)), s += char(0x80 | ((c >> 6) & 0x3F)), s += char(0x80 | (c & 0x3F));
        } else {
            s += char(0xF0 | (c >> 18)), s += char(0x80 | ((c >> 12) & 0x3F)),
                s += char(0x80 | ((c >> 6) & 0x3F)), s += char(0x80 | (c & 0x3F));
        }
    }
    return s;
}

std::wstring StringToWide(const std::string& S) {
    std::wstring w;
    for (unsigned char c : S)
        w.push_back(wchar_t(c)); // serial numbers are ASCII
    return w;
}

// Read without gApiLock: the table does not change once bound, and callers get here only with an
// initialised object or an open handle.
const THidApi& Api() {
    return gApi;
}

} // namespace

void SetHidLibraryName(const std::string& AName) {
    std::lock_guard<std::mutex> g(gApiLock);
    if (gTried) return; // bound for the life of the process
    gLibraryName = AName;
}

std::string HidLibraryName() {
    std::lock_guard<std::mutex> g(gApiLock);
    return gLibraryName;
}

bool HidLibraryAvailable() {
    std::lock_guard<std::mutex> g(gApiLock);
    return BindLocked();
}

TFHid::TFHid() {
    std::lock_guard<std::mutex> g(gApiLock);
    // A missing library is no error here: the object stays uninitialised, Enumerate then returns
    // an empty list and both Open calls throw.
    if (!BindLocked()) return;
    // If hid_init fails the count is not raised, so the next object tries again.
    if (gUseCount == 0 && gApi.hid_init() == -1) throw EFHidError("Can't initialize HIDAPI library");
    ++gUseCount;
    FInitialised = true;
}

TFHid::~TFHid() {
    // The object's own device is closed before hid_exit can run. A handle given away with Release
    // is not closed here, so its reader must be stopped before this object is destroyed.
    Close();
    if (!FInitialised) return;
    std::lock_guard<std::mutex> g(gApiLock);
    if (gUseCount >= 1 && --gUseCount == 0) gApi.hid_exit();
}

void TFHid::CheckActive() const {
    if (!FDevice) throw EFHidError("Can't perform this operation on an inactive HID device");
}
void TFHid::CheckInactive() const {
    if (FDevice) throw EFHidError("Can't perform this operation on an active HID device");
}

TFHidDevices TFHid::Enumerate(int32_t AVendor, int32_t AProduct) {
    TFHidDevices out;
    if (!FInitialised) return out;
    hid_device_info* list = Api().hid_enumerate(uint16_t(AVendor), uint16_t(AProduct));
    for (hid_device_info* d = list; d; d = d->next) {
        TFHidDevice r;
        r.DevicePath = d->path ? d->path : "";
        r.Vendor = d->vendor_id, r.Product = d->product_id, r.ReleaseNumber = d->release_number;
        r.SerialNumber = WideToString(d->serial_number);
        r.Manufacturer = WideToString(d->manufacturer_string);
        r.ProductName = WideToString(d->product_string);
        r.UsagePage = d->usage_page, r.Usage = d->usage;
        out.push_back(std::move(r));
    }
    // The texts were copied into out, so nothing returned points into the freed list.
    if (list) Api().hid_free_enumeration(list);
    return out;
}

void TFHid::Open(int32_t AVendor, int32_t AProduct, const std::string& ASerialNumber) {
    CheckInactive();
    if (!FInitialised) throw EFHidError("Can't open HID device");
    const std::wstring serial = StringToWide(ASerialNumber);
    FDevice = Api().hid_open(uint16_t(AVendor), uint16_t(AProduct),
                             ASerialNumber.empty() ? nullptr : serial.c_str());
    if (!FDevice) throw EFHidError("Can't open HID device");
    FPath.clear();
}

void TFHid::Open(const std::string& ADevicePath) {
    CheckInactive();
    if (!FInitialised) throw EFHidError("Can't open HID device");
    FDevice = Api().hid_open_path(ADevicePath.c_str());
    if (!FDevice) {
        // hidraw nodes belong to root unless a udev rule says otherwise: say which node.
        if (ADevicePath.rfind("/dev/", 0) == 0 && ::access(ADevicePath.c_str(), R_OK | W_OK) != 0 &&
            errno == EACCES)
            throw EFHidError("Can't open HID device: no read and write permission on " + ADevicePath);
        throw EFHidError("Can't open HID device");
    }
    FPath = ADevicePath;
}

void TFHid::Close() {
    if (!FDevice) return;
    Api().hid_close(FDevice);
    FDevice = nullptr;
    FPath.clear();
}

// Hands the open handle to the caller, who must close it. This object counts as closed afterwards
// and can open another device; FPath is left as it was.
THidHandle TFHid::Release() {
    THidHandle d = FDevice;
    FDevice = nullptr;
    return d;
}

void TFHid::SetBlockingMode(bool ABlocking) {
    CheckActive();
    // The library's flag means nonblocking, so the value is turned round: blocking true passes 0.
    if (Api().hid_set_nonblocking(FDevice, ABlocking ? 0 : 1) == -1) throw EFHidError(LastError());
}

std::string TFHid::LastError() const {
    CheckActive();
    return "Error";
}

// The pointer forms pass the library's result on, with -1 for failure, while the TBytes forms
// throw on -1. A negative size is sent as 0, since converted to size_t it would be huge.
int32_t TFHid::Write(const uint8_t* AData, int32_t ASize) {
    CheckActive();
    return Api().hid_write(FDevice, AData, size_t(std::max(0, ASize)));
}
int32_t TFHid::Write(const TBytes& AData) {
    const int32_t r = Write(AData.data(), int32_t(AData.size()));
    if (r == -1) throw EFHidError(LastError());
    return r;
}
int32_t TFHid::Read(uint8_t* AData, int32_t ASize) {
    CheckActive();
    return Api().hid_read(FDevice, AData, size_t(std::max(0, ASize)));
}
int32_t TFHid::Read(uint8_t* AData, int32_t ASize, int32_t ATimeoutMs) {
    CheckActive();
    return Api().hid_read_timeout(FDevice, AData, size_t(std::max(0, ASize)), ATimeoutMs);
}
TBytes TFHid::Read() {
    uint8_t buf[256];
    const int32_t n = Read(buf, 256);
    if (n == -1) throw EFHidError(LastError());
    return TBytes(buf, buf + std::clamp(n, 0, 256));
}
TBytes TFHid::Read(int32_t ATimeoutMs) {
    uint8_t buf[256];
    const int32_t n = Read(buf, 256, ATimeoutMs);
    if (n == -1) throw EFHidError(LastError());
    return TBytes(buf, buf + std::clamp(n, 0, 256));
}
int32_t TFHid::SendFeatureReport(const uint8_t* AData, int32_t ASize) {
    CheckActive();
    return Api().hid_send_feature_report(FDevice, AData, size_t(std::max(0, ASize)));
}
int32_t TFHid::SendFeatureReport(const TBytes& AData) {
    const int32_t r = SendFeatureReport(AData.data(), int32_t(AData.size()));
    if (r == -1) throw EFHidError(LastError());
    return r;
}
int32_t TFHid::GetFeatureReport(uint8_t* AData, int32_t ASize) {
    CheckActive();
    return Api().hid_get_feature_report(FDevice, AData, size_t(std::max(0, ASize)));
}
TBytes TFHid::GetFeatureReport(uint8_t AReport) {
    uint8_t buf[256] = {};
    // hidapi takes the number of the wanted report from the first byte of the buffer.
    buf[0] = AReport;
    const int32_t n = GetFeatureReport(buf, 256);
    if (n == -1) throw EFHidError(LastError());
    return TBytes(buf, buf + std::clamp(n, 0, 256));
}

namespace {
template <class F> std::string HidString(THidHandle D, F AEntry) {
    // One cell more than the library is told of, and all zero, so the text ends in 0 even if it
    // fills 256 cells.
    wchar_t buf[257] = {};
    if (AEntry(D, buf, 256) == -1) throw EFHidError("Error");
    return WideToString(buf);
}
} // namespace

std::string TFHid::GetManufacturerString() {
    CheckActive();
    return HidString(FDevice, Api().hid_get_manufacturer_string);
}
std::string TFHid::GetProductString() {
    CheckActive();
    return HidString(FDevice, Api().hid_get_product_string);
}
std::string TFHid::GetSerialNumberString() {
    CheckActive();
    return HidString(FDevice, Api().hid_get_serial_number_string);
}

// ---- THidReader ----

struct THidReader::TRing {
    // Filled by Run and emptied by TakeReport; Start also empties it, but only while no reader
    // thread runs.
    TGFlQueue<THidReport> Q{6}; // 64 reports
};

namespace {
// It also sets how long Stop may wait for the thread: a read that has just begun on a silent
// device returns after about 20 ms.
constexpr int ReadTimeoutMs = 20; // how often the reader looks at its stop flag
} // namespace

THidReader::THidReader() : FRing(std::make_unique<TRing>()) {}

THidReader::~THidReader() {
    Stop();
}

void THidReader::Start(TFHid& AHid) {
    Stop();
    // The path must be set before the thread starts, as Run reads it without a lock.
    FPath = AHid.OpenPath();
    FFailed = false;
    FStop = false;
    FOverflows = 0;
    THidReport r;
    // Reports still queued from the previous device must not be taken for the new one's.
    while (FRing->Q.pop(r)) {
    }
    FDevice = AHid.Release();
    // With no open device in AHid there is nothing to read, so no thread starts and FFailed stays
    // false.
    if (!FDevice.load()) return;
    FThread = std::thread([this] { Run(); });
}

void THidReader::Stop() {
    FStop = true;
    // The handle is closed only after the join, since the thread may be inside a read on it until
    // then. The exchange gives the handle to one side alone, so a device that Run already closed
    // is not closed twice, and Stop can be called again.
    if (FThread.joinable()) FThread.join();
    if (THidHandle d = FDevice.exchange(nullptr)) Api().hid_close(d);
}

void THidReader::Run() {
    THidReport r;
    while (!FStop.load()) {
        const int n = Api().hid_read_timeout(FDevice.load(), r.Data, sizeof r.Data, ReadTimeoutMs);
        if (n < 0) {
            // Unplugged or broken: close it here, once, and say so once.
            if (THidHandle d = FDevice.exchange(nullptr)) Api().hid_close(d);
            FFailed = true;
            TraceError("HID device read error, device closed : " + FPath, true);
            return;
        }
        if (n == 0) continue;
        r.Len = std::min<int>(n, int(sizeof r.Data));
        // When the ring is full the new report is dropped and counted; the reader does not wait
        // for room.
        if (!FRing->Q.push(r)) FOverflows.fetch_add(1);
    }
}

bool THidReader::TakeReport(THidReport& AOut) {
    // With nothing waiting it returns at once and leaves AOut untouched, so the caller is not held
    // up.
    if (FRing->Q.length() <= 0) return false;
    return FRing->Q.pop(AOut);
}

} // namespace tarvo
