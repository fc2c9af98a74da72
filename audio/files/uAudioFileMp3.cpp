// MP3 files through the lame program, and the cloud services of a sample.
//
// An MP3 is decoded once into a WAV beside it and that WAV is what loads
// afterwards. The decoder writes a temporary name that becomes the WAV only
// when lame exits with 0, so a failed or killed run leaves nothing that a
// later load would take for a good file; an MP3 newer than its WAV is decoded
// again.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "audio/files/uAudioFile.h"
#include "core/base/uBasicUtils.h"
#include "core/base/uStringsUtils.h"
#include "core/files/uFiles.h"
#include "core/files/uProcesses.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"

namespace tarvo {

namespace {

constexpr int32_t ProgressPeriodMs = 200;

bool IsExecutable(const std::string& p) {
    std::error_code ec;
    return std::filesystem::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0;
}

std::string BundleLame() {
    return TarvoSettings.ApplicationPath + "/Contents/Helpers/lame";
}

void ShowConversion(const std::string& source) {
    if (const auto& p = AudioFileServices().Progress)
        p(Translate("caption_audiofile_conversion") + " " + uFileExtractName(source));
}

TProcessTickProc Tick() {
    const auto& t = AudioFileServices().ProgressTick;
    return t ? TProcessTickProc(t) : TProcessTickProc();
}

// The WAV beside an MP3 is older than the MP3 (the MP3 was replaced).
bool OlderThan(const std::string& a, const std::string& b) {
    std::error_code e1, e2;
    const auto ta = std::filesystem::last_write_time(a, e1);
    const auto tb = std::filesystem::last_write_time(b, e2);
    return !e1 && !e2 && ta < tb;
}

// A name beside target for the file being written, hidden and unique.
std::string TemporaryBeside(const std::string& target) {
    return uFileExtractDir(target) + "/." + uFileExtractName(target) + "." + RandomString(8) + ".part";
}

bool FolderWritable(const std::string& file) {
    const std::string dir = uFileExtractDir(file);
    return ::access(dir.empty() ? "." : dir.c_str(), W_OK) == 0;
}

} // namespace

std::string LameProgramPath() {
    const std::string bundled = BundleLame();
    if (IsExecutable(bundled)) return bundled;
    const char* path = std::getenv("PATH");
    std::string list = path ? path : "";
    size_t from = 0;
    while (from <= list.size()) {
        const size_t to = std::min(list.find(':', from), list.size());
        const std::string dir = list.substr(from, to - from);
        if (!dir.empty() && dir[0] == '/' && IsExecutable(dir + "/lame")) return dir + "/lame";
        from = to + 1;
    }
    return {};
}

void TuAudioFile::TestAndConvertMp3(std::string& fname) {
    if (uFileGetExt(fname) != "mp3") return;
    TraceLog("Convert AudioFile:" + fname, false);
    const std::string target = uFileRemoveExt(fname) + ".wav";
    if (uFileExists(target) && !OlderThan(target, fname)) {
        fname = target;
        return;
    }
    ShowConversion(fname);
    const std::string lame = LameProgramPath();
    if (lame.empty()) {
        TraceObjectContextMsg(this, "DecodeMP3 command tool not found", BundleLame());
    } else if (!FolderWritable(target)) {
        TraceError(Translate("error_folder_read_only") + " : " + uFileExtractDir(target) + " (DecodeMP3 " +
                       uFileExtractName(fname) + ")",
                   true);
    } else {
        const std::string part = TemporaryBeside(target);
        const bool ok = ExecuteProcessAndWait3(this, lame, "--decode", fname, part, "DecodeMP3", ProgressPeriodMs,
                                               Tick());
        if (ok && uFileExists(part) && uFileRename(part, target)) {
            // done
        } else {
            uFileDeleteFile(part);
        }
        if (const auto& pc = AudioFileServices().ProgressPercent) pc(100);
    }
    fname = target;
}

void TuAudioFile::ConvertToMp3(std::string& fname) {
    TraceLog("Convert AudioFile:" + fname, false);
    const std::string target = uFileRemoveExt(fname) + ".mp3";
    if (uFileExists(target)) uFileDeleteFile(target);
    ShowConversion(fname);
    std::string lame = LameProgramPath();
    if (lame.empty()) lame = BundleLame(); // the launcher traces that it cannot start
    const std::string part = TemporaryBeside(target);
    if (ExecuteProcessAndWait2(this, lame, fname, part, "ConvertToMp3", ProgressPeriodMs, Tick()) &&
        uFileExists(part))
        uFileRename(part, target);
    else
        uFileDeleteFile(part);
    fname = target;
}

std::string TuAudioFile::SendToCloud() {
    // Nothing is converted or copied for a service that is not there.
    if (const auto& refused = AudioFileServices().CloudRefused)
        if (const std::string why = refused(); !why.empty()) {
            TraceWarning(why);
            return {};
        }
    std::string name = FileName;
    ConvertToMp3(name);
    if (!uFileExists(name)) return {};
    const std::string copy = TarvoSettings.TempPath + GetDateTimeStamp("", false) + "-" + RandomString(6) + ".mp3";
    if (!uFileCopy(name, copy, true)) return {};
    if (const auto& up = AudioFileServices().UploadCloudFile)
        up(copy);
    else
        TraceWarning("Cloud upload not available : " + uFileExtractName(copy));
    return copy;
}

std::string TuAudioFile::MailRefused(const std::string& AMail) {
    if (AMail.empty()) {
        const std::string why = Translate("error_invalid_mail_address");
        TraceError(why, true);
        return why;
    }
    if (const auto& refused = AudioFileServices().CloudRefused)
        if (std::string why = refused(); !why.empty()) {
            TraceWarning(why);
            return why;
        }
    return {};
}

void TuAudioFile::SendByEMail(const std::string& AMail) {
    if (!MailRefused(AMail).empty()) return;
    const std::string copy = SendToCloud();
    if (copy.empty()) return;
    if (const auto& mail = AudioFileServices().SendCloudMail)
        mail(AMail, uFileExtractName(copy));
    else
        TraceWarning("Cloud mail not available : " + AMail);
}

} // namespace tarvo
