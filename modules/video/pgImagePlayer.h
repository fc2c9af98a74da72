#pragma once
// "Player Image" (555): one image of its list at a time on "video out" and in
// its panel; steps through the list on command and records the frames that
// arrive on "video in" as PNG files, one at a time.
//
// Threads: files load on the module's own "VideoPlayerImageThread" (the only
// writer of the frames below, under FFrameLock, apart from "rec one frame" on
// the main thread, which takes FLoadLock first); the engine block (Process)
// only reads the published frame under FFrameLock, giving up the block when
// the lock is busy. The file to load is handed over under FRequestLock.
// A published frame is read by other threads for its lease, so it is never
// written again: its dimmer is set before it goes out, and a new dimmer the
// block asks for comes as a fresh copy the worker makes (FDimmed).
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "modules/video/pgImagePlayerBase.h"

namespace tarvo {

class TuButton;
class TuFileCollection;
class TuFrameDictionary;
class TuRealTimeThread;
class TuVideoPlayerPanel;

// The size "limit image size" item AItem (0: none, 1 to 4: HD Ready to 8K)
// gives a W x H image; the image's own size when it fits.
void LimitImageSize(int32_t W, int32_t H, int32_t AItem, int32_t& AOutW, int32_t& AOutH);

class TpgVideo_Player_Image : public TpgImage_Player_Base {
  public:
    using TpgImage_Player_Base::TpgImage_Player_Base;
    ~TpgVideo_Player_Image() override;

    void CreateControls() override;
    void CreateSettings() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void Process() override;
    void SaveData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void ExportMedia(const std::string& Dir) override;
    TuFileCollection* FileCollection() const override { return FilesList; }
    void FilesDropped() override;

    // One worker cycle, as "VideoPlayerImageThread" runs it (tests drive it).
    void LoaderCycle(TuRealTimeThread& AThread);
    void WakeLoader();
    // Until no file waits and no load runs (any thread but the worker).
    void WaitIdle();
    // Main thread.
    void RequestFile(const std::string& APath);
    std::string PendingRequest();
    void AddFile(const std::string& APath, bool ASelect);
    void LoadListFromCommaText(const std::string& AText);
    void RefreshList();
    // The frame "video out" publishes (engine and tests).
    TuFrame* Published();
    // Where the next recorded frame goes.
    std::string RecordFileName() const;

    TuFader *BitMapFrameIn = nullptr, *ThumbnailFrameOut = nullptr, *numOfFiles = nullptr,
            *AddFileName = nullptr, *FileListCommaText = nullptr;
    TuButton *ShowListBtutton = nullptr, *RecSnapShot = nullptr, *NextFileButton = nullptr,
             *PreviousFileButton = nullptr, *NextRandFileButton = nullptr, *FirstFileButton = nullptr,
             *ClearSamplesListButton = nullptr;
    TuListBox *FilesListComboBox = nullptr, *LimitSizeComboBox = nullptr;
    TuSwitch* RecSwitch = nullptr;
    TuFileCollection* FilesList = nullptr;

    // Settings.
    std::string SaveRandPrefix = "Tarvo";
    std::string SaveDefaultDirectory;
    TLongBool AddToImagesList = LongBoolTrue;
    TLongBool SaveRandLongFileName = LongBoolFalse;

    std::atomic<bool> frameChanged{false};
    std::atomic<bool> recordBuzzy{false};
    std::atomic<int32_t> RecordsWritten{0}; // files written by recording, for waiting on them

  protected:
    void ForgetControl(const TuFader* AControl) override;

  private:
    void LoadFile(const std::string& APath);
    // FrameTmp becomes the published pack (FLoadLock held).
    void MakePack(TuFrame* AFrameTmp);
    // FDimmed becomes the image with the dimmer the block asked for (FLoadLock held).
    void MakeDimmed();
    // The image's frames and its dimmed copy back to the pool (FFrameLock held).
    void ReleaseShownLocked(TuFramePoolNew* APool);
    void SaveFrame(TuFrame* AFrame);
    void RecordOneFrame();
    TuFrame* IncomingFrame(); // the frames of "video in" merged, leased; none without any
    void Step(intptr_t AId);
    void SelectIndex(int32_t AIndex, bool ARequest);
    TuVideoPlayerPanel* Panel() const;
    float Value(const TuFader* F, float ADefault = 0) const;

    std::mutex FLoadLock;  // one load or snapshot at a time
    std::mutex FFrameLock; // FPack
    BitMapFramePack FPack;
    TuFrame* FDimmed = nullptr; // under FFrameLock: FPack.afterAspectRatio with another dimmer, held
    std::atomic<float> FDimmerWanted{1.0f}; // the block's last dimmer, for the worker
    std::atomic<bool> FDimmerAsked{false};
    std::mutex FRequestLock;
    std::string fileNameRequest;
    TuFrameDictionary* FrameDictionary = nullptr; // under FLoadLock
    TuRealTimeThread* VideoThreader = nullptr;
    bool isLoadingList = false;
    int32_t cptRefreshOut = 0, cptMax = 0;
    std::atomic<bool> FStopping{false};
    std::vector<std::string> FListNames; // main thread: the list "file number" shows
    std::mutex FInfoLock;                // FShort, FLong
    std::string FShort, FLong;
    std::atomic<bool> InfoChanged{false};
    std::thread FRecordThread; // the one writer of a recorded frame
    std::mutex FRecordedLock;  // FRecorded
    std::vector<std::string> FRecorded;
};

} // namespace tarvo
