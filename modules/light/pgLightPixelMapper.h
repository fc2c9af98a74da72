#pragma once
// "Pixel Mapper": a grid of nodes laid over the picture; each enabled node
// samples one pixel of the frame scaled to the grid and is written in its
// pixel layout at its universe and channel, sent through the workspace's
// light master either as whole Art-Net universes followed by one ArtSync, or
// as tokens merged into a plot ("mode multi universes"). A node whose bytes
// would pass channel 512 is not written.
//
// Threads: ProcessVideo on the video job worker, Process on the engine, the
// control actions and loading on the main thread. The output pass and every
// rebuild of the active lists run under LockDirectDMX; resizing or clearing
// the grid also holds the job lock, so sampling never meets a grid being
// replaced. Test sequences touch node colours under LockDirectDMX too and
// are joined before the module goes.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/base/uPointTypes.h"
#include "core/model/uLightPackets.h"
#include "engine/modules/uVideoJobModule.h"
#include "modules/operators/pgOperators.h"

namespace tarvo {

class TuListBox;
class TuButton;
class TuSwitch;
class TuFrame;
class TuVideo_Pixel_Mapper_Panel;

struct TPixelNode {
    int32_t enabled = 0; // any non-zero value is true; the module writes -1
    int32_t index = 0;
    int32_t channel = 0; // 1-based; 0: not addressed
    int32_t universe = 0;
    int32_t pixeltype = 0;
    float R[4] = {0, 0, 0, 0};
    int32_t selected = 0;
    int32_t x = 0, y = 0;
    TuPixel pixel{};
};
using PTPixelNode = TPixelNode*;
using TActivePixelArray = std::vector<PTPixelNode>;

// Grid bounds read from a file or a control: a hostile size allocates nothing huge.
inline constexpr int32_t PixelMapperMaxSide = 1024;
inline constexpr int64_t PixelMapperMaxNodes = 262144;

class TpgVideo_Pixel_Mapper : public TuVideoJobModule {
  public:
    using TuVideoJobModule::TuVideoJobModule;
    ~TpgVideo_Pixel_Mapper() override;
    void CreateControls() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void Process() override;
    void ProcessVideo() override;
    void SaveData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void CreateSettings() override;
    void doDblClick() override;

    // The editor (panCtrl): "show hide" and a double click toggle it, "show"
    // shows it at the mouse, "hide" hides it; "save image" renders the mapping
    // into a PNG file.
    TuVideo_Pixel_Mapper_Panel* Editor() const;
    void ToggleMapperForm();
    void ShowMapperForm();
    void HideMapperForm();
    bool SaveMapperImage();
    void ForEachNode(const std::function<void(TPixelNode&)>& AFn);

    // The grid gets w columns of h rows (bounded); common nodes keep their contents.
    void SetNodesSize(int32_t w, int32_t h);
    void ClearMapper();
    void UpdateNodesFromBitmap();
    void UpdateUniversesList();
    void UpdateActivePixels();
    void EnableSelectedNodes();
    void DisableSelectedNodes();
    void AllEnabledOff();
    void AllOnSelected();
    void AllOffSelected();
    void CheckPixelTypeOverride();
    void ProcessNoFrame();
    // The output pass.
    void SendPixels();
    int32_t GetTargetPlotIndex() const;

    // Lights the selected enabled nodes in white one after another, row by
    // row, 200 ms each, on a thread of the module's own; "abort test", Escape
    // or the module's end stop it after the current node. Each call starts
    // another sequence.
    void StartTest();
    // Stops every running test and waits for it.
    void StopTests();
    std::atomic<bool> abortTest{false};

    // The channel fill in the sixteen orders of "fill direction".
    void FillDMXChannels();
    TPixelNode* GetNextNode(TPixelNode* ANode, bool& AReverse, bool AStarted);

    TPixelNode* Node(int32_t x, int32_t y) {
        return x < 0 || y < 0 || x > hiNodeX || y > hiNodeY ? nullptr : &Nodes[size_t(x)][size_t(y)];
    }
    const std::vector<int32_t>& Universes() const { return UniversesList; }
    const std::vector<TActivePixelArray>& ActiveLists() const { return ActivePixelsListPerUniverse; }
    int32_t HiNodeX() const { return hiNodeX; }
    int32_t HiNodeY() const { return hiNodeY; }

    TuFader *TargetPlot = nullptr, *NodesWidth = nullptr, *NodesHeight = nullptr, *ImageFileName = nullptr,
            *NumTotalPixels = nullptr, *NumActivePixels = nullptr, *StartUniverse = nullptr,
            *StartIndex = nullptr, *UniverseSize = nullptr;
    TuListBox *PixelTypeOverride = nullptr, *PixelType = nullptr, *FillDirection = nullptr;
    TuSwitch* ModeMultiUniverses = nullptr;
    std::atomic<double> LastCalculationTime{0}; // ms; written by the block and the job

  protected:
    void ForgetControl(const TuFader* AControl) override;

  private:
    void RunTest();
    void RepaintEditor();
    void ReleaseScaled();
    std::vector<std::vector<TPixelNode>> Nodes;
    int32_t hiNodeX = -1, hiNodeY = -1;
    std::vector<int32_t> UniversesList;
    bool FUniversesListMade = false;
    std::vector<TActivePixelArray> ActivePixelsListPerUniverse;
    TDMXByteArray bytes{};
    // The frame a universe is written into and sent from (its header made once).
    TuArtNetDMXPacket frame{};
    bool frameMade = false;
    TuFrame* frameScaled = nullptr; // the one scaled frame the module keeps
    std::mutex FTestsLock;
    std::vector<std::thread> FTests;
    std::atomic<bool> FEnding{false}; // the module goes: no test goes on
};

void LightPixelMapperKinds(std::vector<TModuleKind>& Out);

} // namespace tarvo
