#pragma once
// TuDrawXYZPanel: the panel of the XY and XYZ pads. It shows up to 256 movable
// objects (TuShapeDrawXYZPanel), each standing for a point of the unit cube,
// seen from above (2-D) or from one of five directions (3-D), zoomed and
// scrolled. Objects are dragged and grouped with the mouse; every change goes
// to the owning module as idXYObjectsChanged (object index, -1 for all).
//
// The owning module provides UpdatePositionAndSymmetry and the "polar for
// selected objects" switch (TXYPanelOwner).
//
// Threads: main thread only, except that the physics thread of the base moves
// the objects through their fast position setter.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/modules/uShapePanel.h"
#include "modules/panels/papgDrawMultiTouchPanel.h"

namespace tarvo {

class TuDrawXYZPanel;

inline constexpr intptr_t idXYObjectsChanged = 0xFABD08A;
inline constexpr intptr_t idXYObjectColorsChanged = 0xFABD08B;
inline constexpr intptr_t idXYAxisButton = 0xFABD059;
inline constexpr intptr_t idXYGroupButton = 0xFABD05A;
inline constexpr intptr_t idXYPolar = 0xF7E1B1;

// What the panel needs from its module.
class TXYPanelOwner {
  public:
    virtual ~TXYPanelOwner() = default;
    virtual void UpdatePositionAndSymmetry(int32_t AIndex) = 0;
    virtual bool PolarForSelected() const = 0;
};

// The default layouts, in cube units.
TPointF GetDefaultCirclePosition(int32_t n, int32_t i);
TPointF GetDefaultLinePosition(int32_t n, int32_t i);

class TuShapeDrawXYZPanel : public TuShapePanel {
  public:
    TuShapeDrawXYZPanel(TuDrawXYZPanel* AOwner, float L, float T, float W, float H);
    ~TuShapeDrawXYZPanel() override;
    std::string ClassName() const override { return "TuShapeDrawXYZPanel"; }
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    float GetOpacity() const override;
    bool IsMouseDownLeft() const override;
    void TestAndCreateCtrl() override;
    void SaveData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void CreateSettings() override;

    // Places the centre on the panel from Position for the panel's view.
    void Set3Dposition(bool ANotify);
    std::array<float, 4> Get3Dposition() const { return {Position.X, Position.Y, Position.Z, 1}; }
    // Reads the centre back into Position (only the two coordinates the view shows).
    void positionChanged();
    // The selection's wheel state (+1, -1, 0) when this object is selected.
    int32_t WheelMouseActive() const;
    static float mode3DOpacityFactor(float Pos) { return 0.25f + 0.75f * Pos; }
    // After a drag: keeps the selection turned towards the zoom centre
    // (polar mode) and lets the group read back its positions.
    void ProcessPolar();
    // Joins (leaves) the global selection, keeping the other selected controls.
    void AddToSelection();
    void RemoveFromSelection();

    TPointF lastPositionBeforeMove{};
    TPoint3DF Position{0.5f, 0.5f, 0.5f};
    float Sizepc = 0.15f;
    int32_t index = 0;
    int32_t group = 0;
    TuDrawXYZPanel* Panel;
};

class TuDrawXYZPanel : public TuMultiTouchPanel {
  public:
    TuDrawXYZPanel(TuComponent* AOwner, float L, float T, float W, float H, bool Amode3D);
    ~TuDrawXYZPanel() override;
    std::string ClassName() const override { return "TuDrawXYZPanel"; }
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void SetWidth(float W) override;
    void SetHeight(float H) override;
    void SaveData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void TestAndCreateCtrl() override;
    void SetQuickColor(TAlphaColor Col) override;
    void CreateSettings() override;
    void CreateCommands() override;
    bool CanShowCommentText() const override;

