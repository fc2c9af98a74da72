// The UDP listener: delivery with sender and local port, exclusive binding.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/net/uUdpServer.h"

namespace tarvo {
namespace {

// Exercises the UDP server over the machine's own network stack, with a second TUdpServer as the
// sender. Callbacks run on the listener's thread and store what they got in shared variables,
// while the test thread polls a counter through WaitFor before it reads them. The tests cover
// delivery and truncation, exclusive use of a port, and a callback that throws.
struct TReceived {
    std::mutex Guard;
    std::string Bytes;
    TUdpPeer From;
    uint16_t Local = 0;
    std::atomic<int> Count{0};
};

// Tests the predicate before the deadline, so a condition that already holds returns at once. The
// 60 seconds are a limit for failures, not a usual wait.
bool WaitFor(const std::function<bool()>& pred) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

TEST(UdpServer, DeliversBytesWithTheSenderAndTheLocalPortOnItsListenerThread) {
    TReceived got;
    std::thread::id listener;
    // The 64-byte buffer is smaller than the 100-byte datagram sent later, which forces a cut. The
    // variables the callback captures are declared earlier, so they outlive the server.
    TUdpServer server(64);
    server.OnRead = [&](const uint8_t* d, size_t n, const TUdpPeer& from, uint16_t local) {
        std::lock_guard<std::mutex> g(got.Guard);
        got.Bytes.assign(reinterpret_cast<const char*>(d), n);
        got.From = from;
        got.Local = local;
        listener = std::this_thread::get_id();
        // Counted last, after the fields are stored, so a test that sees the new count and then
        // takes Guard reads the complete datagram.
        ++got.Count;
    };
    std::string error;
    // Port 0 lets the system pick a free port, which LocalPort then reports; a fixed number could
    // clash with another program.
    ASSERT_TRUE(server.Open("127.0.0.1", 0, error)) << error;
    ASSERT_NE(server.LocalPort(), 0);

    TUdpServer sender(16);
    ASSERT_TRUE(sender.Open("127.0.0.1", 0, error)) << error;
    // The explicit length 12 keeps the embedded zero bytes; without it the string would end after
    // "/hello", at 6.
    const std::string text("/hello\0\0,f\0\0", 12), big(100, 'x');
    ASSERT_TRUE(sender.SendTo("127.0.0.1", server.LocalPort(), reinterpret_cast<const uint8_t*>(text.data()),
                              text.size()));
    ASSERT_TRUE(WaitFor([&] { return got.Count == 1; }));
    {
        std::lock_guard<std::mutex> g(got.Guard);
        EXPECT_EQ(got.Bytes, text);
        EXPECT_EQ(got.From.Address, "127.0.0.1");
        // The numeric address has the first octet in the highest byte: 127 is 0x7F and the final 1
        // is the lowest byte.
        EXPECT_EQ(got.From.AddressValue, 0x7F000001u);
        EXPECT_EQ(got.From.Port, sender.LocalPort());
        EXPECT_EQ(got.Local, server.LocalPort());
        EXPECT_NE(listener, std::this_thread::get_id());
    }
    // A datagram longer than the buffer arrives cut to it, not past it, and
    // is counted; one of exactly the buffer's size is whole.
    EXPECT_EQ(server.CutCount(), 0u);
    ASSERT_TRUE(sender.SendTo("127.0.0.1", server.LocalPort(), reinterpret_cast<const uint8_t*>(big.data()),
                              big.size()));
    ASSERT_TRUE(WaitFor([&] { return got.Count == 2; }));
    {
        std::lock_guard<std::mutex> g(got.Guard);
        EXPECT_EQ(got.Bytes, std::string(64, 'x'));
    }
    EXPECT_EQ(server.CutCount(), 1u);
    ASSERT_TRUE(
        sender.SendTo("127.0.0.1", server.LocalPort(), reinterpret_cast<const uint8_t*>(big.data()), 64));
    // Waits for the third datagram, since the unchanged cut count proves nothing until the 64-byte
    // one has been handled.
    ASSERT_TRUE(WaitFor([&] { return got.Count == 3; }));
    EXPECT_EQ(server.CutCount(), 1u);
}

TEST(UdpServer, APortInUseCannotBeTakenAgainUntilItIsClosed) {
    TUdpServer first(16);
    std::string error;
    ASSERT_TRUE(first.Open("0.0.0.0", 0, error)) << error;
    const uint16_t port = first.LocalPort();
    EXPECT_FALSE(TUdpServer::IsPortAvailable(port));
    TUdpServer second(16);
    EXPECT_FALSE(second.Open("0.0.0.0", port, error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(second.Active());
    first.Close();
    EXPECT_FALSE(first.Active());
    EXPECT_TRUE(TUdpServer::IsPortAvailable(port));
    // The object whose Open failed can be opened again once the port is free.
    EXPECT_TRUE(second.Open("0.0.0.0", port, error)) << error;
}

TEST(UdpServer, AReadCallbackThatThrowsIsReportedAndTheListenerGoesOn) {
    std::atomic<int> reads{0}, errors{0};
    TUdpServer server(16);
    server.OnRead = [&](const uint8_t*, size_t, const TUdpPeer&, uint16_t) {
        // Just the first read throws; the second shows that the listener thread survived.
        if (++reads == 1) throw std::runtime_error("bad packet");
    };
    server.OnError = [&](const std::string& m, const TUdpPeer&) {
        if (m == "bad packet") ++errors;
    };
    std::string error;
    ASSERT_TRUE(server.Open("127.0.0.1", 0, error)) << error;
    TUdpServer sender(16);
    ASSERT_TRUE(sender.Open("127.0.0.1", 0, error)) << error;
    const uint8_t b[] = {1, 2, 3};
    sender.SendTo("127.0.0.1", server.LocalPort(), b, 3);
    ASSERT_TRUE(WaitFor([&] { return reads == 1; }));
    sender.SendTo("127.0.0.1", server.LocalPort(), b, 3);
    EXPECT_TRUE(WaitFor([&] { return reads == 2; }));
    // The listener handles one datagram at a time, so by the second read the first error has been
    // reported.
    EXPECT_EQ(errors, 1);
}

} // namespace
} // namespace tarvo
