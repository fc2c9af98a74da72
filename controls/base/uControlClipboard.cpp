// TuControlBase: copy and paste of size, design and colour between controls.
#include <exception>

#include "controls/base/uControlBase.h"
#include "core/files/uFiles.h"
#include "core/ini/uMemIniFile.h"
#include "core/ini/uSaveLoad.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"

namespace tarvo {

namespace {

// Process-wide: written by CopyControlSize, read by PasteControlSize.
float gSizeClipboardW = 0, gSizeClipboardH = 0;

// Removes one trailing slash before adding its own, so "/tmp/" and "/tmp" both give
// "/tmp/clipboard.design".
std::string TempFile(const std::string& AName) {
    std::string dir = TarvoSettings.TempPath;
    if (!dir.empty() && dir.back() == '/') dir.pop_back();
    return dir + "/" + AName;
}

const char* const DesignClipboard = "clipboard.design";
const char* const ColorClipboard = "clipboard.color";

// Writes the design tab of C into a file in the temporary folder; AType decides which kinds of
// lines go in, llAll for a design and llColor for a colour.
void CopySettings(TuControlBase& C, const std::string& AFile, const std::string& ALabel,
                  TSettingsLineType AType) {
    std::unique_ptr<TuMemIniFile> ini = InitSaveDataRewrite(TempFile(AFile), false);
    if (!ini) return;
    try {
        const int32_t t = C.GetSettingsTabNum("tab_design");
        C.SaveSettings(*ini, t, "SETTINGS", true, AType);
        C.EditSettingsCallBackProc();
        TraceToPanel(Translate("trace_snapshot_saved"), false, tmTraceOnly);
    } catch (const std::exception& e) {
        TraceExceptionObjProc(&C, "CopyControlDesign", e);
    }
    // Reached after an exception too, because the handler does not return, so the opened ini is
    // still handed over for closing.
    FinalSaveData(std::move(ini), ALabel, false);
}

// Counterpart of CopySettings: AFile and AType must match those of the copy, and the lines are
// read from the same "SETTINGS" section into the design tab.
void PasteSettings(TuControlBase& C, const std::string& AFile, TSettingsLineType AType) {
    const std::string name = TempFile(AFile);
    // No file means nothing was copied yet, which earns the user a warning rather than an error.
    if (!uFileExists(name)) {
        TraceWarning(Translate("warning_clipboard_empty"));
        return;
    }
    std::unique_ptr<TuMemIniFile> ini = InitLoadData(name, false);
    if (!ini) return;
    try {
        const int32_t t = C.GetSettingsTabNum("tab_design");
        C.LoadSettings(*ini, t, "SETTINGS", true, AType);
        C.EditSettingsCallBackProc();
        TraceToPanel(Translate("trace_snapshot_loaded"), false, tmTraceOnly);
    } catch (const std::exception& e) {
        TraceExceptionObjProc(&C, "PasteControlDesign", e);
    }
    FinalLoadData(ini, false);
}

} // namespace

void TuControlBase::CopyControlSize() {
    gSizeClipboardW = FWidth;
    gSizeClipboardH = GetHeight();
    TraceToPanel(tarvo::Translate("trace_control_size_copied"), false, tmTraceOnly);
}

void TuControlBase::PasteControlSize() {
    // Both values start at 0, so pasting before any copy ends here. The warning needs both to be
    // non-positive.
    if (!(gSizeClipboardW > 0) && !(gSizeClipboardH > 0)) {
        TraceWarning(tarvo::Translate("warning_size_clipboard_empty"));
        return;
    }
    SetWidth(gSizeClipboardW);
    SetHeight(gSizeClipboardH);
}

void TuControlBase::CopyControlDesign() {
    CopySettings(*this, DesignClipboard, "CONTROL-CLIPBOARD-DESIGN", llAll);
}

void TuControlBase::PasteControlDesign() {
    PasteSettings(*this, DesignClipboard, llAll);
}

// Colours have their own file, so copying a colour leaves a copied design available, and the
// reverse.
void TuControlBase::CopyControlColor() {
    CopySettings(*this, ColorClipboard, "CONTROL-CLIPBOARD-COLOR", llColor);
}

void TuControlBase::PasteControlColor() {
    PasteSettings(*this, ColorClipboard, llColor);
}

// The name depends on the class and suffix, not on the instance, so controls of one class share
// the file for a given suffix.
std::string TuControlBase::GetClipboardFilename(const std::string& ASuffix) const {
    return TempFile(ClassName() + ASuffix + ".tmp");
}

} // namespace tarvo
