/*
 * Wraps a user library as a module of the patch: it opens the library, builds a control for each
 * parameter the library describes and passes processing, callbacks, editor, settings and preset
 * events on to it. Creation runs in steps, with onQuery opening the library, CreateControls
 * filling TabParams and FinishCreation initialising the instance and marking the module as
 * created. TabParams is the shared table: its positions link a library parameter number to its
 * control and also name the preset keys. The library must outlive whatever can still call it, so
 * teardown first cuts off the panel and the editor, then stops the video jobs and frees it.
 */
#include "engine/usermodules/uUserModule.h"

#include <algorithm>
#include <cmath>

#include "controls/base/uControlServices.h"
#include "controls/standard/uButton.h"
#include "controls/standard/uFader.h"
#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "controls/standard/uVuMeter.h"
#include "controls/visual/uVisualForm.h"
#include "core/base/uStringsUtils.h"
#include "core/ini/uMemIniFile.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uFlowTypes.h"
#include "core/model/uGlobals.h"
#include "engine/modules/uModuleOwner.h"
#include "engine/usermodules/uUserModuleHost.h"
#include "engine/usermodules/uUserModulePanel.h"
#include "platform/ui/uUiForm.h"

namespace tarvo {

// ---- TuUserModule ----

TuUserModule::TuUserModule(TuComponent* AOwner, float L, float T, int32_t QIdx1, int32_t QIdx2)
    : TuVideoJobModule(AOwner, L, T, QIdx1, QIdx2, false), FLibrary(std::make_unique<TuUserLibrary>()) {
    // Plain back pointers to the owner. They stay valid because the module owns the library and
    // frees it before its own memory goes.
    FLibrary->HostModule = this;
    FLibrary->Component = this;
}

// For a TpgUser the library is already gone here, and FreeLibrary copes with a second call. It
// still matters for a derived class that does not free the library itself.
TuUserModule::~TuUserModule() {
    FreeLibrary();
}

// After this FLibrary is null, and forwarders such as Process and SetBlocSize dereference it
// unchecked, so they must not be called any more.
void TuUserModule::FreeLibrary() {
    // A running job may be inside the library: it ends before the instance goes.
    StopVideoJobs();
    // The job pointer is taken away first, so the library holds none while its destructor runs.
    if (FLibrary) FLibrary->VideoJobs = nullptr;
    FLibrary.reset();
}

// ---- TpgUser ----

TpgUser::TpgUser(TuComponent* AOwner, float L, float T, const std::string& FName,
                 const std::string& OptionalString1, const std::string& OptionalString2, int32_t QIdx1,
                 int32_t QIdx2)
    : TuUserModule(AOwner, L, T, QIdx1, QIdx2), FFileName(FName) {
    // The constructor only stores the file name and the two optional strings; the library is
    // opened with them later, in onQuery.
    OptionalFileName = OptionalString1;
    OptionalContent = OptionalString2;
    CanHaveSettingsHelpFiles = LongBoolTrue;
    SavedInPreset = LongBoolTrue;
    FadePresets = 0;
    HasSaveInPresetOptions = LongBoolTrue;
}

// The library is freed here and not left to the base destructor, because calls it makes while
// closing can then still find a TpgUser. Once this destructor has ended, the dynamic_cast in
// UserModuleOfInfo would give null.
TpgUser::~TpgUser() {
    // The panel and the editor reach the library no more.
    if (auto* p = dynamic_cast<TuUserModulePanel*>(panCtrl)) p->UserModule = nullptr;
    if (Form) {
        // The handlers go before the form does, so that closing or resizing it during destruction
        // cannot run them.
        Form->Form().OnClose = nullptr;
        Form->Form().OnResize = nullptr;
        Form.reset();
    }
    FreeLibrary();
}

// Copies the library's caption and query limits into the module's own fields. If Open fails, those
// fields keep their former values.
void TpgUser::onQuery() {
    TuUserLibrary& lib = *FLibrary;
    if (!lib.Open(FFileName, OptionalFileName, OptionalContent, QueryIdx1, QueryIdx2)) return;
    FCaption = lib.Caption;
    DontNeedProcess = lib.DontNeedProcess;
    const TUserModuleQuery& q = lib.Query;
    QueryListCaption = q.QueryListCaption;
    QueryListValues = q.QueryListValues;
    QueryListDefaultIdx = q.QueryListDefaultIdx;
    QueryLabel1 = q.QueryLabel1;
    QueryDefaultValue1 = q.QueryDefaultValue1;
    QueryMaxValue1 = q.QueryMaxValue1;
    QueryMinValue1 = q.QueryMinValue1;
    QueryLabel2 = q.QueryLabel2;
    QueryDefaultValue2 = q.QueryDefaultValue2;
    QueryMaxValue2 = q.QueryMaxValue2;
    QueryMinValue2 = q.QueryMinValue2;
    TraceLog("  Call Process FQuery", false);
}

// Video inlets come first in TabParams, then outlets, then the library's parameters. With 2 inlets
// and 1 outlet NumOfParamsCreatedByDefault is 3, so library parameter 0 sits at position 3.
// ParamControl adds the same offset, and SavePreset uses the position in its key names, so
// changing the order would make existing presets load into the wrong controls.
void TpgUser::CreateControls() {
    TuUserLibrary& lib = *FLibrary;
    // Without an instance there is nothing to build. FinishCreation makes the same test and leaves
    // before setting FCreated.
    if (!lib.theModule) return;
    // The query's answers.
    lib.QueryIdx1 = QueryIdx1;
    lib.QueryIdx2 = QueryIdx2;
    const TSDKModuleInfo& info = lib.ModuleInfo;
    FModuleBackColor = info.BackColor;
    TabParams.clear();
    NumOfParamsCreatedByDefault = 0;
    if (info.ModuleType == mtVideo) {
        doCreateVideoControls(info.nbVideoInputs, info.nbVideoOutputs);
        // VideoIn and VideoOut are read from index 1, while TabParams counts from 0.
        for (int32_t i = 1; i <= NbVideoInputs; ++i)
            TabParams.push_back(VideoIn[size_t(i)]);
        for (int32_t i = 1; i <= NbVideoOutputs; ++i)
            TabParams.push_back(VideoOut[size_t(i)]);
        NumOfParamsCreatedByDefault = static_cast<int32_t>(TabParams.size());
        lib.VideoJobs = Jobs();
    }
    if (info.ModuleType == mtPanel) {
        CreateControlLocation();
        // A width or height of 0 means the library has no wish of its own, and the panel takes 77
        // by 160.
        const float w = info.DefaultWidth != 0 ? info.DefaultWidth : 77.0f;
        const float h = info.DefaultHeight != 0 ? info.DefaultHeight : 160.0f;
        panCtrl = new TuUserModulePanel(this, 0, 0, w, h);
        panCtrl->SetCaption(GetCaption());
        // The library draws straight on the panel's canvas.
        panCtrl->NeverBufferedCanvas = LongBoolTrue;
    }
    if (info.CanBeRandomized) HasRandomizeOption = CanRandomize = LongBoolTrue;
    if (info.CanBeReset) HasResetOption = CanReset = LongBoolTrue;
    // CreateFader stores the control in TabParams itself and the lambda returns only its EVT. The
    // number p has to be a TabParams position with the offset included, since ParamControl looks
    // for the control there.
    lib.CreateParameters(NumOfParamsCreatedByDefault, [this](int32_t p, const TUserParam& P) {
        TuFader* c = CreateFader(p, P, false);
        return c->EVT;
    });
    if (info.ModuleType == mtPanel && !info.DoNotCreateAddCtrl) CreateEndListControls(false, false);
}

namespace {

// Only the exact text "%.0f" counts; "%.0f dB" or "%d" leaves the control non-integer.
bool IsIntegerFormat(const std::string& f) {
    return f == "%.0f";
}

} // namespace

// Serves both first creation and re-creation. It builds the control by kind, registers it, sets
// its start value and options, and puts it in TabParams last, so until then slot p still holds the
// control being replaced.
TuFader* TpgUser::CreateFader(int32_t p, const TUserParam& AParam, bool ARecreate) {
    // A re-made control takes the terminal of the one it replaces.
    int32_t terminal = -1;
    // The old control is looked up through TabParams[p], so it must still be there and alive. If
    // it has no terminal, the value stays -1 and the new control is registered like a first one.
    if (ARecreate && size_t(p) < TabParams.size())
        for (int32_t i = 0; i < LengthTabFaders; ++i)
            if (TabFaders[size_t(i)].Control == TabParams[size_t(p)]) terminal = i;
    const TSDKParamInfo& I = AParam.Info;
    const std::string& capt = AParam.Caption;
    const bool ro = I.ReadOnly != 0;
    TuFader* c = nullptr;
    // Both lambdas capture c by reference while it is still null, so a case may call them only
    // after it has assigned c.
    auto minMax = [&] { c->SetMinMax(I.MinValue, I.MaxValue); };
    auto withDefault = [&] { c->DefaultValue = I.DefaultValue; };
    // Each case must assign c, because the code after the switch uses it unchecked.
    switch (I.ParamType) {
    case ptTextField:
    case ptChooseFolder:
        c = I.ParamType == ptTextField
                ? TuFader::CreateTextField(this, capt, AParam.TextValue, 0, 0)
                : TuFader::CreateDir(this, capt, AParam.TextValue, 0, 0, AParam.TextValue);
        c->SetEditEnabled(!ro);
        break;
    case ptColor:
        c = TuFader::CreateColorFader(this, capt, 0, 0);
        c->SetColorValue(I.Color, -1);
        break;
    case ptMIDI:
        c = TuFader::CreateMIDIFader(this, capt, 0, 0);
        break;
    case ptAudio:
        // The level meter of an audio inlet or outlet.
        c = TuVuMeter::CreateHorPCM(this, capt, 0, 0);
        break;
    case ptDataField:
        c = TuFader::CreateFloatValue(this, capt, 0, 0, AParam.Symbol, AParam.Format);
        // A data field gets no range: the limit is lifted and the library's minimum and maximum
        // are not applied.
        c->EVT->MinMaxNoLimit = LongBoolTrue;
        withDefault();
        c->SetEditEnabled(!ro);
        c->IsInteger = IsIntegerFormat(AParam.Format) ? LongBoolTrue : 0;
        break;
    case ptDataFader:
        c = TuFader::CreateFloatSlider(this, capt, 0, 0, AParam.Symbol, AParam.Format);
        minMax();
        withDefault();
        // Keeps the cast within the values 0 to 2: a scale of 7 becomes 2 and -1 becomes 0.
        c->LogScale = static_cast<TLogScale>(std::clamp(I.Scale, 0, 2));
        c->SetEditEnabled(!ro);
        c->SetEnabled(!ro);
        c->IsInteger = IsIntegerFormat(AParam.Format) ? LongBoolTrue : 0;
        break;
    case ptButton:
        c = TuButton::CreateButton(this, capt, 0, 0, false);
        break;
    case ptListBox: {
        TuListBox* b = TuListBox::CreateComboBox(this, capt, 0, 0, AParam.ListBoxStrings);
        c = b;
        withDefault();
        b->MinimizedNames = 0;
        c->SetEnabled(!ro);
        break;
    }
    case ptSwitch:
        c = TuSwitch::CreateSwitch(this, capt, 0, 0);
        withDefault();
        c->SetEnabled(!ro);
        break;
    case ptArray:
        c = TuFader::CreateArrayValue(this, capt, 0, 0, AParam.Symbol, AParam.Format);
        minMax();
        // An array is display only, so it is disabled whatever ReadOnly says.
        c->SetEnabled(false);
        c->ShowFader = 0;
        break;
    case ptIpAddress:
        c = TuFader::CreateIpAddress(this, capt, "127.0.0.1", 0, 0);
        break;
    case ptMIDINoteFader:
        c = TuFader::CreateMIDINoteSlider(this, capt, 0, 0);
        minMax();
        withDefault();
        c->SetEditEnabled(!ro);
        c->SetEnabled(!ro);
        break;
    case ptPointerBitMap:
        c = TuFader::CreateBitMapFader(this, capt, 0, 0);
        c->DontNeedSave = LongBoolTrue;
        break;
    case ptPointer:
        c = TuFader::CreateHexaValue(this, capt, 0, 0, "");
        c->SetFlowType(POINTER);
        break;
    case ptLed:
    case ptRightLed:
    case ptTriggerLed:
        // ptLed and ptRightLed give the same control; only ptTriggerLed differs.
        c = I.ParamType == ptTriggerLed ? TuSwitch::CreateTriggerLed(this, capt, 0, 0)
                                        : TuSwitch::CreateRightLed(this, capt, 0, 0);
        withDefault();
        c->SetEnabled(!ro);
        break;
    case ptFileName:
        c = TuFader::CreateFileName(this, capt, "", AParam.FileNameFilter, 0, 0, "");
        c->SetEditEnabled(!ro);
        break;
    case ptBitwise:
        c = TuFader::CreateBitwiseValue(this, capt, 0, 0, "");
        break;
    default: // ptGainFader, ptTimecode and any unknown kind
        c = TuFader::CreateGainSlider(this, capt, 0, 0);
        withDefault();
        break;
    }
    // Flags arrive as integers, and a value other than 0 counts as true.
    const bool in = I.IsInput != 0, out = I.IsOutput != 0, vis = I.VisibleByDefault != 0;
    if (ARecreate && terminal >= 0)
        re_registerControl(terminal, c, in, out, vis);
    else
        registerControl(c, in, out, vis);
    // The library hears its own parameter number by default, whatever the host made before it.
    c->CallBackID = AParam.CallBackID;
    // DefaultValue above is only the control's stored default; this switch sets the current value.
    // Kinds without a numeric start value, such as text, colour or pointer, are left as their
    // factory made them.
    switch (I.ParamType) {
    case ptGainFader:
    case ptDataField:
    case ptDataFader:
    case ptSwitch:
    case ptMIDINoteFader:
    case ptLed:
    case ptRightLed:
    case ptTriggerLed:
        c->SetValue(I.DefaultValue, true);
        break;
    case ptListBox:
        // The default is a floating number and the index a whole one. In the usual rounding mode
        // halves go to the even neighbour: 1.6 gives 2, 2.5 gives 2 and 3.5 gives 4.
        static_cast<TuListBox*>(c)->setItemIndex(static_cast<int32_t>(std::nearbyint(I.DefaultValue)));
        break;
    default:
        // Catches the kinds that became gain sliders through the default case above. The test
        // takes ptBitwise as the highest known kind, so a kind added after it with its own control
        // would also get this value.
        if (I.ParamType < 0 || I.ParamType > ptBitwise || I.ParamType == ptTimecode)
            c->SetValue(I.DefaultValue, true);
        break;
    }
    const bool tr = I.Translate != 0;
    // Position 0 gets a separator even if the library asked for none. When video inlets or outlets
    // take the first positions, the library's first parameter has a higher p and depends on
    // IsSeparator alone.
    if (I.IsSeparator || p == 0)
        SetSeparator(c, true, tr ? tarvo::Translate(AParam.SeparatorCaption) : AParam.SeparatorCaption);
    if (tr) c->SetCaption(tarvo::Translate(capt));
    c->SavedInPreset = I.IsStoredInPreset ? LongBoolTrue : 0;
    if (!AParam.SavedName.empty()) c->SavedName = AParam.SavedName;
    if (I.ParamType != ptAudio && I.ParamType != ptListBox) c->DontNeedSave = I.DontSave ? LongBoolTrue : 0;
    if (I.IsInvisible) SetLocation(c, IsInvisible);
    // The three callback types differ in the route by which a change arrives, not in its target.
    // An unknown type installs none of them.
    const TCallBackProc self = MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this));
    switch (I.CallBackType) {
    case cbMainQueue:
        c->CallBackProc = self;
        break;
    case cbDirect:
        c->DirectCallBackProc = self;
        break;
    case cbAsyncQueue:
        c->AsyncCallBackProc = self;
        break;
    default:
        break;
    }
    // Growing the table can leave null slots, so code that walks TabParams checks for null.
    if (size_t(p) >= TabParams.size()) TabParams.resize(size_t(p) + 1, nullptr);
    TabParams[size_t(p)] = c;
    return c;
}

