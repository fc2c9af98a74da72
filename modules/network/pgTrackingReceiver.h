#pragma once
// The shared part of the tracking receivers (RTTrPM, PosiStageNet): the on
// switch, port and "listen on" inlets that start and stop one UDP listener,
// the sender check, the "names to receive" selection, and the per-block
// hand-over from the listener thread to the outlets.
//
// Listening: on every interface unless "listen on" names one local address;
// only senders on the allow-list published by the main form are parsed
// (loopback only until it publishes one); the others are counted in
// Strangers and dropped before any byte is read.
//
// Threads: CreateServer, CallBack and the destructor on the main thread (the
// port's direct callback included); ReadDatagram on the listener thread;
// Process and FillOutlets on the patch thread. The parsed data is touched
// only under Locker; PacketReceived and NeedParseNamesToReceive are atomics.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/log/uTraceFold.h"
#include "core/model/uLockers.h"
#include "modules/operators/pgTerminalBuilder.h"
#include "platform/net/uUdpServer.h"

namespace tarvo {

inline constexpr intptr_t idTrackingServer = 0xCA01, idTrackingNames = 0xCA02;

// The entries of a "names to receive" text: ASCII letters upper-cased, split
// at commas only, double quotes grouping (spaces stay inside entries).
std::vector<std::string> ParseTrackingNames(const std::string& AText);

class TpgTrackingReceiver : public TpgArrayModule {
  public:
    using TpgArrayModule::TpgArrayModule;
    ~TpgTrackingReceiver() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void Process() override;

    // Starts, moves or stops the listener from "on", "port", "listen on" (and
    // the group of a multicast receiver).
    void CreateServer();
    // One datagram as the listener hands it on (listener thread).
    void ReadDatagram(const uint8_t* AData, size_t ASize, const TUdpPeer& ASender);
    // The bound port, 0 without a listener.
    uint16_t ListeningPort();

    TuSwitch *received = nullptr, *trace = nullptr;
    TuFader *Port = nullptr, *ListenOn = nullptr, *namesToReceive = nullptr, *namesOut = nullptr,
            *allnamesOut = nullptr;
    std::atomic<bool> PacketReceived{false}, NeedParseNamesToReceive{true}, destroying{false};
    std::atomic<uint64_t> Strangers{0};
    // Refusals, parse messages and dropped strangers: a flood writes one line a second.
    TTraceFold FRefusalTraces, FParseTraces, FStrangerTraces;
    std::vector<std::string> SLNamesToReceive; // patch thread
    TuLocker* Locker = nullptr;

  protected:
    // The inlets up to "names to receive" and the name outlets, in order;
    // Extra (the group text of a multicast receiver) comes after "on".
    void CreateCommonControls(int32_t ADefaultPort, TuFader* AExtra = nullptr);
    // "trace" and "listen on", the last inlets.
    void CreateOptionControls();
    // The listener's buffer size.
    virtual size_t BufferSize() const = 0;
    // Binds the new server; true when it listens. The default binds "listen
    // on" (or every interface) exclusively.
    virtual bool OpenServer(TUdpServer& AServer, uint16_t APort, std::string& AError);
    // Parses an allowed datagram (listener thread); true when it changed what
    // the outlets show (PacketReceived is then set).
    virtual bool Parse(const uint8_t* AData, size_t ASize, bool ATrace) = 0;
    // Writes the selection into the outlets (patch thread, under Locker).
    virtual void FillOutlets() = 0;
    virtual void AfterFill() {}
    virtual const char* ProcName() const = 0;
    // Ends the listener for good; each subclass's destructor calls it first,
    // so that no datagram reaches a half-destroyed module.
    void StopServer();
    // What the listener is bound to apart from the port; a call that finds
    // the same key and port listening keeps the listener.
    virtual std::string ServerKey() const;
    // The listen-on address, "0.0.0.0" for every interface.
    std::string ListenAddress() const;
    // A dump is traced for at most one datagram each 100 ms.
    bool TraceAllowed();

  private:
    std::mutex FServerGuard; // CreateServer may run on the main and the patch thread
    std::unique_ptr<TUdpServer> Server;
    std::string FServerKey;
    std::chrono::steady_clock::time_point FLastDump{};
};

} // namespace tarvo
