#pragma once
// The mesh modules: one kind of shape put into the scene of a 3-D viewer,
// once for every point of "3d pos", with per-object rotation, size and
// colour and a common texture. They have no panel: their objects live in the
// scene of the viewer whose number "viewport num" names (by position in
// Viewers3DList, the first viewer when the number is out of range) and follow
// that viewer's zoom and view size. The objects stay in no scene while no
// viewer exists or while the chosen one was never shown.
//
// Threads: main thread only; the inlets reach CallBack through the main queue.
#include <memory>
#include <string>
#include <vector>

#include "modules/operators/pgOperators.h"
#include "modules/threed/uViewPort.h"

namespace tarvo {

class Tpg3DMeshBase : public TuModule, public TViewPort3DClient {
  public:
    using TuModule::TuModule;
    ~Tpg3DMeshBase() override;
    void CreateControls() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    // The objects are rebuilt from the loaded values.
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override;
    virtual void RebuildAll();

    // The kind of shape and, for the path, its own mesh.
    virtual TScene3DShape Shape() const = 0;
    virtual std::shared_ptr<const TScene3DMeshData> OwnMesh() const { return nullptr; }

    void CreateTheMesh(int32_t ACount);
    void PlaceObjects();
    void TurnObjects();
    void SizeObjects();
    void ApplyColors();
    void LoadTexture();
    // Into the scene of the viewer "viewport num" names (see the header).
    void Attach();

    void AddBatches(std::vector<TScene3DBatch>& Out) const override;
    void ViewportChanged(TViewPort3DPanel& AViewport, bool AZoom) override;
    void ViewportGone(TViewPort3DPanel& AViewport) override;

    TuFader *LPosition = nullptr, *LWidth = nullptr, *LHeight = nullptr, *LDepth = nullptr,
            *LRotation = nullptr, *LViewportNum = nullptr, *LColor = nullptr, *LTexture = nullptr;
    std::shared_ptr<const TScene3DTexture> bitmapTexture;
    // The objects in point order; their sizes include the viewer's zoom.
    std::vector<TScene3DInstance> MeshRec;
    // The scene holding the objects, or none. Not owned.
    TViewPort3DPanel* ViewportPanel = nullptr;

  protected:
    // Takes a control out of sight: no terminals, placed nowhere.
    void Hide(TuFader* AControl);

  private:
    bool FTracedExcess = false;
};

// The live mesh modules (main thread).
std::vector<Tpg3DMeshBase*>& Meshes3DList();

// One kind for each row of the family.
class Tpg3DMeshKind : public Tpg3DMeshBase {
  public:
    Tpg3DMeshKind(TuComponent* AOwner, float L, float T, int32_t Q1, int32_t Q2, bool AAbstract,
                  int32_t ANum);
    void CreateControls() override;
    TScene3DShape Shape() const override;
    const int32_t Kind;
};

// "3D Path": an extruded 2-D outline from "points x" and "points y".
class Tpg3D_Path : public Tpg3DMeshBase {
  public:
    using Tpg3DMeshBase::Tpg3DMeshBase;
    void CreateControls() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    TScene3DShape Shape() const override { return TScene3DShape::Custom; }
    void RebuildAll() override;
    std::shared_ptr<const TScene3DMeshData> OwnMesh() const override { return FMesh; }
    void BuildPath();
    // The outline as x, y pairs and whether it is closed (flattened curves).
    static void PathOutline(const TEVT& AX, const TEVT& AY, bool ASmooth, bool AClosed,
                            std::vector<float>& AXY, bool& AIsClosed);

    TuFader *PathDataX = nullptr, *PathDataY = nullptr;
    TuSwitch *SmoothCurves = nullptr, *ClosedPath = nullptr;

  private:
    std::shared_ptr<const TScene3DMeshData> FMesh;
};

void Mesh3DKinds(std::vector<TModuleKind>& Out);

} // namespace tarvo
