#pragma once
// What a TCP server module reads from one connection: text lines (CR and LF
// removed, at most TcpMaxLine bytes) and file offers: the line "SENDFILE name",
// a 64-bit big-endian size and that many bytes.
//
// A file is taken only when its server accepts files, and only into the
// receive folder, under the offered name reduced to its last path part; it is
// written under a temporary name and renamed when every byte came, so a cut
// transfer leaves nothing behind and is answered "SENDFILE-ERROR". A refused
// offer of an acceptable size is read and dropped, so the lines after it
// still read; one beyond the size limit ends the connection (nothing after it
// can be found again).
//
// Threads: the connection's own thread; the rules are a copy.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/net/uTcpStream.h"

namespace tarvo {

inline constexpr size_t TcpMaxLine = 64 * 1024;

struct TTcpFileRules {
    bool AcceptFiles = false;
    std::string Folder; // where files go, absolute; none taken when empty
    int64_t MaxSize = 64 << 20;
    uint32_t TimeOutMs = 4000; // for the size and each chunk of the data
    // Called with the name a file was written under, before its sender is
    // answered: a sender told "SENDFILE-OK" finds the file already counted.
    std::function<void(const std::string&)> Received;
};

struct TTcpRequest {
    enum TKind { Nothing, Line, LineTooLong, File, FileRefused, Closed } Kind = Nothing;
    std::vector<uint8_t> Bytes; // the line
    std::string FileName;       // the name the file was written under (File)
    std::string Error;          // why a file was refused
};

// TTcpIO over bytes given at once (what a peer sent), collecting what is
// written back; for replaying recorded input. Reading past the end is Closed.
class TTcpBytesIO : public TTcpIO {
  public:
    explicit TTcpBytesIO(std::string AInput) : FIn(std::move(AInput)) {}
    TTcpRead ReadLine(std::string& ALine, size_t AMax, uint32_t ATimeOutMs) override;
    TTcpRead ReadExact(uint8_t* AData, size_t ASize, uint32_t ATimeOutMs) override;
    bool Write(const void* AData, size_t ASize) override;
    std::string Written;

  private:
    std::string FIn;
    size_t FAt = 0;
};

// The offered name as a file name of one folder: its last path part
// ("/" and "\" both separate), "" when nothing usable is left.
std::string TcpSafeFileName(const std::string& AOffered);

// Reads and answers one request; a line waits at most ALineWaitMs (Nothing
// when none came).
TTcpRequest ReadTcpRequest(TTcpIO& AIO, const TTcpFileRules& ARules, uint32_t ALineWaitMs);

} // namespace tarvo
