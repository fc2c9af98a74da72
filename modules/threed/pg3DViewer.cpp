/*
 * Connects the viewer module's inlets and settings to a 3-D scene and shows that scene in a panel.
 * A change reaches the module's CallBack with an id, which selects the one setter or update to
 * call on the scene; while the panel is hidden the change is dropped, because showing the panel
 * pushes everything again. The panel creates the scene the first time it is shown and gives it
 * pointers to the events of the module's inlets, which the module's destructor takes back. The
 * panel's visual draws the scene and passes the mouse on to it. The process-wide viewer list has
 * to be up to date before the mesh modules are reattached.
 */
#include "modules/threed/pg3DViewer.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "audio/files/uAudioFile.h"
#include "controls/standard/uButton.h"
#include "controls/standard/uFader.h"
#include "controls/visual/uPanelVisual.h"
#include "core/model/uColors.h"
#include "core/model/uFlowTypes.h"
#include "engine/modules/uModuleIds.h"
#include "engine/modules/uModuleOwner.h"
#include "platform/gl/uGLView.h"
#include "primitives/uImageCodec.h"

namespace tarvo {

namespace {

// Bases for the inlets that exist once per set: the set number 1 or 2 is added, so the texture of
// set 2 has id 3314. CallBack subtracts the base to get the set back.
constexpr intptr_t idSources = 2800, idTexture = 3312, idCaption = 3568;
// One id per setting. CreateSettings attaches them to the lines and CallBack switches on them, so
// they must differ from each other and from the inlet ids above.
constexpr intptr_t idSceneColor = 3056, idViewSize = 3057, idZoomScale = 3058, idGridColor = 3059,
                   idGridDivision = 3061, idDiskSize = 3062, idDiskColor = 3063, idMeshType1 = 3067,
                   idMeshType2 = 3068, idCaptionsSize = 49034, idShowCaptions = 49035,
                   idCaptionsColor = 49036, idAxisSize = 53130, idShowAxis = 53131, idInverseYAxis = 53132;

// The plain list and the dialog filter below name the same formats; a format added to one belongs
// in the other too.
const char* const ImageExtensions = "png,jpg,jpeg,bmp,tiff,ico,gif,webp";
const char* const ImageFilter = "All Images | *.png; *.jpg; *.jpeg; *.bmp; *.tiff; *.ico; *.gif; *.webp;";

// The panel's visual: a GL view showing the scene, the mouse handed to the scene after the module.
class T3D_ViewerPanelVisual : public TuPanelVisual {
  public:
    explicit T3D_ViewerPanelVisual(T3D_ViewerPanel& APanel) : TuPanelVisual(APanel), FPanel(APanel) {
        View = new TGLView();
        View->SetParent(this);
        // The view must not take the mouse itself: the events have to land on this visual, whose
        // handlers pass them to the scene.
        View->SetHitTest(false);
        // The scene is looked up at every draw instead of being captured, so a panel without one
        // simply draws nothing.
        View->OnRender = [this](TGLContext&, int32_t W, int32_t H, float) {
            if (TViewPort3DPanel* v = FPanel.viewPort3DPanel()) v->Render(W, H);
        };
        // Gives the new view its first bounds; View has to be set by now, as the override uses it.
        doOnResize();
    }
    void doOnResize() override {
        TuPanelVisual::doOnResize();
        View->SetBounds(0, 0, Width(), Height());
    }
    void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override {
        TuPanelVisual::MouseDown(Button, Shift, X, Y);
        if (TViewPort3DPanel* v = FPanel.viewPort3DPanel()) v->Viewport3D1MouseDown(Button, Shift, X, Y);
    }
    void MouseMove(TShiftState Shift, float X, float Y) override {
        TuPanelVisual::MouseMove(Shift, X, Y);
        if (TViewPort3DPanel* v = FPanel.viewPort3DPanel()) v->Viewport3D1MouseMove(Shift, X, Y);
    }
    // With a scene the wheel belongs to the zoom alone: it is marked as handled and the base class
    // doesn't see it. Without one the base class gets it as usual.
    void MouseWheel(TShiftState Shift, int32_t WheelDelta, bool& Handled) override {
        if (TViewPort3DPanel* v = FPanel.viewPort3DPanel()) {
            v->Viewport3D1MouseWheel(Shift, WheelDelta);
            Handled = true;
            return;
        }
        TuPanelVisual::MouseWheel(Shift, WheelDelta, Handled);
    }
    TGLView* View = nullptr;

