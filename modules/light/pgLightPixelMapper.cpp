/*
 * Samples a video frame onto a grid of light nodes and sends the enabled nodes' colours as DMX
 * universes. ProcessVideo scales the frame to one pixel per node and SendPixels writes the bytes,
 * either as whole frames or as tokens the light master merges. SendPixels does not read the grid
 * itself but ActivePixelsListPerUniverse, lists of pointers into Nodes, so a change of a node's
 * enabling, universe or channel has to be followed by UpdateActivePixels. The lists are rebuilt
 * and read under LockDirectDMX, which the user's commands, the test threads and the video job
 * share. The editor panel is reached through Editor(), since it may be gone before the module.
 */
#include "modules/light/pgLightPixelMapper.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "controls/base/uControlMessages.h"
#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "core/base/uBasicUtils.h"
#include "core/base/uPolicies.h"
#include "core/ini/uMemIniFile.h"
#include "core/ini/uSaveLoad.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/model/uEscapeFlag.h"
#include "core/model/uGlobals.h"
#include "core/model/uLockers.h"
#include "core/services/uMessages.h"
#include "engine/devices/uDriverGuards.h"
#include "engine/modules/uModuleOwner.h"
#include "engine/modules/uModuleServices.h"
#include "engine/modules/uVideoJobPool.h"
#include "modules/light/uLightMaster.h"
#include "modules/light/uPixelLayouts.h"
#include "modules/light/uPixelMapperPanel.h"
#include "modules/operators/pgTerminalBuilder.h"
#include "primitives/TuFrame.h"
#include "primitives/uFramePool.h"

