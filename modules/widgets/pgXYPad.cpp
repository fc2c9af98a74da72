/*
 * Keeps the objects drawn on the panel and the module's inlets in step, in both directions. A move
 * on the panel enters CallBack as idXYObjectsChanged and UpdatePosition writes it to the inlets; a
 * change of an inlet enters with its own id and an Affect method passes it to the panel. ArrayMode
 * decides whether an axis is one array in slot 0 or a slider for each object. The flags set by
 * Configure and mode3D must stand before CreateControls, which builds the inlets from them.
 * Symmetric moves are measured from the places held in PolarPosition and OldPosXYZ.
 */
#include "modules/widgets/pgXYPad.h"

#include <algorithm>
#include <cmath>

#include "controls/standard/uButton.h"
#include "controls/standard/uFader.h"
#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "controls/values/uPresetFades.h"
#include "core/base/uStringsUtils.h"
#include "core/ini/uMemIniFile.h"
#include "core/log/uMainThread.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "engine/modules/uModuleEditGuard.h"
#include "engine/modules/uModuleOwner.h"
#include "modules/controls/pgControlInlets.h"

namespace tarvo {

namespace {
enum : intptr_t {
    // The first four ids start ranges: object i reports as the start plus i, so the size inlet of
    // object 2 reports 3005. CallBack tests the ranges before the single ids, so XYObjectsMaxCount
    // must not exceed 267, the gap between idColors and idNbObjects.
    idPositions = 2730,
    idSizes = 3003,
    idTypes = 3276,
    idColors = 3549,
    idNbObjects = 3816,
    idHints = 3817,
    idCaptions = 3818,
    idSymmetry = 61116,
    idView3D = 61117,
    idGroups = 61118,
    idGroupButton = 61119,
    idResetInlet = 0xFABD02D,
};
// The position in this list is the type number given to SetShapeType: 0 is the rectangle, 1 the
// oval used as default, 4 the triangle. The array inlet's range of 0 to 4 must follow the list.
constexpr const char* ShapeTypes = "rectangle,oval,hexagon,pentagon,triangle";
constexpr float PanelSize = 200;
const char Axis[] = {'X', 'Y', 'Z'};

bool On(const TuSwitch* S) {
    return S && S->IsOn();
}

// Repeats a short array over the objects: with 3 elements, object 7 reads element 1. An empty
// array gives 0, which also avoids a division by zero. The index must not be negative.
float Cyclic(const TEVT& E, int32_t i) {
    return E.Flen > 0 ? E.Pvalue[i % E.Flen] : 0.0f;
}

// Angle and distance are taken from the middle of the pad, (0.5, 0.5). The point (1, 0.5) gives
// angle 0 and radius 0.5; the middle itself gives 0 for both.
TPolarPosition PolarOf(float X, float Y) {
    return {std::atan2(double(Y) - 0.5, double(X) - 0.5), std::hypot(double(X) - 0.5, double(Y) - 0.5)};
}

// Makes an array that the module only writes. It reports nothing and is not saved, because
// UpdatePosition fills it again from the panel.
TuFader* Outlet(TuModule& M, const std::string& Capt, float AMin, float AMax) {
    TuFader* f = TuFader::CreateArrayValue(&M, Capt, 2.0f, 0, "", "%g");
    f->SetMinMax(AMin, AMax);
    f->DontNeedSave = LongBoolTrue;
    RegisterSettingInlet(M, f, true, -1, TInletReport::None);
    M.SetTerm(f, false, true, true);
    return f;
}
} // namespace

void TpgXYBase::onQuery() {
    // The question is titled with the variant's own caption, as its row declares it.
    QueryListCaption = "Number of objects max";
    // The order matters: Configure takes the chosen position as a power of two. Position 0 is the
    // array mode, 1 gives 2 objects, 3 gives 8 and 7 gives 128.
    QueryListValues = "\"array input mode\",\"2 objects\",\"4 objects\",\"8 objects\",\"16 objects\","
                      "\"32 objects\",\"64 objects\",\"128 objects\"";
    QueryDefaultValue1 = 1;
    QueryListDefaultIdx = 1;
}

// Reads one axis of one object in either mode. A flat pad answers 0.5 for the third axis, the
// middle; a missing inlet or a slider index out of range gives 0. In array mode a short array is
// repeated.
float TpgXYBase::InputValue(int32_t a, int32_t i) const {
    if (a == 2 && !mode3D) return 0.5f;
    const auto& tab = a == 0 ? Xpos : a == 1 ? Ypos : Zpos;
    if (ArrayMode) return tab[0] ? Cyclic(*tab[0]->EVT, i) : 0.0f;
    return i >= 0 && i < XYObjectsMaxCount && tab[size_t(i)] ? tab[size_t(i)]->EVT->GetValue() : 0.0f;
}

// The counterpart of InputValue, used to write the panel's places back. It raises no callback, so
// a place taken from the panel is not sent to it again as a new input.
void TpgXYBase::SetInputValue(int32_t a, int32_t i, float v) {
    if (a == 2 && !mode3D) return;
    const auto& tab = a == 0 ? Xpos : a == 1 ? Ypos : Zpos;
    if (ArrayMode) {
        TuFader* f = tab[0];
        if (!f || i < 0) return;
        TModuleEditGuard g(this);
        // A refused guard means that the array may not be changed now, so the value is dropped.
        if (g.Refused()) return;
        TEVT& e = *f->EVT;
        // Writing past the end lengthens the array to i + 1, so object 4 turns a length of 2 into
        // 5. The storage grows first, so that the length never exceeds it.
        if (i >= e.Flen) {
            if (i + 1 > e.StorageLen()) e.setMaxLen(i + 1);
            e.setLen(i + 1);
        }
        e.Pvalue[i] = v;
        f->uFullPaint();
    } else if (i >= 0 && i < XYObjectsMaxCount && tab[size_t(i)]) {
        tab[size_t(i)]->SetValueNoCallBack(v);
    }
}

// The count is rounded and kept within 0 and nbObjectsMax: 300 on a pad of 8 objects counts as 8.
// Without the count inlet the maximum applies.
int32_t TpgXYBase::NbObjectsValue() const {
    if (!nbObjects) return nbObjectsMax;
    return std::clamp(int32_t(std::lround(nbObjects->EVT->GetValue())), 0, nbObjectsMax);
}

bool TpgXYBase::PolarForSelected() const {
    return On(polarForSelected);
}

// The inlets come first and the panel last, because the lines after the panel's creation copy its
// places and colours into the inlets. Which inlets exist depends on the flags, so the other
// methods test each pointer before use.
void TpgXYBase::CreateControls() {
    DontNeedProcess = true;
    HasRandomizeOption = CanRandomize = LongBoolTrue;
    HasResetOption = LongBoolTrue;
    HasFadePresetOptions = FadePresets = LongBoolTrue;
    FModuleBackColor = Palette(clInterfaceDesignModuleColor);
    CreateControlLocation();
    CreateLeadingControls();
    const int32_t naxes = mode3D ? 3 : 2;
    if (ArrayMode) {
        nbObjectsMax = XYObjectsMaxCount;
        for (int32_t a = 0; a < naxes; ++a) {
            TuFader* f = TuFader::CreateArrayValue(this, std::string(1, Axis[a]), 2.0f, 0, "", "%.4f");
            // An empty array is accepted as input; Cyclic then reads 0 for each object.
            f->AllowZeroLenAsInput = LongBoolTrue;
            f->SetMinMax(0, 1);
            RegisterSettingInlet(*this, f, true, idPositions, TInletReport::Direct);
            SetTerm(f, true, true, true);
            f->EVT->setLen(1);
            f->EVT->Pvalue[0] = 0.5f;
            (a == 0 ? Xpos : a == 1 ? Ypos : Zpos)[0] = f;
        }
        if (canChangeSize) {
            TuFader* f = TuFader::CreateArrayValue(this, "size", 2.0f, 0, "", "%.4f");
            f->AllowZeroLenAsInput = LongBoolTrue;
            RegisterSettingInlet(*this, f, false, idSizes, TInletReport::Posted);
            SetTerm(f, true, false, true);
            // One element is enough, since Cyclic repeats it: the objects all start with size 0.1.
            f->EVT->setLen(1);
            f->EVT->Pvalue[0] = 0.1f;
            size[0] = f;
        }
        if (canChangeTypeIndividualy) {
            TuFader* f = TuFader::CreateArrayValue(this, "shape type", 2.0f, 0, "", "%.0f");
            f->SetMinMax(0, 4);
            RegisterSettingInlet(*this, f, false, idTypes, TInletReport::Posted);
            SetTerm(f, true, false, true);
            f->EVT->setLen(1);
            // Type 1 is the oval, the same default as in the lists of the other mode.
            f->EVT->Pvalue[0] = 1;
            ShapeTypeArray = f;
        }
    } else {
        for (int32_t i = 0; i < nbObjectsMax; ++i) {
            const std::string s = std::to_string(i + 1);
            for (int32_t a = 0; a < naxes; ++a) {
                TuFader* f =
                    TuFader::CreateFloatSlider(this, std::string(1, Axis[a]) + " " + s, 2.0f, 0, "", "%.4f");
                f->SetMinMax(0, 1);
                // The saved name has a hyphen where the caption has a space: the second axis of
                // the third object is shown as "Y 3" and saved as "Y-3".
                f->SavedName = std::string(1, Axis[a]) + "-" + s;
                RegisterSettingInlet(*this, f, true, idPositions + i, TInletReport::Direct);
                SetTerm(f, true, true, true);
                // The separator stands at the first axis only, so that the inlets of one object
                // form a group.
                if (a == 0) SetSeparator(f, true, "");
                (a == 0 ? Xpos : a == 1 ? Ypos : Zpos)[size_t(i)] = f;
            }
            if (canChangeSize) {
                TuFader* f = TuFader::CreateFloatSlider(this, "size " + s, 2.0f, 0, "", "%.4f");
                f->SetMinMax(0, 1);
                f->SetValueNoCallBack(0.1f);
                f->DefaultValue = 0.1f;
                f->SavedName = "size-" + s;
                RegisterSettingInlet(*this, f, false, idSizes + i, TInletReport::Posted);
                SetTerm(f, true, false, true);
                size[size_t(i)] = f;
            }
            if (canChangeTypeIndividualy) {
                TuListBox* l =
                    AddListInlet(*this, "shape type " + s, ShapeTypes, 1, idTypes + i, TInletReport::Posted);
                SetTerm(l, true, false, true);
                ShapeType[size_t(i)] = l;
            }
            if (canChangeColorIndividually) {
                TuFader* f = TuFader::CreateColorFader(this, "color " + s, 2.0f, 0);
                RegisterSettingInlet(*this, f, false, idColors + i, TInletReport::Posted);
                SetTerm(f, true, false, true);
                Color[size_t(i)] = f;
            }
        }
        // One list in slot 0 serves the whole pad. It reports the bare idTypes, and
        // AffectInputTypes then gives its choice to each object.
        if (!canChangeTypeIndividualy) {
            TuListBox* l = AddListInlet(*this, "shape type", ShapeTypes, 1, idTypes, TInletReport::Posted);
            l->DontNeedSave = LongBoolTrue;
            SetTerm(l, true, false, true);
            ShapeType[0] = l;
        }
    }
    // One array holds the colours of the objects when they have no inlets of their own.
    if (!canChangeColorIndividually) {
        Colors = TuFader::CreateColorFader(this, "colors", 2.0f, 0);
        Colors->SavedName = "color";
        RegisterSettingInlet(*this, Colors, false, idColors, TInletReport::Posted);
        SetTerm(Colors, true, false, true);
        SetSeparator(Colors, true, "");
    }
    CreateRandomizeInlet();
    CreateResetInlet();
    if (canChangeNbObjects) {
        nbObjects = TuFader::CreateIntSlider(this, "nb objects", 2.0f, 0, "");
        nbObjects->SetMinMax(0, float(nbObjectsMax));
        // On a pad of 2 objects this still counts as 2, because NbObjectsValue limits what it
        // reads to nbObjectsMax.
        nbObjects->SetValueNoCallBack(16);
        RegisterSettingInlet(*this, nbObjects, true, idNbObjects, TInletReport::Posted);
        SetTerm(nbObjects, true, true, true);
        SetSeparator(nbObjects, true, "");
    }
    CreateObjectsControls();
    CreateTrailingControls();
    CreateEndListControls(false, true);

    TuModuleOwner* owner = Patch();
    const float x = owner ? owner->GetControlPanelBestXPos() : 2.0f;
    const float y = owner ? owner->GetControlPanelBestYPos() : 2.0f;
    // A module outside a patch has no control panel to ask for a free place, so the position falls
    // back to (2, 2).
    TuDrawXYZPanel* p = CreateXYPanel(x, y);
    p->FModuleParent = this;
    panCtrl = p;
    p->SetVisible(true);
    // The maximum is set before the number, so that the panel has room for the objects when they
    // are counted.
    p->SetNumObjectsMax(nbObjectsMax);
    p->SetNumObjects(nbObjectsMax);
    // The objects' drawn places become the inlets' values.
    for (int32_t i = 0; i < nbObjectsMax; ++i)
        if (TuShapeDrawXYZPanel* s = p->Shape(i); s && !ArrayMode) {
            SetInputValue(0, i, s->Position.X);
            SetInputValue(1, i, s->Position.Y);
            SetInputValue(2, i, s->Position.Z);
        }
    UpdatePosition();
    SendObjectColors();
    // Gives the symmetry its first reference places; they are read from the panel, so it has to
    // exist by now.
    RememberPositions();
}

TuDrawXYZPanel* TpgXYBase::CreateXYPanel(float x, float y) {
    return new TuDrawXYZPanel(this, x, y, PanelSize, PanelSize, mode3D);
}

void TpgXYBase::CreateObjectsControls() {
    // The switch and the list below share one id on purpose: a change of either makes CallBack
    // remember the present places, from which later moves are measured.
    SymmetryActive = AddLedSetting(*this, "activate symmetry", true, idSymmetry, TInletReport::Posted);
    SetTerm(SymmetryActive, true, false, false);
    SetSeparator(SymmetryActive, true, "symmetry");
    Symmetry =
        AddListInlet(*this, "symmetry", "\"polar\",\"translation\"", 1, idSymmetry, TInletReport::Posted);
    SetTerm(Symmetry, true, false, false);
    // Needs no callback, because PolarForSelected reads the switch when it is asked.
    polarForSelected = AddLedSetting(*this, "polar for selected objects", true, -1, TInletReport::None);
    SetTerm(polarForSelected, true, false, false);
    if (mode3D) {
        View3D = AddListInlet(*this, "view 3D", "top,side left,side right,front,rear", 0, idView3D,
                              TInletReport::Posted);
        SetTerm(View3D, true, true, true);
        SetSeparator(View3D, true, "3D");
    }
    ObjectsTouch = Outlet(*this, "objects touch", 0, 1);
    SetSeparator(ObjectsTouch, true, "touch & collide");
    ObjectsWheel = Outlet(*this, "objects wheel", -1, 1);
    ObjectsSelect = Outlet(*this, "objects selected", 0, 1);
    Collide = Outlet(*this, "collides", 0, 1);
    LastClickedObjectIndex = TuFader::CreateIntValue(this, "last clicked object index", 2.0f, 0, "");
    LastClickedObjectIndex->SetMinMax(0, 256);
    LastClickedObjectIndex->DontNeedSave = LongBoolTrue;
    RegisterSettingInlet(*this, LastClickedObjectIndex, true, -1, TInletReport::None);
    SetTerm(LastClickedObjectIndex, false, true, true);
    PlayingAutomation = Outlet(*this, "playing automation", 0, 1);
    // Works both ways: a list from outside is copied into the shapes by CallBack, and
    // UpdatePosition writes the shapes' groups back into it.
    groups = TuFader::CreateArrayValue(this, "groups", 2.0f, 0, "", "%g");
    groups->SetMinMax(0, 1024);
    groups->DontNeedSave = LongBoolTrue;
    RegisterSettingInlet(*this, groups, true, idGroups, TInletReport::Posted);
    SetTerm(groups, true, true, true);
    groups->EVT->setMaxLen(nbObjectsMax);
    GroupBtn = AddButtonInlet(*this, "group", idGroupButton, TInletReport::Posted);
    SetTerm(GroupBtn, true, false, true);
    CaptionsCommaText = AddTextInlet(*this, "objects captions", "", false, idCaptions, TInletReport::Posted);
    SetTerm(CaptionsCommaText, true, false, false);
    hintsCommaText = AddTextInlet(*this, "objects hints", "", false, idHints, TInletReport::Posted);
    SetTerm(hintsCommaText, true, false, false);
}

// Carries colours from the panel to the inlets; AffectColors goes the other way. It runs after
// creation, when the panel reports new colours, and before saving.
void TpgXYBase::SendObjectColors() {
    TuDrawXYZPanel* p = XYPanel();
    if (!p) return;
    const int32_t n = p->GetNumObjects();
    if (canChangeColorIndividually) {
        for (int32_t i = 0; i < n; ++i)
            if (TuFader* f = Color[size_t(i)]) {
                TModuleEditGuard g(this);
                if (!g.Refused()) f->EVT->SetColorValue(p->GetShapeColor(i));
                f->uFullPaint();
            }
        return;
    }
    if (!Colors) return;
    TModuleEditGuard g(this);
    if (g.Refused()) return;
    TEVT& e = *Colors->EVT;
    // The storage is enlarged before the length is set, as the loop below writes n cells.
    if (n > e.StorageLen()) e.setMaxLen(n);
    e.setLen(n);
    for (int32_t i = 0; i < n; ++i)
        e.SetRawCell(i, p->GetShapeColor(i));
    Colors->uFullPaint();
}

// With separate colours the id tells which object is meant. With the shared array the id is
// ignored and the colours repeat: two colours over five objects alternate. An empty array leaves
// the colours as they are.
void TpgXYBase::AffectColors(intptr_t AWParam) {
    TuDrawXYZPanel* p = XYPanel();
    if (!p) return;
    if (canChangeColorIndividually) {
        const int32_t k = int32_t(AWParam - idColors);
        if (k >= 0 && k < XYObjectsMaxCount && Color[size_t(k)])
            p->SetShapeColor(k, Color[size_t(k)]->EVT->GetColorValue());
    } else if (Colors && Colors->EVT->Flen > 0) {
        const TEVT& e = *Colors->EVT;
        for (int32_t i = 0; i < p->GetNumObjects(); ++i)
            p->SetShapeColor(i, e.RawCell(i % e.Flen));
    }
    p->uFullPaint();
}

// Objects beyond the end of the list keep their text: "a,b" on four objects changes the first two
// only. An exception raised while the text is split or assigned is traced here and does not leave
// the callback.
void TpgXYBase::SetCommaTexts(bool ACaptions) {
    TuDrawXYZPanel* p = XYPanel();
    TuFader* f = ACaptions ? CaptionsCommaText : hintsCommaText;
    if (!p || !f) return;
    try {
        const std::vector<std::string> items = SplitCommaText(f->EVT->GetText(), true);
        // The smallest of the three limits keeps the index within the list, the module's maximum
        // and the panel's shapes.
        const int32_t n = std::min({int32_t(items.size()), nbObjectsMax, p->GetNumObjectsMax()});
        for (int32_t i = 0; i < n; ++i) {
            TuShapeDrawXYZPanel* s = p->Shape(i);
            if (ACaptions)
                s->SetCaption(items[size_t(i)]);
            else
                s->MouseOverHint = items[size_t(i)];
        }
        p->uFullPaint();
    } catch (const std::exception& E) {
        TraceExceptionProc(ACaptions ? "TpgXYBase.SetCaptionsCommaText" : "TpgXYBase.SetHintsCommaText", E);
    }
}

// Clears whichever of the many pointers refers to the control. The tests for null in the other
// methods rely on this, since they read the inlets without asking whether they are still there.
void TpgXYBase::ForgetControl(const TuFader* AControl) {
    TuModuleWithCtrl::ForgetControl(AControl);
    for (auto* tab : {&Xpos, &Ypos, &Zpos, &size})
        for (TuFader*& f : *tab)
            if (f == AControl) f = nullptr;
    for (TuListBox*& l : ShapeType)
        if (l == AControl) l = nullptr;
    for (TuFader*& f : Color)
        if (f == AControl) f = nullptr;
    for (TuFader** f :
         {&Colors, &hintsCommaText, &CaptionsCommaText, &PlayingAutomation, &Collide, &ObjectsTouch,
          &ObjectsWheel, &ObjectsSelect, &LastClickedObjectIndex, &groups, &nbObjects, &ShapeTypeArray})
        if (*f == AControl) *f = nullptr;
    if (SymmetryActive == AControl) SymmetryActive = nullptr;
    if (polarForSelected == AControl) polarForSelected = nullptr;
    if (Symmetry == AControl) Symmetry = nullptr;
    if (View3D == AControl) View3D = nullptr;
    if (GroupBtn == AControl) GroupBtn = nullptr;
}

void TpgXYBase::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    TuDrawXYZPanel* p = XYPanel();
    // Without a panel there is nothing to place, so the message goes to the base class.
    if (IsDestroyed() || !p) {
        TuModuleWithCtrl::CallBack(Sender, Msg, WParam, LParam);
        return;
    }
    // Must come before the test of LParam, because here LParam carries the index of the moved
    // object; object 3 would otherwise be sent to the base class.
    if (WParam == idXYObjectsChanged) {
        UpdatePositionAndSymmetry(int32_t(LParam));
        return;
    }
    if (LParam != 0) {
        TuModuleWithCtrl::CallBack(Sender, Msg, WParam, LParam);
        return;
    }
    if (WParam >= idPositions && WParam < idPositions + XYObjectsMaxCount) {
        // Direct callbacks come on the thread that set the value (a fade
        // step, a wire): the objects are placed on the main thread only.
        if (!IsMainThread()) {
            // Only the id is posted, not the value. The main thread reads the inlet when it
            // handles the message, so after several quick changes the latest value is placed.
            if (TuMessagesHandler* h = MessagesHandler(qtMain))
                h->uPostMessage(this, this,
                                MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this)),
                                MsgControl, WParam, 0, 0);
            return;
        }
        AffectInputPositions(WParam);
        return;
    }
    if (WParam >= idSizes && WParam < idSizes + XYObjectsMaxCount) return AffectInputSizes(WParam);
    if (WParam >= idTypes && WParam < idTypes + XYObjectsMaxCount) return AffectInputTypes(WParam);
    if (WParam >= idColors && WParam < idColors + XYObjectsMaxCount) return AffectColors(WParam);
    switch (WParam) {
    case idNbObjects:
        AffectNumObjects();
        return;
    case idCaptions:
        SetCommaTexts(true);
        return;
    case idHints:
        SetCommaTexts(false);
        return;
    case idSymmetry:
        RememberPositions();
        return;
    case idView3D:
        // A list without a choice leaves the view alone. The limits 0 and 4 match the five entries
        // of the list, from "top" to "rear".
        if (View3D && View3D->getItemIndex() >= 0) {
            p->view = T3Dview(std::clamp(View3D->getItemIndex(), 0, 4));
            p->viewChanged();
        }
        return;
    case idGroups:
        // A short list of groups repeats over the objects. UpdatePosition then writes the result
        // back at full length, so a single 2 on four objects becomes four 2s.
        if (groups)
            for (int32_t i = 0; i < NbObjectsValue(); ++i)
                if (TuShapeDrawXYZPanel* s = p->Shape(i))
                    s->group = int32_t(std::lround(Cyclic(*groups->EVT, i)));
        UpdatePosition();
        return;
    case idGroupButton:
        p->toggleGroupSelection();
        return;
    case idResetInlet:
        doReset();
        return;
    // The panel has changed its view itself and the list only follows. A callback here would come
    // back as idView3D and set the same view again.
    case idXYAxisButton:
        if (View3D) View3D->ForceItemIndexNoCallBack(int32_t(p->view));
        return;
    case idXYObjectColorsChanged:
        SendObjectColors();
        return;
    default:
        TuModuleWithCtrl::CallBack(Sender, Msg, WParam, LParam);
    }
}

