// The laser device library and its network DAC stream against a fake DAC of
// the test (the published protocol on a loopback port): points as the DAC
// takes them, the frame repeated, the rate within every limit, the safety
// rules (keep-alive, static beam, emergency stop while the sender waits on a
// full buffer) and a dark, stopped DAC when the stream ends.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/devices/uDeviceModule.h"
#include "platform/devices/uLaserDAC.h"
#include "tests/engine/device_library_support.h"

namespace tarvo {
namespace {

using devices::TDACPoint;
using devices::TLaserDACStream;
using devices::TLaserFeed;
using devices::TLaserPoint;

// Plays what it is sent at the rate it is told, one connection at a time.
class TFakeDAC {
  public:
    // The listener binds to port 0 on the loopback, so the kernel picks a free port. Capacity is
    // neither enforced nor reported by the fake; a test reads it to tell when a buffer that does
    // not drain is nearly full.
    explicit TFakeDAC(uint16_t ACapacity = 1799) : Capacity(ACapacity) {
        FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int one = 1;
        ::setsockopt(FListen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(FListen, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(FListen, 1);
        socklen_t len = sizeof a;
        ::getsockname(FListen, reinterpret_cast<sockaddr*>(&a), &len);
        // Read back after bind, because the port was not known before. It is set before the thread
        // starts and does not change afterwards, so tests read it without the lock.
        Port = ntohs(a.sin_port);
        FThread = std::thread([this] { Serve(); });
    }
    // Serve and Read look at FStop after each poll of at most 50 ms, so the join does not wait on
    // a silent peer. The listener is closed after the join, so the thread cannot poll a closed
    // descriptor.
    ~TFakeDAC() {
        FStop = true;
        if (FThread.joinable()) FThread.join();
        ::close(FListen);
    }
    // Waits for AOk (checked under the DAC's lock); false after a minute,
    // which only a hang reaches.
    bool WaitFor(const std::function<bool()>& AOk) {
        for (int i = 0; i < 6000; ++i) {
            {
                // The lock covers the check alone and is free during the sleep, otherwise Serve
                // could not record anything. AOk must not take Lock itself, as the mutex is not
                // recursive.
                std::lock_guard<std::mutex> g(Lock);
                if (AOk()) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    uint16_t Port = 0;
    const uint16_t Capacity;
    std::atomic<bool> Stuck{false}; // plays nothing: the buffer stays full
    // Guards the recordings below, which Serve writes and the tests read.
    std::mutex Lock;
    std::vector<TDACPoint> Points;
    std::vector<uint32_t> BeginRates, QueuedRates;
    std::string Commands; // every command byte, in order
    // Zero until an emergency stop arrives. The time comes from devices::NowMs, the clock the
    // tests read, so the two can be subtracted.
    int64_t EStopAtMs = 0;

  private:
    // Collects exactly n bytes, however the stream splits them. False means the peer closed, the
    // socket failed or the fake is stopping; n of zero succeeds at once.
    bool Read(int fd, uint8_t* b, size_t n) {
        size_t got = 0;
        while (got < n && !FStop) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            const ssize_t r = ::recv(fd, b + got, n - got, 0);
            if (r <= 0) return false;
            got += size_t(r);
        }
        return got == n;
    }
    // Answers with the 22-byte status, after Drain has brought the fullness up to date. Fullness
    // goes low byte first: 300 is 0x012C, so s[12] is 0x2C and s[13] is 1. MSG_NOSIGNAL keeps a
    // peer that has already gone from ending the test process with SIGPIPE.
    void Status(int fd, uint8_t AResponse, uint8_t ACommand) {
        Drain();
        uint8_t s[22] = {AResponse, ACommand, 0, FLight, FPlayback};
        const uint16_t full = uint16_t(FFullness);
        s[12] = uint8_t(full), s[13] = uint8_t(full >> 8);
        std::memcpy(s + 14, &FRate, 4);
        ::send(fd, s, sizeof s, MSG_NOSIGNAL);
    }
    // Simulates playing by elapsed time: at 20000 points a second, 10 ms take 200 points out of
    // the buffer, never going below zero. FLast moves on even when nothing plays, so idle or stuck
    // time is not counted as playing later.
    void Drain() {
        const auto now = std::chrono::steady_clock::now();
        const double s = std::chrono::duration<double>(now - FLast).count();
        FLast = now;
        if (FPlayback == 2 && !Stuck) FFullness = std::max(0.0, FFullness - s * FRate);
    }
    static uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
    void Serve() {
        while (!FStop) {
            pollfd p{FListen, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            const int fd = ::accept(FListen, nullptr, nullptr);
            if (fd < 0) continue;
            // A new connection starts idle with an empty buffer. FLight is left as it is, so an
            // emergency stop outlasts a reconnect until a 'c' command arrives.
            FPlayback = 0;
            FFullness = 0;
            Status(fd, 'a', '?');
            uint8_t c;
            while (!FStop && Read(fd, &c, 1)) {
                // Held from the command byte through its payload to the reply, so a test sees a
                // command with its points and rates or not at all.
                std::lock_guard<std::mutex> g(Lock);
                Commands += char(c);
                uint8_t b[8];
                if (c == 'p') {
                    FPlayback = 1;
                } else if (c == 'b' && Read(fd, b, 6)) {
                    // The first two payload bytes are skipped; the rate follows them. Playback
                    // state 2 is the one in which Drain empties the buffer.
                    std::memcpy(&FRate, b + 2, 4);
                    BeginRates.push_back(FRate);
                    FPlayback = 2;
                } else if (c == 'q' && Read(fd, b, 4)) {
                    uint32_t r;
                    std::memcpy(&r, b, 4);
                    // Queuing alone does not change the playing rate; a point with control bit
                    // 0x8000 does that below.
                    QueuedRates.push_back(r);
                } else if (c == 'd' && Read(fd, b, 2)) {
                    const uint16_t n = U16(b);
                    std::vector<uint8_t> d(size_t(n) * 18);
                    // The points are read whole before any is stored, so a connection that breaks
                    // off midway adds none. Each takes 18 bytes, of which the last four are not
                    // looked at.
                    if (!Read(fd, d.data(), d.size())) break;
                    for (uint16_t k = 0; k < n; ++k) {
                        const uint8_t* q = d.data() + size_t(k) * 18;
                        TDACPoint t;
                        t.Control = U16(q), t.X = int16_t(U16(q + 2)), t.Y = int16_t(U16(q + 4));
                        t.R = U16(q + 6), t.G = U16(q + 8), t.B = U16(q + 10), t.I = U16(q + 12);
                        // Takes the most recently queued rate, or keeps the current one when none
                        // was queued.
                        if (t.Control & 0x8000) FRate = QueuedRates.empty() ? FRate : QueuedRates.back();
                        Points.push_back(t);
                    }
                    FFullness += n;
                } else if (c == 's') {
                    FPlayback = 0;
                    FFullness = 0;
                } else if (c == 0xFF || c == 0) {
                    // Both byte values count as an emergency stop. It empties the buffer, and
                    // light state 3 stays until 'c' resets it.
                    EStopAtMs = devices::NowMs();
                    FLight = 3;
                    FPlayback = 0;
                    FFullness = 0;
                } else if (c == 'c') {
                    FLight = 0;
                }
                Status(fd, 'a', c);
            }
            ::close(fd);
        }
    }
    int FListen = -1;
    std::atomic<bool> FStop{false};
    std::thread FThread;
    // The state from here down belongs to the serving thread alone, which is why the greeting can
    // be sent without the lock.
    uint8_t FLight = 0, FPlayback = 0;
    double FFullness = 0;
    uint32_t FRate = 0;
    std::chrono::steady_clock::time_point FLast = std::chrono::steady_clock::now();
};

// Colours hold alpha, red, green and blue from the high byte down.
const uint32_t Red = 0xFFFF0000u, White = 0xFFFFFFFFu;

// Positions run from 0 to 1. The third point has colour 0 and is therefore blanked; the first has
// a z that must not reach the DAC.
std::vector<TLaserPoint> Square() {
    return {{0, 0, 0.7f, Red}, {1, 0, 0, White}, {1, 1, 0, 0}, {0.5f, 0.25f, 0, 0xFF102030u}};
}

bool Lit(const TDACPoint& p) {
    return p.I != 0 || p.R != 0 || p.G != 0 || p.B != 0;
}

// Each test makes its stream as a local, so the stream ends before the feed and the fake DAC it
// works with.
class LaserStreamTest : public ::testing::Test {
  protected:
    void Feed(const std::vector<TLaserPoint>& APoints, int32_t APPS = 30000) {
        Laser.KeepAlive();
        Laser.SetFrame(APoints.data(), int32_t(APoints.size()), APPS);
    }
    // Keeps the feed alive while waiting.
    bool WaitAlive(const std::function<bool()>& AOk) {
        // Gives up after about five seconds. A keep-alive every 10 ms stays far inside the
        // timeout, so the feed does not blank while a test waits.
        for (int i = 0; i < 500; ++i) {
            Laser.KeepAlive();
            {
                std::lock_guard<std::mutex> g(Dac.Lock);
                if (AOk()) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    TFakeDAC Dac;
    TLaserFeed Laser;
};

TEST_F(LaserStreamTest, PointsGoOutAsTheDACTakesThemAndTheFrameRepeats) {
    Feed(Square());
    TLaserDACStream s(Laser, "127.0.0.1", Dac.Port, 20000);
    // Twelve points are three passes of the four-point frame. The begin is awaited too, since data
    // goes out ahead of it.
    ASSERT_TRUE(WaitAlive([&] { return Dac.Points.size() >= 12 && !Dac.BeginRates.empty(); }));
    std::lock_guard<std::mutex> g(Dac.Lock);
    // Prepare, data, begin: the buffer holds points before playback starts.
    EXPECT_EQ(Dac.Commands.substr(0, 3), "pdb");
    EXPECT_EQ(Dac.BeginRates[0], 20000u); // the DAC's maximum under the laser speed
    for (size_t k = 0; k < 12; ++k) {
        const TDACPoint& p = Dac.Points[k];
        switch (k % 4) {
        case 0: // top left: y flipped, z dropped, red to 16 bits
            EXPECT_EQ(p.X, -32768);
            EXPECT_EQ(p.Y, 32767);
            EXPECT_EQ(p.R, 0xFFFF);
            EXPECT_EQ(p.G, 0);
            EXPECT_EQ(p.I, 0xFFFF);
            break;
        case 1:
            EXPECT_EQ(p.X, 32767);
            EXPECT_EQ(p.B, 0xFFFF);
            break;
        case 2:
            EXPECT_EQ(p.Y, -32768);
            EXPECT_FALSE(Lit(p)); // blanked
            break;
        case 3:
            EXPECT_EQ(p.X, 0);
            // 0.25 from the top is halfway between the centre and the upper edge, and half of
            // 32768 is 16384.
            EXPECT_EQ(p.Y, 16384);
            // The 8-bit value fills both bytes: 0x10 times 257 is 0x1010, just as 0xFF becomes
            // 0xFFFF.
            EXPECT_EQ(p.R, 0x1010);
            EXPECT_EQ(p.B, 0x3030);
            break;
        }
    }
}

TEST_F(LaserStreamTest, TheRateStaysWithinEveryLimit) {
    struct TCase {
        int32_t Speed;
        uint32_t DACMax, Own, Want;
    };
    // A zero DACMax or Own means no such limit; the wanted rate is the smallest of the others.
    for (const TCase& c : {TCase{30000, 0, 0, 30000}, TCase{30000, 20000, 0, 20000},
                           TCase{30000, 20000, 12000, 12000}, TCase{8000, 20000, 12000, 8000}}) {
        // A new feed for each case, so the limit set by one does not carry over to the next.
        TLaserFeed f;
        f.KeepAlive();
        const std::vector<TLaserPoint> p = Square();
        f.SetFrame(p.data(), 4, c.Speed);
        f.SetMaxRate(c.Own);
        std::vector<TDACPoint> out;
        uint32_t rate = 0;
        f.Current(out, rate, c.DACMax);
        EXPECT_EQ(rate, c.Want) << c.Speed << " " << c.DACMax << " " << c.Own;
    }
    // A limit set while playing reaches the DAC as a queued change.
    Feed(Square());
    TLaserDACStream s(Laser, "127.0.0.1", Dac.Port, 20000);
    // Playback must have begun before the limit changes, as the point is a change during play and
    // not the starting rate.
    ASSERT_TRUE(WaitAlive([&] { return !Dac.BeginRates.empty(); }));
    Laser.SetMaxRate(12000);
    ASSERT_TRUE(WaitAlive([&] { return !Dac.QueuedRates.empty(); }));
    std::lock_guard<std::mutex> g(Dac.Lock);
    EXPECT_EQ(Dac.QueuedRates.back(), 12000u);
    EXPECT_TRUE(std::any_of(Dac.Points.begin(), Dac.Points.end(),
                            [](const TDACPoint& p) { return p.Control & 0x8000; }));
}

TEST_F(LaserStreamTest, WithoutKeepAliveOrOnAStaticBeamTheLaserBlanks) {
    Feed(Square());
    TLaserDACStream s(Laser, "127.0.0.1", Dac.Port);
    ASSERT_TRUE(WaitAlive([&] { return std::any_of(Dac.Points.begin(), Dac.Points.end(), Lit); }));
    // No keep-alive from here: after half a second only blank points go out.
    std::this_thread::sleep_for(std::chrono::milliseconds(devices::KeepAliveTimeoutMs + 150));
    size_t from;
    {
        std::lock_guard<std::mutex> g(Dac.Lock);
        // Points sent before this index may be lit, so the check below starts here.
        from = Dac.Points.size();
    }
    // Dac.WaitFor and not WaitAlive, which would send the keep-alives whose absence is under test.
    ASSERT_TRUE(Dac.WaitFor([&] { return Dac.Points.size() >= from + 100; }));
    {
        std::lock_guard<std::mutex> g(Dac.Lock);
        EXPECT_TRUE(std::none_of(Dac.Points.begin() + long(from), Dac.Points.end(), Lit));
    }
    // All lit points within 1 % of the field: blanked, unless the guard is off.
    const std::vector<TLaserPoint> dot = {{0.5f, 0.5f, 0, Red}, {0.505f, 0.503f, 0, Red}, {0.9f, 0.9f, 0, 0}};
    // The two lit points differ by 0.005 and 0.003, both under 0.01. The distant third point is
    // blank and does not widen the beam.
    EXPECT_TRUE(devices::IsStaticBeam(dot));
    EXPECT_FALSE(devices::IsStaticBeam(Square()));
    std::vector<TDACPoint> out;
    uint32_t rate;
    // Feed also renews the keep-alive, which has run out by now; without it the points would be
    // dark for that reason and say nothing about the guard.
    Feed(dot);
    Laser.Current(out, rate, 0);
    EXPECT_TRUE(std::none_of(out.begin(), out.end(), Lit));
    Laser.SetStaticBeamGuard(false);
    Laser.Current(out, rate, 0);
    EXPECT_TRUE(Lit(out[0]));
}

TEST_F(LaserStreamTest, TheEmergencyStopReachesAFullDACAtOnce) {
    Dac.Stuck = true; // nothing drains: the sender waits for room
    Feed(Square());
    TLaserDACStream s(Laser, "127.0.0.1", Dac.Port);
    // The margin of 80 allows for a sender that stops short of a full buffer: with 1799 it waits
    // for 1719 points.
    ASSERT_TRUE(WaitAlive([&] { return Dac.Points.size() >= size_t(Dac.Capacity - 80); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const int64_t at = devices::NowMs();
    Laser.EmergencyStop(true);
    // Wakes the sender from its wait for room, which would not end by itself while the DAC is
    // stuck.
    s.Wake();
    ASSERT_TRUE(Dac.WaitFor([&] { return Dac.EStopAtMs != 0; }));
    EXPECT_LT(Dac.EStopAtMs - at, 100);
    // Latched: nothing lit goes out; released, the frame comes back.
    Dac.Stuck = false;
    size_t from;
    {
        std::lock_guard<std::mutex> g(Dac.Lock);
        from = Dac.Points.size();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    {
        std::lock_guard<std::mutex> g(Dac.Lock);
        // Stricter than darkness: while the stop is latched, no points arrive at all, although the
        // buffer has room again.
        EXPECT_EQ(Dac.Points.size(), from);
    }
    Laser.EmergencyStop(false);
    s.Wake();
    ASSERT_TRUE(WaitAlive(
        [&] { return Dac.Commands.find('c') != std::string::npos && Dac.Points.size() > from + 10; }));
}

TEST_F(LaserStreamTest, AStreamEndsWithTheDACDarkAndStopped) {
    Feed(Square());
    {
        TLaserDACStream s(Laser, "127.0.0.1", Dac.Port);
        ASSERT_TRUE(WaitAlive([&] { return Dac.Points.size() >= 8; }));
    }
    ASSERT_TRUE(Dac.WaitFor([&] { return !Dac.Commands.empty() && Dac.Commands.back() == 's'; }));
    std::lock_guard<std::mutex> g(Dac.Lock);
    EXPECT_FALSE(Lit(Dac.Points.back()));
}

// The library as the setup loads it: output 1 streams to the fake DAC through the exports.
class LaserLibraryTest : public testing::DeviceLibraryTest {};

TEST_F(LaserLibraryTest, TheLaserLibraryStreamsToItsDACAndStopsIt) {
    // Declared before the device, so it is still there to receive the stop when the device goes.
    TFakeDAC dac;
    auto device = LoadUserDeviceLibrary(testing::Library("DeviceLaser"),
                                        "dacs=127.0.0.1:" + std::to_string(dac.Port) + "\ndiscovery=off");
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->ModuleType(), DeviceKindLaser);
    ASSERT_TRUE(device->FLaserSendOut && device->FLaserKeepAlive && device->FLaserEmergencyStop);
    const int32_t kind = testing::ControlIndex(*device, "device 1"),
                  which = testing::ControlIndex(*device, "device 1 DAC");
    ASSERT_GE(kind, 0);
    ASSERT_GE(which, 0);
    device->SetControl(which, 1);
    device->SetControl(kind, 2);
    Pump();
    // The two points lie half a field apart, so the static beam guard has no reason to blank them.
    const TuILDAFrameArray frame = {{0.25f, 0.25f, 0, Red}, {0.75f, 0.75f, 0, White}};
    // Reads Points without locking; the caller must hold dac.Lock.
    auto lit = [&] { return std::any_of(dac.Points.begin(), dac.Points.end(), Lit); };
    // As the engine and the laser output do: keep-alives and frames.
    bool seen = false;
    // Tries for up to a minute, sending the keep-alive and the frame anew each time so that the
    // feed does not time out before the stream is up.
    for (int i = 0; i < 6000 && !seen; ++i) {
        device->FLaserKeepAlive(device->Handle);
        device->FLaserSendOut(device->Handle, 1, frame.data(), 2, 30000);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::lock_guard<std::mutex> g(dac.Lock);
        seen = lit();
    }
    ASSERT_TRUE(seen);
    const int64_t at = devices::NowMs();
    device->FLaserEmergencyStop(device->Handle, 1);
    ASSERT_TRUE(dac.WaitFor([&] { return dac.EStopAtMs != 0; }));
    EXPECT_LT(dac.EStopAtMs - at, 100);
    device.reset(); // the program quits: the DAC is stopped
    ASSERT_TRUE(dac.WaitFor([&] { return !dac.Commands.empty() && dac.Commands.back() == 's'; }));
}

} // namespace
} // namespace tarvo