namespace tarvo {

namespace {

// One universe's nodes written with the plain colour order A, B, C (the colour
// byte each of the node's three bytes takes): constant shifts, nothing else per
// node. Nodes of another layout (AAll false) go through the layouts.
template <int A, int B, int C>
void WritePlainUniverse(const TActivePixelArray& AArr, int32_t ACommon, bool AAll, TDMXByteArray& ABytes) {
    uint8_t* const out = ABytes.data();
    constexpr uint32_t lastFirst = uint32_t(std::tuple_size_v<TDMXByteArray> - 3);
    for (const TPixelNode* n : AArr) {
        // The unsigned cast folds two tests into one: channel 0 wraps to 4294967295 and fails the
        // comparison just as a channel too near the end does. With 512 bytes, channel 510 (first
        // 509) is the last that takes the fast path.
        const uint32_t first = uint32_t(n->channel - 1);
        if ((AAll || n->pixeltype == ACommon) && first <= lastFirst) {
            const uint32_t c = n->pixel.I;
            out[first] = uint8_t(c >> (8 * A));
            out[first + 1] = uint8_t(c >> (8 * B));
            out[first + 2] = uint8_t(c >> (8 * C));
        } else {
            int32_t at = int32_t(first);
            PixelToDMXBytes(at, AAll ? ACommon : n->pixeltype, n->pixel, ABytes);
        }
    }
}

// A universe's bytes: most universes hold one strip type, so the loop is chosen
// by the first node's layout (or the override, AAll); a node whose bytes would
// pass channel 512 is not written at all.
void WriteUniverse(const TActivePixelArray& AArr, int32_t ACommon, bool AAll, TDMXByteArray& ABytes) {
    // The unsigned comparison rejects a negative layout as well as one past the table, so the
    // table is read only with a valid index. A first entry of 255 marks a layout that has no plain
    // three-byte order.
    const bool plain =
        uint32_t(ACommon) < uint32_t(PixelTypeCount) && PixelTypePlainOrder[size_t(ACommon)][0] != 255;
    const std::array<uint8_t, 3> o = plain ? PixelTypePlainOrder[size_t(ACommon)] : std::array<uint8_t, 3>{};
    // Reads the order as three base-3 digits, so each permutation gets its own case: order 2, 1, 0
    // gives 18 + 3 + 0 = 21. The -1 matches no case and leads to the general loop.
    const int32_t key = plain ? o[0] * 9 + o[1] * 3 + o[2] : -1;
    switch (key) {
    case 0 * 9 + 1 * 3 + 2:
        return WritePlainUniverse<0, 1, 2>(AArr, ACommon, AAll, ABytes);
    case 0 * 9 + 2 * 3 + 1:
        return WritePlainUniverse<0, 2, 1>(AArr, ACommon, AAll, ABytes);
    case 1 * 9 + 0 * 3 + 2:
        return WritePlainUniverse<1, 0, 2>(AArr, ACommon, AAll, ABytes);
    case 1 * 9 + 2 * 3 + 0:
        return WritePlainUniverse<1, 2, 0>(AArr, ACommon, AAll, ABytes);
    case 2 * 9 + 0 * 3 + 1:
        return WritePlainUniverse<2, 0, 1>(AArr, ACommon, AAll, ABytes);
    case 2 * 9 + 1 * 3 + 0:
        return WritePlainUniverse<2, 1, 0>(AArr, ACommon, AAll, ABytes);
    default:
        // The slow path looks at each node's own layout, so it also serves universes that mix
        // strip types.
        for (const TPixelNode* n : AArr) {
            int32_t at = n->channel - 1;
            PixelToDMXBytes(at, AAll ? ACommon : n->pixeltype, n->pixel, ABytes);
        }
    }
}

enum : intptr_t {
    idUpdateFromBitmap = 1047041,
    idFill = 1047042,
    idEnableSelected = 1047044,
    idDisableSelected = 1047045,
    idStartTest = 1047046,
    idAllOnSelected = 1047047,
    idAllOffSelected = 1047048,
    idAbortTest = 1047049,
    idClearMapper = 1047050,
    idCheckOverride = 1047051,
    idSaveImage = 1047043,
    idToggleEditor = 9966250,
    idShowEditor = 9966251,
    idHideEditor = 9966252,
    // Posted by a test sequence to the main thread: LParam 0 shows the editor,
    // x + 65536 y + 1 makes node (x, y) the editor's selected node, -1 repaints it.
    idTestStep = 1047052,
};

constexpr intptr_t TestStepShow = 0, TestStepRepaint = -1;

TuPixel Opaque(uint32_t AValue) {
    TuPixel p;
    p.I = AValue;
    return p;
}

// Saved node records: the first 20 (16 before version 106) bytes of the node.
constexpr int32_t NodeRecordBytes = 20;
// Four 32-bit fields instead of five: these records end before the pixel type, which LoadData then
// takes from the pixel type control.
constexpr int32_t NodeRecordBytesBefore106 = 16;

// Writes the five fields low byte first whatever the machine's byte order, so saved files can move
// between machines. Channel 300 (hex 12C) becomes the bytes 2C 01 00 00. The field order is the
// file format and must match BytesToNode.
void NodeToBytes(const TPixelNode& N, uint8_t* AOut) {
    const int32_t v[5] = {N.enabled ? -1 : 0, N.index, N.channel, N.universe, N.pixeltype};
    for (int k = 0; k < 5; ++k)
        for (int b = 0; b < 4; ++b)
            AOut[k * 4 + b] = uint8_t(uint32_t(v[k]) >> (8 * b));
}

// Replaces one byte at a time and leaves the others, so a record shorter than 20 bytes changes
// only the fields it reaches. Byte 9, for example, falls in field 2 (the channel) with a shift of
// 8. ALen must not exceed 20, the size of the five fields.
void BytesToNode(const uint8_t* AIn, int32_t ALen, TPixelNode& N) {
    int32_t* f[5] = {&N.enabled, &N.index, &N.channel, &N.universe, &N.pixeltype};
    for (int32_t i = 0; i < ALen; ++i) {
        uint32_t v = uint32_t(*f[i / 4]);
        const int shift = 8 * (i % 4);
        v = (v & ~(0xFFu << shift)) | (uint32_t(AIn[i]) << shift);
        *f[i / 4] = int32_t(v);
    }
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// SaveData and LoadData both build their keys here; another format would leave the nodes of
// existing files unfound.
std::string NodeKey(int32_t x, int32_t y) {
    return "NODE-" + std::to_string(x) + "-" + std::to_string(y);
}

// Takes 64 bits so that a huge number read from a file is clamped before it is narrowed, not
// wrapped into a plausible side.
int32_t BoundedSide(int64_t v) {
    return int32_t(std::clamp<int64_t>(v, 0, PixelMapperMaxSide));
}

} // namespace

TpgVideo_Pixel_Mapper::~TpgVideo_Pixel_Mapper() {
    // The editor goes after the grid: it must not reach it any more.
    if (TuVideo_Pixel_Mapper_Panel* e = Editor()) {
        e->ForgetNodes();
        e->FModuleParent = nullptr;
    }
    // The test threads use the grid, the lists and this object, so they are joined before any
    // member goes. The video jobs stop next, because ProcessVideo may still be using frameScaled,
    // and only then is that frame given back.
    StopTests();
    StopVideoJobs();
    ReleaseScaled();
}

void TpgVideo_Pixel_Mapper::CreateControls() {
    CreateOnOff();
    doCreateVideoControls(1, 0);
    TArrTerm(*this, Button(*this, "show hide"), true, false).Id(idToggleEditor);
    TArrTerm(*this, Button(*this, "show"), true, false).Id(idShowEditor);
    TArrTerm(*this, Button(*this, "hide"), true, false).Id(idHideEditor);
    HasRandomizeOption = 0;
    HasResetOption = 0;
    TargetPlot = TArrTerm(*this, IntField(*this, "target plot"), true, true)
                     .Range(1, 20)
                     .ValueDefault(1)
                     .Sep("general settings");
    // Width, height and the image file name share one id: a change of any of them resizes the grid
    // and samples the picture again through UpdateNodesFromBitmap.
    NodesWidth = TArrTerm(*this, IntField(*this, "width"), true, true)
                     .Range(1, 16384)
                     .ValueDefault(100)
                     .Id(idUpdateFromBitmap);
    NodesHeight = TArrTerm(*this, IntField(*this, "height"), true, true)
                      .Range(1, 16384)
                      .ValueDefault(100)
                      .Id(idUpdateFromBitmap);
    TArrTerm(*this, Button(*this, "clear mapper"), true, false).Id(idClearMapper);
    ImageFileName = TuFader::CreateFileName(
        this, "image file name", "png,jpg,jpeg,bmp,tiff,ico,gif,webp",
        "All Images | *.png; *.jpg; *.jpeg; *.bmp; *.tiff; *.ico; *.gif; *.webp;", 0, 0, "");
    TArrTerm(*this, ImageFileName, true, false).Id(idUpdateFromBitmap).Sep("import bitmap");
    NumTotalPixels = TArrTerm(*this, IntField(*this, "num total pixels"), false, true)
                         .Unbounded()
                         .Disabled()
                         .NoCallBack()
                         .Sep("pixels general");
    NumActivePixels = TArrTerm(*this, IntField(*this, "num active pixels"), false, true)
                          .Unbounded()
                          .Disabled()
                          .NoCallBack();
    // The extra first item shifts the list by one: item 0 means no override and item k stands for
    // layout k - 1, which is how SendPixels and CheckPixelTypeOverride read it.
    std::vector<std::string> overrides{"no override"};
    overrides.insert(overrides.end(), PixelTypeNames().begin(), PixelTypeNames().end());
    PixelTypeOverride = ComboBox(*this, "pixel type override", overrides);
    TArrTerm(*this, PixelTypeOverride, true, false).Id(idCheckOverride);
    PixelTypeOverride->ForceItemIndexNoCallBack(0);
    ModeMultiUniverses = RightLed(*this, "mode multi universes");
    TArrTerm(*this, ModeMultiUniverses, true, false).NoCallBack();
    TArrTerm(*this, Button(*this, "enable selected"), true, false).Id(idEnableSelected).Sep("selection");
    TArrTerm(*this, Button(*this, "disable selected"), true, false).Id(idDisableSelected);
    StartUniverse = TArrTerm(*this, IntField(*this, "start universe"), true, false)
                        .Range(0, 32768)
                        .NoCallBack()
                        .Sep("DMX channels");
    StartIndex = TArrTerm(*this, IntField(*this, "start index"), true, false).Range(0, 4096).NoCallBack();
    PixelType = ComboBox(*this, "pixel type", PixelTypeNames());
    TArrTerm(*this, PixelType, true, false).NoCallBack();
    PixelType->ForceItemIndexNoCallBack(0);
    // The position in this list is the index into FillOrders, so the two must keep the same order
    // and the same 16 entries.
    std::vector<std::string> orders;
    for (const char* s :
         {"Left-Right-Top-Bottom.png", "Left-Right-Top-Bottom-B.png", "Right-Left-Top-Bottom.png",
          "Right-Left-Top-Bottom-B.png", "Top-Bottom-Left-Right.png", "Top-Bottom-Left-Right-B.png",
          "Bottom-Top-Left-Right.png", "Bottom-Top-Left-Right-B.png", "Bottom-Top-Right-Left.png",
          "Bottom-Top-Right-Left-B.png", "Left-Right-Bottom-Top.png", "Left-Right-Bottom-Top-B.png",
          "Right-Left-Bottom-Top.png", "Right-Left-Bottom-Top-B.png", "Top-Bottom-Right-Left.png",
          "Top-Bottom-Right-Left-B.png"})
        orders.emplace_back(s);
    FillDirection = ComboBox(*this, "fill direction", orders);
    TArrTerm(*this, FillDirection, true, false).NoCallBack();
    FillDirection->ForceItemIndexNoCallBack(0);
    UniverseSize = TArrTerm(*this, IntSlider(*this, "universe size"), true, false)
                       .Range(512, 512)
                       .ValueDefault(512)
                       .NoCallBack();
    TArrTerm(*this, Button(*this, "fill DMX channels"), true, false).Id(idFill);
    TArrTerm(*this, Button(*this, "test selected"), true, false).Id(idStartTest).Sep("test");
    // Direct: the flag is up as soon as the button is pressed.
    TArrTerm(*this, Button(*this, "abort test"), true, false).Id(idAbortTest).Direct();
    TArrTerm(*this, Button(*this, "all ON selected"), true, false).Id(idAllOnSelected);
    TArrTerm(*this, Button(*this, "all OFF selected"), true, false).Id(idAllOffSelected);
    TArrTerm(*this, Button(*this, "save image"), true, false).Id(idSaveImage).Sep("image");
    CreateEndListControls(true, false);
    TuControlBase* back = ModuleServices().BackPanel ? ModuleServices().BackPanel() : nullptr;
    auto* editor =
        new TuVideo_Pixel_Mapper_Panel(back ? static_cast<TuComponent*>(back) : this, 100, 100, 500, 500);
    editor->FModuleParent = this;
    editor->SetVisible(false);
    // Set before the grid is sized, because SetNodesSize and ClearMapper reach the panel through
    // Editor(), which reads panCtrl.
    panCtrl = editor;
    SetNodesSize(100, 100);
    ClearMapper();
    UpdateUniversesList();
}

// Clears the module's pointer to a control that is going away. This is why the other methods test
// their controls for null and fall back to a default, such as plot 0 or no override.
void TpgVideo_Pixel_Mapper::ForgetControl(const TuFader* AControl) {
    TuVideoJobModule::ForgetControl(AControl);
    for (TuFader** f : {&TargetPlot, &NodesWidth, &NodesHeight, &ImageFileName, &NumTotalPixels,
                        &NumActivePixels, &StartUniverse, &StartIndex, &UniverseSize})
        if (*f == AControl) *f = nullptr;
    if (AControl == PixelTypeOverride) PixelTypeOverride = nullptr;
    if (AControl == PixelType) PixelType = nullptr;
    if (AControl == FillDirection) FillDirection = nullptr;
    if (AControl == ModeMultiUniverses) ModeMultiUniverses = nullptr;
}

void TpgVideo_Pixel_Mapper::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (Msg == MsgControl && WParam == idTestStep) {
        if (LParam == TestStepShow) {
            // The 1 added to a node's step keeps node (0, 0) apart from the "show" step 0. Node
            // (3, 2) is posted as 3 + 131072 + 1 = 131076; taking 1 off gives 131075, whose
            // remainder by 65536 is 3 and quotient 2.
            ShowMapperForm();
        } else if (TuVideo_Pixel_Mapper_Panel* e = Editor()) {
            // The grid may have changed since the post: the node is looked up again.
            if (LParam > 0)
                e->SelectedNode = Node(int32_t((LParam - 1) % 65536), int32_t((LParam - 1) / 65536));
            e->uFullPaint();
        }
        return;
    }
    // The commands are taken only with LParam 0; the same ids with another LParam, and all other
    // messages, go on to the base class.
    if (LParam == 0) {
        switch (WParam) {
        case idUpdateFromBitmap:
            UpdateNodesFromBitmap();
            return;
        case idFill:
            FillDMXChannels();
            return;
        case idEnableSelected:
            EnableSelectedNodes();
            return;
        case idDisableSelected:
            DisableSelectedNodes();
            return;
        case idStartTest:
            StartTest();
            return;
        case idAbortTest:
            // Only raises the flag; the test thread polls it in its 10 ms waits and ends by
            // itself, so the caller never blocks.
            abortTest = true;
            return;
        case idAllOnSelected:
            AllOnSelected();
            return;
        case idAllOffSelected:
            AllOffSelected();
            return;
        case idClearMapper:
            ClearMapper();
            return;
        case idCheckOverride:
            CheckPixelTypeOverride();
            return;
        case idSaveImage:
            SaveMapperImage();
            return;
        case idToggleEditor:
            ToggleMapperForm();
            return;
        case idShowEditor:
            ShowMapperForm();
            return;
        case idHideEditor:
            HideMapperForm();
            return;
        default:
            break;
        }
    }
    TuVideoJobModule::CallBack(Sender, Msg, WParam, LParam);
}

TuVideo_Pixel_Mapper_Panel* TpgVideo_Pixel_Mapper::Editor() const {
    // Liveness is checked before the cast, since dynamic_cast on a destroyed object is undefined.
    // The panel can belong to the back panel rather than to this module, so it can go first;
    // callers must accept null.
    return IsLive(panCtrl) ? dynamic_cast<TuVideo_Pixel_Mapper_Panel*>(panCtrl) : nullptr;
}

void TpgVideo_Pixel_Mapper::ToggleMapperForm() {
    TuVideo_Pixel_Mapper_Panel* e = Editor();
    if (e && e->GetVisible())
        e->SetVisible(false);
    else
        ShowMapperForm();
}

void TpgVideo_Pixel_Mapper::ShowMapperForm() {
    if (TuVideo_Pixel_Mapper_Panel* e = Editor()) e->ShowAsPopup();
}

void TpgVideo_Pixel_Mapper::HideMapperForm() {
    if (TuVideo_Pixel_Mapper_Panel* e = Editor(); e && e->GetVisible()) e->SetVisible(false);
}

void TpgVideo_Pixel_Mapper::doDblClick() {
    ToggleMapperForm();
}

bool TpgVideo_Pixel_Mapper::SaveMapperImage() {
    TuVideo_Pixel_Mapper_Panel* e = Editor();
    return e && e->SaveMapperImage();
}

void TpgVideo_Pixel_Mapper::CreateSettings() {
    if (TuVideo_Pixel_Mapper_Panel* e = Editor()) e->ClearSettings();
    TuVideoJobModule::CreateSettings();
}

void TpgVideo_Pixel_Mapper::RepaintEditor() {
    if (TuVideo_Pixel_Mapper_Panel* e = Editor()) e->uFullPaint();
}

// Turns the user's plot number, counted from 1, into an index from 0: plot 3 gives 2. A number
// beyond the configured plots is reported and falls back to the first plot, so the result can
// index the master's plots when there is at least one.
int32_t TpgVideo_Pixel_Mapper::GetTargetPlotIndex() const {
    const int32_t p = TargetPlot ? TargetPlot->EVT->GetIntegerValue() - 1 : 0;
    if (p < 0 || p >= LightPolicy.LightnbPlots) {
        TraceErrorModule(tarvo::Translate("error_invalid_target_plot"), "");
        return 0;
    }
    return p;
}

void TpgVideo_Pixel_Mapper::Process() {
    if (KioskPolicy.ModeNoLight.IsOn()) return;
    TuMasterLightPanel* master = LightMasterOf(this);
    if (!master) return;
    const auto settings = master->Plot(GetTargetPlotIndex()).NetworkSettings();
    // Only plots set to send all the time need this timer; for the others, output follows the
    // incoming video frames alone.
    if (!settings || !settings->AlwaysSend) return;
    const double period = 1000.0 / std::clamp<int32_t>(LightPolicy.LightSpeedFPS, 1, 200);
    const double now = GetElapsedMs();
    TuModuleOwner* p = Patch();
    // At 40 frames a second the period is 25 ms. ProcessVideo also stamps LastCalculationTime, so
    // while frames arrive faster than that no extra job is queued; once they stop, the timer keeps
    // the output going.
    if (now - LastCalculationTime > period && VideoJobPool() && Jobs() && p && p->PatchIsRunning()) {
        // Stamped when the job is queued, not just when it runs, so the following blocks do not
        // queue more jobs while this one waits.
        LastCalculationTime = now;
        VideoJobPool()->AddVideoJob(Jobs());
    }
}

// Gives the scaled frame back under the same owner, this, that Rescale was called with. The
// pointer is dropped even without a pool, so a second call does nothing.
void TpgVideo_Pixel_Mapper::ReleaseScaled() {
    if (!frameScaled) return;
    if (TuFramePoolNew* pool = MainFramePool()) pool->ReleaseFrame(frameScaled, this);
    frameScaled = nullptr;
}

void TpgVideo_Pixel_Mapper::ProcessVideo() {
    // hiNodeX and hiNodeY are last indices, not counts: a 100 by 50 grid has 99 and 49, and an
    // empty one has -1.
    if (hiNodeX <= 0 || hiNodeY <= 0 || (OnOff && !OnOff->IsOn())) return;
    LastCalculationTime = GetElapsedMs();
    TuFrame* in = Jobs() ? Jobs()->FramesToProcess[1] : nullptr;
    if (!in || !isValidFrame(in)) {
        ProcessNoFrame();
        return;
    }
    // Leases the input frame for a limited time while it is being scaled and sampled.
    if (TuFramePoolNew* pool = LeasingFramePool()) pool->ReserveFrame(this, in, FrameDefaultLeaseMs);
    const int32_t w = hiNodeX + 1, h = hiNodeY + 1;
    TuFrame* sampled = in;
    // After scaling, one frame pixel stands for one node, so a node's x and y index the frame
    // directly. The former scaled frame is released before a new one is asked for, so that at most
    // one is held.
    if (in->Width() != w || in->Height() != h) {
        ReleaseScaled();
        frameScaled = in->Rescale(this, w, h, true, false);
        sampled = frameScaled;
        // Rescale can hand back its input. That frame must not stay in frameScaled, or the next
        // ReleaseScaled would give back a frame that this module did not obtain by scaling.
        if (sampled == in) frameScaled = nullptr;
    } else {
        ReleaseScaled();
    }
    if (!isValidFrame(sampled)) {
        ProcessNoFrame();
        return;
    }
    ForEachNode([&](TPixelNode& n) {
        // Disabled nodes keep their former colour; they are in no output list, so it is not sent.
        if (n.enabled) n.pixel = sampled->GetPixelNotBounded(n.x, n.y);
    });
    SendPixels();
}

// Without a usable frame the enabled nodes go black and are sent, so the lights turn dark instead
// of holding the last picture.
void TpgVideo_Pixel_Mapper::ProcessNoFrame() {
    ForEachNode([](TPixelNode& n) {
        if (n.enabled) n.pixel = Opaque(PixelOpaqueBlack);
    });
    SendPixels();
}

// Goes down each column before moving to the next x. This order decides the order inside the
// output lists, and so which node is the front one whose layout picks the loop in WriteUniverse.
void TpgVideo_Pixel_Mapper::ForEachNode(const std::function<void(TPixelNode&)>& AFn) {
    for (auto& column : Nodes)
        for (TPixelNode& n : column)
            AFn(n);
}

// Sends the colours now held by the nodes, whoever set them: the video job, the on and off
// commands or a test. Nothing is sent in no-light mode, outside a workspace with a light master,
// or before the universe list has first been made.
void TpgVideo_Pixel_Mapper::SendPixels() {
    if (KioskPolicy.ModeNoLight.IsOn() || hiNodeX <= 0 || hiNodeY <= 0 || !FUniversesListMade) return;
    TuMasterLightPanel* master = LightMasterOf(this);
    if (!master) return;
    const int32_t override = PixelTypeOverride ? PixelTypeOverride->getItemIndex() : 0;
    const int32_t plot = GetTargetPlotIndex();
    const bool multi = ModeMultiUniverses && ModeMultiUniverses->IsOn();
    {
        // AllEnabledOff, AllOnSelected, AllOffSelected and RunTest call this with LockDirectDMX
        // already held, so the lock has to be re-entrant.
        TLockedScope lock(Lockers.LockDirectDMX);
        for (const TActivePixelArray& arr : ActivePixelsListPerUniverse) {
            if (arr.empty()) continue;
            // UpdateActivePixels puts only nodes of one universe in a list, so the first node
            // speaks for all of them.
            const int32_t u = arr.front()->universe;
            if (!multi) {
                // One frame object serves all universes and is created once. Its payload is
                // cleared for each of them, so a channel without a node goes out as 0 and not with
                // the previous universe's value.
                if (!frameMade) frame.Create(), frameMade = true;
                frame.Payload.fill(0);
                const int32_t common = override > 0 ? override - 1 : arr.front()->pixeltype;
                WriteUniverse(arr, common, override > 0, frame.Payload);
                master->SendArtnetFrame(plot, u, frame, false);
                continue;
            }
            // Multi universes: each node's bytes become tokens merged into the plot's universes.
            bytes.fill(0);
            for (const TPixelNode* n : arr) {
                const int32_t layout = override > 0 ? override - 1 : n->pixeltype;
                const int32_t first = n->channel - 1;
                int32_t at = first;
                // A node whose bytes would pass channel 512 is not written at all.
                if (!PixelToDMXBytes(at, layout, n->pixel, bytes)) continue;
                // The write leaves at just past the node's last byte, so only the slots the node
                // owns become tokens: a three-byte node on channel 4 has first 3 and at 6, giving
                // slots 3, 4 and 5. Other sources' channels in the universe are not touched.
                for (int32_t p = first; p < at; ++p)
                    master->addPixelMapperToken(plot, u, p, bytes[size_t(p)]);
            }
            master->addInUniversesList(plot, u);
        }
    }
    // The sync follows the last universe so that receivers can show all of them together. In
    // multi-universe mode no frame was sent from here, so there is none to synchronise.
    if (!multi) master->SendArtnetSync(plot);
}

// Collects each universe of an enabled node once, in grid order. The flag goes up even when the
// list stays empty: it tells SendPixels that the list was made, not that it holds anything.
void TpgVideo_Pixel_Mapper::UpdateUniversesList() {
    FUniversesListMade = true;
    UniversesList.clear();
    if (hiNodeX < 1 || hiNodeY < 1) return;
    ForEachNode([&](TPixelNode& n) {
        if (n.enabled &&
            std::find(UniversesList.begin(), UniversesList.end(), n.universe) == UniversesList.end())
            UniversesList.push_back(n.universe);
    });
}

// Rebuilds the per-universe lists that SendPixels reads. The grid is walked once per universe, so
// 10,000 nodes over 20 universes cost 200,000 visits; this belongs after edits, not in the
// per-frame path.
void TpgVideo_Pixel_Mapper::UpdateActivePixels() {
    int64_t collected = 0;
    {
        TLockedScope lock(Lockers.LockDirectDMX);
        ActivePixelsListPerUniverse.clear();
        UpdateUniversesList();
        if (hiNodeX > 0 && hiNodeY > 0)
            for (int32_t u : UniversesList) {
                TActivePixelArray arr;
                ForEachNode([&](TPixelNode& n) {
                    // A node that is enabled but has no address yet has channel 0. It stays out of
                    // the output, and out of the active pixel count, until FillDMXChannels gives
                    // it a channel.
                    if (n.enabled && n.universe == u && n.channel > 0) arr.push_back(&n);
                });
                collected += int64_t(arr.size());
                if (!arr.empty()) ActivePixelsListPerUniverse.push_back(std::move(arr));
            }
    }
    // The control is updated after the lock is released, so the output does not wait for the user
    // interface.
    if (NumActivePixels) NumActivePixels->SetValueNoCallBack(float(collected));
}

// Resizes the grid and keeps the settings of the nodes that lie in both the old and the new size.
// If the product is too large the width stands and the height is cut. Callers have to run
// UpdateActivePixels afterwards, because the output lists are left empty.
void TpgVideo_Pixel_Mapper::SetNodesSize(int32_t w, int32_t h) {
    w = BoundedSide(w);
    h = BoundedSide(h);
    if (int64_t(w) * h > PixelMapperMaxNodes) h = int32_t(PixelMapperMaxNodes / std::max(w, 1));
    // Sampling and the output pass read the grid: neither may meet it half replaced.
    TuVideoJobs* jobs = Jobs();
    // The job lock is taken before LockDirectDMX. A video job takes LockDirectDMX in SendPixels,
    // so the opposite order here could deadlock with it; for the same reason no caller may already
    // hold LockDirectDMX.
    if (jobs) Lock(jobs->JobThreadLocker, this);
    // Releases the job lock on any way out, including an exception from the resizes. Being
    // declared before the second lock, it is destroyed after it, so the locks open in reverse
    // order.
    struct TJobUnlock {
        TuVideoJobs* j;
        ~TJobUnlock() {
            if (j) UnLock(j->JobThreadLocker);
        }
    } unlockJob{jobs};
    TLockedScope lock(Lockers.LockDirectDMX);
    // The lists point into Nodes, and the resizes may move or destroy those nodes, so the pointers
    // go first.
    ActivePixelsListPerUniverse.clear();
    Nodes.resize(size_t(w));
    for (auto& column : Nodes)
        column.resize(size_t(h));
    hiNodeX = w - 1;
    hiNodeY = h - 1;
    // The editor holds no reference to a former node.
    if (TuVideo_Pixel_Mapper_Panel* e = Editor()) e->ForgetNodes();
    // New nodes have no position yet, and sampling and GetNextNode read a node's place from the
    // node itself.
    for (int32_t x = 0; x < w; ++x)
        for (int32_t y = 0; y < h; ++y) {
            Nodes[size_t(x)][size_t(y)].x = x;
            Nodes[size_t(x)][size_t(y)].y = y;
        }
}

void TpgVideo_Pixel_Mapper::ClearMapper() {
    const int32_t w = NodesWidth ? NodesWidth->EVT->GetIntegerValue() : 0;
    const int32_t h = NodesHeight ? NodesHeight->EVT->GetIntegerValue() : 0;
    if (TuVideo_Pixel_Mapper_Panel* e = Editor()) e->ResetZoomAndPos();
    if (NumTotalPixels) NumTotalPixels->SetValueNoCallBack(float(int64_t(w) * h));
    SetNodesSize(w, h);
    if (ImageFileName) ImageFileName->EVT->SetText("");
    {
        TLockedScope lock(Lockers.LockDirectDMX);
        // Resizing keeps the nodes common to both sizes, so a clear has to reset their contents as
        // well. With every node disabled, the UpdateActivePixels below leaves no universe to send.
        ForEachNode([](TPixelNode& n) {
            n.selected = n.enabled = n.universe = n.index = n.channel = n.pixeltype = 0;
            n.pixel = Opaque(PixelOpaqueBlack);
        });
    }
    UpdateActivePixels();
}

void TpgVideo_Pixel_Mapper::UpdateNodesFromBitmap() {
    const int32_t w = NodesWidth ? NodesWidth->EVT->GetIntegerValue() : 0;
    const int32_t h = NodesHeight ? NodesHeight->EVT->GetIntegerValue() : 0;
    if (NumTotalPixels) NumTotalPixels->SetValueNoCallBack(float(int64_t(w) * h));
    SetNodesSize(w, h);
    const std::string name = ImageFileName ? ImageFileName->EVT->GetText() : std::string();
    // With an error code, is_regular_file reports a malformed or unreachable path as no file
    // instead of throwing.
    std::error_code ec;
    // While saved data loads, the saved nodes stand: the picture is read only on a user's change.
    if (!name.empty() && LoadingFlagDepth() == 0 && std::filesystem::is_regular_file(name, ec) &&
        hiNodeX >= 0 && hiNodeY >= 0) {
        // The image starts as 1 by 1, and a size still at 1 by 1 after loading counts as no
        // picture, leaving the nodes as they were.
        TuFrame image(nullptr, 1, 1);
        image.LoadFromFile(name);
        if (image.Width() > 1 || image.Height() > 1) {
            TuFrame* scaled = image.Rescale(this, hiNodeX + 1, hiNodeY + 1, true, false);
            // The exact size is required because the loop below reads one pixel for every node
            // without checking bounds.
            if (isValidFrame(scaled) && scaled->Width() == hiNodeX + 1 && scaled->Height() == hiNodeY + 1) {
                TLockedScope lock(Lockers.LockDirectDMX);
                ForEachNode([&](TPixelNode& n) {
                    const TuPixel p = scaled->GetPixelNotBounded(n.x, n.y);
                    // Any colour other than pure black enables the node: (0, 0, 1) does, (0, 0, 0)
                    // does not. Only the enabling changes; a channel and universe given earlier
                    // stay with the node.
                    n.enabled = p.R || p.G || p.B ? -1 : 0;
                });
            }
            // Rescale may return the local image itself, which is destroyed at the end of this
            // block; only a separate frame goes back to the pool.
            if (scaled != &image && MainFramePool()) MainFramePool()->ReleaseFrame(scaled, this);
        }
    }
    UpdateUniversesList();
    RepaintEditor();
    UpdateActivePixels();
}

void TpgVideo_Pixel_Mapper::EnableSelectedNodes() {
    {
        TLockedScope lock(Lockers.LockDirectDMX);
        ForEachNode([](TPixelNode& n) {
            // Enabling gives no address: a node that never had one stays dark until the channels
            // are filled.
            if (n.selected > 0) n.enabled = -1;
        });
    }
    RepaintEditor();
    UpdateActivePixels();
}

void TpgVideo_Pixel_Mapper::DisableSelectedNodes() {
    {
        TLockedScope lock(Lockers.LockDirectDMX);
        ForEachNode([](TPixelNode& n) {
            // Disabling also wipes the address and layout, so enabling the node again does not
            // bring its channel back.
            if (n.selected > 0) n.enabled = n.universe = n.index = n.channel = n.pixeltype = 0;
        });
    }
    RepaintEditor();
    UpdateActivePixels();
}

// Blackens the enabled nodes and sends them within one hold of the lock, so the other commands and
// the tests cannot change the grid between the two.
void TpgVideo_Pixel_Mapper::AllEnabledOff() {
    TLockedScope lock(Lockers.LockDirectDMX);
    if (hiNodeX < 1 || hiNodeY < 1) return;
    ForEachNode([](TPixelNode& n) {
        if (n.enabled) n.pixel = Opaque(PixelOpaqueBlack);
    });
    SendPixels();
}

void TpgVideo_Pixel_Mapper::AllOnSelected() {
    // The whole mapper is first sent black, so afterwards only the selection is lit. The nodes
    // hold this only until the next video frame is sampled, which overwrites every enabled node.
    AllEnabledOff();
    TLockedScope lock(Lockers.LockDirectDMX);
    if (hiNodeX < 1 || hiNodeY < 1) return;
    ForEachNode([](TPixelNode& n) {
        if (n.enabled && n.selected > 0) n.pixel = Opaque(PixelOpaqueWhite);
    });
    SendPixels();
}

void TpgVideo_Pixel_Mapper::AllOffSelected() {
    TLockedScope lock(Lockers.LockDirectDMX);
    if (hiNodeX < 1 || hiNodeY < 1) return;
    ForEachNode([](TPixelNode& n) {
        // Unlike AllOnSelected, this leaves the other nodes' colours alone and sends them again as
        // they are.
        if (n.enabled && n.selected > 0) n.pixel = Opaque(PixelOpaqueBlack);
    });
    SendPixels();
}

// Only warns; the override stays in force. Channels were spaced for the nodes' own layouts, so
// another byte count makes neighbours overlap: three-byte pixels start at 1, 4 and 7, and a
// four-byte override would write the first one over channels 1 to 4.
void TpgVideo_Pixel_Mapper::CheckPixelTypeOverride() {
    const int32_t override = PixelTypeOverride ? PixelTypeOverride->getItemIndex() : 0;
    if (override <= 0) return;
    const int32_t n = PixelTypeByteCount(override - 1);
    for (auto& column : Nodes)
        for (TPixelNode& node : column)
            if (node.enabled && PixelTypeByteCount(node.pixeltype) != n) {
                TraceWarning("the override mode must have the same number of channels than pixels");
                return;
            }
}

void TpgVideo_Pixel_Mapper::SaveData(TuMemIniFile& AIniFile, const std::string& nam) {
    TuVideoJobModule::SaveData(AIniFile, nam);
    if (hiNodeX < 0 || hiNodeY < 0) return;
    AIniFile.WriteInteger(nam, "NODESWIDTH", hiNodeX + 1);
    AIniFile.WriteInteger(nam, "NODEHEIGHT", hiNodeY + 1);
    uint8_t rec[NodeRecordBytes];
    // Two digits a byte plus one place for the terminator: each snprintf writes a zero that the
    // next one overwrites, and the last lands at index 40.
    char hex[2 * NodeRecordBytes + 1];
    for (int32_t x = 0; x <= hiNodeX; ++x)
        for (int32_t y = 0; y <= hiNodeY; ++y) {
            const TPixelNode& n = Nodes[size_t(x)][size_t(y)];
            // Disabled nodes are not saved, which keeps the section small; the saved width and
            // height alone give the grid its size.
            if (!n.enabled) continue;
            NodeToBytes(n, rec);
            for (int32_t i = 0; i < NodeRecordBytes; ++i)
                std::snprintf(hex + 2 * i, 3, "%02X", rec[i]);
            AIniFile.WriteString(nam, NodeKey(x, y), std::string(hex, 2 * NodeRecordBytes));
        }
}

void TpgVideo_Pixel_Mapper::LoadData(TuMemIniFile& AIniFile, const std::string& nam) {
    TuVideoJobModule::LoadData(AIniFile, nam);
    SetNodesSize(BoundedSide(AIniFile.ReadInteger(nam, "NODESWIDTH", 0)),
                 BoundedSide(AIniFile.ReadInteger(nam, "NODEHEIGHT", 0)));
    TuModuleOwner* p = Patch();
    // Without a patch there is no version to ask, and the records are read in the current 20-byte
    // form.
    const bool before106 = p && p->LoadedSaveVersion() < 106;
    const int32_t len = before106 ? NodeRecordBytesBefore106 : NodeRecordBytes;
    const int32_t layout = PixelType ? std::max(0, PixelType->getItemIndex()) : 0;
    {
        TLockedScope lock(Lockers.LockDirectDMX);
        uint8_t rec[NodeRecordBytes];
        for (int32_t x = 0; x <= hiNodeX; ++x)
            for (int32_t y = 0; y <= hiNodeY; ++y) {
                TPixelNode& n = Nodes[size_t(x)][size_t(y)];
                const std::string s = AIniFile.ReadString(nam, NodeKey(x, y), "");
                if (!s.empty()) {
                    // A record may be shorter than the full length; it then fills just the leading
                    // fields. Longer ones are cut, so rec cannot overflow.
                    const int32_t most = std::min<int32_t>(len, int32_t(s.size() / 2));
                    int32_t got = 0;
                    for (; got < most; ++got) {
                        const int hi = HexDigit(s[size_t(2 * got)]), lo = HexDigit(s[size_t(2 * got + 1)]);
                        // The digits are decoded into rec first and reach the node only if all of
                        // them are valid, so a damaged record never leaves a node half changed.
                        if (hi < 0 || lo < 0) break;
                        rec[got] = uint8_t(hi * 16 + lo);
                    }
                    if (got < most)
                        TraceWarningModule("invalid node value",
                                           NodeKey(x, y)); // the node keeps its contents
                    else
                        BytesToNode(rec, got, n);
                }
                // Applies to nodes with no record too, so the whole grid of such a file gets one
                // layout.
                if (before106) n.pixeltype = layout;
            }
    }
    // The loop wrote addresses straight into the nodes, and SetNodesSize had emptied the output
    // lists; without this call nothing would be sent.
    UpdateActivePixels();
}

// ---- the test sequence -------------------------------------------------------------------

void TpgVideo_Pixel_Mapper::StartTest() {
    std::lock_guard g(FTestsLock);
    // A finished thread stays in the list until StopTests joins it, because destroying a
    // std::thread that is still joinable ends the program.
    FTests.emplace_back([this] { RunTest(); });
}

void TpgVideo_Pixel_Mapper::StopTests() {
    // RunTest lowers abortTest when it begins, so a thread just starting could wipe out the abort
    // below. FEnding is never lowered here or in RunTest, and stops that thread all the same.
    FEnding = true;
    abortTest = true;
    std::vector<std::thread> running;
    {
        std::lock_guard g(FTestsLock);
        // The threads are taken out under the lock but joined outside it. A caller must not hold
        // LockDirectDMX, since a test needs that lock to reach its end and the join would wait for
        // ever.
        running.swap(FTests);
    }
    for (std::thread& t : running)
        if (t.joinable()) t.join();
}

// Runs on its own thread: lights the enabled and selected nodes one after the other, white for
// about 200 ms each, and shows each one's universe and channel in the info line.
void TpgVideo_Pixel_Mapper::RunTest() {
    const auto info = ModuleServices().InfoLine;
    const int32_t colour = int32_t(clHintsBack);
    // The editor is the user interface's: its steps go to the main thread.
    auto editor = [this](intptr_t AStep) {
        if (TuMessagesHandler* h = MessagesHandler(qtMain))
            h->uPostMessage(this, this, MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this)),
                            MsgControl, idTestStep, AStep, 0);
    };
    AllEnabledOff();
    editor(TestStepShow);
    if (info) info("press ESC to cancel", 3000, colour);
    // Clears an abort left from before, which would otherwise end this test at its first node.
    abortTest = false;
    // Row by row; the grid is looked up again at every step, under the lock
    // its resizing holds, so a resize meanwhile never leaves a stale node.
    for (int32_t y = 0;; ++y) {
        int32_t w = 0;
        {
            TLockedScope lock(Lockers.LockDirectDMX);
            if (hiNodeX <= 0 || hiNodeY <= 0 || y > hiNodeY) break;
            w = hiNodeX + 1;
        }
        bool stop = false;
        for (int32_t x = 0; x < w && !stop; ++x) {
            std::string text;
            {
                TLockedScope lock(Lockers.LockDirectDMX);
                TPixelNode* n = Node(x, y);
                // Skipped nodes cost no waiting time, so a small selection in a large grid is
                // reached quickly.
                if (!n || !n->enabled || n->selected <= 0) continue;
                n->pixel = Opaque(PixelOpaqueWhite);
                text = "uni=" + std::to_string(n->universe) + "  ch=" + std::to_string(n->channel);
                // Sent under the same hold of the lock as the lookup, so the node and the output
                // lists belong to the same grid.
                SendPixels();
            }
            editor(intptr_t(x) + 65536 * intptr_t(y) + 1);
            if (info) info(text, 3000, colour);
            // 200 ms, in steps, so that the module's end does not wait for them.
            for (int i = 0; i < 20 && !abortTest && !FEnding; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            {
                // The lock was free during the wait, so the earlier pointer may be stale. The
                // black is not sent here: it goes out with the next node's white, or with the
                // final AllEnabledOff.
                TLockedScope lock(Lockers.LockDirectDMX);
                if (TPixelNode* n = Node(x, y)) n->pixel = Opaque(PixelOpaqueBlack);
            }
            if (TakeEscapePressed() || abortTest || FEnding) stop = true;
        }
        if (stop) break;
    }
    // Reached on completion and on cancelling alike, so a test does not leave its last node lit.
    AllEnabledOff();
    if (info) info("", 1, colour);
    editor(TestStepRepaint);
}

