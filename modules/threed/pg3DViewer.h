#pragma once
// "3D Viewer": shows a 3-D scene (TViewPort3DPanel) in a panel of the
// patch's control panel. Two sets of objects come from its inlets (points,
// sizes, colours, a texture file, comma-separated captions); the "tab_design"
// settings set the scene's colours, grid, disk, captions, axes and the kind of
// object of each set. The viewers are listed process-wide in creation order
// (Viewers3DList); shape modules choose theirs by position in that list.
//
// The scene exists once the panel was first shown; a hidden panel ignores
// every change, and showing it applies every setting at once.
//
// Threads: main thread only; the inlets reach CallBack through the main queue.
#include <memory>
#include <string>
#include <vector>

#include "engine/modules/uModulePanel.h"
#include "engine/modules/uModuleWithCtrl.h"
#include "modules/operators/pgOperators.h"
#include "modules/threed/uViewPort.h"

namespace tarvo {

class Tpg3D_Viewer;
class TGLView;

class T3D_ViewerPanel : public TuModulePanel {
  public:
    T3D_ViewerPanel(TuComponent* AOwner, float L, float T, float W, float H);
    ~T3D_ViewerPanel() override;
    void TestAndCreateCtrl() override;
    void SetVisible(bool v) override;
    Tpg3D_Viewer* Owner() const;
    // The scene; nil until the panel was first shown.
    TViewPort3DPanel* viewPort3DPanel() const { return FViewport.get(); }
    // The GL view of the panel's visual, when it has one.
    TGLView* GLView() const;
    // The loaded texture of each set, or none.
    std::shared_ptr<const TScene3DTexture> bitmapTexture[2];
    // Shown by the module (whether or not a window shows it now).
    bool Shown() const { return FShown; }

  private:
    bool FShown = false;
    void MakeViewport();
    std::unique_ptr<TViewPort3DPanel> FViewport;
};

class Tpg3D_Viewer : public TuModuleWithCtrl {
  public:
    Tpg3D_Viewer(TuComponent* AOwner, float L, float T, int32_t QIdx1, int32_t QIdx2, bool AIsAbstractModule);
    ~Tpg3D_Viewer() override;
    void CreateControls() override;
    void CreateSettings() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override;

    T3D_ViewerPanel* ViewerPanel() const;
    // The scene when the panel is shown and has one.
    TViewPort3DPanel* ShownViewport() const;
    void ApplyEverySetting();
    // Loads the texture file of set s (1 or 2) into the panel.
    void LoadTexture(int32_t s);

    TAlphaColor CaptionsColor = 0xFFFFFFFFu, sceneColor = 0xFF555555u, gridColor = 0x50505050u,
                diskColor = 0x10101010u;
    float zoomScale = 0.15f, viewSize = 25, diskSize = 2, captionsSize = 0.5f, axisSize = 4,
          gridDivision = 0.02f;
    int32_t meshtype[2] = {0, 0};
    TLongBool showAxis = LongBoolTrue, inverseYAxis = LongBoolFalse, showCaptions = LongBoolTrue;
    TuFader *sourceSize[2] = {}, *sources3Dpositions[2] = {}, *sourcesColor[2] = {}, *sourcesTexture[2] = {},
            *sourcesCaptions[2] = {};
    TuFader* viewportNum = nullptr;
};

// The live viewers in creation order (main thread).
std::vector<Tpg3D_Viewer*>& Viewers3DList();

// Puts every mesh module into the scene of the viewer it names (pg3DMesh.cpp).
void ReattachAllMeshModules();

void Viewer3DKinds(std::vector<TModuleKind>& Out);

} // namespace tarvo