  private:
    T3D_ViewerPanel& FPanel;
};

} // namespace

std::vector<Tpg3D_Viewer*>& Viewers3DList() {
    static std::vector<Tpg3D_Viewer*> list;
    return list;
}

// ---------------------------------------------------------------------------
// T3D_ViewerPanel

T3D_ViewerPanel::T3D_ViewerPanel(TuComponent* AOwner, float L, float T, float W, float H)
    : TuModulePanel(AOwner, L, T, W, H) {
    CanHaveHeader = 0;
    CanRecord = 0;
    CanEditDesign = 0;
    CanEditCaption = 0;
    CanZoom = 0;
    SetShowHeader(false);
    SetShowCaption(false);
    SetToolBarSet(TToolBarSet{});
    TransparentBackground = LongBoolTrue;
    NeverDestroyControlVisualOnSetInvible = LongBoolTrue;
}

T3D_ViewerPanel::~T3D_ViewerPanel() = default;

// Null when the panel's module is not a viewer, so the callers test the result.
Tpg3D_Viewer* T3D_ViewerPanel::Owner() const {
    return dynamic_cast<Tpg3D_Viewer*>(Module());
}

// Does nothing once the scene exists. The module's inlets must have been created before, because
// their events are handed over here and only here.
void T3D_ViewerPanel::MakeViewport() {
    if (FViewport) return;
    Tpg3D_Viewer* m = Owner();
    FViewport = std::make_unique<TViewPort3DPanel>(m);
    if (m)
        for (int32_t k = 0; k < 2; ++k) {
            // The scene keeps plain pointers to the events and reads them at each update. A
            // missing inlet gives null, and a set without a position event is left alone by
            // UpdateAllSources.
            FViewport->SourcesPositions[k] =
                m->sources3Dpositions[k] ? m->sources3Dpositions[k]->EVT : nullptr;
            FViewport->SourcesColor[k] = m->sourcesColor[k] ? m->sourcesColor[k]->EVT : nullptr;
            FViewport->SourcesSize[k] = m->sourceSize[k] ? m->sourceSize[k]->EVT : nullptr;
        }
    // The view is looked up at each repaint, since the scene can exist without a visual; the
    // request then has no effect.
    FViewport->OnRepaint = [this] {
        if (TGLView* v = GLView()) v->Repaint();
    };
}

// The scene is made even when there is no visual factory, so the module can keep its scene up to
// date without a window.
void T3D_ViewerPanel::TestAndCreateCtrl() {
    MakeViewport();
    if (!ControlVisual() && GetVisualFactory()) AdoptControlVisual(new T3D_ViewerPanelVisual(*this));
}

TGLView* T3D_ViewerPanel::GLView() const {
    auto* v = dynamic_cast<T3D_ViewerPanelVisual*>(ControlVisual());
    return v ? v->View : nullptr;
}

// Hiding only records the state: the scene and its contents stay, but ShownViewport no longer
// returns it. Showing brings the scene up to the current inlets and settings and puts the camera
// back, so a view turned with the mouse starts afresh.
void T3D_ViewerPanel::SetVisible(bool v) {
    TuModulePanel::SetVisible(v);
    FShown = v;
    if (!v) return;
    TestAndCreateCtrl();
    if (Tpg3D_Viewer* m = Owner()) {
        m->ApplyEverySetting();
        FViewport->resetView();
        // The wheel changes the zoom in the scene only, and resetView leaves the zoom alone, so
        // the module's own value is set again.
        FViewport->SetZoomScale(m->zoomScale);
    }
    // The scene may have been created just now, so the mesh modules get a chance to join it.
    ReattachAllMeshModules();
}

// ---------------------------------------------------------------------------
// Tpg3D_Viewer

Tpg3D_Viewer::Tpg3D_Viewer(TuComponent* AOwner, float L, float T, int32_t QIdx1, int32_t QIdx2,
                           bool AIsAbstractModule)
    : TuModuleWithCtrl(AOwner, L, T, QIdx1, QIdx2, AIsAbstractModule) {}

Tpg3D_Viewer::~Tpg3D_Viewer() {
    auto& list = Viewers3DList();
    // Taken off the list before the reattach below, so that no mesh module can be given to this
    // viewer again. Viewers created later move up one position.
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    // The mesh modules move to the remaining viewers before this scene goes;
    // the scene takes the rest out when it goes with the panel.
    ReattachAllMeshModules();
    // The panel may outlive the module a moment: its scene stops reading our inlets.
    if (T3D_ViewerPanel* p = ViewerPanel())
        if (TViewPort3DPanel* v = p->viewPort3DPanel())
            for (int32_t k = 0; k < 2; ++k)
                v->SourcesPositions[k] = v->SourcesColor[k] = v->SourcesSize[k] = nullptr;
}

// The order matters: the inlets come first because the scene takes their events, then the panel,
// then the entry in the list, and last the first showing, which needs all three.
void Tpg3D_Viewer::CreateControls() {
    FModuleBackColor = Palette(cl3DModules);
    DontNeedProcess = true;
    SavedInPreset = HasSaveInPresetOptions = 0;
    CreateControlLocation();
    viewportNum = TuFader::CreateIntValue(this, "viewport num", 0, 0, "");
    registerControlNoCallBack(viewportNum, false, true, false);
    viewportNum->DontNeedSave = LongBoolTrue;
    // The viewer isn't in the list yet, so its number is the size plus one: with two viewers
    // listed, the new one shows 3.
    viewportNum->SetValueNoCallBack(float(Viewers3DList().size() + 1));
    CreatePanCtrlCaption("3D Viewer");
    // s counts from 1 for captions, ids and the scene's calls; k counts from 0 for the arrays.
    for (int32_t s = 1; s <= 2; ++s) {
        const std::string n = std::to_string(s);
        const int32_t k = s - 1;
        TuFader* pos = TuFader::CreateArrayValue(this, "objects 3D pos " + n, 0, 0, "", "%g");
        registerControl(pos, true, false, true);
        pos->EVT->MinMaxNoLimit = LongBoolTrue;
        // An empty array is a valid input: with no points, UpdateAllSources leaves the set without
        // objects.
        pos->AllowZeroLenAsInput = LongBoolTrue;
        // Position, size and colour share one id, because a single UpdateAllSources call reads all
        // three again.
        pos->CallBackID = idSources + s;
        SetSeparator(pos, true, "objects " + n);
        sources3Dpositions[k] = pos;
        TuFader* size = TuFader::CreateFloatSlider(this, "objects size " + n, 0, 0, "", "%.3f");
        registerControl(size, true, false, false);
        // A size of 0 hides its object, as UpdateAllSources skips sizes that are not above 0.
        size->SetMinMax(0, 10);
        size->SetValueNoCallBack(0.7f);
        size->DefaultValue = 0.7f;
        size->LogScale = static_cast<TLogScale>(1);
        size->CallBackID = idSources + s;
        sourceSize[k] = size;
        TuFader* color = TuFader::CreateColorFader(this, "objects color " + n, 0, 0);
        registerControl(color, true, false, true);
        color->EVT->SetColorValue(0xFFFFFFFFu);
        color->CallBackID = idSources + s;
        sourcesColor[k] = color;
        TuFader* tex =
            TuFader::CreateFileName(this, "objects texture " + n, ImageExtensions, ImageFilter, 0, 0, "");
        registerControl(tex, true, false, true);
        tex->CallBackID = idTexture + s;
        sourcesTexture[k] = tex;
        TuFader* capt = TuFader::CreateTextField(this, "objects caption " + n, "", 0, 0);
        registerControl(capt, true, false, true);
        capt->CallBackID = idCaption + s;
        sourcesCaptions[k] = capt;
    }
    // CallBack recognises the reset by this button's own id, which is not among the constants
    // above.
    CreateResetInlet();
    // A reset reaches the module through the queue like every other change.
    ResetBtn->DirectCallBackProc = {};
    CreateEndListControls(false, false);

    TuModuleOwner* owner = Patch();
    // Without a patch there is no free place to ask for, and the panel goes to 2, 2.
    const float x = owner ? owner->GetControlPanelBestXPos() : 2.0f;
    const float y = owner ? owner->GetControlPanelBestYPos() : 2.0f;
    auto* p = new T3D_ViewerPanel(this, x, y, 160, 160);
    p->FModuleParent = this;
    // Must be set before SetVisible, because ApplyEverySetting finds the panel through it;
    // otherwise the first showing would apply nothing.
    panCtrl = p;
    // Listed before the showing, since SetVisible already reattaches the mesh modules and they
    // choose from this list.
    Viewers3DList().push_back(this);
    p->SetVisible(true);
    ReattachAllMeshModules();
}

void Tpg3D_Viewer::CreateSettings() {
    TuModuleWithCtrl::CreateSettings();
    const int32_t d = AddSettingsTab("tab_design");
    const TCallBackProc cb = MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this));
    // Works on the line added last, so each call has to follow its AddLine directly; a line put
    // between them would take the id instead.
    auto in = [&](intptr_t AId) {
        SetLastSettingCallback(this, cb, AId);
        SetLastSettingInOutletMode(siomIn);
    };
    AddLineCaption(d, "view", 0);
    AddLineColor(d, &sceneColor, "scene color");
    in(idSceneColor);
    // The last number before the format equals the field's initial value in the class, here 25;
    // the same holds for the other float lines.
    AddLineFloat(d, &viewSize, "view size", 0, "", 5, 100, 25, "%.0f");
    in(idViewSize);
    // The limits 0.1 and 10 are the ones SetZoomScale clamps to.
    AddLineFloat(d, &zoomScale, "zoom scale", 0, "", 0.1f, 10, 0.15f, "%.2f");
    in(idZoomScale);
    AddLineCaption(d, "grid", 0);
    AddLineFloat(d, &gridDivision, "grid division", 1, "", 0.005f, 1, 0.02f, "%.3f");
    in(idGridDivision);
    AddLineColor(d, &gridColor, "grid color");
    in(idGridColor);
    AddLineCaption(d, "disk", 0);
    AddLineFloat(d, &diskSize, "disk size", 0, "", 0, 5, 2, "%.1f");
    in(idDiskSize);
    AddLineColor(d, &diskColor, "disk color");
    in(idDiskColor);
    AddLineCaption(d, "captions", 0);
    AddLineFloat(d, &captionsSize, "captions size", 0, "", 0, 2, 0.5f, "%.2f");
    in(idCaptionsSize);
    AddLineLongBool(d, &showCaptions, "show captions");
    in(idShowCaptions);
    AddLineColor(d, &CaptionsColor, "captions color");
    in(idCaptionsColor);
    AddLineCaption(d, "axis", 0);
    AddLineFloat(d, &axisSize, "axis size", 0, "", 0, 10, 4, "%.2f");
    in(idAxisSize);
    AddLineLongBool(d, &showAxis, "show axis");
    in(idShowAxis);
    AddLineLongBool(d, &inverseYAxis, "inverse Y axis");
    in(idInverseYAxis);
    AddLineCaption(d, "mesh", 0);
    // The position in this list is the number stored: 0, 1 and 2 must keep the order that ShapeOf
    // in uViewPort.cpp expects. Anything else is shown as a sphere.
    AddLineComboBox(d, &meshtype[0], "mesh type 1", "sphere,round cube,stroke cube");
    in(idMeshType1);
    AddLineComboBox(d, &meshtype[1], "mesh type 2", "sphere,round cube,stroke cube");
    in(idMeshType2);
}