void TpgXYBase::Randomize() {
    if (TuDrawXYZPanel* p = XYPanel()) p->RandomizePositions();
}

void TpgXYBase::doReset() {
    if (TuDrawXYZPanel* p = XYPanel()) p->ResetPositionPositions();
}

// Copies the panel's state into the position inlets and the outlets. A refused guard leaves them
// all unchanged, so the arrays are not left with mixed old and new cells.
void TpgXYBase::UpdatePosition() {
    TuDrawXYZPanel* p = XYPanel();
    if (!p) return;
    const int32_t n = p->GetNumObjects();
    TModuleEditGuard g(this);
    if (g.Refused()) return;
    // Gives an array one cell for each object and returns it for the loop below. A missing control
    // gives null, which the loop tests before each write.
    auto sized = [n](TuFader* f) -> TEVT* {
        if (!f) return nullptr;
        TEVT& e = *f->EVT;
        if (n > e.StorageLen()) e.setMaxLen(n);
        e.setLen(n);
        f->uFullPaint();
        return &e;
    };
    TEVT *touch = sized(ObjectsTouch), *wheel = sized(ObjectsWheel), *sel = sized(ObjectsSelect),
         *col = sized(Collide), *play = sized(PlayingAutomation), *grp = sized(groups);
    // The position arrays are cut as well as lengthened: ten elements with four objects become
    // four.
    if (ArrayMode)
        for (TuFader* f : {Xpos[0], Ypos[0], Zpos[0]})
            sized(f);
    for (int32_t i = 0; i < n; ++i) {
        TuShapeDrawXYZPanel* s = p->Shape(i);
        if (!s) continue;
        // Each axis goes through SetInputValue, which picks the array or the slider and ignores
        // the third axis on a flat pad.
        SetInputValue(0, i, s->Position.X);
        SetInputValue(1, i, s->Position.Y);
        SetInputValue(2, i, s->Position.Z);
        if (col) col->Pvalue[i] = s->GetCollide() ? 1 : 0;
        if (play) play->Pvalue[i] = s->Hilited.IsOn() ? 1 : 0;
        if (touch) touch->Pvalue[i] = s->IsMouseDownLeft() ? 1 : 0;
        if (wheel) wheel->Pvalue[i] = float(s->WheelMouseActive());
        if (sel) sel->Pvalue[i] = s->GetSelected() ? 1 : 0;
        if (grp) grp->Pvalue[i] = float(s->group);
    }
    // Shown counted from one: the panel's index 0 appears as 1, and -1 appears as 0.
    if (LastClickedObjectIndex)
        LastClickedObjectIndex->SetValueNoCallBack(float(p->LastClickedObjectIndex + 1));
}

