/*
 * Gathers the text messages a WebSocket server sends, on a thread of its own, so a test can write
 * and check results meanwhile. Connect starts the thread, which appends to a list under a mutex
 * that Count and Last also take.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include "platform/net/testpeers/uWebSocketTestClient.h"
#include "tests/core/WebSocketClient.h"

namespace tarvo::testing {

struct TWebSocketReader::TState {
    TWebSocketTestClient Ws;
    std::thread Reader;
    std::mutex Guard;
    std::vector<std::string> Texts;
};

TWebSocketReader::TWebSocketReader() : F(std::make_unique<TState>()) {}

TWebSocketReader::~TWebSocketReader() {
    Close();
}

bool TWebSocketReader::Connect(uint16_t APort, const std::string& AOrigin, const std::string& AHost) {
    if (!F->Ws.Connect(APort, AOrigin, AHost)) return false;
    F->Reader = std::thread([s = F.get()] {
        std::string text;
        while (s->Ws.Read(text)) {
            std::lock_guard g(s->Guard);
            s->Texts.push_back(text);
        }
    });
    return true;
}

void TWebSocketReader::Write(const std::string& AText) {
    EXPECT_TRUE(F->Ws.Write(AText)) << "could not send " << AText;
}

size_t TWebSocketReader::Count() {
    std::lock_guard g(F->Guard);
    return F->Texts.size();
}

std::string TWebSocketReader::Last() {
    std::lock_guard g(F->Guard);
    return F->Texts.empty() ? std::string() : F->Texts.back();
}

void TWebSocketReader::Close() {
    // The reader leaves its loop only when Read returns false, so the shutdown precedes the join,
    // and Disconnect waits until no thread uses Ws.
    F->Ws.Shutdown();
    if (F->Reader.joinable()) F->Reader.join();
    F->Ws.Disconnect();
}

} // namespace tarvo::testing