// ---- the channel fill ----------------------------------------------------------------------

namespace {

// One way of walking the grid: the corner to start from, the axis and direction of the run, and
// where the next line lies. A serpentine order turns round at the end of each line, as a strip
// laid back and forth does.
struct TFillOrder {
    int8_t startX, startY; // 0: the low end, 1: the high end
    bool alongX;           // the primary step moves x
    int8_t step;           // primary step, +1 or -1
    int8_t advance;        // line advance of the other coordinate
    bool serpentine;
};

// Indexed by the fill direction list of CreateControls; every "-B" picture is the serpentine form
// of the entry before it. Entry 8, Bottom-Top-Right-Left, starts at the high x and high y, moves y
// down by 1 and then takes the next column to the left.
constexpr TFillOrder FillOrders[16] = {
    {0, 0, true, 1, 1, false},   {0, 0, true, 1, 1, true},   {1, 0, true, -1, 1, false},
    {1, 0, true, -1, 1, true},   {0, 0, false, 1, 1, false}, {0, 0, false, 1, 1, true},
    {0, 1, false, -1, 1, false}, {0, 1, false, -1, 1, true}, {1, 1, false, -1, -1, false},
    {1, 1, false, -1, -1, true}, {0, 1, true, 1, -1, false}, {0, 1, true, 1, -1, true},
    {1, 1, true, -1, -1, false}, {1, 1, true, -1, -1, true}, {1, 0, false, 1, -1, false},
    {1, 0, false, 1, -1, true},
};

} // namespace

