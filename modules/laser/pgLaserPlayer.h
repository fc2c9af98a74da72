#pragma once
// "Laser Player ILDA" (623): plays the ILDA files of its list as the three
// laser arrays (uLaserPoints.h), one frame about every 40 ms divided by
// "speed" on the engine clock, dimmed by "dimmer" and the grid fade, and, with
// "enable video out", as 512 x 512 video frames drawn on a worker of its own.
//
// Threads: files load on the main thread (list, button and inlet changes);
// the new frames are read before the patch lock is taken and swapped in
// whole under it, so the block never sees a half-read show. Process runs on
// the engine thread; "dimmer", "next frame" and "pos" show a frame in the
// thread that changed them, so ShowFrame takes FShowLock (held only while one
// frame is copied). The video worker renders a copy of each shown frame.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "engine/modules/uDroppedFile.h"
#include "engine/modules/uModuleWithCtrl.h"
#include "modules/laser/uILDAFile.h"

namespace tarvo {

class TuButton;
class TuFileCollection;
class TuFrame;
class TuListBox;
class TuSwitch;

// Draws a frame as 1-pixel lines (from each lit point's predecessor to it) on
// opaque black into the W x H pixels of AFrame (or of APixels).
void DrawLaserFrame(const TuILDAFrame& APoints, TuFrame& AFrame);
void DrawLaserFrame(const TuILDAFrame& APoints, TuPixel* APixels, int32_t W, int32_t H);

class TpgLaser_Player_ILDA : public TuModuleWithCtrl, public TOpensDroppedFile {
  public:
    using TuModuleWithCtrl::TuModuleWithCtrl;
    ~TpgLaser_Player_ILDA() override;

    void CreateControls() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void Process() override;
    void SaveData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void ExportMedia(const std::string& Dir) override;
    void doDblClick() override;

    // Reads the file and, when it is an ILDA file, plays it from frame 0 at
    // the next step; otherwise traces why and keeps the show. Main thread.
    bool LoadILDAFile(const std::string& AFileName);
    // The frame CurrentFrameNum on the outlets (when it is a frame). Any thread.
    void ShowFrame();
    void ClearLaserOutputs();
    // A copy of the frame shown, as read (for the panel). Any thread.
    TuILDAFrame PreviewFrame();

    // ---- File list (main thread) ----
    void AddFileToList(const std::string& AName, bool ASelect);
    // An ILDA file dropped on the module's box joins its list and plays.
    bool TakesDroppedFile(const std::string& AFileName) const override;
    bool OpenDroppedFile(const std::string& AFileName) override;
    void SyncAndSelectLastFile();
    void UpdateNumOfFiles();
    void SyncFileNumberList();
    void LoadFileList(const std::string& AText);
    void ToggleFileListVisible();

    // ---- Controls ----
    TuButton *ShowListBtutton = nullptr, *NextFileButton = nullptr, *PreviousFileButton = nullptr,
             *NextRandFileButton = nullptr, *ClearSamplesListButton = nullptr, *NextFrameButton = nullptr;
    TuListBox *FilesListComboBox = nullptr, *Palette = nullptr;
    TuFileCollection* FilesList = nullptr;
    TuFader *LongFileName = nullptr, *ShortFileName = nullptr, *AddFileName = nullptr, *XYZOut = nullptr,
            *ColorOut = nullptr, *VideoOut = nullptr, *Status = nullptr, *FileListCommaText = nullptr,
            *DimmerFader = nullptr, *numOfFiles = nullptr, *SpeedFader = nullptr, *CursorPos = nullptr,
            *numOfFrames = nullptr;
    TuSwitch *VideoOutOn = nullptr, *PlayLoopSwitch = nullptr;
    int32_t ILDASpeedMSinteger = 40;
    // The bound on one file's points (a setting of the module).
    int64_t MaxPoints = ILDADefaultMaxPoints;

    // ---- The show (swapped under the patch lock and FShowLock) ----
    TuILDAFrames Frames;
    std::atomic<int32_t> TotalFrameCount{0};
    PTuILDAFrame CurrentFrame = nullptr;
    std::atomic<int32_t> CurrentFrameNum{0};
    TuILDAFrame CurrentFrameAfterDim;
    bool isLoadingList = false;
    // Engine thread.
    int32_t cptRefreshOut = 0;
    int32_t cptMax = 0;
    // Frames the video worker drew (tests wait on it).
    std::atomic<int64_t> VideoFramesDrawn{0};

  protected:
    void ForgetControl(const TuFader* AControl) override;

  private:
    void ApplyDimmer(float c);
    void QueueVideoFrame();
    void VideoWorker();
    void StopVideoWorker();
    std::mutex FShowLock;
    // The video worker: the newest shown frame waits in FVideoPending.
    std::thread FVideoThread;
    std::mutex FVideoLock;
    std::condition_variable FVideoWake;
    TuILDAFrame FVideoPending;
    bool FVideoHasFrame = false, FVideoStop = false;
    std::atomic<bool> FVideoStopping{false};
};

} // namespace tarvo