T3D_ViewerPanel* Tpg3D_Viewer::ViewerPanel() const {
    // Liveness is tested before the cast, because a dynamic_cast on a destroyed object is
    // undefined.
    return IsLive(panCtrl) ? dynamic_cast<T3D_ViewerPanel*>(panCtrl) : nullptr;
}

// Null when there is no panel, when it is hidden or when it has no scene; CallBack then drops the
// change.
TViewPort3DPanel* Tpg3D_Viewer::ShownViewport() const {
    T3D_ViewerPanel* p = ViewerPanel();
    return p && p->Shown() ? p->viewPort3DPanel() : nullptr;
}

// Only fills the panel's slot; the caller must pass the result to UpdateTextures for the scene to
// use it. A set number outside 1..2 is ignored.
void Tpg3D_Viewer::LoadTexture(int32_t s) {
    T3D_ViewerPanel* p = ViewerPanel();
    if (!p || s < 1 || s > 2 || !sourcesTexture[s - 1]) return;
    auto& tex = p->bitmapTexture[s - 1];
    // The old picture goes first, so an empty file name leaves the set with none.
    tex.reset();
    std::string name = sourcesTexture[s - 1]->EVT->GetText();
    if (name.empty()) return;
    // Whether the hook found the file isn't asked here; the load below decides.
    if (!std::filesystem::exists(name))
        if (const auto& locate = AudioFileServices().LocateFile) locate(name, this);
    auto t = std::make_shared<TScene3DTexture>();
    std::string error;
    if (!LoadImageFile(name, t->W, t->H, t->Pixels, error) || t->W < 1 || t->H < 1) {
        // A missing picture shows white.
        t->W = t->H = 10;
        // 100 pixels for the 10 x 10 size set above; the two must agree.
        t->Pixels.assign(100, 0xFFFFFFFFu);
    }
    // Each load gets a new serial, even when the same file is loaded again.
    t->Serial = TScene3DTexture::NewSerial();
    tex = std::move(t);
}

