// The shader module: controls, messages, compilation, the ISF inlets, the
// paint step and saving. The panel is in pgVideoGLShaderPanel.cpp, files and
// the editor in pgVideoGLShaderFiles.cpp.
#include "modules/video/pgVideoGLShader.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <sys/time.h>

#include "controls/standard/uButton.h"
#include "controls/standard/uFader.h"
#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "core/base/uBasicUtils.h"
#include "core/base/uStringsUtils.h"
#include "core/files/uFiles.h"
#include "core/ini/uMemIniFile.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uMix.h"
#include "engine/modules/uModuleServices.h"
#include "engine/modules/uVideoJobModule.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "modules/video/pgVideo.h"
#include "modules/video/uShaderEditor.h"
#include "platform/sharedframes/uSharedFramesDefs.h"
#include "primitives/TuFrame.h"
#include "primitives/uFramePool.h"
#include "primitives/uPixelOps.h"

namespace tarvo {

namespace {

constexpr double ShaderLeaseMs = 600.0;

// The list is never deleted, so a module destroyed while static objects are being torn down can
// still take itself off it.
std::vector<TpgVideo_OpenGL_Shader*>& ShaderList() {
    static auto* list = new std::vector<TpgVideo_OpenGL_Shader*>();
    return *list;
}

// As a string list hands its text back: every line ended by a line feed.
std::string NormaliseLines(const std::string& S) {
    std::string out;
    out.reserve(S.size() + 1);
    for (size_t i = 0; i < S.size(); ++i) {
        const char c = S[i];
        if (c == '\r') {
            out += '\n';
            // A carriage return followed by a line feed counts as one line end, and so does a lone
            // one: "a\r\nb" becomes "a\nb\n". Empty text stays empty.
            if (i + 1 < S.size() && S[i + 1] == '\n') ++i;
        } else {
            out += c;
        }
    }
    if (!out.empty() && out.back() != '\n') out += '\n';
    return out;
}

// Counts line feeds, so the text has to go through NormaliseLines first: without the closing line
// feed the last line would be missed.
int32_t CountLines(const std::string& S) {
    return int32_t(std::count(S.begin(), S.end(), '\n'));
}

int32_t IntValue(const TuFader* F) {
    return F ? VideoRound(F->EVT->GetValue()) : 0;
}

} // namespace

const std::vector<TpgVideo_OpenGL_Shader*>& ShaderModules() {
    return ShaderList();
}

void UpdateAllShaderGLPanels() {
    for (TpgVideo_OpenGL_Shader* m : ShaderList())
        m->UpdateGLPanel();
}

TpgVideo_OpenGL_Shader::TpgVideo_OpenGL_Shader(TuComponent* AOwner, float L, float T, int32_t QIdx1,
                                               int32_t QIdx2, bool AIsAbstractModule)
    : TuModuleWithCtrl(AOwner, L, T, QIdx1, QIdx2, AIsAbstractModule) {}

TpgVideo_OpenGL_Shader::~TpgVideo_OpenGL_Shader() {
    try {
        // An exception leaving a destructor would end the program, so a failure to hide the editor
        // is dropped.
        if (Form) Form->Hide();
    } catch (...) {
    }
    Form.reset();
    auto& list = ShaderList();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void TpgVideo_OpenGL_Shader::CreateControls() {
    // A module joins the list here and not in the constructor. One whose controls were not created
    // is unknown to ShaderModules, and the removal in the destructor then finds nothing.
    ShaderList().push_back(this);
    CreateOnOff();
    processTime = TuFader::CreateFloatValue(this, "process time", 0, 0, "ms", "%.1f");
    processTime->SetMinMax(0, 1000);
    processTime->EVT->MinMaxNoLimit = LongBoolTrue;
    processTime->SetEditEnabled(false);
    processTime->DontNeedSave = LongBoolTrue;
    registerControl(processTime, false, true, false);
    videoOut = TuFader::CreateBitMapFader(this, "video out", 0, 0);
    registerControl(videoOut, false, true, true);
    SpeedFader = TuFader::CreateFloatSlider(this, "speed", 0, 0, "x", "%.3f");
    SpeedFader->SetMinMax(0, 10);
    SpeedFader->LogScale = lsLog;
    SpeedFader->DefaultValue = 1;
    SpeedFader->SetValueNoCallBack(1);
    SpeedFader->EVT->MinMaxNoLimit = LongBoolTrue;
    registerControl(SpeedFader, true, false, true);
    // The id -1 has no branch in CallBack: the speed needs no reaction, since Render reads the
    // fader at each paint. A change affects the time from then on and does not make the clock
    // jump.
    SpeedFader->CallBackID = -1;
    SetSeparator(videoOut, true, "");
    SetSeparator(SpeedFader, true, "speed control");
    resetStartTime = TuButton::CreateButton(this, "restart", 0, 0, false);
    registerControl(resetStartTime, true, false, true);
    resetStartTime->CallBackID = ShaderRestartId;
    outWFader = TuFader::CreateIntValue(this, "render width", 0, 0, "pix");
    outWFader->SetMinMax(40, 4096);
    outWFader->DefaultValue = 1280;
    outWFader->SetValueNoCallBack(1280);
    registerControl(outWFader, true, true, false);
    outWFader->CallBackID = ShaderRenderSizeId;
    SetSeparator(outWFader, true, "size");
    outHFader = TuFader::CreateIntValue(this, "render height", 0, 0, "pix");
    outHFader->SetMinMax(40, 2160);
    outHFader->DefaultValue = 720;
    outHFader->SetValueNoCallBack(720);
    registerControl(outHFader, true, true, false);
    outHFader->CallBackID = ShaderRenderSizeId;
    openShaderEditor = TuButton::CreateButton(this, "open shader editor", 0, 0, false);
    registerControl(openShaderEditor, true, false, true);
    openShaderEditor->CallBackID = ShaderOpenEditorId;
    SetSeparator(openShaderEditor, true, "");
    FileName = TuFader::CreateFileName(this, "file name", "fs", "", 0, 0, "");
    registerControl(FileName, true, false, true);
    FileName->CallBackID = ShaderFileNameId;
    FileName->DontNeedSave = LongBoolTrue;

    FModuleBackColor = Palette(static_cast<TColorSet>(VideoModuleColorIndex));
    SetBackColor(FModuleBackColor);
    DontNeedProcess = true;
    HasSaveInPresetOptions = false;
    SavedInPreset = false;

    float L = 2, T = 0;
    if (TuModuleOwner* patch = Patch()) {
        L = patch->GetControlPanelBestXPos();
        T = patch->GetControlPanelBestYPos();
    }
    auto* panel = new TuOpenGLShaderPanel(this, L, T, 14, 14);
    panel->FModuleParent = this;
    panCtrl = panel;
    // The view paints, and so renders, only inside a window: the panel lives
    // in the main window's top header wherever the module's patch is shown.
    panel->SetCanShow(false);
    if (TuControlBase* header = ModuleServices().TopHeader ? ModuleServices().TopHeader() : nullptr) {
        panel->SetParent(header);
        panel->ChangeOwner(header);
    }
    panel->SetCanShow(true);
    panel->SetVisible(true);

    // The ISF part is not loaded here: TestContainsISF writes it from the fragment's header at
    // each compile.
    for (int32_t t : {stVertex, stFragment, stHeader})
        sources[size_t(t)] = ReadShaderTemplate(t);
    startTime = lastProcessTime = GetElapsedMs();
    // Compiling is left to Render, because GL calls need the context that is current during the
    // paint.
    needCompile = true;
}

void TpgVideo_OpenGL_Shader::CreateSettings() {
    TuModuleWithCtrl::CreateSettings();
    // The panel drives the rendering: it is not hidden from the settings.
    DeleteSettingLine("is visible");
}

void TpgVideo_OpenGL_Shader::ForgetControl(const TuFader* AControl) {
    isfParams.erase(std::remove(isfParams.begin(), isfParams.end(), AControl), isfParams.end());
    TuModuleWithCtrl::ForgetControl(AControl);
}

void TpgVideo_OpenGL_Shader::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    // A message with LParam set goes to the base class, even if its WParam matches one of the ids
    // below.
    if (LParam != 0) {
        TuModule::CallBack(Sender, Msg, WParam, LParam);
        return;
    }
    if (WParam == ShaderRestartId) {
        doResetStartTime();
    } else if (WParam == ShaderRenderSizeId) {
        // The render texture and the frame size are fixed by CompileShaders, so a new size takes
        // effect through a recompile at the next paint.
        needCompile = true;
    } else if (WParam == ShaderFileNameId) {
        if (FileName) LoadFile(stFragment, ModuleShaderFilePath(*this, FileName->EVT->GetText()));
    } else if (WParam == ShaderOpenEditorId) {
        ShowHideShaderSource();
    } else if (WParam >= ISFEventIdFirst && WParam < ISFEventIdFirst + ISFMaxControls) {
        const size_t i = size_t(WParam - ISFEventIdFirst);
        // The click is latched in Tag2 and passed to the shader by the next SetISFUniforms. Id
        // ISFEventIdFirst + 2 belongs to input 2; the index is tested because the inputs may have
        // been rebuilt with fewer entries.
        if (i < isfParams.size()) isfParams[i]->Tag2 = 1;
    } else {
        TuModule::CallBack(Sender, Msg, WParam, LParam);
    }
}

void TpgVideo_OpenGL_Shader::doDblClick() {
    ShowHideShaderSource();
}

// ---- Messages

void TpgVideo_OpenGL_Shader::ShowShaderMessage(int32_t ATab, int32_t ALine, const std::string& AText,
                                               int32_t AKind) {
    try {
        // Messages keeps the text of each kind. Kind 2 goes no further than that and the editor's
        // trace. Other kinds move the caret when the editor is open; when it is not, kind 1 is
        // logged as a warning and the rest as errors.
        Messages.push_back(AText);
        const bool shown = Form && Form->Visible();
        if (shown) Form->AddTraceLine(AText);
        if (AKind == 2) return;
        if (shown) {
            CaretTab = ATab, CaretLine = std::max(0, ALine - 1);
            Form->SetCaretPosition(ATab, CaretLine);
        } else if (AKind == 1) {
            TraceWarning("[Shader]/n" + AText);
        } else {
            TraceErrorModule("[Shader]", AText);
        }
    } catch (...) {
    }
}

// ---- The ISF inlets

void TpgVideo_OpenGL_Shader::TestContainsISF() {
    TuModuleOwner* owner = Patch();
    // The patch stays locked while its controls are deleted and made again. The unlock stands
    // after the catch, so a failure that derives from std::exception still reaches it.
    if (owner) owner->LockPatch();
    try {
        // A recompile keeps what the person set on the inputs that stay (same name, same kind).
        struct TKept {
            std::string Caption;
            int32_t Kind;
            float Value;
            TAlphaColor Color;
            int32_t Item;
        };
        std::vector<TKept> kept;
        for (TuFader* c : isfParams) {
            const auto* list = dynamic_cast<TuListBox*>(c);
            kept.push_back({c->GetCaption(), static_cast<int32_t>(c->Tag1), c->EVT->GetValue(),
                            c->Tag1 == isfColor ? c->EVT->GetColorValue() : TAlphaColor{},
                            list ? list->getItemIndex() : -1});
        }
        // Runs over a copy, because ForgetControl erases entries from isfParams and would upset a
        // loop over the vector itself.
        for (TuFader* c : std::vector<TuFader*>(isfParams))
            DeleteControl(c);
        isfParams.clear();
        FUniISF.clear();
        // Cleared in advance, so a shader without a header, or with the empty header {}, does not
        // inherit the declarations of the previous text.
        sources[stISF].clear();
        const TISFHeaderText header = FindISFHeader(sources[stFragment]);
        if (header.Found && header.Json != "{}") {
            const TISFParse parse = ParseISF(header.Json);
            for (const std::string& e : parse.Errors)
                TraceErrorModule(e, "");
            for (const std::string& w : parse.Warnings)
                TraceWarning("[Shader]/n" + w);
            if (!parse.Log.empty()) {
                // The parser's log is parked in LastShaderLog, where CompileShaders picks it up
                // right after this call and reports it at the line that closes the header.
                LastShaderLog().Text = parse.Log;
                LastShaderLog().ErrorLine = header.CloseLine;
            }
            MakeISFControls(parse);
            for (TuFader* c : isfParams) {
                // Both kind and caption have to match. An input that changed from float to colour
                // keeps its new default, as the old value has no meaning for it.
                const auto k = std::find_if(kept.begin(), kept.end(), [&](const TKept& AKept) {
                    return AKept.Kind == c->Tag1 && AKept.Caption == c->GetCaption();
                });
                if (k == kept.end() || c->Tag1 == isfEvent || c->Tag1 == isfImage || c->Tag1 == isfAudio) continue;
                if (c->Tag1 == isfColor)
                    c->EVT->SetColorValue(k->Color);
                else if (auto* list = dynamic_cast<TuListBox*>(c)) {
                    // The old item is restored when the new list still has it; index 4 in a list
                    // cut to three entries leaves the default in place.
                    if (k->Item >= 0 && k->Item < list->Count()) list->setItemIndex(k->Item);
                } else
                    c->SetValueNoCallBack(k->Value);
            }
            sources[stISF] = parse.Declarations;
        }
        if (auto* patch = dynamic_cast<TuPatch*>(owner)) {
            const int32_t idx = patch->findModuleIndexByModule(this);
            // The old inlets are gone, so connections are sought again by name rather than by
            // control.
            if (idx >= 0) patch->ReconnectByName(idx, true);
            patch->SetNeedRecompile(true);
        }
        NeedFullRepaint = LongBoolTrue;
        // The box shows the new inlets: its patch is drawn again.
        if (auto* shown = dynamic_cast<TuControlBase*>(owner)) shown->uFullPaint();
    } catch (const std::exception& e) {
        TraceExceptionProc("TpgVideo_OpenGL_Shader.TestContainsISF", e);
    }
    if (owner) owner->unLockPatch();
}

void TpgVideo_OpenGL_Shader::MakeISFControls(const TISFParse& AParse) {
    // The position in isfParams ties an input to its uniform, its texture and its texture unit, so
    // the order of the parsed controls has to be kept.
    for (const TISFControl& d : AParse.Controls) {
        TuFader* c = nullptr;
        const auto index = int32_t(isfParams.size());
        switch (d.Kind) {
        case isfFloat:
        // A point arrives as two neighbouring sliders; SetISFUniforms joins the first with the one
        // after it.
        case isfPoint2D:
            c = TuFader::CreateFloatSlider(this, d.Caption, 0, 0, "", "%g");
            c->SetMinMax(0, 1);
            c->EVT->MinMaxNoLimit = LongBoolTrue;
            break;
        case isfBool:
            c = TuSwitch::CreateRightLed(this, d.Caption, 0, 0);
            break;
        case isfEvent:
            c = TuButton::CreateButton(this, d.Caption, 0, 0, false);
            break;
        case isfColor:
            c = TuFader::CreateColorFader(this, d.Caption, 0, 0);
            break;
        case isfLong:
            c = TuListBox::CreateComboBox(this, d.Caption, 0, 0, "");
            break;
        case isfImage:
            c = TuFader::CreateBitMapFader(this, d.Caption, 0, 0);
            break;
        case isfAudio:
            c = TuFader::CreateArrayValue(this, d.Caption, 0, 0, "", "%g");
            c->AllowZeroLenAsInput = LongBoolTrue;
            c->EVT->MinMaxNoLimit = LongBoolTrue;
            break;
        }
        c->Tag1 = d.Kind;
        if (d.Kind == isfColor) {
            if (d.HasDefault) {
                c->DefaultValueAsColor = d.Color;
                c->EVT->SetColorValue(d.Color);
            }
        } else if (auto* list = dynamic_cast<TuListBox*>(c)) {
            // The items come first, as the index set below refers to them. Without a default the
            // first item is chosen.
            if (!d.Items.empty()) list->SetCommaText(d.Items);
            list->DefaultValue = float(d.HasDefault ? d.DefaultIndex : 0);
            list->setItemIndex(d.HasDefault ? d.DefaultIndex : 0);
        } else if (d.HasDefault) {
            c->DefaultValue = float(d.Default);
            c->SetValueNoCallBack(float(d.Default));
        }
        if (d.HasMin) c->SetMinValue(float(d.Min));
        if (d.HasMax) c->SetMaxValue(float(d.Max));
        isfParams.push_back(c);
        registerControl(c, true, false, true);
        // An event needs the callback to catch a click between two paints. The other kinds are
        // read at each paint and get no id of their own.
        c->CallBackID = d.Kind == isfEvent ? ISFEventIdFirst + index : -1;
    }
    if (!isfParams.empty()) SetSeparator(isfParams.front(), true, "ISF parameters");
    FUniISF.assign(isfParams.size(), TGLUniform{});
}

// ---- Compilation

void TpgVideo_OpenGL_Shader::Clear() {
    try {
        // Also after a set-up that failed half way: a handle never made is 0 and deletes nothing.
        FProgram.Delete();
        FFramebuffer.Delete();
        FFrameTexture.Delete();
        FVertexPosition.Delete();
        FVertexSurfacepos.Delete();
        for (TGLTexture& t : FInVideoTexture)
            t.Delete();
        for (TGLTexture& t : FInAudioTexture)
            t.Delete();
        FInVideoTexture.clear();
        FInAudioTexture.clear();
    } catch (...) {
    }
}

void TpgVideo_OpenGL_Shader::RenderSize(int32_t& W, int32_t& H) const {
    // The clamp repeats the faders' limits, and a missing fader counts as 0 and gives 40. GL's own
    // limit comes last: 4096 with a limit of 2048 gives 2048. A limit of 0 or less is ignored.
    W = std::clamp(IntValue(outWFader), 40, 4096);
    H = std::clamp(IntValue(outHFader), 40, 2160);
    if (const int32_t limit = gl::MaxTextureSize(); limit > 0) {
        W = std::min(W, limit);
        H = std::min(H, limit);
    }
}

void TpgVideo_OpenGL_Shader::CompileShaders() {
    try {
        Clear();
        compiled = false;
        // Lowered before the work, so a shader that fails is not compiled again at each paint; it
        // waits for the next request. The compiled flag goes up after the whole set-up has
        // succeeded.
        needCompile = false;
        Messages.clear();
        if (Form && Form->Visible()) Form->ClearTrace();
        ClearLastShaderLog();
        // Has to come before the fragment text is put together: it fills sources[stISF] and the
        // list of inputs whose uniforms are looked up below.
        TestContainsISF();
        if (!LastShaderLog().Text.empty())
            ShowShaderMessage(stFragment, LastShaderLog().ErrorLine, LastShaderLog().Text, 0);
        ClearLastShaderLog();

        SetShaderLineOffset(0);
        TGLShader vs, fs;
        vs.New(TGLShaderKind::Vertex, NormaliseLines(sources[stVertex]));
        if (!vs.Compile()) {
            ShowShaderMessage(stVertex, LastShaderLog().ErrorLine, LastShaderLog().Text, 0);
            vs.Delete();
            return;
        }
        // What stands in front of the user's fragment text: its lines come off the log's numbers.
        std::string front = NormaliseLines(
            ReplaceAllText(sources[stHeader], "[[PLATFORM]]", "PLATFORM_MACOSX") + sources[stISF]);
        // NormaliseLines has closed the front with a line feed, so the user's text starts on a
        // line of its own and the count below is exact.
        std::string text = front + sources[stFragment];
        text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
        text = NormaliseLines(text);
        SetShaderLineOffset(CountLines(front));
        fs.New(TGLShaderKind::Fragment, text);
        ClearLastShaderLog();
        if (!fs.Compile()) {
            ShowShaderMessage(stFragment, LastShaderLog().ErrorLine, LastShaderLog().Text, 0);
            vs.Delete();
            fs.Delete();
            SetShaderLineOffset(0);
            return;
        }
        SetShaderLineOffset(0);
        try {
            CurrentFrameCount = 0;
            FProgram.New(vs, fs);
            FProgram.Link();
            FProgram.Use();
            static const float positions[] = {-1, -1, 0, -1, 1, 0, 1, -1, 0, 1, 1, 0};
            // Four corners of a triangle strip that covers the whole clip area, three numbers
            // each. GL ties an attribute to the buffer bound when it is configured, so each buffer
            // is made directly before its attribute.
            FVertexPosition.New(positions, 12);
            TGLVertexAttrib(FProgram.AttribLocation("position")).SetConfig(3);
            static const float surface[] = {-1, -1, -1, 1, 1, -1, 1, 1};
            FVertexSurfacepos.New(surface, 8);
            TGLVertexAttrib(FProgram.AttribLocation("surfacePosAttrib")).SetConfig(2);
            FUniTime.Init(FProgram, "time");
            FUniDate.Init(FProgram, "date");
            FUniMouse.Init(FProgram, "mouse");
            FUniMouseDown.Init(FProgram, "mousedown");
            FUniResolution.Init(FProgram, "resolution");
            FUniFrame.Init(FProgram, "frame");
            FUniTimeDelta.Init(FProgram, "timedelta");
            FUniBackBuffer.Init(FProgram, "backbuffer");
            FUniSurfaceSize.Init(FProgram, "surfaceSize");
            FUniISF.assign(isfParams.size(), TGLUniform{});
            for (size_t i = 0; i < isfParams.size(); ++i) {
                std::string name = isfParams[i]->GetCaption();
                // The slider "pos-X" stands for the uniform "pos", which takes both coordinates.
                if (isfParams[i]->Tag1 == isfPoint2D) name = ReplaceAllText(name, "-X", "");
                FUniISF[i].Init(FProgram, name);
            }
            // The framebuffer the view paints into is noted here and bound again below, since
            // setting up the module's own changes the binding.
            const uint32_t preview = TGLFramebuffer::Current();
            int32_t w, h;
            RenderSize(w, h);
            FFrameW = w, FFrameH = h;
            FFrameTexture.New();
            FFrameTexture.UploadRGBA(w, h, nullptr);
            FFrameTexture.SetFilters(TGLTextureFilter::Linear, TGLTextureFilter::Linear);
            FFramebuffer.New();
            FFramebuffer.AttachColor(FFrameTexture);
            TGLFramebuffer::BindHandle(preview);
            FInVideoTexture.assign(isfParams.size(), TGLTexture{});
            FInAudioTexture.assign(isfParams.size(), TGLTexture{});
            for (size_t i = 0; i < isfParams.size(); ++i) {
                const intptr_t kind = isfParams[i]->Tag1;
                if (kind == isfImage) {
                    TGLTexture& t = FInVideoTexture[i];
                    t.New();
                    t.UploadRGBA(w, h, nullptr);
                    // The minifying filter reads mipmaps, and GL treats a texture without them as
                    // incomplete, so they are built again after an upload.
                    t.GenerateMipmap();
                    t.SetFilters(TGLTextureFilter::NearestMipmapNearest, TGLTextureFilter::Linear);
                } else if (kind == isfAudio) {
                    TGLTexture& t = FInAudioTexture[i];
                    const float zero = 0;
                    t.New();
                    t.UploadAlphaFloat(1, 1, &zero);
                    t.GenerateMipmap();
                    t.SetFilters(TGLTextureFilter::NearestMipmapNearest, TGLTextureFilter::Linear);
                    t.SetRepeat();
                }
            }
            gl::DisableDepthTest();
            compiled = true;
            ShowShaderMessage(stFragment, 0, tarvo::Translate("trace_compile_ok"), 2);
        } catch (...) {
        }
        // A linked program no longer needs its shader objects, so they are deleted on success and
        // after an exception alike.
        vs.Delete();
        fs.Delete();
        // A driver may leave text here even for a shader that works, so it is reported as kind 1,
        // a warning. The catch above drops the exception itself, and what it left in the log is
        // reported here too.
        if (!LastShaderLog().Text.empty())
            ShowShaderMessage(stFragment, LastShaderLog().ErrorLine, LastShaderLog().Text, 1);
    } catch (const std::exception& e) {
        TraceExceptionProc("TpgVideo_OpenGL_Shader.CompileShaders", e);
    }
}

// ---- Rendering

void TpgVideo_OpenGL_Shader::doResetStartTime() {
    // Shader time is a sum of the steps Render adds, not a difference to the start, so the sum has
    // to be cleared along with the clocks.
    startTime = lastProcessTime = GetElapsedMs();
    currentTime = 0;
    CurrentFrameCount = 0;
}

void TpgVideo_OpenGL_Shader::ClearOut() {
    if (IsDestroyed()) return;
    if (videoOut) {
        TPatchLock lock(*this);
        videoOut->EVT->SetBitmapPointer(nullptr);
    }
    // A module that stops drawing starts again later at time 0 and frame 1, so its first picture
    // uses black image inputs.
    doResetStartTime();
    OutFrame = nullptr;
    OutFrameToFlip = nullptr;
}

bool TpgVideo_OpenGL_Shader::PanelShown() const {
    // The panel was handed to the main window's header as its owner, so the pointer is tested with
    // IsLive before it is used.
    return IsLive(panCtrl) && panCtrl->GetVisible();
}

// Runs after FProgram.Use, as the values go to the program in use. FUniISF and isfParams are
// walked side by side, and the shorter one ends the loop.
void TpgVideo_OpenGL_Shader::SetISFUniforms() {
    TuFramePoolNew* pool = LeasingFramePool();
    const int32_t limit = gl::MaxTextureSize();
    for (size_t i = 0; i < FUniISF.size() && i < isfParams.size(); ++i) {
        TuFader* c = isfParams[i];
        const TGLUniform& u = FUniISF[i];
        switch (c->Tag1) {
        case isfFloat:
            u.SetValue(c->EVT->GetValue());
            break;
        case isfBool:
        case isfLong:
            if (auto* list = dynamic_cast<TuListBox*>(c))
                u.SetValue(list->getItemIndex());
            else
                u.SetValue(VideoRound(c->EVT->GetValue()));
            break;
        case isfEvent:
            // A click lasts for one call: the shader sees 1 in this paint and 0 in the next, and
            // several clicks between two paints count as one.
            u.SetValue(c->Tag2 == 1 ? 1.0f : 0.0f);
            c->Tag2 = 0;
            break;
        case isfColor: {
            const TAlphaColor col = c->EVT->GetColorValue();
            // The colour packs alpha, red, green and blue from the top byte down, and the shader
            // takes red first: 0xFF804000 becomes about 0.50, 0.25, 0 and 1.
            u.SetValue(float((col >> 16) & 0xFF) / 255.0f, float((col >> 8) & 0xFF) / 255.0f,
                       float(col & 0xFF) / 255.0f, float(col >> 24) / 255.0f);
            break;
        }
        case isfImage: {
            inFrame = nullptr;
            if (!pool) break;
            // The reference is copied under the patch lock, which the block
            // holds while it moves events along the wires.
            const void* ref = nullptr;
            float stamp = 0;
            {
                TPatchLock lock(*this);
                // The reference starts in cell 0 and its stamp is in cell 2, so an inlet with
                // fewer than three cells has no frame.
                if (c->EVT->Flen >= 3) {
                    ref = GetEVTPointerAt(*c->EVT, 0);
                    stamp = c->EVT->Pvalue[2];
                }
            }
            // Another module's frame, held while it is uploaded.
            TFrameHolds held(*pool);
            inFrame = held.FromReference(this, ref, stamp);
            if (!inFrame || !u.Exists() || i >= FInVideoTexture.size()) break;
            TGLTexture& t = FInVideoTexture[i];
            // Unit 0 is kept for the back buffer, so input 0 uses unit 1 and input 3 uses unit 4.
            t.BindToTextureUnit(int32_t(i) + 1);
            if (CurrentFrameCount == 1) {
                // The first paint shows black; the input is another module's frame and stays as it is.
                static const uint8_t black[4] = {0, 0, 0, 255};
                t.UploadRGBA(1, 1, black);
            } else if (inFrame->Width() >= 1 && inFrame->Height() >= 1 && inFrame->Width() <= limit &&
                       inFrame->Height() <= limit) {
                // GL counts texture rows from the bottom, as it reads the picture back: the
                // frame's last row goes first, so a shader sees its input upright.
                const int32_t iw = inFrame->Width(), ih = inFrame->Height();
                // The row buffer is kept between paints and made again when the input's size
                // changes. A frame beyond GL's limit does not get here, and the texture then keeps
                // its last content.
                if (!FUploadRows || FUploadRows->Width() != iw || FUploadRows->Height() != ih)
                    FUploadRows = std::make_unique<TuFrame>(this, iw, ih);
                if (FUploadRows->GetData()) {
                    FlipFrameVertical(inFrame, FUploadRows.get());
                    t.UploadRGBA(iw, ih, FUploadRows->GetData());
                }
            }
            t.GenerateMipmap();
            break;
        }
        case isfPoint2D:
            // Takes two entries at once: with a point at 4 and 5, uniform 4 gets both values and
            // the loop goes on with 6.
            if (i + 1 < isfParams.size()) u.SetValue(c->EVT->GetValue(), isfParams[i + 1]->EVT->GetValue());
            ++i;
            break;
        case isfAudio: {
            if (!u.Exists() || i >= FInAudioTexture.size()) break;
            TGLTexture& t = FInAudioTexture[i];
            t.BindToTextureUnit(int32_t(i) + 1);
            const TEVT& e = *c->EVT;
            // The array becomes a texture one row high, so its length is cut to GL's size limit.
            // If that limit is reported as 0, one value still gets through.
            const int32_t n = std::min(std::max(0, e.Flen), std::max(1, limit));
            const float zero = 0;
            if (n > 0)
                t.UploadAlphaFloat(n, 1, e.Pvalue);
            else
                t.UploadAlphaFloat(1, 1, &zero);
            t.GenerateMipmap();
            break;
        }
        default:
            u.SetValue(c->EVT->GetValue());
        }
    }
}

void TpgVideo_OpenGL_Shader::Render(int32_t APreviewW, int32_t APreviewH) {
    try {
        const double t0 = GetElapsedMs();
        timeval tv{};
        gettimeofday(&tv, nullptr);
        std::tm local{};
        const time_t secs = tv.tv_sec;
        localtime_r(&secs, &local);
        if (needCompile) {
            // The old picture is taken off the outlet and the clock reset before compiling, so
            // nothing of the previous shader is left there if the new one fails.
            ClearOut();
            CompileShaders();
        }
        // While the shader is invalid or the panel hidden, each paint ends here, so the outlet is
        // empty rather than frozen on the last picture.
        if (!compiled || !PanelShown()) {
            ClearOut();
            return;
        }
        const double now = GetElapsedMs();
        // Seconds scaled by the speed: 40 ms at speed 2 advances the shader by 0.08. Speed 0
        // freezes the time while the frame counter goes on.
        deltaTime = (SpeedFader ? SpeedFader->EVT->GetValue() : 1.0f) * (now - lastProcessTime) / 1000.0;
        lastProcessTime = now;
        ++CurrentFrameCount;
        const int32_t w = FFrameW, h = FFrameH;
        const uint32_t preview = TGLFramebuffer::Current();

        FProgram.Use();
        FUniFrame.SetValue(CurrentFrameCount);
        // The month counts from 1, and the last value is the seconds since midnight with
        // milliseconds: 01:01:01.5 gives 3661.5.
        FUniDate.SetValue(float(local.tm_year + 1900), float(local.tm_mon + 1), float(local.tm_mday),
                          float(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) +
                              float(tv.tv_usec / 1000) / 1000.0f);
        FUniTime.SetValue(float(currentTime));
        FUniTimeDelta.SetValue(float(deltaTime));
        if (TSharedMouse* mouse = SharedFrames().MouseIfOpen()) {
            bool down = false;
            mouse->Read(FMouseX, FMouseY, down);
            FMouseDown = down ? 1.0f : 0.0f;
            FUniMouse.SetValue(FMouseX, 1.0f - FMouseY);
            FUniMouseDown.SetValue(FMouseDown);
        }
        FUniResolution.SetValue(float(w), float(h));
        FUniSurfaceSize.SetValue(float(w), float(h));
        SetISFUniforms();

        // The picture of the previous draw goes out: the outlet runs one paint behind the preview.
        FFramebuffer.Bind();
        if (TuFramePoolNew* pool = LeasingFramePool()) {
            // The rows as GL gives them (bottom first) go to a frame of the module's own,
            // reused at every paint: only the frame sent is leased.
            if (!FReadBack || FReadBack->Width() != w || FReadBack->Height() != h)
                FReadBack = std::make_unique<TuFrame>(this, w, h);
            OutFrameToFlip = FReadBack->GetData() ? FReadBack.get() : nullptr;
            // Has to come before the draw below, which overwrites the picture being read.
            if (OutFrameToFlip) gl::ReadPixelsRGBA(w, h, OutFrameToFlip->GetData());
            OutFrame = pool->getNewFrame(this, w, h, ShaderLeaseMs);
            if (OutFrame && OutFrameToFlip) {
                OutFrame->Dimmer = GetGridFadeCoeff(gfmAll);
                FlipFrameVertical(OutFrameToFlip, OutFrame);
                // The lock is taken after the rows are copied, so the patch waits for the pointer
                // alone.
                TPatchLock lock(*this);
                videoOut->EVT->SetBitmapPointer(OutFrame);
            }
        }

        if (FUniBackBuffer.Exists()) {
            FFrameTexture.BindToTextureUnit(0);
            FUniBackBuffer.SetValue(int32_t(0));
        }
        for (size_t i = 0; i < FUniISF.size() && i < isfParams.size(); ++i) {
            if (!FUniISF[i].Exists()) continue;
            const intptr_t kind = isfParams[i]->Tag1;
            if ((kind != isfImage && kind != isfAudio) || i >= FInVideoTexture.size()) continue;
            (kind == isfImage ? FInVideoTexture[i] : FInAudioTexture[i]).BindToTextureUnit(int32_t(i) + 1);
            // A sampler uniform takes the number of a texture unit, not of a texture, so it has to
            // match the unit bound in the line above.
            FUniISF[i].SetValue(int32_t(i) + 1);
        }
        gl::Viewport(0, 0, w, h);
        gl::DrawTriangleStrip(0, 4);

        // The second draw shows the same moment in the panel at the panel's size. The shader thus
        // runs twice per paint, and both size uniforms have to change with the viewport.
        FUniResolution.SetValue(float(APreviewW), float(APreviewH));
        FUniSurfaceSize.SetValue(float(APreviewW), float(APreviewH));
        TGLFramebuffer::BindHandle(preview);
        gl::Viewport(0, 0, APreviewW, APreviewH);
        gl::DrawTriangleStrip(0, 4);
        // Advanced after both draws, so that they share one time and the first paint shows time 0.
        currentTime += deltaTime;
        // A running average steadies the display: 10 ms before and 20 ms now gives 0.97 * 10 +
        // 0.03 * 20 = 10.3.
        if (processTime)
            processTime->SetValueNoCallBack(
                float(0.97 * processTime->EVT->GetValue() + 0.03 * (GetElapsedMs() - t0)));
    } catch (...) {
    }
}

// ---- Saving

void TpgVideo_OpenGL_Shader::SaveData(TuMemIniFile& AIniFile, const std::string& nam) {
    // Fetches the text from the editor first, so that what is saved includes the current edits.
    // The ISF declarations are left out, since a compile makes them again.
    GetSourceFromEditor();
    AIniFile.WriteString(nam, "VERTEX", sources[stVertex]);
    AIniFile.WriteString(nam, "FRAGMENT", sources[stFragment]);
    AIniFile.WriteString(nam, "HEADER", sources[stHeader]);
    AIniFile.WriteString(nam, "FNAME", FShaderFileName);
    TuModuleWithCtrl::SaveData(AIniFile, nam);
}

void TpgVideo_OpenGL_Shader::LoadData(TuMemIniFile& AIniFile, const std::string& nam) {
    TuModuleWithCtrl::LoadData(AIniFile, nam);
    try {
        sources[stVertex] = AIniFile.ReadString(nam, "VERTEX", "");
        sources[stFragment] = AIniFile.ReadString(nam, "FRAGMENT", "");
        sources[stHeader] = AIniFile.ReadString(nam, "HEADER", "");
        FShaderFileName = AIniFile.ReadString(nam, "FNAME", "");
        // An empty header part is replaced by the template; the vertex and fragment texts are
        // taken as they were saved, even when empty.
        if (sources[stHeader].empty()) sources[stHeader] = ReadShaderTemplate(stHeader);
        needCompile = true;
    } catch (const std::exception& e) {
        TraceExceptionProc("TpgVideo_OpenGL_Shader.LoadData", e);
    }
}

void VideoGLShaderKinds(std::vector<TModuleKind>& Out) {
    Out.push_back(
        MakeKind<TpgVideo_OpenGL_Shader>({687, "TpgVideo_OpenGL_Shader", "OpenGL Shader", "Video"}));
}

void RegisterVideoGLShaderType(TModuleTypeTable& Table, TModuleKind AKind) {
    // The cast moves the identity part alone out of AKind, so Create is still intact when the
    // capture moves it into the factory.
    Table.Register({std::move(static_cast<TModuleIdentity&>(AKind)),
                    [create = std::move(AKind.Create)](const TModuleCreateArgs& a) {
                        TuModule* m = create(a.Owner, a.L, a.T, a.QIdx1, a.QIdx2);
                        // Only a file the user chose (a drop on the patch), never one that a
                        // loaded patch names: that file's shader is saved in the patch itself.
                        if (auto* s = dynamic_cast<TpgVideo_OpenGL_Shader*>(m);
                            s && a.FromUI && uFileGetExt(a.FileName) == "fs")
                            s->LoadFile(stFragment, a.FileName);
                        return m;
                    }});
}

} // namespace tarvo