// Gives the node after ANode in the chosen order, or null past the last line. The caller keeps
// AReverse between calls, starting with false, and says through AStarted whether a node has been
// filled yet.
TPixelNode* TpgVideo_Pixel_Mapper::GetNextNode(TPixelNode* ANode, bool& AReverse, bool AStarted) {
    if (!ANode) return nullptr;
    const int32_t order = FillDirection ? std::clamp(FillDirection->getItemIndex(), 0, 15) : 0;
    const TFillOrder& o = FillOrders[order];
    int32_t x = ANode->x, y = ANode->y;
    // The references alias x and y, so one piece of code serves both row-wise and column-wise
    // orders.
    int32_t& moved = o.alongX ? x : y;
    int32_t& other = o.alongX ? y : x;
    const int32_t hi = o.alongX ? hiNodeX : hiNodeY;
    const int32_t startSide = o.step > 0 ? 0 : hi, farSide = o.step > 0 ? hi : 0;
    const bool backwards = o.serpentine && AReverse;
    moved += backwards ? -o.step : o.step;
    const bool out = moved < 0 || moved > hi;
    if (out) {
        if (!o.serpentine) {
            moved = startSide;
            other += o.advance;
        } else if (!AReverse) {
            // The turn begins only once a node has been filled; empty lines before the selection
            // are all walked forwards, so its first line runs in the nominal direction. On a grid
            // 4 wide with order 1, (3, 0) is followed by (3, 1), (2, 1) and so on once started,
            // but by (0, 1) before.
            moved = AStarted ? farSide : startSide;
            other += o.advance;
            AReverse = AStarted;
        } else {
            // The end of a backward line is already at the start side, so the next line goes
            // forwards from there: (0, 1) is followed by (0, 2).
            moved = startSide;
            other += o.advance;
            AReverse = false;
        }
    }
    return Node(x, y);
}