// Runs after CreateModule. InitModule comes before doResize, so the library is initialised before
// it is told its size, and FCreated is set last, so an aborted or failed creation never reaches
// it.
void TpgUser::FinishCreation() {
    TuUserLibrary& lib = *FLibrary;
    if (CreateAborted) {
        TraceLog("  Process FQuery aborted, exit", false);
        return;
    }
    if (!lib.theModule) return;
    lib.InitModule();
    // Read after InitModule, so a choice the library makes during that call counts. It replaces
    // the value set in the constructor.
    const bool inPresets = lib.SavedInPreset;
    HasSaveInPresetOptions = SavedInPreset = inPresets ? LongBoolTrue : 0;
    FadePresets = 0;
    if (ModuleType() == mtPanel) {
        CanFindInPatch = LongBoolTrue;
        if (panCtrl) panCtrl->CanRecord = lib.ModuleInfo.CanRecord ? LongBoolTrue : 0;
        if (lib.ModuleInfo.TransparentBackground && panCtrl) panCtrl->SetBorderWidth(0);
        doResize();
    }
    FCreated = true;
}

// ---- Forwarded calls ----

void TpgUser::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (IsDestroyed()) return;
    if (WParam == UserModuleLoadChunkId) {
        // LParam 1 means a preset chunk and other values the state saved with the patch, the same
        // coding ReadPresetChunk and ReadChunk use when they post.
        FLibrary->LoadChunk(LParam == 1);
        return;
    }
    // The base class handles the move first, so doResize then reports the size that results from
    // it.
    if (WParam == ControlLocationChangedId && LParam == 0) {
        TuVideoJobModule::CallBack(Sender, Msg, WParam, LParam);
        doResize();
        return;
    }
    // The video inlet and ids from HostCallBackIdBase upwards belong to the host and are not
    // offered to the library. For the rest the base class sees only what DeliverCallBack did not
    // take.
    if (WParam != VideoInletId && WParam < HostCallBackIdBase &&
        FLibrary->DeliverCallBack(Msg, WParam, LParam))
        return;
    TuVideoJobModule::CallBack(Sender, Msg, WParam, LParam);
}