// Stores the places as the panel has them, both as polar and as plain coordinates, so either kind
// of symmetry finds its reference.
void TpgXYBase::RememberPositions() {
    TuDrawXYZPanel* p = XYPanel();
    if (!p) return;
    for (int32_t i = 0; i < std::min(NbObjectsValue(), p->GetNumObjectsMax()); ++i) {
        const TPoint3DF q = p->Shape(i)->Position;
        PolarPosition[size_t(i)] = PolarOf(q.X, q.Y);
        OldPosXYZ[size_t(i)] = q;
    }
}

// Moves the other objects with object k, whose new place is in its inlets.
void TpgXYBase::ApplySymmetry(int32_t k) {
    TuDrawXYZPanel* p = XYPanel();
    if (!p || k < 0 || k >= XYObjectsMaxCount) return;
    const int32_t n = std::min(NbObjectsValue(), p->GetNumObjectsMax());
    // With the physics on, only the objects that the engine ignores are moved here; the others are
    // left to the engine.
    const bool physics = p->PhysicsEnabled.IsOn();
    const float X = InputValue(0, k), Y = InputValue(1, k), Z = InputValue(2, k);
    // List entry 0 is "polar"; any other state, even no choice, moves the objects by translation.
    const bool polar = Symmetry && Symmetry->getItemIndex() == 0;
    const TPolarPosition c = PolarOf(X, Y);
    for (int32_t i = 0; i < n; ++i) {
        TuShapeDrawXYZPanel* s = p->Shape(i);
        if (i == k || !s || (physics && !s->IgnoredInPhysicalEngine)) continue;
        TPoint3DF q = s->Position;
        if (polar) {
            // The change of object k is added to the stored angle and radius of the other object.
            // If k turns from (1, 0.5) to (0.5, 1), its angle grows by a quarter turn at the same
            // radius, and an object at (0.5, 1) goes to (0, 0.5). Adding to the stored values
            // keeps the angle of an object that passes through the middle.
            TPolarPosition& o = PolarPosition[size_t(i)];
            o.angleXY += c.angleXY - PolarPosition[size_t(k)].angleXY;
            o.radius += c.radius - PolarPosition[size_t(k)].radius;
            q.X = float(0.5 + o.radius * std::cos(o.angleXY));
            q.Y = float(0.5 + o.radius * std::sin(o.angleXY));
        } else {
            // The others shift by the same distance: a move of k from 0.2 to 0.3 adds 0.1 to that
            // axis. Nothing limits the result to the range 0 to 1 here.
            const TPoint3DF& old = OldPosXYZ[size_t(k)];
            q.X += X - old.X;
            q.Y += Y - old.Y;
            if (mode3D) q.Z += Z - old.Z;
        }
        // Both sides are written, the inlets and the panel, since neither of the two calls updates
        // the other here.
        SetInputValue(0, i, q.X);
        SetInputValue(1, i, q.Y);
        SetInputValue(2, i, q.Z);
        p->SetPosition(i, q.X, q.Y, mode3D ? q.Z : 0.5f, false);
    }
    // Only after the loop, because each pass needs the old place of k to work out the change.
    if (polar) PolarPosition[size_t(k)] = c;
}

