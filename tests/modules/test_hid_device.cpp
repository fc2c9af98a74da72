// The HID wrapper and module over a stand-in hidapi library that the test
// steers: two devices of one product name, reports, the ring's bound, an
// unplug, saving and loading, and the wrapper's own rules.
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/uhid.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "controls/standard/uListbox.h"
#include "core/ini/uMemIniFile.h"
#include "modules/hid/pgHid.h"
#include "modules/hid/uFHid.h"
#include "modules/hid/uHidMonitor.h"
#include "tests/modules/ModulesTestSupport.h"
#include "tests/support/absent_library.h"

namespace tarvo::testing {
namespace {

// The stand-in library's control entries.
struct TFake {
    void (*reset)();
    void (*add)(const char*, unsigned short, unsigned short, const wchar_t*, const wchar_t*);
    void (*push)(const char*, const unsigned char*, int);
    void (*unplug)(const char*);
    int (*open_count)(const char*);
    int (*inits)();
    int (*last_feature_request)(unsigned char*);
};

// The pointers are looked up once, on the first call, and the library is never unloaded, so they
// stay good for the whole process. The name is set before the load and both use the same path, so
// the wrapper and these controls reach one library state. If loading fails, every entry stays
// null, which SetUp checks through reset.
TFake& Fake() {
    static TFake f = [] {
        SetHidLibraryName(TARVO_FAKE_HIDAPI);
        void* h = ::dlopen(TARVO_FAKE_HIDAPI, RTLD_NOW);
        TFake r{};
        if (!h) return r;
        r.reset = reinterpret_cast<void (*)()>(::dlsym(h, "fake_hid_reset"));
        r.add = reinterpret_cast<decltype(r.add)>(::dlsym(h, "fake_hid_add"));
        r.push = reinterpret_cast<decltype(r.push)>(::dlsym(h, "fake_hid_push"));
        r.unplug = reinterpret_cast<decltype(r.unplug)>(::dlsym(h, "fake_hid_unplug"));
        r.open_count = reinterpret_cast<decltype(r.open_count)>(::dlsym(h, "fake_hid_open_count"));
        r.inits = reinterpret_cast<decltype(r.inits)>(::dlsym(h, "fake_hid_inits"));
        r.last_feature_request =
            reinterpret_cast<decltype(r.last_feature_request)>(::dlsym(h, "fake_hid_last_feature_request"));
        return r;
    }();
    return f;
}

// Until AReady holds; false after a minute, which only a hang reaches.
template <class F> bool Eventually(F AReady) {
    // 12000 sleeps of 5 ms make the minute. AReady may act as well as look: it runs again on each
    // round and is not called again once it has held.
    for (int i = 0; i < 12000; ++i) {
        if (AReady()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // One last look, so that a condition met during the final sleep still counts.
    return AReady();
}

constexpr const char *Pad0 = "/fake/hidraw0", *Pad1 = "/fake/hidraw1";

class HidDevice : public ModulesTest {
  protected:
    void SetUp() override {
        ModulesTest::SetUp();
        // A fatal failure here keeps the test body from running, so no test calls through a null
        // entry. The call to Fake() also sets the library name before the wrapper is asked whether
        // its library is available.
        ASSERT_NE(Fake().reset, nullptr);
        ASSERT_TRUE(HidLibraryAvailable());
        // The library outlives each test, so devices left by the one before must go before the two
        // are added.
        Fake().reset();
        // Vendor, product and product name are the same for both; only the path and the serial
        // number tell them apart.
        Fake().add(Pad0, 0x1234, 0x0001, L"A", L"Pad");
        Fake().add(Pad1, 0x1234, 0x0001, L"B", L"Pad");
    }
    TuModule* MakeHid() { return HidModuleKinds()[0].Create(Patch, 0, 0, -1, -1); }
    static TuListBox* Devices(TuModule* M) { return static_cast<TuListBox*>(ByCaption(M, "devices")); }
    // Does by hand what a click in the list does. The index is set first because the message
    // carries only the list box's ID and a zero, not the chosen row.
    static void Choose(TuModule* M, int32_t AIndex) {
        Devices(M)->setItemIndex(AIndex);
        M->CallBack(M, MsgControl, Devices(M)->CallBackID, 0);
    }
    // Returns a copy, so a result taken before a Process call can be compared with one taken after
    // it. A negative length is read as empty.
    static std::vector<float> Bytes(TuModule* M) {
        const TEVT& e = *ByCaption(M, "bytes out")->EVT;
        return std::vector<float>(e.Pvalue, e.Pvalue + std::max(0, e.Flen));
    }
};

TEST_F(HidDevice, TwoDevicesOfOneNameOpenAndReadAsThemselves) {
    TuModule* m = MakeHid();
    EXPECT_EQ(ByCaption(m, "comma text")->EVT->GetText(), "Pad,Pad");
    EXPECT_EQ(Devices(m)->GetCommaText(), "Pad,Pad");
    Choose(m, 1);
    EXPECT_EQ(Fake().open_count(Pad1), 1);
    EXPECT_EQ(Fake().open_count(Pad0), 0);
    // The values lie on both sides of 127 and 128: bytes taken as signed would turn 128 into -128
    // and 255 into -1.
    const unsigned char report[8] = {0, 1, 2, 127, 128, 200, 254, 255};
    Fake().push(Pad0, report, 8); // the other device: never read
    Fake().push(Pad1, report, 8);
    // The report arrives through the reader's thread, so one Process call right after the push
    // might still find nothing.
    ASSERT_TRUE(Eventually([&] {
        m->Process();
        return Bytes(m).size() == 8;
    }));
    EXPECT_EQ(Bytes(m), (std::vector<float>{0, 1, 2, 127, 128, 200, 254, 255}));
    m->Process(); // no report waiting: the last one stays
    EXPECT_EQ(Bytes(m).size(), 8u);
}

TEST_F(HidDevice, SavedPathReopensTheSameDeviceAndOldPatchesLoadByName) {
    TuMemIniFile ini("");
    {
        TuModule* m = MakeHid();
        Choose(m, 1);
        m->SaveData(ini, "M");
        delete m;
    }
    EXPECT_EQ(ini.ReadString("M", "DEVICE", ""), "Pad");
    EXPECT_EQ(ini.ReadString("M", "DEVICEPATH", ""), Pad1);
    EXPECT_EQ(ini.ReadString("M", "DEVICESERIAL", ""), "B");
    EXPECT_EQ(Fake().open_count(Pad1), 0); // closed with its module
    struct TCase {
        const char *Path, *Serial, *Name;
        int32_t Index;
        const char* Opened;
    } cases[] = {
        {Pad1, "B", "Pad", 1, Pad1},         // by path
        {"/fake/gone", "B", "Pad", 1, Pad1}, // the node moved: by serial number and name
        {"", "", "Pad", 0, Pad0},            // saved by name only: the first of that name
        {"", "", "Stick", -1, nullptr},      // no longer there: nothing chosen, nothing open
    };
    for (const TCase& c : cases) {
        TuMemIniFile old("");
        TuModule* ref = MakeHid();
        // Saving comes before the three writes below, which replace the device keys; the other way
        // round, this module's own values would overwrite the case's.
        ref->SaveData(old, "M"); // the module's standard keys
        // Gone before the loading module is made, so the open counts below can come only from that
        // one.
        delete ref;
        old.WriteString("M", "DEVICE", c.Name);
        old.WriteString("M", "DEVICEPATH", c.Path);
        old.WriteString("M", "DEVICESERIAL", c.Serial);
        TuModule* l = MakeHid();
        l->LoadData(old, "M");
        EXPECT_EQ(Devices(l)->getItemIndex(), c.Index) << c.Path << " " << c.Name;
        // The sum rules out a second device being open beside the expected one; the check after it
        // tells which one is open.
        EXPECT_EQ(Fake().open_count(Pad0) + Fake().open_count(Pad1), c.Opened ? 1 : 0) << c.Name;
        if (c.Opened) {
            EXPECT_EQ(Fake().open_count(c.Opened), 1) << c.Path;
        }
        // Closes the device before the next case, since the counts are not reset between cases.
        delete l;
    }
}

TEST_F(HidDevice, UnplugClosesTheDeviceAndRescanForgetsIt) {
    TuModule* m = MakeHid();
    Choose(m, 0);
    ASSERT_EQ(Fake().open_count(Pad0), 1);
    Fake().unplug(Pad0);
    // No Process call or rescan has been made since the unplug, so the close cannot depend on
    // either.
    EXPECT_TRUE(Eventually([] { return Fake().open_count(Pad0) == 0; })); // the reader closed it
    const std::vector<float> before = Bytes(m);
    m->Process(); // nothing to read and no device call
    EXPECT_EQ(Bytes(m), before);
    m->CallBack(m, MsgControl, ByCaption(m, "rescan")->CallBackID, 0);
    EXPECT_EQ(ByCaption(m, "comma text")->EVT->GetText(), "Pad");
}

TEST_F(HidDevice, ArrivalAndRemovalRefreshTheListAndKeepTheChoiceOnItsDevice) {
    constexpr intptr_t DevicesChanged = 9001; // what the device watch posts
    TuModule* m = MakeHid();
    Choose(m, 1);
    // With the first entry gone, Pad1 moves from index 1 to 0. The choice has to follow the
    // device: an index kept at 1 would now point at Knob.
    Fake().unplug(Pad0); // the open one moves up the list
    Fake().add("/fake/hidraw2", 0x0001, 0x0002, L"", L"Knob");
    // The message is sent by hand, so the test needs no real arrival or removal event.
    m->CallBack(m, MsgControl, DevicesChanged, 0);
    EXPECT_EQ(ByCaption(m, "comma text")->EVT->GetText(), "Pad,Knob");
    EXPECT_EQ(Devices(m)->getItemIndex(), 0);
    EXPECT_EQ(Fake().open_count(Pad1), 1); // still open, not reopened
    Fake().unplug(Pad1);
    m->CallBack(m, MsgControl, DevicesChanged, 0);
    EXPECT_EQ(ByCaption(m, "comma text")->EVT->GetText(), "Knob");
    EXPECT_EQ(Devices(m)->getItemIndex(), -1);
}

TEST_F(HidDevice, WithoutUdevThereIsNoWatchButTheDevicesAreStillListed) {
    // Must stand before MakeHid, so that the absent name is in place when the module looks for the
    // library. It is not active if the process has already bound libudev, and the test is then
    // skipped.
    const TAbsentLibraryScope absent(&SetUdevLibraryName, "libudev-absent.so.1", UdevSoname);
    if (!absent.Active()) GTEST_SKIP() << "libudev is bound in this process";
    TuModule* m = MakeHid();
    EXPECT_TRUE(Eventually([] { return !UdevLibraryError().empty(); }));
    EXPECT_EQ(UdevLibraryError(),
              "libudev-absent.so.1 could not be opened: HID devices are listed on rescan only");
    EXPECT_EQ(Devices(m)->GetCommaText(), "Pad,Pad");
}

TEST_F(HidDevice, ReaderRingIsBoundedAndCountsWhatItDrops) {
    TFHid hid;
    hid.Open(Pad0);
    THidReader reader;
    reader.Start(hid);
    EXPECT_FALSE(hid.Active()); // the reader owns the device now
    // The first byte numbers the reports, so the one taken first shows which end of the ring was
    // dropped.
    for (int i = 0; i < 100; ++i) {
        const unsigned char r[2] = {uint8_t(i), 0};
        Fake().push(Pad0, r, 2);
    }
    // Nothing is taken until the count is reached, so no place in the ring comes free meanwhile:
    // of 100 reports 64 fit and 100 - 64 = 36 are dropped.
    EXPECT_TRUE(Eventually([&] { return reader.Overflows() == 36; })) << reader.Overflows();
    THidReport r;
    int taken = 0, first = -1;
    while (reader.TakeReport(r)) {
        if (first < 0) first = r.Data[0];
        ++taken;
    }
    EXPECT_EQ(taken, 64);
    EXPECT_EQ(first, 0); // the oldest first; the newest were dropped
    reader.Stop();
    EXPECT_EQ(Fake().open_count(Pad0), 0);
}

TEST_F(HidDevice, WrapperRules) {
    {
        // The inner block ends both wrappers before the last two checks, which need their
        // destructors to have run.
        TFHid a, b;
        EXPECT_EQ(Fake().inits(), 1); // initialised once for all wrappers
        EXPECT_THROW(a.Read(), EFHidError);
        try {
            // EXPECT_THROW checks only the type, so the call is made again to read the message.
            a.Read();
        } catch (const EFHidError& e) {
            EXPECT_STREQ(e.what(), "Can't perform this operation on an inactive HID device");
        }
        // The numbers match both devices; the serial number picks the second.
        a.Open(0x1234, 0x0001, "B");
        EXPECT_EQ(Fake().open_count(Pad1), 1);
        try {
            a.Open(Pad0);
            ADD_FAILURE() << "opened twice";
        } catch (const EFHidError& e) {
            EXPECT_STREQ(e.what(), "Can't perform this operation on an active HID device");
        }
        EXPECT_EQ(a.GetFeatureReport(5).size(), 4u);
        unsigned char first = 0;
        // Gives the length of the buffer passed to the library and stores its first byte, the
        // report number asked for. The library is offered 256 bytes, while the caller above gets
        // just the 4 that came back.
        EXPECT_EQ(Fake().last_feature_request(&first), 256);
        EXPECT_EQ(first, 5);
        EXPECT_EQ(a.GetProductString(), "Pad");
        EXPECT_EQ(a.GetSerialNumberString(), "B");
        EXPECT_THROW(b.Open("/fake/none"), EFHidError);
        // Zero for vendor and product matches any device. Listing works on b although its Open has
        // just failed.
        const TFHidDevices all = b.Enumerate(0, 0);
        ASSERT_EQ(all.size(), 2u);
        EXPECT_EQ(all[1].DevicePath, Pad1);
        EXPECT_EQ(all[1].Manufacturer, "Fake");
    }
    EXPECT_EQ(Fake().inits(), 0);
    // Nothing closed a explicitly; its destructor did.
    EXPECT_EQ(Fake().open_count(Pad1), 0);
}

// A virtual device made through the kernel's uhid, read through the real
// library: only where /dev/uhid may be written (and this process did not bind
// the stand-in library).
TEST(HidUhid, VirtualDeviceThroughTheRealLibrary) {
    if (::access("/dev/uhid", R_OK | W_OK) != 0) GTEST_SKIP() << "/dev/uhid is not writable here";
    // Asked before HidLibraryAvailable, and true once any test in this process has called Fake(),
    // which changes the name.
    if (HidLibraryName() != HidLibrarySoname) GTEST_SKIP() << "the stand-in library is bound in this process";
    if (!HidLibraryAvailable()) GTEST_SKIP() << HidLibrarySoname << " is not installed";
    const int fd = ::open("/dev/uhid", O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // Eight vendor-defined input bytes.
    static const uint8_t descriptor[] = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00, 0x26, 0xFF,
                                         0x00, 0x75, 0x08, 0x95, 0x08, 0x09, 0x01, 0x81, 0x02, 0xC0};
    uhid_event ev{};
    ev.type = UHID_CREATE2;
    std::strcpy(reinterpret_cast<char*>(ev.u.create2.name), "Tarvo test pad");
    ev.u.create2.rd_size = sizeof descriptor;
    ev.u.create2.bus = 0x05; // Bluetooth: the library names it from the device's own name
    ev.u.create2.vendor = 0x7a55;
    ev.u.create2.product = 0x0109;
    std::memcpy(ev.u.create2.rd_data, descriptor, sizeof descriptor);
    ASSERT_EQ(::write(fd, &ev, sizeof ev), ssize_t(sizeof ev));
    {
        TFHid hid;
        TFHidDevices found;
        // The kernel makes the node some time after the write returns, so the listing is repeated.
        // The last result stays in found for the Open below.
        ASSERT_TRUE(Eventually([&] {
            found = hid.Enumerate(0x7a55, 0x0109);
            return !found.empty();
        })) << "the hidraw node did not appear";
        hid.Open(found[0].DevicePath);
        THidReader reader;
        reader.Start(hid);
        uhid_event in{};
        in.type = UHID_INPUT2;
        in.u.input2.size = 8;
        for (uint8_t i = 0; i < 8; ++i)
            in.u.input2.data[i] = uint8_t(10 * i);
        THidReport r;
        // The input is written again on every round, as a report sent before the reader listens
        // could be lost. All copies are alike, so it does not matter which one is taken.
        ASSERT_TRUE(Eventually([&] {
            (void)::write(fd, &in, sizeof in);
            return reader.TakeReport(r);
        }));
        ASSERT_EQ(r.Len, 8);
        // The last byte sent is 10 * 7 = 70.
        EXPECT_EQ(r.Data[7], 70);
        uhid_event destroy{};
        destroy.type = UHID_DESTROY;
        (void)::write(fd, &destroy, sizeof destroy); // an unplug
        // Removing the device makes the reader's next read fail, and the reader reports that
        // through Failed rather than waiting on.
        EXPECT_TRUE(Eventually([&] { return reader.Failed(); }));
    }
    ::close(fd);
}

} // namespace
} // namespace tarvo::testing