// Gives the enabled and selected nodes consecutive addresses along the fill direction, starting
// from the chosen universe and index. The index counts pixels, not channels, and other nodes are
// passed over without using one up.
void TpgVideo_Pixel_Mapper::FillDMXChannels() {
    if (hiNodeX < 0 || hiNodeY < 0) return;
    int32_t universe = StartUniverse ? StartUniverse->EVT->GetIntegerValue() : 0;
    int32_t index = StartIndex ? StartIndex->EVT->GetIntegerValue() : 0;
    const int32_t size = UniverseSize ? UniverseSize->EVT->GetIntegerValue() : int32_t(DMXSlots);
    const int32_t layout = PixelType ? std::max(0, PixelType->getItemIndex()) : 0;
    const int32_t n = PixelTypeByteCount(layout);
    const int32_t order = FillDirection ? std::clamp(FillDirection->getItemIndex(), 0, 15) : 0;
    // The walk meets each node once, so the node count ends the loop; the order needs no end test
    // of its own.
    const int64_t steps = int64_t(hiNodeX + 1) * (hiNodeY + 1);
    int32_t filled = 0;
    bool reverse = false, started = false;
    const TFillOrder& o = FillOrders[order];
    TPixelNode* current = Node(o.startX ? hiNodeX : 0, o.startY ? hiNodeY : 0);
    {
        TLockedScope lock(Lockers.LockDirectDMX);
        for (int64_t s = 0; s < steps; ++s) {
            if (current && current->enabled && current->selected > 0) {
                current->universe = universe;
                // Channels count from 1: with three-byte pixels, index 0 gives channel 1, index 1
                // gives 4 and index 169 gives 508.
                current->channel = index * n + 1;
                current->index = index;
                current->pixeltype = layout;
                ++index;
                started = true;
                ++filled;
                // The next pixel would not fit in this universe.
                if (current->channel + 2 * n - 1 > size) {
                    // With size 512 and three bytes, channel 508 gives 508 + 6 - 1 = 513, so the
                    // next pixel opens a new universe after 170 pixels. With four bytes, 505 gives
                    // exactly 512 and one more fits, making 128. The new universe begins at index
                    // 0, whatever the start index was.
                    ++universe;
                    index = 0;
                }
            }
            current = GetNextNode(current, reverse, started);
        }
    }
    // Universes and channels have changed, so the output lists are regrouped; until then they
    // would still follow the old addresses.
    UpdateActivePixels();
    if (const auto& info = ModuleServices().InfoLine) info("fill universe done", 3000, int32_t(clHintsBack));
    // Tells the user why nothing changed: a node must be both enabled and selected to be given a
    // channel.
    if (filled == 0) TraceWarning(tarvo::Translate("warning_no_enabled_node_selected"));
}

void LightPixelMapperKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgVideo_Pixel_Mapper>(Out, {605, "TpgVideo_Pixel_Mapper", "Pixel Mapper", "Light"});
}

} // namespace tarvo