void TpgUser::Process() {
    FLibrary->Process();
}

void TpgUser::ProcessVideo() {
    FLibrary->ProcessVideo();
}

void TpgUser::SetBlocSize(int32_t ASize) {
    FLibrary->SetBlocSize(ASize);
}

void TpgUser::SetSamplerate(double ASampleRate) {
    FLibrary->SetSamplerate(ASampleRate);
}

void TpgUser::Randomize() {
    FLibrary->Randomize();
}

void TpgUser::doReset() {
    // A panel that is hidden is not reset.
    if (panCtrl && !panCtrl->GetVisible()) return;
    FLibrary->Reset();
}

// Old string bindings are dropped before the library creates its settings, or they would remain
// beside the new ones. An exception from the library is swallowed, which keeps the settings made
// up to then.
void TpgUser::CreateSettings() {
    TuVideoJobModule::CreateSettings();
    TuUserLibrary& lib = *FLibrary;
    if (ModuleType() == mtModule && lib.theModule && lib.E.FCreateSettings) {
        ForgetLibraryStrings();
        TraceLog("  Call FCreateSettings " + GetDebugName(), false);
        try {
            lib.E.FCreateSettings(lib.theModule);
        } catch (...) {
        }
    }
}

// The edited texts must be in the library's buffers before FSettingsHasChanged, since the library
// is told of the change there and may read them at once.
void TpgUser::EditSettingsCallBackProcModule() {
    CopyStringsToLibrary();
    TuUserLibrary& lib = *FLibrary;
    if (lib.theModule && lib.E.FSettingsHasChanged)
        lib.Guarded("EditSettingsCallBackProc", [&] { lib.E.FSettingsHasChanged(lib.theModule); });
    TuVideoJobModule::EditSettingsCallBackProcModule();
    uFullPaint();
}