// UpdatePosition comes first, as ApplySymmetry reads the new place of the moved object from the
// inlets. A negative index names no single object, so the others stay where they are.
void TpgXYBase::UpdatePositionAndSymmetry(int32_t AIndex) {
    UpdatePosition();
    if (AIndex < 0 || !On(SymmetryActive)) return;
    ApplySymmetry(AIndex);
    RememberPositions();
}

// In array mode a message places all the shown objects again, whichever element changed. With
// sliders the id gives the object: 2732 is object 2, whose inlets are captioned with 3.
void TpgXYBase::AffectInputPositions(intptr_t AWParam) {
    TuDrawXYZPanel* p = XYPanel();
    if (!p) return;
    if (ArrayMode) {
        for (int32_t i = 0; i < p->GetNumObjects(); ++i)
            p->SetPosition(i, InputValue(0, i), InputValue(1, i), InputValue(2, i), false);
    } else {
        const int32_t k = int32_t(AWParam - idPositions);
        if (On(SymmetryActive)) {
            ApplySymmetry(k);
            RememberPositions();
        }
        p->SetPosition(k, InputValue(0, k), InputValue(1, k), InputValue(2, k), false);
    }
    p->uFullPaint();
}

// In array mode the sizes are set first and the places are brought up to date once at the end, not
// once for each object.
void TpgXYBase::AffectInputSizes(intptr_t AWParam) {
    TuDrawXYZPanel* p = XYPanel();
    if (!p) return;
    if (ArrayMode) {
        if (!size[0]) return;
        for (int32_t i = 0; i < p->GetNumObjects(); ++i)
            p->SetSize(i, Cyclic(*size[0]->EVT, i), false);
        p->UpdateAllPos();
    } else {
        const int32_t k = int32_t(AWParam - idSizes);
        if (k < 0 || k >= XYObjectsMaxCount || !size[size_t(k)]) return;
        p->SetSize(k, size[size_t(k)]->EVT->GetValue(), false);
        p->UpdateOnePos(k);
    }
}

