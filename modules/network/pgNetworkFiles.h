#pragma once
// Text files to and from servers. "Put FTP File" writes the lines of its
// comma text into a private temporary file (UTF-8 after a byte-order mark,
// each line ended by LF) and uploads it, passive and binary, on a thread of
// its own; uploads of every module run one after another. "Network Get File"
// fetches a text by http or https on a thread and hands it out as text and
// as comma text; one fetch at a time per module.
//
// The password is never shown, traced nor saved with the patch; the
// temporary file is deleted after its upload; Escape cancels a running
// upload.
//
// Threads: the buttons act on the main thread (through the asynchronous
// queue); the transfers run on the modules' own threads, which are joined
// before a module goes; progress goes to the information line by a queued
// message, so no upload ever waits for the main thread.
#include <atomic>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <thread>

#include "modules/operators/pgTerminalBuilder.h"

namespace tarvo {

class TpgNetwork_FTP_Put_File : public TpgArrayModule {
  public:
    using TpgArrayModule::TpgArrayModule;
    ~TpgNetwork_FTP_Put_File() override;
    void CreateControls() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    // The press of "put": the temporary file written and its upload started.
    bool Put();
    // Uploads started and not yet ended.
    int32_t Running() const { return FRunning.load(); }

    TuFader *Host = nullptr, *Port = nullptr, *Username = nullptr, *Password = nullptr, *Filename = nullptr,
            *CommaText = nullptr;
    TuButton* exec = nullptr;
    TuSwitch* TLS = nullptr;

  private:
    void Upload(std::string ASource, std::string ATarget, std::string AHost, int32_t APort, std::string AUser,
                std::string APassword, bool ATls);
    void JoinEnded();

    std::mutex FThreadsLock;
    std::list<std::thread> FThreads; // under FThreadsLock
    std::atomic<int32_t> FRunning{0};
    std::atomic<bool> FStopping{false};
};

class TpgNetwork_Get_File : public TpgArrayModule {
  public:
    using TpgArrayModule::TpgArrayModule;
    ~TpgNetwork_Get_File() override;
    void CreateControls() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    // The press of "get": false when a fetch still runs (traced unless silent).
    bool Get();
    bool Busy() const { return IsProcessing.load(); }
    // Waits for the running fetch (tests, the module's end).
    void WaitFetched();

    TuFader *URLFile = nullptr, *CommaText = nullptr, *Text = nullptr, *timeout = nullptr;
    TuButton* exec = nullptr;
    TuSwitch* silent = nullptr;
    // The longest text taken.
    static constexpr uint64_t MaxBytes = 16u << 20;

  private:
    void doGetFile(std::string AURL, int32_t ATimeoutMs, bool ASilent);

    std::atomic<bool> IsProcessing{false};
    std::thread FFetch;
};

void NetworkFilesKinds(std::vector<TModuleKind>& Out);

} // namespace tarvo
