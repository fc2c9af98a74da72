/*
 * Converts video files by running the ffmpeg program, and reads single pictures and file details
 * through the in-process decoder. A setup command asks for a file and hands it to
 * ConvertInBackground, whose detached thread derives the target and calls the matching conversion;
 * these all meet in RunTool. RunTool reserves the target in a shared, locked set, runs the program
 * and releases the target again. An atomic counter tells how many background conversions are under
 * way. doconvertToFrames and GetVideoFileDescription start no program and work on their caller's
 * thread.
 */
#include "modules/video/uVideoTool.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <regex>
#include <set>
#include <thread>

#include "core/base/uPolicies.h"
#include "core/base/uStringsUtils.h"
#include "core/files/uFiles.h"
#include "core/files/uProcesses.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "core/services/uOpenCommand.h"
#include "engine/modules/uModuleServices.h"
#include "modules/video/uFFmpegBinding.h"
#include "modules/video/uVideoFileDecoder.h"
#include "platform/ui/uUiDialogs.h"
#include "primitives/TuFrame.h"
#include "primitives/uImageCodec.h"

namespace tarvo {

namespace {

// Targets being written now, so that two conversions never write one file.
std::mutex& TargetsLock() {
    static std::mutex m;
    return m;
}
// Touch the set only while holding TargetsLock. Being local statics, both come into being at first
// use, and the language guards that against several threads.
std::set<std::string>& Targets() {
    static std::set<std::string> s;
    return s;
}

// The names that RunTool puts at the front of its traces.
const char* ContextName(TVideoConversion AKind) {
    switch (AKind) {
    case TVideoConversion::Audio:
        return "doExtractAudioFromVideo";
    case TVideoConversion::MotionJpeg:
        return "doConvertVideoToMotionJpeg";
    case TVideoConversion::Hap:
        return "doConvertVideoToHAP";
    case TVideoConversion::Images:
        return "doConvertVideoToImage";
    }
    return "";
}

void ShowProgress(const std::string& ASource) {
    // InfoLine is optional: without a callback the conversion runs with no message.
    if (const auto& info = ModuleServices().InfoLine)
        info(tarvo::Translate("caption_videofile_conversion") + " " + uFileExtractName(ASource), 3000, 104);
}

// Blocks until the program ends. False means a missing program, a target already being written or
// a failed run.
bool RunTool(TVideoConversion AKind, const std::string& ASource, const std::string& ATarget,
             const std::string& AExt) {
    // Audio extraction announces itself before the program is looked up, the other kinds only once
    // their target is reserved.
    if (AKind == TVideoConversion::Audio) ShowProgress(ASource);
    const std::string tool = HelperProgramPath(TarvoSettings.ApplicationPath, "ffmpeg");
    if (tool.empty()) {
        TraceObjectContextMsg(nullptr, std::string(ContextName(AKind)) + " command tool not found",
                              TarvoSettings.ApplicationPath + "/Contents/Helpers/ffmpeg");
        return false;
    }
    // The key is the absolute path with its dots resolved, so "/v/a/../out.mov" and "/v/out.mov"
    // count as one target. Links are not followed.
    const std::string key = std::filesystem::absolute(ATarget).lexically_normal().string();
    {
        std::lock_guard<std::mutex> g(TargetsLock());
        // insert reports false when the key is already there, so testing and reserving are one
        // step under the lock.
        if (!Targets().insert(key).second) {
            TraceError(std::string(ContextName(AKind)) + "/nthe target is being written/n" + ATarget, false);
            return false;
        }
    }
    if (AKind != TVideoConversion::Audio) ShowProgress(ASource);
    // ffmpeg must not wait for keyboard input here. As no -y is passed either, it gives up instead
    // of asking when a single output file already exists.
    std::vector<std::string> argv{tool, "-nostdin"};
    // The random prefix is drawn for each run but only the Images arguments use it.
    const std::vector<std::string> args = VideoToolArguments(
        AKind, ASource, ATarget, int32_t(VideoPolicy.VideoConversionQuality), AExt, RandomString(5));
    argv.insert(argv.end(), args.begin(), args.end());
    // The lock is not held during the run, so conversions to other targets can go on side by side.
    const TProgramRun run = RunProgramCaptureErrors(argv, OpenCommandErrorLines);
    if (const auto& info = ModuleServices().InfoLine) info("", 0, 104);
    std::lock_guard<std::mutex> g(TargetsLock());
    Targets().erase(key);
    return run.Succeeded();
}

} // namespace

// Builds the list without touching any file. Each name is its own element, so spaces and quotes
// need no escaping.
std::vector<std::string> VideoToolArguments(TVideoConversion AKind, const std::string& ASource,
                                            const std::string& ATarget, int32_t AQuality,
                                            const std::string& AExt, const std::string& APrefix) {
    switch (AKind) {
    case TVideoConversion::Audio:
        // -vn leaves out the picture; the target's extension decides the sound format.
        return {"-i", ASource, "-vn", ATarget};
    case TVideoConversion::MotionJpeg:
        // For mjpeg a lower -q:v means better pictures and larger files.
        return {"-i", ASource, "-c:v", "mjpeg", "-q:v", std::to_string(AQuality), ATarget};
    case TVideoConversion::Hap:
        return {"-i", ASource, "-c:v", "hap", ATarget};
    case TVideoConversion::Images:
        // With folder "/v/clip-frames", prefix "Ab3xZ" and "jpg", the first picture is
        // "/v/clip-frames/Ab3xZ-0000001.jpg". PrepareFramesFolder recognises this pattern, so
        // change both together.
        return {"-i", ASource, ATarget + "/" + APrefix + "-%07d." + AExt, "-hide_banner"};
    }
    return {};
}

bool doExtractAudioFromVideo(const std::string& ASource, const std::string& ATarget) {
    return RunTool(TVideoConversion::Audio, ASource, ATarget, "");
}

bool doConvertVideoToMotionJpeg(const std::string& ASource, const std::string& ATarget) {
    return RunTool(TVideoConversion::MotionJpeg, ASource, ATarget, "");
}

bool doConvertVideoToHAP(const std::string& ASource, const std::string& ATarget) {
    return RunTool(TVideoConversion::Hap, ASource, ATarget, "");
}

// Here the reserved target is the folder: two image runs into one folder exclude each other
// although their prefixes differ.
bool doConvertVideoToImage(const std::string& ASource, const std::string& AFolder, const std::string& AExt) {
    return RunTool(TVideoConversion::Images, ASource, AFolder, AExt);
}

// The added word keeps the target apart from the source, even for an .avi turned into motion JPEG.
// For images the result is a folder: "/v/clip.mov" gives "/v/clip-frames".
std::string VideoConversionTarget(TVideoConversion AKind, const std::string& ASource) {
    switch (AKind) {
    case TVideoConversion::Audio:
        return uFileChangeExt(ASource, "audio.wav");
    case TVideoConversion::MotionJpeg:
        return uFileChangeExt(ASource, "mjpeg.avi");
    case TVideoConversion::Hap:
        return uFileChangeExt(ASource, "hap.mov");
    case TVideoConversion::Images:
        return uFileRemoveExt(ASource) + "-frames";
    }
    return "";
}

bool PrepareFramesFolder(const std::string& AFolder) {
    std::error_code ec;
    std::filesystem::create_directories(AFolder, ec);
    // The result of create_directories is not looked at; this test decides, and also catches a
    // plain file of that name.
    if (!std::filesystem::is_directory(AFolder, ec)) return false;
    // Only what the tool itself wrote before goes: a user's own files stay.
    static const std::regex own("[0-9A-Za-z]{5}-[0-9]{7}\\.[A-Za-z]+");
    // Each run has a new prefix and would not overwrite the last one's pictures, so they are
    // removed here. "Ab3xZ-0000012.jpg" goes, "holiday-0000012.jpg" stays. is_regular_file follows
    // links, hence the separate test that spares them. A file that cannot be removed does not
    // change the result.
    for (const auto& e : std::filesystem::directory_iterator(AFolder, ec))
        if (e.is_regular_file(ec) && !e.is_symlink(ec) && std::regex_match(e.path().filename().string(), own))
            std::filesystem::remove(e.path(), ec);
    return true;
}

namespace {
std::atomic<int32_t> BackgroundConversions{0};
} // namespace

int32_t RunningVideoConversions() {
    return BackgroundConversions.load();
}

void ConvertInBackground(TVideoConversion AKind, const std::string& ASource, const std::string& AExt) {
    if (ASource.empty()) return;
    // Counted before the thread starts, so the caller sees the conversion as running as soon as
    // this returns.
    ++BackgroundConversions;
    // The strings are captured by value, because the detached thread outlives the caller's
    // arguments.
    std::thread([AKind, ASource, AExt] {
        // The destructor lowers the count however the thread's work ends, also after an exception.
        struct TDone {
            ~TDone() { --BackgroundConversions; }
        } done;
        // An exception leaving a thread function would end the whole program, so it stops here.
        // The conversion's result is not passed on to anyone.
        try {
            const std::string target = VideoConversionTarget(AKind, ASource);
            switch (AKind) {
            case TVideoConversion::Audio:
                doExtractAudioFromVideo(ASource, target);
                break;
            case TVideoConversion::MotionJpeg:
                doConvertVideoToMotionJpeg(ASource, target);
                break;
            case TVideoConversion::Hap:
                doConvertVideoToHAP(ASource, target);
                break;
            case TVideoConversion::Images:
                // Without a usable folder the tool is not started.
                if (PrepareFramesFolder(target)) doConvertVideoToImage(ASource, target, AExt);
                break;
            }
        } catch (...) {
        }
    }).detach();
}

namespace {

void AskAndConvert(TVideoConversion AKind, const std::string& AExt = "") {
    std::vector<std::string> files;
    // Cancelling, an empty list and an empty first name all end the command, with the remembered
    // folder unchanged.
    if (!UiDialogs::OpenPanel("", TarvoSettings.LastImagePath, "", VideoFilesFilter, false, files) ||
        files.empty() || files.front().empty())
        return;
    TarvoSettings.LastImagePath = uFileExtractDir(files.front());
    ConvertInBackground(AKind, files.front(), AExt);
}

} // namespace

void AskAndConvertVideoToMotionJpeg() {
    AskAndConvert(TVideoConversion::MotionJpeg);
}
void AskAndConvertVideoToHAP() {
    AskAndConvert(TVideoConversion::Hap);
}
void AskAndExtractAudioFromVideo() {
    AskAndConvert(TVideoConversion::Audio);
}
// The extension also makes ffmpeg choose the picture format, here and for png.
void AskAndConvertVideoToJpgImages() {
    AskAndConvert(TVideoConversion::Images, "jpg");
}
void AskAndConvertVideoToPngImages() {
    AskAndConvert(TVideoConversion::Images, "png");
}

bool doconvertToFrames(const std::string& ASource, const std::string& ATarget) {
    if (!FFmpegCalls()) return false;
    TuVideoFileDecoder decoder;
    std::string error;
    if (!decoder.Open(ASource, false, error, 1)) {
        TraceError("doconvertToFrames/n" + TracedDecoderError(error) + " " + ASource, false);
        return false;
    }
    const int32_t w = decoder.Info().width, h = decoder.Info().height;
    // Output size equals the video's own size, matching the frame allocated below.
    decoder.SetOutputSize(w, h);
    int32_t pictures = 0;
    // Cleared first, so that an Escape pressed earlier does not end this search; the loop then
    // watches the flag.
    TarvoSettings.ESCPressedAsked = false;
    // Bounds the search to 100000 decoder steps, as a step need not deliver a picture.
    for (int32_t guard = 0; guard < 100000 && !TarvoSettings.ESCPressedAsked; ++guard) {
        const TuVideoFileDecoder::TStep step = decoder.Step();
        if (step == TuVideoFileDecoder::stEof || step == TuVideoFileDecoder::stExit) break;
        // The count rises only for steps that deliver a picture: pictures 1 to 9 are skipped and
        // the 10th goes on to be saved.
        if (step != TuVideoFileDecoder::stPicture || ++pictures < 10) continue;
        TuFrame frame(nullptr, w, h);
        // Four bytes a pixel, rows without padding: a width of 1920 gives a stride of 7680.
        if (!decoder.ScalePicture(reinterpret_cast<uint8_t*>(frame.Data()), w * 4)) return false;
        frame.HasAlpha = false;
        try {
            frame.SaveToFile(ATarget);
        } catch (...) {
            return false;
        }
        return uFileExists(ATarget);
    }
    return false;
}

// Problems give an empty text, never an exception, so the result can be shown as it is.
std::string GetVideoFileDescription(const std::string& AName) {
    std::string text;
    try {
        if (uFileIsVideo(AName)) {
            TuVideoFileDecoder decoder;
            std::string error;
            if (!FFmpegCalls() || !decoder.Open(AName, false, error, 1)) return text;
            const TVideoFileInfo& i = decoder.Info();
            char buf[128];
            // A 1920x1080 file of 12500 ms at 25 fps gives "1920x1080  12.500 s  25.000 fps  ".
            // The codec name is added as a string afterwards, so the buffer's size does not limit
            // it.
            std::snprintf(buf, sizeof buf, "%dx%d  %.3f s  %.3f fps  ", i.width, i.height,
                          i.durationMs / 1000, i.fps);
            text = buf + i.codec;
        } else if (uFileIsImage(AName)) {
            int32_t w = 0, h = 0;
            std::vector<uint32_t> pixels;
            std::string error;
            // The image is loaded in full just to learn its size, so a large one takes time and
            // memory.
            if (LoadImageFile(AName, w, h, pixels, error)) text = std::to_string(w) + "x" + std::to_string(h);
        }
    } catch (...) {
    }
    return text;
}

} // namespace tarvo