// Three sources are possible: the type array, one list for the whole pad, or a list for each
// object. Array values are rounded, so 1.6 counts as 2, the hexagon.
void TpgXYBase::AffectInputTypes(intptr_t AWParam) {
    TuDrawXYZPanel* p = XYPanel();
    if (!p) return;
    if (ArrayMode && ShapeTypeArray) {
        for (int32_t i = 0; i < p->GetNumObjects(); ++i)
            p->SetShapeType(i, int32_t(std::lround(Cyclic(*ShapeTypeArray->EVT, i))));
    } else if (!canChangeTypeIndividualy && ShapeType[0]) {
        for (int32_t i = 0; i < p->GetNumObjects(); ++i)
            p->SetShapeType(i, ShapeType[0]->getItemIndex());
    } else {
        const int32_t k = int32_t(AWParam - idTypes);
        if (k >= 0 && k < XYObjectsMaxCount && ShapeType[size_t(k)])
            p->SetShapeType(k, ShapeType[size_t(k)]->getItemIndex());
    }
    p->uFullPaint();
}

void TpgXYBase::AffectNumObjects() {
    TuDrawXYZPanel* p = XYPanel();
    if (!p || !nbObjects) return;
    const int32_t n = NbObjectsValue();
    // Writes the rounded and limited count back, so the inlet shows what is in force.
    nbObjects->SetValueNoCallBack(float(n));
    p->SetNumObjects(n);
    if (ArrayMode) {
        // The arrays must reach the panel before UpdatePosition, which writes the panel's places
        // back over them and cuts them to the new count. With sliders this is not needed, since
        // each object keeps its own inlets.
        AffectInputPositions(idPositions);
        if (size[0]) AffectInputSizes(idSizes);
        AffectInputTypes(idTypes);
        AffectColors(idColors);
    }
    UpdatePosition();
    p->uFullPaint();
}

