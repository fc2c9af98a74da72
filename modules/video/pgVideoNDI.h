#pragma once
// Network video in and out through the library of uNDILibrary.h: "NDI Camera"
// (686) lists the sources of the network and delivers the chosen one's video
// and up to four audio channels; "NDI Send" (798) publishes a patch's video
// and stereo sound as a named source. Without the library both exist and
// stay idle.
//
// Threads (camera): the main thread owns the controls and the selection;
// listing runs on a thread of its own and hands its result to the main
// queue; the receive thread ("VideoNDIThreadPThread") connects, publishes
// frames under the patch lock and fills the audio queues, which the engine's
// audio thread empties in Process. The destructor stops and joins both
// threads before the receiver, the finder or the queues go.
//
// Threads (send): activation runs on the main thread, Process (audio in) on
// the audio thread, doProcess on the video job worker. Deactivation stops the
// job worker before the sender and its buffers go, so the library never gets
// a freed buffer; two video buffers alternate, so the library never reads the
// one being written.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "controls/standard/uVuMeter.h"
#include "engine/modules/uModule.h"
#include "modules/video/pgVideo.h"
#include "modules/video/uNDILibrary.h"

namespace tarvo {

class TuButton;
class TuListBox;
class TuRealTimeThread;
class TuSwitch;

// A ring of samples with one writing and one reading thread. A writer keeps
// only what fits and counts the rest. Clear may come from any thread: the
// samples written so far are skipped by the reader's next look.
class TNDIAudioQueue {
  public:
    explicit TNDIAudioQueue(int32_t ACapacity = 8192) : FData(size_t(ACapacity)) {}
    // Writer: appends up to the free room; the samples taken.
    int32_t Push(const float* AData, int32_t ACount);
    void Clear();
    // Reader: the samples waiting (a pending clear applied first).
    int32_t Count();
    // Reader: true once after a clear was applied.
    bool TakeCleared() { return std::exchange(FCleared, false); }
    // Reader: moves ACount (at most Count()) samples out.
    int32_t Pop(float* AData, int32_t ACount);
    int32_t Capacity() const { return int32_t(FData.size()); }

    std::atomic<int64_t> Dropped{0};

  private:
    static constexpr uint64_t NoMark = UINT64_MAX;
    std::vector<float> FData;
    std::atomic<uint64_t> FWrite{0}, FRead{0}, FMark{NoMark};
    bool FCleared = false; // reader only
};

class TpgVideo_NDI_Camera : public TuModule {
  public:
    using TuModule::TuModule;
    ~TpgVideo_NDI_Camera() override;

    void CreateControls() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void SetBlocSize(int32_t ABlocSize) override;
    // Audio out (audio thread).
    void Process() override;

    // Main thread: lists the sources again (off the main thread); false
    // without a finder or while a listing runs.
    bool ListSources();
    bool Listing() const { return FListing; }
    // The source names and addresses of the last listing.
    std::vector<std::pair<std::string, std::string>> Sources() const;
    // Whether the receive thread may connect and stay connected.
    bool ReceivingAllowed() const;
    // One receive cycle (the receive thread).
    void ReceiveCycle();
    // A connection to the current selection is receiving.
    bool Receiving() const { return FLoopGen != 0 && FLoopGen == FSelGen; }

    std::atomic<bool> active{false};
    std::atomic<int64_t> FramesReceived{0}, FramesRefused{0}, Connections{0};
    TuFader* CamerasList = nullptr;
    TuFader* VideoOut = nullptr;
    std::vector<TuVuMeter*> AudioOut;
    TuFader *FpsFader = nullptr, *OutWidthFader = nullptr, *OutHeightFader = nullptr;
    TuButton* RefreshList = nullptr;
    TuListBox* DevicesLB = nullptr;
    TuFader* audioBufferSize = nullptr;
    std::vector<std::unique_ptr<TNDIAudioQueue>> AudioQueue;

  protected:
    void ForgetControl(const TuFader* AControl) override;

  private:
    void SelectSource();
    void ResetAudio();
    void ListerBody();
    void Listed();
    void Demultiplex(const TNDIlib_audio_frame& A);
    void ReceiveVideo(const TNDIlib_video_frame& V);

    const TNDIApi* FApi = nullptr;
    void* pNDI_find = nullptr;
    TuRealTimeThread* VideoThreader = nullptr;
    std::thread FLister;
    std::atomic<bool> FListing{false}, FStopping{false};
    mutable std::mutex FListLock; // FSources, FFound
    std::vector<std::pair<std::string, std::string>> FSources, FFound;
    std::mutex FSelLock; // the selection
    std::string FSelName, FSelUrl;
    bool FHasSel = false;
    std::atomic<uint64_t> FSelGen{0}, FLoopGen{0};
    std::atomic<int32_t> FBufferSize{2048};
    TuFrame* frame = nullptr;      // receive thread: the last frame published
    std::vector<TEVT> DeMuxBuffer; // receive thread
    TEVT EVTtmp{nullptr, 1};
    bool audioReady[4] = {false, false, false, false}; // audio thread
};

class TpgVideo_NDI_Send : public TpgVideo_Filter_Simple_10 {
  public:
    using TpgVideo_Filter_Simple_10::TpgVideo_Filter_Simple_10;
    ~TpgVideo_NDI_Send() override;

    void AfterCreateControls() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void Process() override;
    void ProcessVideo() override;
    void doProcess(TuFrame*& src, TuFrame*& dest) override;

    // Main thread: builds or releases the sender after a change of "active".
    void Activate();
    bool IsSending() const { return IsActive; }

    std::vector<TuVuMeter*> AudioIn;
    TuSwitch* Active = nullptr;
    TuFader* SourceName = nullptr;
    TuListBox *FormatCB = nullptr, *ModeCB = nullptr;
    std::string p_connection_string;
    std::vector<std::unique_ptr<TNDIAudioQueue>> AudioQueue;
    std::atomic<int64_t> VideoSent{0}, AudioSent{0};

  protected:
    void ForgetControl(const TuFader* AControl) override;

  private:
    void CreateSender();
    void ReleaseSender();
    int32_t Mode() const;

    const TNDIApi* FApi = nullptr;
    void* pNDI_send = nullptr;
    std::atomic<bool> IsActive{false};
    TNDIlib_send_create NDI_send_create_desc;
    TNDIlib_metadata_frame NDI_connection_type;
    TNDIlib_video_frame NDI_video_frame;
    TNDIlib_audio_frame NDI_audio_frame;
    std::string FName;
    std::vector<uint8_t> FVideoBuffers[2];
    int32_t FNextBuffer = 0;
    std::vector<float> FAudioBuffer;
    TuFrame* frameTmp = nullptr;
    std::atomic<int32_t> FMode{0};
};

} // namespace tarvo
