/*
 * Sends DMX frames to a serial device through a one-frame mailbox: Send fills FFrame under FGuard,
 * and Run, on the writer thread, copies it out and writes it in the form the back end needs. Open
 * sets up the line before it starts that thread, and Close ends the thread before it releases the
 * descriptor. FStop and FPending, both under FGuard, are what the writer waits for.
 */
#include "platform/devices/uDMXSerial.h"

#include <asm/termbits.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tarvo::devices {

std::vector<uint8_t> UsbProFrame(const uint8_t* ASlots, size_t ACount) {
    const size_t n = std::min<size_t>(ACount, 512);
    const size_t len = n + 1; // the start code
    std::vector<uint8_t> f;
    f.reserve(len + 5);
    // The length counts the start code and goes low byte first: 512 slots give 513, sent as 0x01
    // 0x02. The last 0 here is the start code itself, and the whole message is then 518 bytes.
    f.insert(f.end(), {0x7E, 6, uint8_t(len & 0xFF), uint8_t(len >> 8), 0});
    f.insert(f.end(), ASlots, ASlots + n);
    f.push_back(0xE7);
    return f;
}

namespace {

// Raw 8-bit bytes at ABaud (any rate, through termios2), with two stop bits when asked.
bool SetLine(int AFd, unsigned ABaud, bool ATwoStops, std::string& AError) {
    termios2 t{};
    if (::ioctl(AFd, TCGETS2, &t) != 0) {
        AError = std::strerror(errno);
        return false;
    }
    t.c_iflag = 0;
    t.c_oflag = 0;
    t.c_lflag = 0;
    // BOTHER makes the driver take the rate from the speed fields as a plain number, which 250000
    // needs because it has no constant of its own.
    t.c_cflag = CS8 | CREAD | CLOCAL | BOTHER | (ATwoStops ? CSTOPB : 0);
    t.c_ispeed = t.c_ospeed = ABaud;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (::ioctl(AFd, TCSETS2, &t) != 0) {
        AError = std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace

bool TDMXSerialPort::Open(const std::string& APath, TDMXBackEnd ABackEnd, std::string& AError) {
    Close();
    // In non-blocking mode a write to a full port returns at once, and WriteAll does the waiting.
    // O_NOCTTY keeps the tty from becoming the process's controlling terminal.
    const int fd = ::open(APath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        AError = APath + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode) || !::isatty(fd)) {
        ::close(fd);
        AError = APath + ": not a serial device";
        return false;
    }
    const bool ok = ABackEnd == TDMXBackEnd::OpenDmx ? SetLine(fd, 250000, true, AError)
                                                     : SetLine(fd, 57600, false, AError);
    if (!ok) {
        ::close(fd);
        AError = APath + ": " + AError;
        return false;
    }
    FFd = fd;
    FBackEnd = ABackEnd;
    // Close leaves FStop true, so a new writer would end at once without this reset. A frame left
    // over from the last opening is dropped too.
    FStop = false;
    FPending = false;
    FWriter = std::thread([this] { Run(); });
    return true;
}

void TDMXSerialPort::Close() {
    if (FWriter.joinable()) {
        {
            // Without the lock, the stop could fall between the writer's check and its sleep, and
            // the wake would be lost.
            std::lock_guard<std::mutex> g(FGuard);
            FStop = true;
        }
        FWake.notify_all();
        FWriter.join();
    }
    // Closed only after the join, as the writer uses the descriptor until it ends.
    if (FFd >= 0) ::close(FFd);
    FFd = -1;
}

void TDMXSerialPort::Send(const uint8_t* ASlots, size_t ACount) {
    if (FFd < 0 || !ASlots) return;
    {
        std::lock_guard<std::mutex> g(FGuard);
        if (FPending) ++FReplaced;
        FCount = std::min<size_t>(ACount, FFrame.size());
        std::memcpy(FFrame.data(), ASlots, FCount);
        FPending = true;
    }
    FWake.notify_one();
}

bool TDMXSerialPort::WriteAll(const uint8_t* AData, size_t ASize) {
    while (ASize > 0) {
        const ssize_t n = ::write(FFd, AData, ASize);
        if (n > 0) {
            AData += n;
            ASize -= size_t(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
        // Full: wait a little for room, and give up at once when told to stop.
        pollfd p{FFd, POLLOUT, 0};
        ::poll(&p, 1, 50);
        // A stop is noticed after one wait of at most 50 ms, even if the port never drains.
        std::lock_guard<std::mutex> g(FGuard);
        if (FStop) return false;
    }
    return true;
}

void TDMXSerialPort::Run() {
    std::array<uint8_t, 512> frame{};
    for (;;) {
        size_t count = 0;
        {
            std::unique_lock<std::mutex> g(FGuard);
            FWake.wait(g, [this] { return FStop || FPending; });
            if (FStop) return;
            // Copied out so that the lock is free during the slow write and Send can go on.
            count = FCount;
            std::memcpy(frame.data(), FFrame.data(), count);
            FPending = false;
        }
        bool ok = false;
        if (FBackEnd == TDMXBackEnd::UsbPro) {
            const std::vector<uint8_t> f = UsbProFrame(frame.data(), count);
            ok = WriteAll(f.data(), f.size());
        } else {
            // The break and mark-after-break, then the start code and the slots.
            ::ioctl(FFd, TIOCSBRK);
            // The line must be held for at least this long; sleep_for may take longer but not
            // less.
            std::this_thread::sleep_for(std::chrono::microseconds(110));
            ::ioctl(FFd, TIOCCBRK);
            std::this_thread::sleep_for(std::chrono::microseconds(16));
            const uint8_t start = 0;
            ok = WriteAll(&start, 1) && WriteAll(frame.data(), count);
        }
        // A frame that failed or was cut short is not retried; the writer waits for the next one.
        if (ok) ++FWritten;
    }
}

} // namespace tarvo::devices