// Spaces are replaced before ValidFileName runs, so "My Synth" reaches it as "My_Synth". Modules
// with the same caption share one extension.
std::string TpgUser::GetSettingsExtension() const {
    std::string capt = GetCaption();
    std::replace(capt.begin(), capt.end(), ' ', '_');
    return "tpguser-" + ValidFileName(capt, '_');
}

void TpgUser::doDblClick() {
    TuVideoJobModule::doDblClick();
    TuUserLibrary& lib = *FLibrary;
    TraceLog("  Call OpenEditor " + GetDebugName(), false);
    if (!lib.theModule || !lib.E.FOpenEditor) return;
    try {
        lib.E.FOpenEditor(lib.theModule);
    } catch (...) {
    }
}

void TpgUser::BringEditorToFront() {
    TuVideoJobModule::BringEditorToFront();
    TuUserLibrary& lib = *FLibrary;
    TraceLog("  Call FBringToFront " + GetDebugName(), false);
    if (lib.theModule && lib.E.FBringToFront) lib.E.FBringToFront(lib.theModule);
}

void TpgUser::doOnFormClose() {
    TuUserLibrary& lib = *FLibrary;
    if (lib.theModule && lib.E.FCloseEditor) lib.E.FCloseEditor(lib.theModule);
}

void TpgUser::doOnFormResize(int32_t AClientWidth, int32_t AClientHeight) {
    TuUserLibrary& lib = *FLibrary;
    if (lib.theModule && lib.E.FResizeEditor) lib.E.FResizeEditor(lib.theModule, AClientWidth, AClientHeight);
}

