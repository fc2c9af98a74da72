#pragma once
// "Player Image Multi" (603): the sorted images of a folder cut into layers of
// equal length; for frame n, layer i shows file n + i x (frames per layer).
// "video out" holds the layers side by side, "video preview out" their sum.
//
// Threads: the folder is read and its images decoded on the thread that sets
// "folder" (the main thread), composing runs on "VideoPlayerImageThread";
// both under LockLoad (re-entrant). The engine block only reads the two
// published frame pointers (atomics) and the frameChanged flag. A composed
// frame replaced is handed back to the pool and stays valid for its lease.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/modules/uModule.h"
#include "primitives/TuFrame.h"

namespace tarvo {

class TuFader;
class TuRealTimeThread;

class TpgVideo_Player_Image_Multi : public TuModule {
  public:
    using TuModule::TuModule;
    ~TpgVideo_Player_Image_Multi() override;

    void CreateControls() override;
    void CreateSettings() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void Process() override;
    void ExportMedia(const std::string& Dir) override;

    void LoadFolder();
    void RecomputeLayout();
    // One worker cycle, as "VideoPlayerImageThread" runs it (tests drive it, without a thread).
    void ComposerCycle(TuRealTimeThread* AThread = nullptr);
    void Compose(int32_t N);
    std::vector<std::string> Files();
    TuFrame* Output() const { return FrameOut.load(); }
    TuFrame* Preview() const { return PreviewFrameOut.load(); }

    TuFader *videoOut = nullptr, *videoPreviewOut = nullptr, *CurrentFrameFader = nullptr,
            *DimmerFader = nullptr, *DirectoryFader = nullptr, *NumOfLayersFader = nullptr,
            *NumOfFilesFader = nullptr, *NumOfFramesFader = nullptr, *OutWidthFader = nullptr,
            *OutHeightFader = nullptr;
    // Setting: how many megabytes of decoded images the module keeps at most.
    int32_t MemoryBudgetMB = 2048;
    std::atomic<int32_t> CurrentFrameNumberRequest{-1};
    std::atomic<bool> frameChanged{false};

  protected:
    void ForgetControl(const TuFader* AControl) override;

  private:
    void ReleaseComposed();
    float Value(const TuFader* F, float ADefault = 0) const;

    std::recursive_mutex LockLoad; // Frames, FilesSL and the counts
    std::vector<std::string> FilesSL;
    std::vector<std::unique_ptr<TuFrame>> Frames;
    int32_t NumOfFiles = 0, NumOfFrames = 0, NumOfLayers = 1;
    std::atomic<TuFrame*> FrameOut{nullptr}, PreviewFrameOut{nullptr};
    TuFrame* FrameTmp = nullptr; // worker, under LockLoad
    TuRealTimeThread* VideoThreader = nullptr;
    int32_t cptRefreshOut = 0, cptMax = 0;
};

} // namespace tarvo
