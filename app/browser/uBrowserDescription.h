#pragma once
// TuFileTreeViewDescriptionPanel: the box under the selected file item of a
// tree: a picture (the file's thumbnail, a video's 10th picture, a module's
// image, or the pre-listen icon for a sound), one line of information (the
// folder below the root, the sound's format, a picture's size, a video's size,
// duration, rate and codec), and by kind the waveform of a sound or
// the description of a library file with a "more info" button. Clicking the
// picture pre-listens a sound. One panel serves every tree of a browser and
// moves from item to item; it paints itself (no child controls).
//
// Threads: main thread only. Lifetime: owned by its browser; a tree only
// places it under an item and takes it away.
#include <memory>
#include <string>
#include <vector>

#include "controls/panels/uPanel.h"

namespace tarvo {

class TuBitMap;
class TuItemTreeView;
class TuFileTreeViewPanel;

inline constexpr intptr_t idDescriptionPicture = 65441;
inline constexpr intptr_t idDescriptionMoreInfo = 65508;

class TuFileTreeViewDescriptionPanel : public TuPanel {
  public:
    TuFileTreeViewDescriptionPanel(TuComponent* AOwner, float L, float T, float W, float H);
    ~TuFileTreeViewDescriptionPanel() override;

    // Fills the panel for a file item (a folder or separator hides it).
    void SetDescription(const TuItemTreeView& Aitem);
    // Starts, or stops when it is the file playing, pre-listening a sound.
    void TryPreListen(const std::string& fname);
    // Hangs under the item's row of ATree / leaves ATree.
    void PlaceUnder(TuFileTreeViewPanel& ATree, const TuItemTreeView& AItem);
    void HideFrom(TuFileTreeViewPanel& ATree);
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;

    std::string CurrentFullFileName;
    std::string RelativePath;       // the caption line
    std::string PictureFile;        // the picture shown ("" : the item's icon)
    std::string IconName;           // the item's icon, without a picture
    std::vector<std::string> Lines; // description lines
    std::vector<float> WavePoints;  // waveform values, one per column
    bool ShowWave = false, ShowMoreInfo = false;
    // The picture, as decoded for the last description.
    std::unique_ptr<TuBitMap> Picture;
};

// The caption line of a sound: "48000Hz  2Ch  24bits  1.500 s".
std::string SoundInfoLine(int32_t ASampleRate, int32_t AChannels, int32_t ABits, double ASeconds);
// The picture of a module file: "<name after the first $, _ as blank>.png"
// found below AImagesFolder, or "".
std::string FindModuleImage(const std::string& AModuleFile, const std::string& AImagesFolder);

} // namespace tarvo
