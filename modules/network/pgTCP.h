#pragma once
// "TCP Server" and "TCP Client": text commands and files over plain TCP.
// The base holds the two bounded queues between the network threads and the
// patch ("send command" only queues; the main thread writes), the command
// terminals and the delivery of at most one received message per block.
//
// Threads:
//   - main thread: the queued callbacks (port, ip, on, send, reconnect, send
//     file), which never wait on the network longer than a write time-out;
//   - the thread that presses "send command" (main or patch): QueueCommand;
//   - patch thread: Process, the only writer of the outlets;
//   - server: one thread per connection reads requests and pushes them;
//     client: "ClientThread" reads, a one-shot thread connects, another sends
//     a file. Connection and file threads end with the module.
// Servers only accept peers NetworkModulePeerAllowed (pgNetwork.h) lets through.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/model/uRingQueue.h"
#include "modules/operators/pgTerminalBuilder.h"

namespace tarvo {

class TTcpServer;
class TTcpStream;
class TuRealTimeThread;

inline constexpr intptr_t idTcpHost = 0xBAF00, idTcpPort = 0xBAF01, idTcpSend = 0xBAF02,
                          idTcpSendFile = 0xBAF03, idTcpReconnect = 0xBAF04, idTcpDoSend = 0xBAF05;
inline constexpr int32_t TcpDefaultPort = 4006;

using TTcpMessage = std::vector<uint8_t>;

class TpgNetwork_TCP_base : public TpgArrayModule {
  public:
    using TpgArrayModule::TpgArrayModule;
    ~TpgNetwork_TCP_base() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void Process() override;

    // Any thread: the text of "command to send" as bytes onto ToSend.
    void QueueCommand();
    virtual void doSendCommand() {}
    virtual void doSetActive() {}
    virtual void doSetPort() {}

    TuButton* sendCommand = nullptr;
    TuFader *commandToSend = nullptr, *rcvCommand = nullptr, *rcvCommandCounter = nullptr;
    TuSwitch *commandReceived = nullptr, *TraceErrors = nullptr;
    TGFlQueue<TTcpMessage> Received{8}, ToSend{8};
    // Messages lost because Received was full (network threads count).
    std::atomic<uint64_t> DroppedMessages{0};

  protected:
    // The colour, "on", then the caller's controls.
    void BeginTcp();
    // "command to send", "send command", "command received", "received",
    // "received counter" (ReadOnlyText: "command received" not editable).
    void CreateCommandControls(bool ReadOnlyText);
    void CreateTraceErrors();
    bool IsOnNow() const;
    bool TraceOn() const;
    // Network threads: a message for the patch; counted when the queue is full.
    void PushReceived(TTcpMessage&& AMessage);
    void Post(intptr_t AId, uint32_t ADelayMs);
    std::mutex lockRcvCommand;
};

class TpgNetwork_TCP_Server : public TpgNetwork_TCP_base {
  public:
    using TpgNetwork_TCP_base::TpgNetwork_TCP_base;
    ~TpgNetwork_TCP_Server() override;
    void CreateControls() override;
    void CreateSettings() override;
    void LoadDataAtTheEnd() override;
    void Process() override;
    void doSendCommand() override;
    void doSetActive() override;
    void doSetPort() override;
    uint16_t ListeningPort() const;

    TuFader *Port = nullptr, *nbConnectedClients = nullptr, *rcvFileCounter = nullptr, *rcvFileName = nullptr;
    TuSwitch* fileReceived = nullptr;
    // Settings: files are refused unless AcceptFiles; they go into
    // ReceiveFolder (inside the user's folders unless AllowAnyPath).
    TLongBool AcceptFiles = 0, AllowAnyPath = 0;
    std::string ReceiveFolder;
    int32_t MaxFileSizeMB = 64;

  private:
    void onExecute(TTcpStream& AStream);
    void Listen();
    std::unique_ptr<TTcpServer> Server;
    uint16_t FPort = TcpDefaultPort;
    int32_t FFilesReceived = 0; // since the last block, under lockRcvCommand
    std::string FFileName;
};

class TpgNetwork_TCP_Client : public TpgNetwork_TCP_base {
  public:
    using TpgNetwork_TCP_base::TpgNetwork_TCP_base;
    ~TpgNetwork_TCP_Client() override;
    void CreateControls() override;
    void CreateSettings() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void Process() override;
    void doSendCommand() override;
    void doSetActive() override;
    void doSetPort() override;
    void doReconnect();
    void doSendFile();
    bool Connected() const;
    // The file thread's work (blocking); public for the tests.
    void SendFileNow(const std::string& ASource, const std::string& ADest);

    TuFader *IP = nullptr, *Port = nullptr, *destFileName = nullptr, *srcFileName = nullptr;
    TuButton* sendFile = nullptr;
    TuSwitch* connected = nullptr;
    TLongBool AllowAnyPath = 0;
    uint32_t ReadTimeOut = 4000;

  private:
    void ReadFromServer();
    void StartConnect();
    std::shared_ptr<TTcpStream> Stream() const;
    // The reader hands a file answer to the waiting sender.
    bool TakeFileAnswer(TTcpMessage& AChunk);

    mutable std::mutex FStreamLock; // guards FStream, FHost, FPort
    std::shared_ptr<TTcpStream> FStream;
    std::string FHost = "127.0.0.1";
    uint16_t FPort = TcpDefaultPort;
    std::unique_ptr<TuRealTimeThread> ReadThread;
    std::thread FConnectThread, FFileThread;
    std::atomic<bool> FConnecting{false}, FSending{false}, FDestroying{false};
    // The file answer: awaited by the file thread, filled by the reader.
    std::mutex FAnswerLock;
    std::condition_variable FAnswerCond;
    bool FAwaitAnswer = false;
    std::string FAnswer;
    TTcpMessage FCarry; // a possible start of an answer held back by the reader
};

void TCPKinds(std::vector<TModuleKind>& Out);

} // namespace tarvo
