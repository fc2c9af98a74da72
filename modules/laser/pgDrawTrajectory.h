#pragma once
// "Trajectory" (662): a path drawn with the mouse on the module's panel, held
// in the "coords out X/Y" arrays (saved with the patch), replaced whole by
// "coords in X/Y", and walked point by point by a cursor ("cursor pos", "next
// point") whose point goes to "pos X" and "pos Y". Randomize makes a random
// closed path.
//
// Threads: "cursor pos", "next point" and the input arrays call back at once
// on the thread that set them (the engine thread for wires); the mouse, the
// randomize and loading run on the main thread. Every read and rewrite of
// the output arrays holds the patch lock (the module edit guard) off the
// engine block, and the panel gets its copy of the path whole.
#include <string>
#include <vector>

#include "engine/modules/uModuleWithCtrl.h"
#include "modules/laser/papgDrawTrajectory.h"

namespace tarvo {

class TuButton;

class TpgPanel_Draw_Trajectory : public TuModuleWithCtrl, public TDrawTrajectoryOwner {
  public:
    using TuModuleWithCtrl::TuModuleWithCtrl;
    void CreateControls() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void Randomize() override;
    void doReset() override { ClearPoints(); }
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void SavePreset(TuMemIniFile& AIniFile, const std::string& context, int32_t AScope) override;
    void LoadPreset(TuMemIniFile& AIniFile, const std::string& context, float AFadeTime, int32_t AScope,
                    int32_t AShape) override;

    // A mouse point (panel pixels); main thread.
    void AddPoint(float px, float py) override;
    void AppendPoint(float x, float y);
    void UpdatePanelPoints();
    void ClearPoints();
    void GoToNextPoint();
    void UpdatePos(int32_t k);
    // The path of patches saved before version 104: a "CHUNK" of hexadecimal
    // text holding a point count and the points. Bad text ends the reading.
    void LoadDataCompatibility(TuMemIniFile& AIniFile, const std::string& nam);

    TuDrawTrajectoryPanel* TrajectoryPanel() const { return dynamic_cast<TuDrawTrajectoryPanel*>(panCtrl); }

    TuFader *nbpoints = nullptr, *cursorpos = nullptr, *posX = nullptr, *posY = nullptr, *coordsInX = nullptr,
            *coordsInY = nullptr, *coordsOutX = nullptr, *coordsOutY = nullptr;
    TuButton* NextPoint = nullptr;

  protected:
    void ForgetControl(const TuFader* AControl) override;
};

// The points a pre-104 "CHUNK" holds (fractions), or none when its text is
// not hexadecimal; the count is bounded by the bytes present.
std::vector<TPointF> ReadTrajectoryChunk(const std::string& AHex);

} // namespace tarvo
