#pragma once
// TViewPort3DPanel: the 3-D scene of a viewer. Two sets of point objects
// (spheres, rounded cubes or wire cubes) placed from 3-D point arrays with
// per-point sizes and colours, a texture and captions; a floor grid, a floor
// disk and three axes; a camera under two pivots turned and moved with the
// mouse and zoomed with the wheel. Other modules add their own shapes
// through TViewPort3DClient.
//
// A point (x, y, z) is placed at ((x - 0.5) F, (z - 0.5) F, (y - 0.5) F) with
// F = viewSize x ZoomScale: the point's z is up, its y the depth.
//
// Threads: main thread only. The set events belong to the viewer module and
// are written by the engine; they are read under the module's edit guard.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/gl/uScene3D.h"
#include "platform/ui/uUiTypes.h"

namespace tarvo {

class TEVT;
class TuModule;
class TViewPort3DPanel;

// Something that puts shapes into a viewport's scene.
class TViewPort3DClient {
  public:
    virtual ~TViewPort3DClient() = default;
    virtual void AddBatches(std::vector<TScene3DBatch>& Out) const = 0;
    // The viewport's zoom (AZoom true) or view size changed.
    virtual void ViewportChanged(TViewPort3DPanel& AViewport, bool AZoom) = 0;
    // The viewport goes: the client is no longer in any scene.
    virtual void ViewportGone(TViewPort3DPanel& AViewport) = 0;
};

class TViewPort3DPanel {
  public:
    explicit TViewPort3DPanel(TuModule* AOwner);
    ~TViewPort3DPanel();

    // One object of a set as it is shown.
    struct TObject {
        TScene3DInstance I;
        std::shared_ptr<const TScene3DTexture> Texture;
    };
    struct TCaption {
        std::string Text;
        float Pos[3] = {0, 0, 0};
        float Height = 0, RotY = 0;
    };

    void UpdateAllSources(int32_t ASetNumber);
    void UpdateTextures(int32_t ASetNumber, std::shared_ptr<const TScene3DTexture> ABitMap);
    void UpdateCaptions(int32_t ASetNumber, const std::string& ACommaText);
    void UpdateAll();
    void resetView();
    void SetMeshType(int32_t ASetNumber, int32_t AMeshType);

    void Viewport3D1MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y);
    void Viewport3D1MouseMove(TShiftState Shift, float X, float Y);
    void Viewport3D1MouseWheel(TShiftState Shift, int32_t WheelDelta);

    // Properties (the setters do what their names say, then update).
    void SetGridColor(TAlphaColor V);
    void SetGridDivision(float V);
    void SetSceneColor(TAlphaColor V);
    void SetZoomScale(float V);
    float GetZoomScale() const { return FZoomScale; }
    void SetviewSize(float V);
    float GetviewSize() const { return FViewSize; }
    void SetShowGrid(bool V);
    void SetDiskColor(TAlphaColor V);
    void SetDiskSize(float V);
    void SetCaptionsSize(float V);
    void SetShowCaptions(bool V);
    void SetCaptionsColor(TAlphaColor V);
    void SetAxisSize(float V);
    void SetShowAxis(bool V);
    void SetInverseYAxis(bool V);

    // The scene position of a point of the arrays.
    void ScenePosition(float X, float Y, float Z, float (&Out)[3]) const;

    // The events of each set (index 0 for set 1); not owned.
    const TEVT* SourcesPositions[2] = {nullptr, nullptr};
    const TEVT* SourcesColor[2] = {nullptr, nullptr};
    const TEVT* SourcesSize[2] = {nullptr, nullptr};

    // What the sets show.
    std::vector<TObject> Sources[2];
    std::vector<TCaption> Captions[2];
    std::vector<std::string> CaptionsStrings[2];
    int32_t meshType[2] = {0, 0};
    bool orientedToCenter[2] = {false, false};
    std::shared_ptr<const TScene3DTexture> bitmapTexture[2];
    TScene3DCamera Camera;
    // Axes X, Y (depth), Z (vertical) as drawn; hidden when ShowAxis is off.
    TScene3DInstance Axis[3];
    bool AxisVisible = true;
    TScene3DInstance Disk;
    TAlphaColor CaptionsColor() const { return FCaptionsColor; }

    // The shape modules drawn with this scene (not owned; they detach themselves).
    void Attach(TViewPort3DClient* AClient);
    void Detach(TViewPort3DClient* AClient);
    const std::vector<TViewPort3DClient*>& Clients() const { return FClients; }

    // The whole scene to draw.
    void BuildScene(TScene3D& Out) const;
    // Draws into the current framebuffer (a GL context current).
    void Render(int32_t W, int32_t H);
    // Asks for a repaint (set by the view that shows the scene).
    std::function<void()> OnRepaint;

  private:
    void Repaint();
    void GridLines(TScene3DLines& Out) const;
    // One textured quad a caption (drawing needs the toolkit's fonts).
    void AddCaptionBatches(TScene3D& Out);
    std::shared_ptr<const TScene3DTexture> CaptionTexture(const std::string& AText);
    std::map<std::string, std::shared_ptr<const TScene3DTexture>> FCaptionTextures;
    TuModule* FOwner;
    float FZoomScale = 0.15f, FViewSize = 25;
    TAlphaColor FSceneColor = 0xFF555555u, FGridColor = 0x50505050u, FCaptionsColor = 0xFFFFFFFFu,
                FDiskColor = 0x10101010u;
    bool FShowCaptions = true, FInverseYAxis = false, FShowAxis = true, FShowGrid = true;
    float FDiskSize = 2, FCaptionSize = 0.05f, FAxisSize = 4, FGridFrequency = 2;
    int32_t needRebuildText = 0;
    TPointF RotAngle, Pos;
    std::vector<TViewPort3DClient*> FClients;
    std::unique_ptr<TScene3DRenderer> FRenderer;
    bool FTracedExcess = false;
};

} // namespace tarvo