void TpgXYBase::SaveData(TuMemIniFile& AIniFile, const std::string& nam) {
    // The base class saves the inlets, so the panel's colours have to be in them first.
    SendObjectColors();
    TuModuleWithCtrl::SaveData(AIniFile, nam);
}

void TpgXYBase::LoadData(TuMemIniFile& AIniFile, const std::string& nam) {
    // The base class fills the inlets from the file; the steps below then carry them to the panel.
    // The count goes first, because in array mode only the shown objects are placed.
    TuModuleWithCtrl::LoadData(AIniFile, nam);
    if (nbObjects) nbObjects->SetValueNoCallBack(float(NbObjectsValue()));
    // The inlets hold the saved places; the panel takes them.
    if (TuDrawXYZPanel* p = XYPanel()) {
        p->SetNumObjects(NbObjectsValue());
        // With sliders the hidden objects are placed too, so that raising the count later finds
        // them at their saved places.
        if (ArrayMode)
            AffectInputPositions(idPositions);
        else
            for (int32_t i = 0; i < p->GetNumObjectsMax(); ++i)
                p->SetPosition(i, InputValue(0, i), InputValue(1, i), InputValue(2, i), false);
        // One pass is enough for the shared array, as AffectColors then handles all the shown
        // objects at once.
        for (int32_t i = 0; i < (canChangeColorIndividually ? p->GetNumObjectsMax() : 1); ++i)
            AffectColors(idColors + i);
    }
    RememberPositions();
}