// Does nothing without a panel, an instance or an FResize entry. CalcSizes comes first so that the
// working width and height passed on are up to date.
void TpgUser::doResize() {
    TuUserLibrary& lib = *FLibrary;
    if (!panCtrl || !lib.theModule || !lib.E.FResize) return;
    lib.Guarded("doResize", [&] {
        panCtrl->CalcSizes();
        lib.E.FResize(lib.theModule, panCtrl->GetWorkingWidth(), panCtrl->GetWorkingHeight());
    });
}

// The slot is emptied, not erased: removing it would shift later positions and with them the
// parameter numbers and preset keys.
void TpgUser::ForgetControl(const TuFader* AControl) {
    TuUserModule::ForgetControl(AControl);
    for (TuFader*& f : TabParams)
        if (f == AControl) f = nullptr;
}

// ---- What the host services act on ----

TpgUser* UserModuleOfInfo(void* ModuleInfo) {
    // Gives null both for an unknown ModuleInfo and for a host that is not a TpgUser, so callers
    // must check.
    TUserModuleRef* ref = UserModuleOf(ModuleInfo);
    return ref ? dynamic_cast<TpgUser*>(ref->HostModule) : nullptr;
}

TuControlBase& TpgUser::SettingsTarget() {
    if (ModuleType() == mtPanel && panCtrl) return *panCtrl;
    return *this;
}

