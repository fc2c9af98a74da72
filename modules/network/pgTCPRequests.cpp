/*
 * Reads one request from a connection, either a text line or a file offer, and answers offers on
 * the same connection. ReadTcpRequest takes the line first, then for an offer the eight size
 * bytes, and only then the data, because every read consumes the stream and what follows is found
 * by position alone. Accepted data goes through Receive to disk, while a refused offer passes
 * through Skip before Refuse answers it. TTcpBytesIO gives the same reads from memory, so this
 * path also runs without a socket.
 */
#include "modules/network/pgTCPRequests.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tarvo {

namespace {

constexpr size_t ChunkSize = 64 * 1024;

// Reads and drops ASize bytes.
bool Skip(TTcpIO& AIO, int64_t ASize, uint32_t ATimeOut) {
    // One chunk of memory serves any size: 150000 bytes are read as 65536, 65536 and 18928. A size
    // of zero reads nothing and succeeds.
    std::vector<uint8_t> b(ChunkSize);
    while (ASize > 0) {
        const size_t n = size_t(std::min<int64_t>(ASize, int64_t(ChunkSize)));
        if (AIO.ReadExact(b.data(), n, ATimeOut) != TTcpRead::Ok) return false;
        ASize -= int64_t(n);
    }
    return true;
}

// The peer gets the fixed line, while the reason stays on this side in Error. Callers pass Closed
// when the next request can no longer be located in the stream.
TTcpRequest Refuse(TTcpIO& AIO, const std::string& AWhy,
                   TTcpRequest::TKind AKind = TTcpRequest::FileRefused) {
    TTcpRequest r;
    r.Kind = AKind;
    r.Error = AWhy;
    AIO.WriteLine("SENDFILE-ERROR");
    return r;
}

// The data into a temporary file of the folder, renamed to AName when complete.
TTcpRequest Receive(TTcpIO& AIO, const TTcpFileRules& ARules, const std::string& AName, int64_t ASize) {
    // mkstemp replaces the six X in place, so temp holds the real name for the later rename.
    // Staying in the destination folder lets rename work without copying between file systems.
    std::string temp = ARules.Folder + "/." + AName + ".part-XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        // Even with nowhere to store it, the data has to be consumed, or its bytes would be read
        // as the next line.
        if (!Skip(AIO, ASize, ARules.TimeOutMs)) return Refuse(AIO, "transfer cut", TTcpRequest::Closed);
        return Refuse(AIO, "cannot write in the receive folder");
    }
    std::vector<uint8_t> b(ChunkSize);
    bool ok = true, cut = false;
    for (int64_t left = ASize; left > 0 && ok;) {
        const size_t n = size_t(std::min<int64_t>(left, int64_t(ChunkSize)));
        if (AIO.ReadExact(b.data(), n, ARules.TimeOutMs) != TTcpRead::Ok) {
            ok = false;
            cut = true;
            break;
        }
        // write may take less than asked: if 40000 of 65536 bytes go out, the next turn offers the
        // remaining 25536.
        for (size_t done = 0; done < n && ok;) {
            const ssize_t w = ::write(fd, b.data() + done, n - done);
            ok = w > 0;
            done += size_t(std::max<ssize_t>(w, 0));
        }
        left -= int64_t(n);
    }
    // close comes first in the expression so the descriptor is released after a failure too; its
    // own result counts because it can report a late write error.
    ok = ::close(fd) == 0 && ok;
    const std::string final = ARules.Folder + "/" + AName;
    // An existing file of that name is replaced in one step.
    if (ok) ok = std::rename(temp.c_str(), final.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return Refuse(AIO, cut ? "transfer cut" : "cannot write the file",
                      cut ? TTcpRequest::Closed : TTcpRequest::FileRefused);
    }
    TTcpRequest r;
    r.Kind = TTcpRequest::File;
    r.FileName = AName;
    if (ARules.Received) ARules.Received(AName);
    AIO.WriteLine("SENDFILE-OK");
    return r;
}

} // namespace

