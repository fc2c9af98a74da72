// TuPanel: the file the panel stands for, the information folder beside it
// and the help of the file.
#include <filesystem>
#include <system_error>

#include "controls/panels/uPanel.h"
#include "core/files/uFiles.h"
#include "core/files/uFolders.h"
#include "core/log/uTrace.h"

namespace tarvo {

namespace fs = std::filesystem;

void TuPanel::SetFileName(const std::string& AFilename) {
    FFileName = uFileNameOrTrashFolder(AFilename);
    SetCaption(uFileRemoveExt(uFileExtractName(FFileName)));
    // Restored from the trash: the caption stays, the file does not.
    if (uFileIsInTrashFolder(FFileName)) FFileName.clear();
}

std::string TuPanel::GetInfoFileName() const {
    if (FFileName.empty()) return {};
    const std::string candidate =
        uFileExtractDir(FFileName) + "/Info/" + uFileRemoveExt(uFileExtractName(FFileName)) + ".info";
    return uFileExists(candidate, true) ? candidate : std::string();
}

// Links are neither followed nor copied: an information folder carries
// plain files and folders only.
bool TuPanel::ExportInfo(const std::string& ADir) {
    const std::string info = GetInfoFileName();
    if (info.empty()) return true;
    const fs::path from = fs::path(info).parent_path();
    const fs::path to = fs::path(ADir) / "Info";
    std::error_code ec;
    if (fs::is_symlink(from, ec)) {
        TraceError("ExportInfo/n" + from.string() + "/nlink not followed", true);
        return false;
    }
    bool ok = true;
    fs::create_directories(to, ec);
    if (ec) {
        TraceError("ExportInfo/n" + to.string() + "/n" + ec.message(), true);
        return false;
    }
    fs::recursive_directory_iterator it(from, fs::directory_options::none, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const fs::path rel = fs::relative(it->path(), from, ec);
        if (ec) break;
        const fs::file_status st = it->symlink_status(ec);
        if (ec) break;
        const fs::path target = to / rel;
        std::error_code one;
        if (fs::is_symlink(st)) {
            TraceLog("ExportInfo: link left out: " + it->path().string(), false);
            continue;
        }
        if (fs::is_directory(st))
            fs::create_directories(target, one);
        else if (fs::is_regular_file(st))
            fs::copy_file(it->path(), target, fs::copy_options::overwrite_existing, one);
        if (one) {
            TraceError("ExportInfo/n" + it->path().string() + "/n" + one.message(), true);
            ok = false;
        }
    }
    if (ec) {
        TraceError("ExportInfo/n" + from.string() + "/n" + ec.message(), true);
        ok = false;
    }
    return ok;
}

void TuPanel::ShowInfo() {
    if (!FFileName.empty())
        if (const TControlServices& svc = ControlServices();
            svc.ShowFileHelp && svc.ShowFileHelp(uFileExtractName(FFileName), false))
            return;
    doHelp(false);
}

} // namespace tarvo
