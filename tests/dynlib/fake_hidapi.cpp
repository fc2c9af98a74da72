// A stand-in for the hidapi library, built by the tests and opened by path:
// the hidapi entries the HID wrapper binds, over devices the test adds, feeds
// reports to and unplugs through the fake_hid_* entries.
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

struct TFakeDevice {
    std::string Path;
    unsigned short Vendor = 0, Product = 0;
    std::wstring Serial, Name;
    bool Plugged = true;
    int Opened = 0;
    std::deque<std::vector<unsigned char>> Reports;
};

struct TInfo { // the hidapi record
    char* path;
    unsigned short vendor_id, product_id;
    wchar_t* serial_number;
    unsigned short release_number;
    wchar_t* manufacturer_string;
    wchar_t* product_string;
    unsigned short usage_page, usage;
    int interface_number;
    TInfo* next;
};

struct TFakeHandle {
    size_t Device;
};

std::mutex gLock;
std::vector<TFakeDevice> gDevices;
int gInits = 0;
std::vector<unsigned char> gLastFeatureRequest;

wchar_t* Dup(const std::wstring& s) {
    auto* w = new wchar_t[s.size() + 1];
    std::wmemcpy(w, s.c_str(), s.size() + 1);
    return w;
}

} // namespace

extern "C" {

// ---- Test control ----
void fake_hid_reset() {
    std::lock_guard<std::mutex> g(gLock);
    gDevices.clear();
    gLastFeatureRequest.clear();
}
void fake_hid_add(const char* APath, unsigned short AVendor, unsigned short AProduct, const wchar_t* ASerial,
                  const wchar_t* AName) {
    std::lock_guard<std::mutex> g(gLock);
    TFakeDevice d;
    d.Path = APath, d.Vendor = AVendor, d.Product = AProduct, d.Serial = ASerial, d.Name = AName;
    gDevices.push_back(std::move(d));
}
void fake_hid_push(const char* APath, const unsigned char* AData, int ALen) {
    std::lock_guard<std::mutex> g(gLock);
    for (TFakeDevice& d : gDevices)
        if (d.Path == APath) d.Reports.emplace_back(AData, AData + ALen);
}
void fake_hid_unplug(const char* APath) {
    std::lock_guard<std::mutex> g(gLock);
    for (TFakeDevice& d : gDevices)
        if (d.Path == APath) d.Plugged = false;
}
int fake_hid_open_count(const char* APath) {
    std::lock_guard<std::mutex> g(gLock);
    for (TFakeDevice& d : gDevices)
        if (d.Path == APath) return d.Opened;
    return -1;
}
int fake_hid_inits() {
    std::lock_guard<std::mutex> g(gLock);
    return gInits;
}
int fake_hid_last_feature_request(unsigned char* AFirst) {
    std::lock_guard<std::mutex> g(gLock);
    if (!gLastFeatureRequest.empty()) *AFirst = gLastFeatureRequest[0];
    return int(gLastFeatureRequest.size());
}

// ---- hidapi ----
int hid_init() {
    std::lock_guard<std::mutex> g(gLock);
    ++gInits;
    return 0;
}
int hid_exit() {
    std::lock_guard<std::mutex> g(gLock);
    --gInits;
    return 0;
}
TInfo* hid_enumerate(unsigned short, unsigned short) {
    std::lock_guard<std::mutex> g(gLock);
    TInfo* head = nullptr;
    TInfo** tail = &head;
    for (const TFakeDevice& d : gDevices) {
        if (!d.Plugged) continue;
        auto* i = new TInfo{};
        i->path = strdup(d.Path.c_str());
        i->vendor_id = d.Vendor, i->product_id = d.Product;
        i->serial_number = d.Serial.empty() ? nullptr : Dup(d.Serial);
        i->manufacturer_string = Dup(L"Fake");
        i->product_string = Dup(d.Name);
        *tail = i;
        tail = &i->next;
    }
    return head;
}
void hid_free_enumeration(TInfo* AList) {
    while (AList) {
        TInfo* n = AList->next;
        free(AList->path);
        delete[] AList->serial_number;
        delete[] AList->manufacturer_string;
        delete[] AList->product_string;
        delete AList;
        AList = n;
    }
}
void* hid_open_path(const char* APath) {
    std::lock_guard<std::mutex> g(gLock);
    for (size_t k = 0; k < gDevices.size(); ++k)
        if (gDevices[k].Path == APath && gDevices[k].Plugged) {
            ++gDevices[k].Opened;
            return new TFakeHandle{k};
        }
    return nullptr;
}
void* hid_open(unsigned short AVendor, unsigned short AProduct, const wchar_t* ASerial) {
    std::string path;
    {
        std::lock_guard<std::mutex> g(gLock);
        for (const TFakeDevice& d : gDevices)
            if (d.Vendor == AVendor && d.Product == AProduct && (!ASerial || d.Serial == ASerial)) {
                path = d.Path;
                break;
            }
    }
    return path.empty() ? nullptr : hid_open_path(path.c_str());
}
void hid_close(void* AHandle) {
    std::lock_guard<std::mutex> g(gLock);
    auto* h = static_cast<TFakeHandle*>(AHandle);
    --gDevices[h->Device].Opened;
    delete h;
}
int hid_read_timeout(void* AHandle, unsigned char* AData, size_t ALen, int AMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(AMs < 0 ? 1000 : AMs);
    for (;;) {
        {
            std::lock_guard<std::mutex> g(gLock);
            TFakeDevice& d = gDevices[static_cast<TFakeHandle*>(AHandle)->Device];
            if (!d.Plugged) return -1;
            if (!d.Reports.empty()) {
                const size_t n = std::min(ALen, d.Reports.front().size());
                std::memcpy(AData, d.Reports.front().data(), n);
                d.Reports.pop_front();
                return int(n);
            }
        }
        if (std::chrono::steady_clock::now() >= until) return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}
int hid_read(void* AHandle, unsigned char* AData, size_t ALen) {
    return hid_read_timeout(AHandle, AData, ALen, 0);
}
int hid_write(void*, const unsigned char*, size_t ALen) {
    return int(ALen);
}
int hid_set_nonblocking(void*, int) {
    return 0;
}
int hid_send_feature_report(void*, const unsigned char*, size_t ALen) {
    return int(ALen);
}
int hid_get_feature_report(void*, unsigned char* AData, size_t ALen) {
    std::lock_guard<std::mutex> g(gLock);
    gLastFeatureRequest.assign(AData, AData + ALen);
    return 4;
}
static int Str(void* AHandle, wchar_t* AOut, size_t AMax, int AWhich) {
    std::lock_guard<std::mutex> g(gLock);
    const TFakeDevice& d = gDevices[static_cast<TFakeHandle*>(AHandle)->Device];
    const std::wstring s = AWhich == 0 ? L"Fake" : AWhich == 1 ? d.Name : d.Serial;
    std::wcsncpy(AOut, s.c_str(), AMax);
    return 0;
}
int hid_get_manufacturer_string(void* H, wchar_t* O, size_t M) {
    return Str(H, O, M, 0);
}
int hid_get_product_string(void* H, wchar_t* O, size_t M) {
    return Str(H, O, M, 1);
}
int hid_get_serial_number_string(void* H, wchar_t* O, size_t M) {
    return Str(H, O, M, 2);
}
}