// Uses ViewerPanel and not ShownViewport, so a scene that is hidden is updated as well, for
// example after LoadData. Without a scene nothing is lost, as SetVisible calls this again.
void Tpg3D_Viewer::ApplyEverySetting() {
    T3D_ViewerPanel* p = ViewerPanel();
    TViewPort3DPanel* v = p ? p->viewPort3DPanel() : nullptr;
    if (!v) return;
    v->SetZoomScale(zoomScale);
    v->SetviewSize(viewSize);
    v->SetSceneColor(sceneColor);
    v->SetGridColor(gridColor);
    v->SetGridDivision(gridDivision);
    v->SetDiskSize(diskSize);
    v->SetDiskColor(diskColor);
    v->SetShowCaptions(showCaptions != 0);
    v->SetCaptionsSize(captionsSize);
    v->SetCaptionsColor(CaptionsColor);
    v->SetAxisSize(axisSize);
    v->SetShowAxis(showAxis != 0);
    v->SetInverseYAxis(inverseYAxis != 0);
    // The order counts: a new mesh type throws the objects away, UpdateAllSources builds them, and
    // only then can textures and captions be given out, since both go by the objects present. The
    // show-captions switch is set above for the same reason: UpdateCaptions reads it.
    for (int32_t s = 1; s <= 2; ++s) {
        v->SetMeshType(s, meshtype[s - 1]);
        v->UpdateAllSources(s);
        LoadTexture(s);
        v->UpdateTextures(s, p->bitmapTexture[s - 1]);
        v->UpdateCaptions(s, sourcesCaptions[s - 1] ? sourcesCaptions[s - 1]->EVT->GetText() : "");
    }
}

