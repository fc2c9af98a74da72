#pragma once
// TTcpStream: one connected TCP socket read and written with time-outs, and
// TTcpServer: a listener that runs one handler thread per accepted peer.
//
// TTcpIO is the reading and writing side alone, so the protocol code above it
// runs the same against a socket, a test's bytes or a fuzzer's input.
//
// Threads: a stream has one reader at a time (reads share one buffer); Write
// may run on any thread, each call whole under the stream's write lock;
// Shutdown may run on any thread and wakes a blocked read or write, which then
// reports the stream closed. The socket itself closes with the object, so no
// thread ever uses a descriptor that was reused.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tarvo {

enum class TTcpRead { Ok, TimeOut, Closed, TooLong };

class TTcpIO {
  public:
    virtual ~TTcpIO() = default;
    // One line ended by LF (the LF removed, a CR kept), at most AMax bytes.
    // A longer line is skipped up to its LF and reported TooLong.
    virtual TTcpRead ReadLine(std::string& ALine, size_t AMax, uint32_t ATimeOutMs) = 0;
    // Exactly ASize bytes (buffered ones first).
    virtual TTcpRead ReadExact(uint8_t* AData, size_t ASize, uint32_t ATimeOutMs) = 0;
    // Every byte written, or false.
    virtual bool Write(const void* AData, size_t ASize) = 0;
    bool WriteLine(const std::string& ALine) { return Write((ALine + "\r\n").data(), ALine.size() + 2); }
};

class TTcpStream : public TTcpIO {
  public:
    ~TTcpStream() override;
    TTcpStream(const TTcpStream&) = delete;
    TTcpStream& operator=(const TTcpStream&) = delete;

    // Connects to AHost:APort (name or dotted address) within ATimeOutMs.
    static std::unique_ptr<TTcpStream> Connect(const std::string& AHost, uint16_t APort, uint32_t ATimeOutMs,
                                               std::string& AError);

    TTcpRead ReadLine(std::string& ALine, size_t AMax, uint32_t ATimeOutMs) override;
    TTcpRead ReadExact(uint8_t* AData, size_t ASize, uint32_t ATimeOutMs) override;
    // Appends what has arrived (at most AMax bytes), waiting at most
    // ATimeOutMs for the first one.
    TTcpRead ReadAvailable(std::vector<uint8_t>& AOut, size_t AMax, uint32_t ATimeOutMs);
    bool Write(const void* AData, size_t ASize) override;
    // A send that cannot go on for this long fails (a peer that stopped reading).
    void SetWriteTimeOut(uint32_t AMs) { FWriteTimeOut = AMs; }

    void Shutdown();
    // False once the peer closed, a call failed or Shutdown ran.
    bool Open() const;
    // The peer's IPv4 address, host byte order (0 for another family).
    uint32_t PeerAddress() const { return FPeer; }
    // Milliseconds since the stream was made or last received a byte.
    int64_t IdleMs() const;
    std::string PeerText() const;

    struct Impl;
    explicit TTcpStream(std::unique_ptr<Impl> AImpl);

  private:
    bool Wait(short AEvents, uint32_t ATimeOutMs, bool& AReady);
    TTcpRead Fill(uint32_t ATimeOutMs);
    std::unique_ptr<Impl> FImpl;
    std::vector<uint8_t> FBuffer; // read but not handed on yet, from FRead
    size_t FRead = 0;
    bool FSkipping = false; // inside a line that was too long
    std::mutex FWriteLock;
    uint32_t FPeer = 0;
    uint32_t FWriteTimeOut = 5000;
    std::atomic<int64_t> FLastReceived; // steady clock, ms
};

class TTcpServer {
  public:
    // Whether a peer may connect (checked before anything is read from it).
    std::function<bool(uint32_t AAddress)> AllowPeer;
    // Runs on the connection's own thread; the connection closes when it returns.
    std::function<void(TTcpStream& AStream)> OnConnection;
    std::function<void(const std::string& AMessage)> OnError;
    // Peers beyond this many are closed at once, as are the connections of a
    // peer beyond MaxConnectionsPerPeer. When every place is taken, the
    // connection idle the longest (for at least EvictIdleMs) gives its place
    // to the new one; any connection idle for IdleTimeOutMs is closed.
    size_t MaxConnections = 32;
    size_t MaxConnectionsPerPeer = 8;
    uint32_t IdleTimeOutMs = 300000;
    uint32_t EvictIdleMs = 2000;
    // The interface Open binds to (IPv4, host byte order; 0: every one).
    uint32_t BindAddress = 0;

    TTcpServer();
    ~TTcpServer();
    TTcpServer(const TTcpServer&) = delete;
    TTcpServer& operator=(const TTcpServer&) = delete;

    // Listens on BindAddress (address reuse on, so a restart finds its
    // port again); port 0 takes a free one. False with AError on failure.
    bool Open(uint16_t APort, std::string& AError);
    // Stops listening, shuts every connection down and waits for their threads.
    void Close();
    bool Active() const;
    uint16_t LocalPort() const;
    size_t ConnectionCount();
    // AProc for each live connection, in the order they came, the list locked.
    void ForEachConnection(const std::function<void(TTcpStream&)>& AProc);

    struct Impl;

  private:
    std::unique_ptr<Impl> FImpl;
};

} // namespace tarvo
