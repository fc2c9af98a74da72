#pragma once
// The live stream modules: "Player Flow" (553), any input the decoding
// libraries open, optionally of a forced format, and "IP Camera" (671), a
// network camera's stream, reconnected when it stalls.
//
// Threads: the worker ("VideoPlayerIPThread" or "VideoPlayerThread", every
// 16 ms) is the only thread that opens, reads and decodes; it leaves the
// newest picture in FLatest under FLatestLock. The engine block (Process)
// takes it with a try-lock and publishes it, so it never waits for the
// worker. The main thread only sets the address and format (under
// FAddressLock) and raises flowChanged.
#include <atomic>
#include <mutex>
#include <string>

#include "modules/video/pgImagePlayerBase.h"
#include "modules/video/uVideoFileDecoder.h"

namespace tarvo {

class TuButton;
class TuRealTimeThread;

// The protocols an address from a control may use.
inline constexpr const char* StreamProtocolWhitelist = "file,http,https,tcp,udp,rtp,rtsp,tls";
// Whether an address may be opened: a whitelisted protocol, or a file inside
// the folders modules may read; "concat:", "data:" and other protocols are
// refused with the reason in AReason.
bool StreamAddressAllowed(const std::string& AAddress, std::string& AReason);
// The address with any "user:password@" masked, for traces and the log.
std::string MaskStreamCredentials(const std::string& AAddress);

class TpgVideo_Stream_Base : public TpgImage_Player_Base {
  public:
    using TpgImage_Player_Base::TpgImage_Player_Base;
    ~TpgVideo_Stream_Base() override;

    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void Process() override;

    // One worker step (tests drive it).
    void WorkerStep();
    void WakeWorker();
    // Main thread: reopen with the controls' address and format at the next step.
    void Reconnect();

    std::atomic<bool> flowChanged{false};
    std::atomic<int64_t> Pictures{0}; // pictures decoded since creation
    std::atomic<int64_t> Opens{0};    // openings tried
    TuSwitch* playing = nullptr;

  protected:
    void StartWorker(const char* AName);
    // Joins the worker; each module's destructor calls it while its own
    // controls and overrides still stand.
    void StopWorker();
    void ForgetControl(const TuFader* AControl) override;
    virtual std::string AddressText() const = 0;
    virtual std::string FormatText() const { return ""; }
    virtual bool UseTcp() const { return false; }
    // After a step that read packets without a picture (worker).
    virtual void OnStall(int32_t /*AReads*/) {}
    // The engine side keeps the last frame on the outlet when no new one came.
    virtual bool KeepsLastFrame() const { return false; }
    bool OpenStream();
    int64_t lastReconnectTime = 0; // worker: ms of the last opening

  private:
    void PushPicture();
    void TakeLatest(BitMapFramePack& APack);

    TuVideoFileDecoder FDecoder; // worker only
    std::mutex FLatestLock;
    BitMapFramePack FLatest;
    bool FHasLatest = false;
    BitMapFramePack FShown; // engine: the pack on the outlet
    TuRealTimeThread* VideoThreader = nullptr;
    std::atomic<bool> FStopping{false};
};

class TpgVideo_Player_Flow : public TpgVideo_Stream_Base {
  public:
    using TpgVideo_Stream_Base::TpgVideo_Stream_Base;
    ~TpgVideo_Player_Flow() override { StopWorker(); }
    void CreateControls() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    // One trace line per input format the libraries know: short name, "--", long name.
    void traceCameraNames();

    TuListBox* InputFormatComboBox = nullptr;
    TuButton *ReconnectBtn = nullptr, *TraceAllDevicesBtn = nullptr;

  protected:
    void ForgetControl(const TuFader* AControl) override;
    std::string AddressText() const override;
    std::string FormatText() const override;
};

class TpgVideo_IP_Camera : public TpgVideo_Stream_Base {
  public:
    using TpgVideo_Stream_Base::TpgVideo_Stream_Base;
    ~TpgVideo_IP_Camera() override { StopWorker(); }
    void CreateControls() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;

    TuFader* IPAddress = nullptr;
    TuSwitch* useTCP = nullptr;
    TuButton* ReConnectButton = nullptr;

  protected:
    void ForgetControl(const TuFader* AControl) override;
    std::string AddressText() const override;
    bool UseTcp() const override;
    void OnStall(int32_t AReads) override;
    bool KeepsLastFrame() const override { return true; }
};

} // namespace tarvo
