#pragma once
// TUdpServer: one UDP listener. It binds one IPv4 address and port, reads each
// datagram on a listener thread of its own into a buffer allocated once, and
// hands the bytes, the sender and the local port to one receive callback on
// that thread. It also sends and broadcasts through the same socket.
//
// Binding: exclusive by default. No address reuse is asked for, so a second
// socket of this or another process cannot take the same port silently: Open
// fails instead. Multicast receivers ask for reuse (SetReuseAddress), so that
// several of them share the port of their group.
//
// Threads: Open, Close and the destructor on the thread that owns the server
// (Close waits for the listener thread to end, so it must not be called from
// the receive callback). SendTo and Broadcast from any thread. The callbacks
// run on the listener thread; an exception thrown by OnRead is caught and
// handed to OnError.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tarvo {

// Where a datagram came from.
struct TUdpPeer {
    std::string Address;       // dotted IPv4 text
    uint32_t AddressValue = 0; // the same address, host byte order
    uint16_t Port = 0;
};

// One datagram of a batch: destination (host byte order) and bytes.
struct TUdpDatagram {
    uint32_t Address = 0;
    uint16_t Port = 0;
    const uint8_t* Data = nullptr;
    size_t Size = 0;
};

class TUdpServer {
  public:
    using TReadProc =
        std::function<void(const uint8_t* AData, size_t ASize, const TUdpPeer& ASender, uint16_t ALocalPort)>;
    using TErrorProc = std::function<void(const std::string& AMessage, const TUdpPeer& APeer)>;

    explicit TUdpServer(size_t ABufferSize);
    ~TUdpServer();
    TUdpServer(const TUdpServer&) = delete;
    TUdpServer& operator=(const TUdpServer&) = delete;

    TReadProc OnRead;
    TErrorProc OnError;

    // Binds AAddress:APort with broadcast allowed and starts the listener
    // thread. False, with AError filled, when the socket cannot be bound.
    // Port 0 takes a free port of the system's choice (LocalPort tells which).
    bool Open(const std::string& AAddress, uint16_t APort, std::string& AError);
    // Before Open: bind with address reuse (SO_REUSEADDR) or exclusively.
    void SetReuseAddress(bool AReuse);
    // After Open: joins the IPv4 multicast group on the interface that holds
    // AInterface ("" or "0.0.0.0": the system's choice). False, with AError
    // filled, when the group is not a multicast address or the join fails.
    bool JoinMulticastGroup(const std::string& AGroup, const std::string& AInterface, std::string& AError);
    // The interface multicast sends leave from ("" or "0.0.0.0": the
    // system's route). Before or after Open; false, AError filled, when the
    // text is no interface address or the option is refused.
    bool SetMulticastInterface(const std::string& AInterface, std::string& AError);
    void Close();
    bool Active() const;
    uint16_t LocalPort() const;

    // Sends one datagram; false (and OnError) on failure.
    bool SendTo(const std::string& AHost, uint16_t APort, const uint8_t* AData, size_t ASize);
    bool Broadcast(uint16_t APort, const uint8_t* AData, size_t ASize);
    // Sends ACount datagrams with as few system calls as the kernel allows;
    // returns how many left (a failure is reported once through OnError and
    // ends the batch).
    size_t SendBatch(const TUdpDatagram* AItems, size_t ACount);

    // Datagrams received since Open.
    uint64_t ReceivedCount() const;
    // Datagrams longer than the buffer size (handed on cut to it).
    uint64_t CutCount() const;

    // True when a plain UDP socket can be bound to 0.0.0.0:APort now.
    static bool IsPortAvailable(uint16_t APort);

    struct Impl;

  private:
    std::unique_ptr<Impl> FImpl;
};

// Parses dotted IPv4 text into a host-order value; false when it is not one.
bool ParseIPv4(const std::string& AText, uint32_t& AValue);

} // namespace tarvo