void Tpg3D_Viewer::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (LParam != 0 || IsDestroyed()) {
        TuModuleWithCtrl::CallBack(Sender, Msg, WParam, LParam);
        return;
    }
    const bool reset = ResetBtn && WParam == ResetBtn->CallBackID;
    // Ids in this list end here, even when no scene is shown; all others go to the base class. A
    // new setting needs its id both here and in the switch, or its change never reaches the scene.
    static const intptr_t ours[] = {
        idSources + 1, idSources + 2, idTexture + 1, idTexture + 2,  idCaption + 1,  idCaption + 2,
        idSceneColor,  idViewSize,    idZoomScale,   idGridColor,    idGridDivision, idDiskSize,
        idDiskColor,   idMeshType1,   idMeshType2,   idCaptionsSize, idShowCaptions, idCaptionsColor,
        idAxisSize,    idShowAxis,    idInverseYAxis};
    if (!reset && std::find(std::begin(ours), std::end(ours), WParam) == std::end(ours)) {
        TuModuleWithCtrl::CallBack(Sender, Msg, WParam, LParam);
        return;
    }
    // A change to a hidden scene needs no memory of its own: the value is already in its field or
    // inlet and is read on the next showing.
    TViewPort3DPanel* v = ShownViewport();
    if (!v) return;
    T3D_ViewerPanel* p = ViewerPanel();
    if (reset) {
        // The camera goes back to its start, and the zoom to the module's setting, which undoes
        // what the wheel did.
        v->resetView();
        v->SetZoomScale(zoomScale);
        return;
    }
    switch (WParam) {
    case idSources + 1:
    case idSources + 2:
        // The id minus its base gives the set: 2802 - 2800 = 2.
        v->UpdateAllSources(int32_t(WParam - idSources));
        break;
    case idSceneColor:
        v->SetSceneColor(sceneColor);
        break;
    case idViewSize:
        v->SetviewSize(viewSize);
        break;
    case idZoomScale:
        v->SetZoomScale(zoomScale);
        break;
    case idGridColor:
        v->SetGridColor(gridColor);
        break;
    case idGridDivision:
        v->SetGridDivision(gridDivision);
        break;
    case idDiskSize:
        v->SetDiskSize(diskSize);
        break;
    case idDiskColor:
        v->SetDiskColor(diskColor);
        break;
    case idMeshType1:
        v->SetMeshType(1, meshtype[0]);
        break;
    case idMeshType2:
        v->SetMeshType(2, meshtype[1]);
        break;
    case idTexture + 1:
    case idTexture + 2: {
        const int32_t s = int32_t(WParam - idTexture);
        LoadTexture(s);
        v->UpdateTextures(s, p->bitmapTexture[s - 1]);
        break;
    }
    case idCaption + 1:
    case idCaption + 2: {
        const int32_t s = int32_t(WParam - idCaption);
        LoadTexture(s);
        v->UpdateTextures(s, p->bitmapTexture[s - 1]);
        v->UpdateCaptions(s, sourcesCaptions[s - 1]->EVT->GetText());
        break;
    }
    case idCaptionsSize:
        v->SetCaptionsSize(captionsSize);
        break;
    case idShowCaptions:
        v->SetShowCaptions(showCaptions != 0);
        break;
    case idCaptionsColor:
        v->SetCaptionsColor(CaptionsColor);
        break;
    case idAxisSize:
        v->SetAxisSize(axisSize);
        break;
    case idShowAxis:
        v->SetShowAxis(showAxis != 0);
        break;
    case idInverseYAxis:
        v->SetInverseYAxis(inverseYAxis != 0);
        break;
    default:
        break;
    }
}

void Tpg3D_Viewer::LoadData(TuMemIniFile& AIniFile, const std::string& nam) {
    // The base class reads the stored data first; only then do the fields hold the values to push
    // into the scene.
    TuModuleWithCtrl::LoadData(AIniFile, nam);
    ApplyEverySetting();
}

void Viewer3DKinds(std::vector<TModuleKind>& Out) {
    AddKind<Tpg3D_Viewer>(Out, {625, "Tpg3D_Viewer", "3D Viewer", "3D"});
}

} // namespace tarvo