// numParam is the library's own number, without the video controls: with an offset of 3, parameter
// 1 is read from position 4. The result is also null for a slot that ForgetControl has emptied.
TuFader* TpgUser::ParamControl(int32_t numParam) const {
    const int32_t p = numParam + NumOfParamsCreatedByDefault;
    if (numParam < 0 || numParam >= FLibrary->NumberOfParams || size_t(p) >= TabParams.size()) return nullptr;
    return TabParams[size_t(p)];
}

// Replaces the control while the patch is locked. A failure unlocks the patch and is passed on to
// the caller; a number without a control is ignored.
void TpgUser::RecreateParam(int32_t numParam, const TSDKParamInfo& AInfo) {
    TuFader* old = ParamControl(numParam);
    if (!old) return;
    LockPatch();
    try {
        FLibrary->RecreateParam(
            numParam, AInfo, [this](int32_t p, const TUserParam& P) { return CreateFader(p, P, true)->EVT; });
        // The old control is deleted only after CreateFader has taken over its terminal and its
        // slot.
        delete old;
    } catch (...) {
        unLockPatch();
        throw;
    }
    unLockPatch();
    if (TuModuleOwner* o = Patch()) o->SetNeedRecompile(true);
    NeedFullRepaint = LongBoolTrue;
    RepaintPatch();
    TControlServices& svc = ControlServices();
    // An open settings panel for this module was built from the old control, so it is opened
    // again.
    if (svc.SettingsPanelShows && svc.SettingsPanelShows(this))
        TryEditSettings("", true, true, true, true, false);
}

void TpgUser::RepaintPatch() {
    if (TuModuleOwner* o = Patch())
        if (TuControlBase* c = o->PatchControl()) c->uFullPaint();
}

// AText must be a null-terminated buffer that stays alive while bound. Its first text sets the
// capacity: "hello" gives 6 bytes, so later texts can have at most 5. The returned pointer leads
// into FLibraryStrings and ends with ForgetLibraryStrings.
std::string* TpgUser::BindLibraryString(char* AText) {
    const std::string v = AText;
    FLibraryStrings.push_back({AText, v.size() + 1, v, v});
    return &FLibraryStrings.back().Value;
}

