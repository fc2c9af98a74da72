/*
 * Turns laser frames into an endless point stream for a network DAC. SetFrame only stores a frame;
 * the stream's own thread, in Run, connects and hands the socket to Session, which asks Current
 * what may go out now and sends it in small batches, so the feed's limits are applied anew for
 * each batch. Each command waits for one reply, whose status decides the next step: clear,
 * prepare, send points or begin. A failed exchange ends the session and Run connects again. The
 * feed is held by reference and must outlive the stream.
 */
#include "platform/devices/uLaserDAC.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace tarvo::devices {

namespace {

// Playback and light engine states of the DAC's status.
constexpr uint8_t PlaybackIdle = 0, PlaybackPrepared = 1;
constexpr uint8_t LightEngineEStop = 3;
// Points per data command: small enough that a command is written whole at
// once, so an emergency stop never waits behind a long write.
constexpr int32_t BatchPoints = 80;
constexpr int32_t MinBatch = 20;
constexpr int64_t ReplyTimeoutMs = 1000;

// 0 gives -32768, 0.5 gives 0, and 1 rounds to 32768, which the clamp brings back to 32767;
// unclamped it would wrap to the opposite edge.
int16_t Coord(float v) {
    return int16_t(std::clamp<long>(std::lround(double(v) * 65535.0 - 32767.5), -32768, 32767));
}

void Put16(std::vector<uint8_t>& o, uint16_t v) {
    o.push_back(uint8_t(v));
    o.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& o, uint32_t v) {
    Put16(o, uint16_t(v));
    Put16(o, uint16_t(v >> 16));
}

} // namespace

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

TDACPoint ToDACPoint(const TLaserPoint& p) {
    TDACPoint d;
    d.X = Coord(p.X);
    d.Y = Coord(1.0f - p.Y);
    // Alpha only switches: any value but 0 gives full I, while a blanked point keeps zero colours
    // but still has its position. Times 257 repeats the byte, so 255 becomes 65535 and 128 becomes
    // 32896.
    if ((p.Color >> 24) != 0) {
        d.R = uint16_t(((p.Color >> 16) & 0xFF) * 257);
        d.G = uint16_t(((p.Color >> 8) & 0xFF) * 257);
        d.B = uint16_t((p.Color & 0xFF) * 257);
        d.I = 0xFFFF;
    }
    return d;
}

bool IsStaticBeam(const std::vector<TLaserPoint>& APoints) {
    // The bounds start inside out so that the first lit point sets them. A single lit point spans
    // 0 and counts as static; with no lit point the answer is false.
    float minX = 2, maxX = -2, minY = 2, maxY = -2;
    bool lit = false;
    for (const TLaserPoint& p : APoints) {
        if ((p.Color >> 24) == 0 || (p.Color & 0xFFFFFF) == 0) continue; // lit black draws nothing
        lit = true;
        minX = std::min(minX, p.X), maxX = std::max(maxX, p.X);
        minY = std::min(minY, p.Y), maxY = std::max(maxY, p.Y);
    }
    return lit && maxX - minX < StaticBeamSpan && maxY - minY < StaticBeamSpan;
}

// ---- TLaserFeed ----

void TLaserFeed::SetFrame(const TLaserPoint* APoints, int32_t ACount, int32_t ASpeedPPS) {
    std::lock_guard<std::mutex> g(FLock);
    FFrame.assign(APoints, APoints + std::max(ACount, 0));
    FSpeed = ASpeedPPS;
}

void TLaserFeed::EmergencyStop(bool ALatched) {
    // The latch is set before the count goes up, so a thread that sees the new count also sees the
    // latch. A release counts too.
    FStopped = ALatched;
    ++StopGeneration;
}

std::vector<TLaserPoint> TLaserFeed::LastFrame() const {
    std::lock_guard<std::mutex> g(FLock);
    return FFrame;
}

void TLaserFeed::Current(std::vector<TDACPoint>& APoints, uint32_t& ARate, uint32_t ADACMax) const {
    APoints.clear();
    std::lock_guard<std::mutex> g(FLock);
    uint32_t rate = uint32_t(std::max(FSpeed, 1));
    // A limit of 0 means none: a speed of 30000, a DAC maximum of 100000 and an own limit of 20000
    // give 20000.
    if (ADACMax > 0) rate = std::min(rate, ADACMax);
    if (const uint32_t own = FMaxRate.load(); own > 0) rate = std::min(rate, own);
    ARate = rate;
    const bool alive = NowMs() - FKeepAlive.load(std::memory_order_relaxed) <= KeepAliveTimeoutMs;
    // The list never comes back empty, which Session relies on when it steps through it. The rate
    // is already set, so the blank point has a valid one too.
    if (FStopped || !alive || FFrame.empty() || (FGuard && IsStaticBeam(FFrame))) {
        APoints.push_back(ToDACPoint({0.5f, 0.5f, 0, 0}));
        return;
    }
    APoints.reserve(FFrame.size());
    for (const TLaserPoint& p : FFrame)
        APoints.push_back(ToDACPoint(p));
}