namespace {
// Presets are filed under the panel's own id behind the context; saving and loading both come
// here, so they agree on the section.
std::string PresetSection(const TpgXYBase& M, const std::string& context) {
    const TuDrawXYZPanel* p = M.XYPanel();
    return context + (p ? p->PresetUIDStr : std::string());
}
} // namespace

// Array mode stores each axis whole, as "TABX", "TABY" and, in 3D, "TABZ". The other mode stores
// the count as "NB" and single values such as "X1" and "Y1", for the shown objects only.
void TpgXYBase::SavePreset(TuMemIniFile& AIniFile, const std::string& context, int32_t AScope) {
    TuModuleWithCtrl::SavePreset(AIniFile, context, AScope);
    const std::string sec = PresetSection(*this, context);
    const int32_t naxes = mode3D ? 3 : 2;
    if (ArrayMode) {
        for (int32_t a = 0; a < naxes; ++a) {
            const TuFader* f = (a == 0 ? Xpos : a == 1 ? Ypos : Zpos)[0];
            if (!f) continue;
            // A negative length counts as zero, so that the range never ends before it starts.
            TDataArray d(f->EVT->Pvalue, f->EVT->Pvalue + std::max(f->EVT->Flen, 0));
            AIniFile.WriteDataArray(sec, std::string("TAB") + Axis[a], d);
        }
        return;
    }
    const int32_t n = NbObjectsValue();
    if (nbObjects) nbObjects->SetValueNoCallBack(float(n));
    AIniFile.WriteInteger(sec, "NB", n);
    for (int32_t i = 0; i < n; ++i)
        for (int32_t a = 0; a < naxes; ++a)
            AIniFile.WriteFloat(sec, Axis[a] + std::to_string(i + 1), InputValue(a, i));
}

