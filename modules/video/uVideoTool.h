#pragma once
// The video tool's conversions (audio extraction, motion JPEG, HAP, numbered
// still images), the preview picture of a video and the one-line
// description of a video or image file.
//
// The tool is the bundle's Contents/Helpers/ffmpeg, else the one on the PATH,
// started with an argument vector (never through a shell), so any file name
// reaches it as it is. A conversion blocks its caller until the tool ends;
// conversions may run on several threads at once, but never two on the same
// target.
#include <cstdint>
#include <string>
#include <vector>

namespace tarvo {

enum class TVideoConversion { Audio, MotionJpeg, Hap, Images };

// The open panel's filter for video files.
inline constexpr const char* VideoFilesFilter =
    "Video files | *.avi; *.wmv; *.mov; *.mp4; *.m4p; *.mpeg; *.m4v; *.mkv; *.flv; *.vob; *.qt; *.hap; "
    "*.webm; *.gif; *.h264; *.m2ts";

// The tool's arguments after its path: "-i", source, then what the
// conversion writes (for images: AFolder/APrefix-%07d.AExt).
std::vector<std::string> VideoToolArguments(TVideoConversion AKind, const std::string& ASource,
                                            const std::string& ATarget, int32_t AQuality,
                                            const std::string& AExt = "", const std::string& APrefix = "");

// Each returns true when the tool ran and ended well; a missing tool is
// traced as "<name> command tool not found" with the tool's path.
bool doExtractAudioFromVideo(const std::string& ASource, const std::string& ATarget);
bool doConvertVideoToMotionJpeg(const std::string& ASource, const std::string& ATarget);
bool doConvertVideoToHAP(const std::string& ASource, const std::string& ATarget);
// Every frame into AFolder as 5 random characters, a dash, a 7-digit number and "." AExt.
bool doConvertVideoToImage(const std::string& ASource, const std::string& AFolder, const std::string& AExt);

// Where the setup commands write, next to the source.
std::string VideoConversionTarget(TVideoConversion AKind, const std::string& ASource);
// The "-frames" folder made ready: created when missing, the images of an
// earlier run of the tool removed (nothing else in it is touched).
bool PrepareFramesFolder(const std::string& AFolder);
// A setup command: converts ASource to its target on a background thread.
void ConvertInBackground(TVideoConversion AKind, const std::string& ASource, const std::string& AExt = "");
// How many of those are still running.
int32_t RunningVideoConversions();

// The setup window's commands (main thread): the open panel asks for a video
// file, starting in and remembering the last image folder; nothing happens
// when none is chosen, else the conversion starts in the background and the
// command returns at once.
void AskAndConvertVideoToMotionJpeg();
void AskAndConvertVideoToHAP();
void AskAndExtractAudioFromVideo();
void AskAndConvertVideoToJpgImages();
void AskAndConvertVideoToPngImages();

// Saves the 10th decoded picture of ASource to ATarget (format by extension);
// false (traced) when it cannot or the video has fewer pictures.
bool doconvertToFrames(const std::string& ASource, const std::string& ATarget);

// "W x H  D s  F fps  codec" for a video, "WxH" for an image, empty otherwise.
std::string GetVideoFileDescription(const std::string& AName);

} // namespace tarvo
