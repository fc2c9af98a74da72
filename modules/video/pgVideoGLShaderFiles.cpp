// The shader module's texts outside the patch: the bundle's templates, shader
// files, and the editor window that edits the texts.
#include <cerrno>
#include <cstdio>
#include <fstream>

#include "core/base/uStringsUtils.h"
#include "core/files/uFiles.h"
#include "core/files/uFolders.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "modules/script/pgScriptFiles.h"
#include "modules/utility/pgTextFiles.h"
#include "modules/video/pgVideoGLShader.h"
#include "modules/video/uShaderEditor.h"

namespace tarvo {

namespace {

const char* const ShaderFilter = "Fragment Shader files (*.fs)| *.fs";

// Puts a newline after every line, the last one too, so {"a", "b"} gives "a\nb\n" and an empty
// list gives "".
std::string JoinLines(const std::vector<std::string>& ALines) {
    std::string s;
    for (const std::string& l : ALines)
        s += l + "\n";
    return s;
}

// Cuts at the last dot only: "blur.v2.fs" gives "blur.v2". A name whose only dot comes first, such
// as ".fs", is kept whole rather than becoming empty.
std::string NameWithoutExt(const std::string& APath) {
    const std::string n = uFileExtractName(APath);
    const size_t dot = n.rfind('.');
    return dot == std::string::npos || dot == 0 ? n : n.substr(0, dot);
}

std::string EditorCaption(const std::string& AFile) {
    return "[Shader] " + uFileExtractName(AFile);
}

} // namespace

std::string ShaderTemplatePath(int32_t ATab) {
    static const char* const names[] = {"Default Vertex.vs", "Default Fragment.fs", "Default Header.hs"};
    // The table has an entry for tabs 0 to 2 only; stISF (3) has no template and yields an empty
    // path.
    if (ATab < 0 || ATab > 2) return {};
    return TarvoSettings.ApplicationPath + "/Contents/Resources/Templates//Shaders/" + names[ATab];
}

std::string ReadShaderTemplate(int32_t ATab) {
    try {
        return JoinLines(ReadTextFileLines(ShaderTemplatePath(ATab), ShaderFileMaxBytes));
    } catch (const std::exception&) {
        // A template that cannot be read becomes empty text, so the exception does not reach the
        // caller.
        return {};
    }
}

std::string ModuleShaderFilePath(const TuModule& M, const std::string& AText) {
    if (AText.empty()) return {};
    const std::string path = ModuleFilePath(M, uFileRelativeToAbsolute(AText), false);
    if (path.empty()) return {};
    // The size test keeps size() - 3 from wrapping round on a path shorter than three characters.
    // Lowering the case lets "A.FS" pass as well as "a.fs".
    if (LowerCaseASCII(path.size() >= 3 ? path.substr(path.size() - 3) : path) != ".fs") {
        M.TraceErrorModule("only fragment shader files (.fs) are loaded", "file : " + AText);
        return {};
    }
    return path;
}

bool TpgVideo_OpenGL_Shader::TakesDroppedFile(const std::string& AFileName) const {
    return uFileGetExt(AFileName) == "fs";
}

bool TpgVideo_OpenGL_Shader::OpenDroppedFile(const std::string& AFileName) {
    // Consent comes first; without it, or when the file is not there, false is returned and the
    // current shader stays untouched.
    if (!ConsentToFileFolder(AFileName) || !uFileExists(AFileName)) return false;
    LoadFile(stFragment, AFileName);
    return true;
}

void TpgVideo_OpenGL_Shader::LoadFile(int32_t ATabNum, const std::string& AFileName) {
    if (ATabNum < stVertex || ATabNum > stHeader || AFileName.empty() || !uFileExists(AFileName)) return;
    try {
        // Read into a local first: if the read throws, the file name, the source and the compile
        // flag all keep their old values.
        const std::string text = JoinLines(ReadTextFileLines(AFileName, ShaderFileMaxBytes));
        FShaderFileName = AFileName;
        sources[size_t(ATabNum)] = text;
        // An open editor must get the new text too, because GetSourceFromEditor later copies its
        // tabs back over sources.
        if (Form) {
            Form->SetCaption(EditorCaption(AFileName));
            Form->SetTabText(ATabNum, text);
        }
        NeedFullRepaint = LongBoolTrue;
        // Only a request: compiling needs the GL context current, so it is left to the view's
        // paint.
        needCompile = true;
        if (IsLive(panCtrl)) panCtrl->uFullPaint();
    } catch (const std::exception& e) {
        TraceExceptionObjProcIdent(this, "LoadFile", GetCaption(), e);
    }
}

void TpgVideo_OpenGL_Shader::SaveName(int32_t ATabNum, const std::string& AFileName) {
    if (ATabNum < stVertex || ATabNum > stHeader || AFileName.empty()) return;
    try {
        FShaderFileName = AFileName;
        // With the editor open, its tab holds the newest text and is taken into sources before
        // writing; otherwise sources is written as it stands.
        if (Form) {
            Form->SetCaption(EditorCaption(AFileName));
            sources[size_t(ATabNum)] = Form->TabText(ATabNum);
        }
        // Written beside and renamed over: an old file is replaced whole or left as it was.
        const std::string temp = AFileName + ".tmp";
        {
            std::ofstream out(temp, std::ios::binary | std::ios::trunc);
            out << sources[size_t(ATabNum)];
            // Closed before the test, since buffered data may only fail to reach the disk at this
            // flush.
            out.close();
            if (!out) {
                std::remove(temp.c_str());
                return;
            }
        }
        if (std::rename(temp.c_str(), AFileName.c_str()) != 0) {
            std::remove(temp.c_str());
            return;
        }
        const size_t slash = AFileName.find_last_of("/\\");
        const std::string msg = tarvo::Translate("trace_shader_saved") + " : " +
                                (slash == std::string::npos ? AFileName : AFileName.substr(slash + 1));
        TraceLog(msg, false);
        if (ScriptFileDialogs().InfoLine) ScriptFileDialogs().InfoLine(msg, 3000);
        NeedFullRepaint = LongBoolTrue;
    } catch (...) {
    }
}

void TpgVideo_OpenGL_Shader::SaveAs(int32_t ATabNum) {
    try {
        // The dialog starts from the current file's bare name and folder; afterwards name is used
        // as the path to write.
        std::string name = NameWithoutExt(FShaderFileName);
        std::string folder = uFileExtractDir(FShaderFileName);
        if (!ScriptFileDialogs().Save || !ScriptFileDialogs().Save(name, folder, ShaderFilter, "fs")) return;
        SaveName(ATabNum, name);
    } catch (...) {
    }
}

void TpgVideo_OpenGL_Shader::Save(int32_t ATabNum) {
    try {
        // A shader never given a file name, or whose file has since disappeared, goes through the
        // dialog instead.
        if (!FShaderFileName.empty() && uFileExists(FShaderFileName))
            SaveName(ATabNum, FShaderFileName);
        else
            SaveAs(ATabNum);
    } catch (...) {
    }
}

void TpgVideo_OpenGL_Shader::Open(int32_t ATabNum) {
    std::string name, folder;
    if (!ScriptFileDialogs().Open || !ScriptFileDialogs().Open(name, folder, ShaderFilter)) return;
    // LoadFile ignores an empty name, so a dialog that leaves it empty changes nothing.
    LoadFile(ATabNum, name);
}

// ---- The editor window

void TpgVideo_OpenGL_Shader::GetSourceFromEditor() {
    if (!Form) return;
    // The ISF declarations in entry 3 have no editor tab; they are left alone here.
    for (int32_t t : {stVertex, stFragment, stHeader})
        sources[size_t(t)] = Form->TabText(t);
}

void TpgVideo_OpenGL_Shader::SetFormShaderSource() {
    if (!Form) return;
    Form->SetCaption(EditorCaption(FShaderFileName));
    // Overwrites all three tabs, so edits still only in the window must be fetched with
    // GetSourceFromEditor beforehand.
    Form->SetSource(sources[stVertex], sources[stFragment], sources[stHeader]);
}

void TpgVideo_OpenGL_Shader::CreateAndShowForm() {
    if (!Form) {
        Form = std::make_unique<TShaderEditorForm>();
        Form->ModuleParent = this;
    }
    SetFormShaderSource();
    Form->Show();
}

void TpgVideo_OpenGL_Shader::ShowHideShaderSource() {
    // Every request opens a fresh window holding the current texts.
    if (Form) {
        // Must run before the reset, which destroys the window and any text typed in it;
        // CreateAndShowForm then fills the new one from sources.
        GetSourceFromEditor();
        Form->Hide();
        Form.reset();
    }
    CreateAndShowForm();
}

} // namespace tarvo