void TpgXYBase::LoadPreset(TuMemIniFile& AIniFile, const std::string& context, float AFadeTime,
                           int32_t AScope, int32_t AShape) {
    TuModuleWithCtrl::LoadPreset(AIniFile, context, AFadeTime, AScope, AShape);
    const std::string sec = PresetSection(*this, context);
    const int32_t naxes = mode3D ? 3 : 2;
    if (ArrayMode) {
        for (int32_t a = 0; a < naxes; ++a) {
            TuFader* f = (a == 0 ? Xpos : a == 1 ? Ypos : Zpos)[0];
            if (!f) continue;
            TDataArray d;
            AIniFile.ReadDataArray(sec, std::string("TAB") + Axis[a], d);
            // An axis that the preset does not hold keeps its present places.
            if (d.empty()) continue;
            const int32_t len = int32_t(d.size());
            TEVT& e = *f->EVT;
            {
                // The block ends this guard before the fades start, since SetArrayFade takes a
                // guard of its own for each write.
                TModuleEditGuard g(this);
                if (len > e.StorageLen()) e.setMaxLen(len);
                // A new element starts where it is to go (nothing to fade from).
                for (int32_t k = std::max(e.Flen, 0); k < len; ++k)
                    e.DATA[size_t(k)] = d[size_t(k)];
                e.setLen(len);
            }
            // The number of objects follows the length of the stored array, up to nbObjectsMax.
            if (nbObjects) nbObjects->SetValueNoCallBack(float(std::min(len, nbObjectsMax)));
            const bool fade = FadePresets && AFadeTime != 0;
            for (int32_t k = 0; k < len; ++k) {
                // A fade still running on this element is stopped first, or its next step would
                // write over the new value.
                SetFadeInactiveForArrayItem(this, &e.DATA, k);
                const float from = e.Pvalue[k], to = d[size_t(k)];
                if (!fade) {
                    SetArrayFade(&e.DATA, k, to);
                    continue;
                }
                // Element 0 always fades, so every step re-places the objects.
                if (from == to && k != 0) continue;
                TFadeItem* it = NewFadeItem(ftArrayFade, this, AFadeTime, AShape);
                // The fade covers the difference: from 0.2 to 0.8 it starts at 0.2 with a delta of
                // 0.6.
                it->InitialValue = from;
                it->DeltaValue = to - from;
                it->TargetValue = to;
                // Points to the array object and not to its cells, so a change of storage does not
                // leave the pointer dangling. SetArrayFade checks the index against the present
                // size at each step.
                it->TargetArray = &e.DATA;
                it->ArrayIndex = k;
                AddFadeItem(it);
            }
        }
        // Brings the count, and with it the places, sizes, types and colours, to the panel once
        // the arrays have their new length.
        AffectNumObjects();
    } else {
        // A preset without "NB" keeps the present count. A larger stored count is cut to what this
        // pad can hold.
        const int32_t n = std::min(nbObjectsMax, int32_t(AIniFile.ReadInteger(sec, "NB", NbObjectsValue())));
        if (nbObjects) nbObjects->SetValueNoCallBack(float(n));
        if (TuDrawXYZPanel* p = XYPanel()) p->SetNumObjects(n);
        for (int32_t i = 0; i < n; ++i)
            for (int32_t a = 0; a < naxes; ++a) {
                // Each slider fades by itself. A missing key falls back to the slider's present
                // value, so that axis stays put.
                TuFader* f = (a == 0 ? Xpos : a == 1 ? Ypos : Zpos)[size_t(i)];
                if (f)
                    f->SetValuePresetFade(
                        float(AIniFile.ReadFloat(sec, Axis[a] + std::to_string(i + 1), f->EVT->GetValue())),
                        AFadeTime, AShape, FadePresets);
            }
    }
    RememberPositions();
}

void TpgXYBase::SetArrayFade(TDataArray* ATargArray, int32_t AIndex, float value) {
    // A fade can outlast the length it was started with, so an element that no longer exists is
    // skipped.
    if (!ATargArray || AIndex < 0 || AIndex >= int32_t(ATargArray->size())) return;
    {
        TModuleEditGuard g(this);
        // A refused write is reported to the fade code, and neither the array nor the panel is
        // touched.
        if (g.Refused()) {
            PresetFadeWriteRefused();
            return;
        }
        (*ATargArray)[size_t(AIndex)] = value;
    }
    // Only element 0 asks for the objects to be placed: a step over 100 elements of an axis posts
    // one message and not 100. It is posted because the objects are placed on the main thread
    // only.
    if (AIndex == 0)
        if (TuMessagesHandler* h = MessagesHandler(qtMain))
            h->uPostMessage(this, this, MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this)),
                            MsgControl, idPositions, 0, 0);
}

// ---- the four modules ----

void TpgPanel_XY_Pad::Configure(int32_t k) {
    // The limit keeps the shift at 128 objects or fewer, whatever the stored answer is.
    k = std::clamp(k, 0, 7);
    ArrayMode = k == 0;
    nbObjectsMax = k == 0 ? XYObjectsMaxCount : 1 << k;
    canChangeNbObjects = true;
    canChangeColorIndividually = canChangeSize = false;
    // Types for single objects come from the array inlet, which exists in array mode only; the
    // other pads share one list.
    canChangeTypeIndividualy = ArrayMode;
}

void TpgPanel_XY_Draw::Configure(int32_t k) {
    k = std::clamp(k, 0, 7);
    ArrayMode = k == 0;
    nbObjectsMax = k == 0 ? XYObjectsMaxCount : 1 << k;
    canChangeNbObjects = canChangeSize = canChangeTypeIndividualy = true;
    // In array mode the shared colour array already has a cell for each object, so separate colour
    // inlets are made only for the slider pads.
    canChangeColorIndividually = !ArrayMode;
}

void TpgPanel_XY_Pad::CreateControls() {
    // Must run first, because the base class reads these flags to decide which inlets to make.
    Configure(QueryIdx1);
    TpgXYBase::CreateControls();
}

void TpgPanel_XY_Draw::CreateControls() {
    Configure(QueryIdx1);
    TpgXYBase::CreateControls();
}

void TpgPanel_XYZ_Pad::CreateControls() {
    // Set before the inherited steps, which use it for the number of axes, the view list and the
    // panel.
    mode3D = true;
    TpgPanel_XY_Pad::CreateControls();
}

void TpgPanel_XYZ_Draw::CreateControls() {
    mode3D = true;
    TpgPanel_XY_Draw::CreateControls();
}

} // namespace tarvo