TTcpRead TTcpBytesIO::ReadLine(std::string& ALine, size_t AMax, uint32_t) {
    const size_t lf = FIn.find('\n', FAt);
    if (lf == std::string::npos) return TTcpRead::Closed;
    const size_t len = lf - FAt;
    // An overlong line is still consumed up to its LF, so the next read starts on the following
    // line.
    ALine = len > AMax ? std::string() : FIn.substr(FAt, len);
    FAt = lf + 1;
    return len > AMax ? TTcpRead::TooLong : TTcpRead::Ok;
}

TTcpRead TTcpBytesIO::ReadExact(uint8_t* AData, size_t ASize, uint32_t) {
    // FAt never passes the end of FIn, so the subtraction cannot wrap. A short read uses up the
    // rest and copies nothing.
    if (FIn.size() - FAt < ASize) {
        FAt = FIn.size();
        return TTcpRead::Closed;
    }
    std::memcpy(AData, FIn.data() + FAt, ASize);
    FAt += ASize;
    return TTcpRead::Ok;
}

bool TTcpBytesIO::Write(const void* AData, size_t ASize) {
    Written.append(static_cast<const char*>(AData), ASize);
    return true;
}

// For example "../x/.a:b.txt." is cut to ".a:b.txt.", loses the colon, then the outer dots, and
// gives "ab.txt"; ".." ends up empty.
std::string TcpSafeFileName(const std::string& AOffered) {
    const size_t slash = AOffered.find_last_of("/\\");
    std::string name = slash == std::string::npos ? AOffered : AOffered.substr(slash + 1);
    // Drive letters and control characters have no place in a name.
    name.erase(std::remove_if(name.begin(), name.end(), [](char c) { return uint8_t(c) < 32 || c == ':'; }),
               name.end());
    while (!name.empty() && (name.back() == ' ' || name.back() == '.'))
        name.pop_back();
    while (!name.empty() && (name.front() == ' ' || name.front() == '.'))
        name.erase(0, 1);
    // Receive adds 13 bytes for its temporary name, so 200 becomes 213, below the usual limit of
    // 255.
    if (name.size() > 200) name.resize(200);
    return name;
}

TTcpRequest ReadTcpRequest(TTcpIO& AIO, const TTcpFileRules& ARules, uint32_t ALineWaitMs) {
    TTcpRequest r;
    std::string line;
    switch (AIO.ReadLine(line, TcpMaxLine, ALineWaitMs)) {
    case TTcpRead::Ok:
        break;
    case TTcpRead::TimeOut:
        // Kind is still Nothing: a quiet peer is not an error and the caller may ask again.
        return r;
    case TTcpRead::TooLong:
        r.Kind = TTcpRequest::LineTooLong;
        return r;
    case TTcpRead::Closed:
        r.Kind = TTcpRequest::Closed;
        return r;
    }
    line.erase(std::remove_if(line.begin(), line.end(), [](char c) { return c == '\r' || c == '\n'; }),
               line.end());
    if (line.rfind("SENDFILE", 0) != 0) {
        r.Kind = TTcpRequest::Line;
        r.Bytes.assign(line.begin(), line.end());
        return r;
    }
    const size_t space = line.find(' ');
    const std::string name = space == std::string::npos ? "" : TcpSafeFileName(line.substr(space + 1));
    uint8_t s[8];
    if (AIO.ReadExact(s, 8, ARules.TimeOutMs) != TTcpRead::Ok)
        return Refuse(AIO, "no size", TTcpRequest::Closed);
    int64_t size = 0;
    // The bytes 0 0 0 0 0 1 0 2 give 65538. The shift is done unsigned; a set top bit comes out
    // negative and is rejected below.
    for (uint8_t b : s)
        size = int64_t(uint64_t(size) << 8 | b);
    // Tested before the acceptance rules, so it also bounds what Skip has to drain for a refused
    // offer.
    if (size < 0 || size > ARules.MaxSize) return Refuse(AIO, "file too large", TTcpRequest::Closed);
    std::string why;
    if (!ARules.AcceptFiles)
        why = "files are not accepted";
    else if (ARules.Folder.empty())
        why = "no receive folder";
    else if (name.empty())
        why = "no usable file name";
    if (why.empty()) return Receive(AIO, ARules, name, size);
    if (!Skip(AIO, size, ARules.TimeOutMs)) return Refuse(AIO, why, TTcpRequest::Closed);
    return Refuse(AIO, why);
}

} // namespace tarvo
