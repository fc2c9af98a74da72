// The DMX device library and its serial writer, against a pseudo-terminal
// standing in for the USB interface's tty: the bytes written, the newest
// frame winning over a stalled port, refused non-tty paths, and the library
// loaded as the setup loads it, sending through its DMXSendOut export.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>

#include "engine/devices/uDeviceModule.h"
#include "platform/devices/uDMXSerial.h"
#include "tests/engine/device_library_support.h"

namespace tarvo {
namespace {

using devices::TDMXBackEnd;
using devices::TDMXSerialPort;
using testing::ControlIndex;
using testing::DeviceLibraryTest;
using testing::Library;

// A pty pair: the library writes the slave; the test reads the master.
struct TPty {
    int Master = -1, Slave = -1;
    std::string Path;
    TPty() {
        char name[256] = {};
        if (::openpty(&Master, &Slave, name, nullptr, nullptr) == 0) Path = name;
        ::fcntl(Master, F_SETFL, O_NONBLOCK);
    }
    ~TPty() {
        if (Master >= 0) ::close(Master);
        if (Slave >= 0) ::close(Slave);
    }
    // Bytes until ACount arrived or a second passed without any.
    std::vector<uint8_t> Read(size_t ACount) const {
        std::vector<uint8_t> got;
        uint8_t b[4096];
        while (got.size() < ACount) {
            pollfd p{Master, POLLIN, 0};
            if (::poll(&p, 1, 1000) <= 0) break;
            const ssize_t n = ::read(Master, b, sizeof b);
            if (n <= 0) break;
            got.insert(got.end(), b, b + n);
        }
        return got;
    }
};

std::vector<uint8_t> Slots(uint8_t AFirst, size_t ACount) {
    std::vector<uint8_t> s(ACount);
    for (size_t i = 0; i < ACount; ++i)
        s[i] = uint8_t(AFirst + i);
    return s;
}

TEST(DMXSerial, UsbProAndOpenDmxBytesOnTheLine) {
    TPty pty;
    ASSERT_FALSE(pty.Path.empty());
    TDMXSerialPort port;
    std::string error;
    ASSERT_TRUE(port.Open(pty.Path, TDMXBackEnd::UsbPro, error)) << error;
    const std::vector<uint8_t> s = Slots(1, 512);
    port.Send(s.data(), s.size());
    const std::vector<uint8_t> got = pty.Read(518);
    ASSERT_EQ(got.size(), 518u);
    EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + 5),
              (std::vector<uint8_t>{0x7E, 6, 0x01, 0x02, 0}));
    EXPECT_EQ(std::vector<uint8_t>(got.begin() + 5, got.end() - 1), s);
    EXPECT_EQ(got.back(), 0xE7);
    port.Close();

    ASSERT_TRUE(port.Open(pty.Path, TDMXBackEnd::OpenDmx, error)) << error;
    const std::vector<uint8_t> t = Slots(9, 24);
    port.Send(t.data(), t.size());
    const std::vector<uint8_t> line = pty.Read(25);
    ASSERT_EQ(line.size(), 25u);
    EXPECT_EQ(line[0], 0); // the start code after the break
    EXPECT_EQ(std::vector<uint8_t>(line.begin() + 1, line.end()), t);
}

TEST(DMXSerial, AStalledPortNeverHoldsTheSenderAndTheNewestFrameWins) {
    TPty pty;
    TDMXSerialPort port;
    std::string error;
    ASSERT_TRUE(port.Open(pty.Path, TDMXBackEnd::UsbPro, error)) << error;
    // Nobody reads the master: the line fills and the writer waits for room.
    const std::vector<uint8_t> s = Slots(0, 512);
    auto sending = std::async(std::launch::async, [&] {
        for (int k = 0; k < 2000; ++k)
            port.Send(s.data(), s.size());
    });
    ASSERT_EQ(sending.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_GT(port.Replaced(), 0u);
    const std::vector<uint8_t> last = Slots(100, 512);
    port.Send(last.data(), last.size());
    // Draining the line lets the newest frame out last.
    std::vector<uint8_t> all = pty.Read(1 << 22);
    ASSERT_GE(all.size(), 518u);
    EXPECT_EQ(std::vector<uint8_t>(all.end() - 518, all.end() - 1).back(), uint8_t(100 + 511));
    EXPECT_EQ(all[all.size() - 518], 0x7E);
}

TEST(DMXSerial, OnlySerialCharacterDevicesOpen) {
    TDMXSerialPort port;
    std::string error;
    const std::string file = ::testing::TempDir() + "not-a-tty";
    {
        std::FILE* f = std::fopen(file.c_str(), "w");
        std::fclose(f);
    }
    for (const std::string& p : {file, std::string("/dev/null"), std::string("/nonexistent/tty")}) {
        EXPECT_FALSE(port.Open(p, TDMXBackEnd::UsbPro, error)) << p;
        EXPECT_FALSE(port.IsOpen());
    }
    const uint8_t b[1] = {1};
    port.Send(b, 1); // closed: nothing happens
}

// The library as the setup loads it: the pty offered as a port, output 1 a
// DMX USB Pro widget on it, frames through the export.
TEST_F(DeviceLibraryTest, TheDMXLibrarySendsThroughItsExport) {
    TPty pty;
    auto device = LoadUserDeviceLibrary(Library("DeviceDMX"), "ports=" + pty.Path);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->ModuleType(), DeviceKindDMX);
    ASSERT_NE(device->FDMXSendOut, nullptr);
    const int32_t type = ControlIndex(*device, "output 1"), port = ControlIndex(*device, "output 1 port");
    ASSERT_GE(type, 0);
    ASSERT_GE(port, 0);
    device->SetControl(port, 0);
    device->SetControl(type, 2);
    Pump();
    const std::vector<uint8_t> s = Slots(3, 512);
    device->FDMXSendOut(device->Handle, 1, s.data(), 512, 1);
    device->FDMXSendOut(device->Handle, 2, s.data(), 512, 1); // output 2 is off
    const std::vector<uint8_t> got = pty.Read(518);
    ASSERT_EQ(got.size(), 518u);
    EXPECT_EQ(got[0], 0x7E);
    EXPECT_EQ(got[5], 3);
    EXPECT_TRUE(pty.Read(1).empty());
    device.reset();
}

} // namespace
} // namespace tarvo
