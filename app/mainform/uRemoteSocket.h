#pragma once
// The remote socket: one web page, served over HTTP on the internet-remote
// port, opens a WebSocket on the same port; this instance sends it the
// workspace status every 5 seconds and after each command, and takes its
// commands (jump to a grid section, toggle the main switch) when they carry
// the remote identifier.
//
// The server accepts only hosts of the UDP servers' allow-list and pages of
// its own host (TWebSocketServer's Origin rule); one client at a time.
//
// Threads: the server's I/O thread reads commands and serves the page; the
// status thread "TuRemote_SocketThreader" asks for the status; what touches
// the program (commands, status) runs on the main thread through Post, never
// waited for. Create and destroy on the main thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/mainform/uRemoteCommand.h"

namespace tarvo {

class TuRealTimeThread;
class TWebSocketServer;

// What the socket reaches of the program; an empty entry is skipped.
struct TRemoteSocketHost {
    // Runs work on the main thread later (QueueOnMainThread when empty).
    std::function<void(std::function<void()>)> Post;
    // The allow-list of the UDP servers (loopback only when empty).
    std::function<bool(uint32_t AAddress)> PeerAllowed;
    // Main thread: the status text of the current workspace, a jump of its
    // grid to a section (forced), and the main switch toggled.
    std::function<std::string()> Status;
    std::function<void(int32_t ASection)> GotoSection;
    std::function<void()> ToggleMainOnOff;
};

class TuRemote_Socket {
  public:
    // Opens the server on APort; the page is the file APageFile (already
    // resolved; empty: an empty page); AId is the identifier every command
    // must carry. Active() tells whether the port could be bound.
    TuRemote_Socket(TRemoteSocketHost AHost, uint16_t APort, std::string APageFile, std::string AId);
    ~TuRemote_Socket();
    TuRemote_Socket(const TuRemote_Socket&) = delete;
    TuRemote_Socket& operator=(const TuRemote_Socket&) = delete;

    bool Active() const;
    const std::string& OpenError() const { return FOpenError; }
    uint16_t LocalPort() const;
    // Sends one text to the client; nothing without a client or for "".
    void SendMessage(const std::string& AText);
    // A status goes out now (status thread).
    void Wake();

    struct TState;

  private:
    static void SendOn(TState& AState, const std::string& AText);
    void OnWebSocketMessage(const std::string& AText);
    void ProcessThreader();

    TRemoteSocketHost FHost;
    std::string FPageFile, FId, FOpenError;
    std::shared_ptr<TState> FState; // what posted work finds, or not, once the socket is gone
    std::unique_ptr<TuRealTimeThread> FThreader;
    TWrongIdGate FWrongIds; // the server's I/O thread
};

} // namespace tarvo