    // ---- objects (a bad index does nothing) ----
    void SetNumObjectsMax(int32_t N);
    int32_t GetNumObjectsMax() const { return int32_t(Shapes.size()); }
    virtual void SetNumObjects(int32_t N);
    int32_t GetNumObjects() const { return FNumObjectsVisible; }
    TuShapeDrawXYZPanel* Shape(int32_t N) const;
    void SetPosition(int32_t N, float X, float Y, float Z, bool ANotify);
    void SetSize(int32_t N, float S, bool doCallback);
    void SetShapeColor(int32_t N, TAlphaColor AColor);
    TAlphaColor GetShapeColor(int32_t N) const;
    void SetShapeType(int32_t N, int32_t AShapeType);
    void SetLayoutType();
    void UpdateOnePos(int32_t N);
    void UpdateAllPos();
    virtual void UpdateAllSizeAndPos();
    void UpdateSelectorFontSizeFactor();
    void UpdateShowCaption();
    int32_t GetShapeIndex(const TuControlBase* AShape) const;

    // ---- view ----
    virtual void viewChanged();
    void SetShapesView();
    void BoundCenterRange();
    void resetZoom();
    // The wheel over the background: the zoom times AFactor, in [1, 16].
    void doZoom(float AFactor);
    // Scrolls by a drag of (dx, dy) pixels over the background.
    void ScrollBy(float dx, float dy);

    // ---- commands ----
    void RandomizePositions();
    void ResetPositionPositions();
    void RandomizeColors();
    void ChangeSizePlus();
    void ChangeSizeMoins();

    // ---- groups and selection ----
    bool isChildShape(const TuControlBase* C) const { return GetShapeIndex(C) >= 0; }
    void RefreshSelection();
    int32_t countSelection() const;
    bool AllselectionAlreadyGrouped() const;
    bool groupNumberAlreadyUsed(int32_t n) const;
    int32_t getFirstAvailableGroupNum() const;
    int32_t getLastGroupNumber() const;
    void GroupSelection();
    void unGroupSelection();
    void toggleGroupSelection();
    void SelectGroup(int32_t n);
    void UnSelectGroup(int32_t n);
    TPointF getSelectedItemsCenterPoint() const;
    TPointF getGroupCenterPoint(int32_t n) const;
    void RotateSelection(float angle);
    void EnlargeSelection(float factor);
    void ForceUpdatePositions(int32_t n);
    bool OneSelectedMemberIsMouseDown() const;
    int32_t OneSelectedMemberWheelMouse() const;
    void SetLastClickedIndex(const TuControlBase* AShape);
    // Drag bounds: a centre fraction stays in [(1 - Z)/2, (1 + Z)/2].
    void memorizeOldPositions();
    bool OneShapeIsOutOfBoundsX() const;
    bool OneShapeIsOutOfBoundsY() const;
    void reaffectOldPositionsX();
    void reaffectOldPositionsY();
    void BoundsXY();

    // Tells the module (idXYObjectsChanged and friends).
    void NotifyModule(intptr_t AId, intptr_t AValue);
    void CallOwner(int32_t AIndex);
    TXYPanelOwner* Owner() const;

    int32_t FNumObjectsVisible = 0;
    std::vector<TuShapeDrawXYZPanel*> Shapes;       // owned
    std::vector<TuShapeDrawXYZPanel*> ShapesSorted; // far to near
    float SelectorFontSizeFactor = 1, SelectorSizeFactor = 1;
    TLongBool SelectorShowCaption = LongBoolTrue;
    int32_t LayoutType = 0;
    TLongBool Enable3DOpacityEffect = 0;
    TLongBool ZoomOnGroupsEnabled = LongBoolTrue;
    float groupLinkThickness = 5, groupLinkOpacity = 0.2f;
    TAlphaColor groupLinkColor = 0;
    int32_t LastClickedObjectIndex = 0;
    TAlphaColor LassoColor = 0;
    float LassoOpacity = 0.2f;
    std::vector<TuControlBase*> CurrentSelectedShapes;
    TPointF selectedItemsCenterPoint{};
    std::string CommentText;

  private:
    bool SelectedLive(const TuShapeDrawXYZPanel* S) const;
    bool InBounds(float v) const;
};

} // namespace tarvo
