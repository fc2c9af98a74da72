#include "app/mainform/uDocumentDialogs.h"

#include "core/files/uFiles.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "engine/structure/uDocumentServices.h"
#include "platform/ui/uUiDialogs.h"

namespace tarvo {

void InstallDocumentDialogs() {
    TDocumentServices& s = DocumentServices();
    s.Confirm = [](const std::string& AText) {
        return UiDialogs::MessageDlg(AText, TMsgDlgType::mtConfirmation, mbYesNo, int32_t(TMsgDlgBtn::mbNo)) ==
               mrYes;
    };
    s.OpenFile = [](std::string& AName, std::string& AFolder, const std::string& AFilter) {
        std::vector<std::string> files;
        if (!UiDialogs::OpenPanel(Translate("cmd_open"), AFolder, AName, AFilter, false, files) || files.empty())
            return false;
        AName = files.front();
        AFolder = uFileExtractDir(AName);
        return true;
    };
    s.SaveFile = [](std::string& AName, std::string& AFolder, const std::string& AFilter,
                    const std::string& ADefaultExt) {
        std::string name = AName;
        if (!UiDialogs::SavePanel(Translate("cmd_save"), AFolder, AFilter, ADefaultExt, name) || name.empty())
            return false;
        AName = name;
        AFolder = uFileExtractDir(name);
        return true;
    };
    s.SelectFolder = [](const std::string& ACaption, std::string& AFolder) {
        return UiDialogs::FolderChooser(ACaption, AFolder, AFolder);
    };
    s.InfoLine = [](const std::string& AText, int32_t) { TraceLog(AText, true); };
}

} // namespace tarvo