// Writes only texts that changed since the last copy, so buffers the user did not touch are left
// alone.
void TpgUser::CopyStringsToLibrary() {
    for (TLibraryString& s : FLibraryStrings) {
        if (s.Value == s.Last) continue;
        // Leaves one byte for the terminator. With a capacity of 6, "abcdé" takes 6 bytes in
        // UTF-8, so n starts at 5; byte 5 is the second half of "é", n drops to 4 and "abcd" is
        // copied.
        size_t n = std::min(s.Value.size(), s.Capacity - 1);
        // Never half a character.
        while (n > 0 && n < s.Value.size() && (static_cast<unsigned char>(s.Value[n]) & 0xC0) == 0x80)
            --n;
        // The stored value is shortened too, so the setting shows what the library received and
        // Last matches it on the next pass.
        s.Value.resize(n);
        std::copy(s.Value.begin(), s.Value.end(), s.Target);
        s.Target[n] = 0;
        s.Last = s.Value;
    }
}

void TpgUser::ForgetLibraryStrings() {
    FLibraryStrings.clear();
}

// Creation needs the finished object, because virtual calls from a base constructor would not
// reach TpgUser's overrides. The module is returned even when creation failed, so the caller must
// look at resultat and not test for null.
TpgUser* NewUserModule(TuComponent* AOwner, float L, float T, const std::string& FName, bool& resultat,
                       const std::string& OptionalString1, const std::string& OptionalString2, int32_t QIdx1,
                       int32_t QIdx2) {
    resultat = false;
    auto* m = new TpgUser(AOwner, L, T, FName, OptionalString1, OptionalString2, QIdx1, QIdx2);
    m->CreateModule();
    m->FinishCreation();
    resultat = m->Created();
    return m;
}

} // namespace tarvo

// ---- Persistence ----

namespace tarvo {

void TpgUser::SaveData(TuMemIniFile& AIniFile, const std::string& nam) {
    FLibrary->Guarded("SaveData", [&] {
        TuVideoJobModule::SaveData(AIniFile, nam);
        FLibrary->SaveChunk(AIniFile, nam, false);
    });
}

// The order matters: the base class reads the saved values, the strings go to the library, and
// only then is the chunk read, so the library has its texts when the chunk arrives. Off the main
// thread ReadChunk may post the hand-over instead of doing it here.
void TpgUser::LoadData(TuMemIniFile& AIniFile, const std::string& nam) {
    TraceLog("LoadData User Module : " + GetDebugName(), false);
    TuVideoJobModule::LoadData(AIniFile, nam);
    CopyStringsToLibrary();
    FLibrary->ReadChunk(AIniFile, nam);
}

// A module with a panel is filed under the panel's id, otherwise under its own. Saving and loading
// both go through here and so agree on the section.
std::string TpgUser::PresetSection(const std::string& context) const {
    return context + (panCtrl ? panCtrl->PresetUIDStr : PresetUIDStr);
}

// Keys follow the slot number and skipped slots still count: if slot 1 of three is empty, V0 and
// V2 are written.
void TpgUser::SavePreset(TuMemIniFile& AIniFile, const std::string& context, int32_t AScope) {
    TuVideoJobModule::SavePreset(AIniFile, context, AScope);
    const std::string S = PresetSection(context);
    for (size_t i = 0; i < TabParams.size(); ++i)
        if (TuFader* c = TabParams[i]; c && c->SavedInPreset)
            AIniFile.WriteFloat(S, "V" + std::to_string(i), c->EVT->GetValue());
    FLibrary->SaveChunk(AIniFile, S, true);
}

void TpgUser::LoadPreset(TuMemIniFile& AIniFile, const std::string& context, float AFadeTime, int32_t AScope,
                         int32_t AShape) {
    TuVideoJobModule::LoadPreset(AIniFile, context, AFadeTime, AScope, AShape);
    const std::string S = PresetSection(context);
    for (size_t i = 0; i < TabParams.size(); ++i) {
        TuFader* c = TabParams[i];
        if (!c || !c->SavedInPreset) continue;
        // A missing key falls back to the control's current value, so a preset saved before the
        // parameter existed leaves it where it is.
        const float v =
            static_cast<float>(AIniFile.ReadFloat(S, "V" + std::to_string(i), c->EVT->GetValue()));
        c->SetValuePresetFade(v, AFadeTime, AShape, FadePresets);
    }
    // Comes after the control values, but with an async handler the chunk is only queued here and
    // reaches the library separately.
    FLibrary->ReadPresetChunk(AIniFile, S);
}

} // namespace tarvo