// ---- TLaserDACStream ----

TLaserDACStream::TLaserDACStream(TLaserFeed& AFeed, std::string AHost, uint16_t APort, uint32_t AMaxRate,
                                 uint16_t ACapacity)
    : FFeed(AFeed), FHost(std::move(AHost)), FPort(APort), FMaxRate(AMaxRate),
      FCapacity(ACapacity > MinBatch ? ACapacity : 1799) {
    // Created before the thread starts, since Run polls it. If this fails the descriptor is -1,
    // which poll ignores: waits then run their full time.
    FWakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    FThread = std::thread([this] { Run(); });
}

TLaserDACStream::~TLaserDACStream() {
    // The flag goes first so that the woken thread sees it; the descriptor is closed only after
    // the join, when the thread no longer polls it.
    FStop = true;
    Wake();
    if (FThread.joinable()) FThread.join();
    if (FWakeFd >= 0) ::close(FWakeFd);
}

void TLaserDACStream::Wake() {
    const uint64_t one = 1;
    if (FWakeFd >= 0) (void)!::write(FWakeFd, &one, sizeof one);
}

bool TLaserDACStream::WaitWake(int64_t AMs) {
    // A Wake that came before the wait is not lost: the counter stays readable until the read
    // below resets it, and several wakes count as one.
    pollfd p{FWakeFd, POLLIN, 0};
    if (::poll(&p, 1, int(AMs)) <= 0) return false;
    uint64_t v;
    (void)!::read(FWakeFd, &v, sizeof v);
    return true;
}

void TLaserDACStream::Run() {
    while (!FStop) {
        addrinfo hints{}, *res = nullptr;
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        int fd = -1;
        hints.ai_flags = AI_NUMERICSERV;
        if (::getaddrinfo(FHost.c_str(), std::to_string(FPort).c_str(), &hints, &res) == 0 && res) {
            fd = ::socket(res->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            // Connecting never holds up the end of the stream: at most a second, or until woken.
            if (fd >= 0 && ::connect(fd, res->ai_addr, res->ai_addrlen) != 0) {
                bool ok = false;
                if (errno == EINPROGRESS) {
                    pollfd p[2] = {{fd, POLLOUT, 0}, {FWakeFd, POLLIN, 0}};
                    int err = 0;
                    socklen_t len = sizeof err;
                    // A refused connection can make the socket writable too, so SO_ERROR tells
                    // success from failure.
                    ok = ::poll(p, 2, 1000) > 0 && (p[0].revents & POLLOUT) &&
                         ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
                }
                if (!ok) {
                    ::close(fd);
                    fd = -1;
                }
            }
            ::freeaddrinfo(res);
        }
        if (fd < 0) {
            WaitWake(500);
            continue;
        }
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        Connected = true;
        Session(fd);
        Connected = false;
        ::close(fd);
    }
}

bool TLaserDACStream::Send(int AFd, const std::vector<uint8_t>& ABytes) {
    size_t done = 0;
    const int64_t until = NowMs() + ReplyTimeoutMs;
    while (done < ABytes.size()) {
        // MSG_NOSIGNAL turns a closed connection into an error here instead of a SIGPIPE, which by
        // default ends the process.
        const ssize_t n = ::send(AFd, ABytes.data() + done, ABytes.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += size_t(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
        const int64_t left = until - NowMs();
        if (left <= 0) return false; // a DAC that reads nothing is left
        pollfd p{AFd, POLLOUT, 0};
        ::poll(&p, 1, int(std::min<int64_t>(left, 20)));
    }
    return true;
}

bool TLaserDACStream::Reply(int AFd, TStatus& AStatus) {
    uint8_t b[22];
    size_t got = 0;
    const int64_t until = NowMs() + ReplyTimeoutMs;
    // TCP may deliver the 22 bytes in pieces; reading exactly that many keeps the next reply
    // aligned.
    while (got < sizeof b) {
        const ssize_t n = ::recv(AFd, b + got, sizeof b - got, 0);
        if (n > 0) {
            got += size_t(n);
            continue;
        }
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return false;
        const int64_t left = until - NowMs();
        if (left <= 0) return false;
        pollfd p{AFd, POLLIN, 0};
        ::poll(&p, 1, int(left));
    }
    // response, command, then the status: protocol, light engine, playback, source, three flag
    // words, buffer fullness, point rate, point count.
    AStatus.LightEngine = b[3];
    AStatus.Playback = b[4];
    AStatus.Fullness = uint16_t(b[12] | (b[13] << 8));
    AStatus.Rate = uint32_t(b[14] | (b[15] << 8) | (b[16] << 16) | (uint32_t(b[17]) << 24));
    return b[0] == 'a' || b[0] == 'N' || b[0] == '!';
}

bool TLaserDACStream::Session(int fd) {
    TStatus st;
    if (!Reply(fd, st)) return false; // the DAC greets every connection with its status
    auto command = [&](std::vector<uint8_t> bytes) { return Send(fd, bytes) && Reply(fd, st); };
    uint32_t stopSeen = FFeed.StopGeneration.load();
    bool stopSent = false;
    std::vector<TDACPoint> frame;
    size_t cursor = 0;
    uint32_t playingRate = 0;
    while (!FStop) {
        if (FFeed.Stopped()) {
            if (!stopSent && !command({0xFF})) return false;
            stopSent = true;
            playingRate = 0;
            WaitWake(50);
            continue;
        }
        if (stopSent || st.LightEngine == LightEngineEStop) {
            if (!command({'c'})) return false;
            stopSent = false;
        }
        // Read before the frame is fetched, so a stop that comes in between shows as a changed
        // count after the wait below.
        stopSeen = FFeed.StopGeneration.load();
        uint32_t rate = 0;
        FFeed.Current(frame, rate, FMaxRate);
        if (st.Playback == PlaybackIdle) {
            playingRate = 0;
            if (!command({'p'})) return false;
        }
        // With a capacity of 1799 and 1700 points queued, 98 fit and a batch of 80 goes; with 1779
        // queued only 19 fit and the stream waits.
        const int32_t room = int32_t(FCapacity) - int32_t(st.Fullness) - 1;
        if (room < MinBatch) {
            // The buffer is full: wait for it to drain a little, or for a stop.
            const int64_t ms =
                std::clamp<int64_t>(int64_t(MinBatch) * 1000 / std::max<uint32_t>(rate, 1), 1, 20);
            // The time 20 points take, kept within 1 to 20 ms: 1 ms at 30000 points a second, 20
            // ms at 1000.
            WaitWake(ms);
            if (FFeed.StopGeneration.load() != stopSeen) continue;
            // Without a fresh status the fullness would stay as it was and the loop would never
            // send again.
            if (!command({'?'})) return false;
            continue;
        }
        const bool rateChange = playingRate != 0 && rate != playingRate;
        // Only while playing: before that, the begin command below carries the rate. The new rate
        // is queued ahead of the points that use it.
        if (rateChange && !command([&] {
                std::vector<uint8_t> q{'q'};
                Put32(q, rate);
                return q;
            }()))
            return false;
        const int32_t n = std::min(room, BatchPoints);
        std::vector<uint8_t> d{'d'};
        d.reserve(3 + size_t(n) * DACPointBytes);
        Put16(d, uint16_t(n));
        for (int32_t k = 0; k < n; ++k) {
            // The cursor survives from batch to batch, so a 200-point frame goes out as 0-79,
            // 80-159, then 160-199 and 0-39. A new frame is taken up at the same position, or at 0
            // if it ends before that.
            if (cursor >= frame.size()) cursor = 0;
            TDACPoint p = frame[cursor++];
            if (k == 0 && rateChange) p.Control |= 0x8000; // the queued rate starts here
            Put16(d, p.Control);
            Put16(d, uint16_t(p.X));
            Put16(d, uint16_t(p.Y));
            for (uint16_t v : {p.R, p.G, p.B, p.I, p.U1, p.U2})
                Put16(d, v);
        }
        if (!command(d)) return false;
        PointsSent += n;
        if (rateChange) playingRate = rate;
        // Playback begins only after the first batch is in, so the DAC has points to play.
        if (st.Playback == PlaybackPrepared) {
            std::vector<uint8_t> b{'b'};
            Put16(b, 0);
            Put32(b, rate);
            if (!command(b)) return false;
            playingRate = rate;
        }
    }
    // Leaving: the laser goes dark before the connection closes.
    std::vector<uint8_t> blank{'d'};
    Put16(blank, 1);
    // One point of zeros: the centre, without colour. The results are ignored because the
    // connection closes either way.
    blank.resize(blank.size() + DACPointBytes, 0);
    command(blank);
    command({'s'});
    return true;
}

} // namespace tarvo::devices
