#pragma once
// Video clips made at test time by the ffmpeg program, once per test program:
// 320 x 240, 2 s at 25 fps, where frame N has red N x 5, green 128 and blue
// 255 - N x 5, so a decoded picture names its own frame number.
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "primitives/TuFrame.h"

namespace tarvo::testing {

class TVideoClips {
  public:
    // The clip's path, made on first use; empty when ffmpeg failed.
    static std::string Get(const std::string& AName) {
        static TVideoClips clips;
        return clips.Make(AName);
    }
    static std::string Folder() { return Get(""); }

    // The frame number that a picture's red shows.
    static int32_t FrameOfRed(uint8_t ARed) { return (ARed + 2) / 5; }

  private:
    TVideoClips() {
        std::string tmpl = "/tmp/tarvo-clips-XXXXXX";
        if (::mkdtemp(tmpl.data())) FDir = tmpl;
    }
    ~TVideoClips() {
        std::error_code ec;
        if (!FDir.empty()) std::filesystem::remove_all(FDir, ec);
    }
    std::string Make(const std::string& AName) {
        if (AName.empty() || FDir.empty()) return FDir;
        auto found = FMade.find(AName);
        if (found != FMade.end()) return found->second;
        static const std::map<std::string, std::string> recipes = {
            {"h264.mp4", "-c:v libx264 -qp 0 -pix_fmt yuv420p"},
            {"h264_aac.mp4", "-c:v libx264 -qp 0 -pix_fmt yuv420p AUDIO2 -c:a aac -shortest"},
            {"h264_51.mp4", "-c:v libx264 -qp 0 -pix_fmt yuv420p AUDIO6 -c:a aac -shortest"},
            {"h264_pcm.mkv", "-c:v libx264 -qp 0 -pix_fmt yuv420p AUDIO2 -c:a pcm_s16le -shortest"},
            {"hap.mov", "-c:v hap"},
            {"mjpeg.avi", "-c:v mjpeg -q:v 1"},
            {"vp9.webm", "-c:v libvpx-vp9 -lossless 1"},
            {"raw.mjpeg", "-c:v mjpeg -q:v 1 -f mjpeg"},
            {"raw.h264", "-c:v libx264 -qp 0 -pix_fmt yuv420p -f h264"},
            {"png_%03d.png", "-c:v png"},
        };
        auto recipe = recipes.find(AName);
        if (recipe == recipes.end()) return "";
        std::string args = recipe->second, audio;
        // Audio: channel 1 (and every odd channel) silent, the others a 440 Hz sine.
        for (const char* key : {"AUDIO2", "AUDIO6"}) {
            const size_t at = args.find(key);
            if (at == std::string::npos) continue;
            const bool six = key[5] == '6';
            const std::string s = "0.5*sin(2*PI*440*t)";
            const std::string expr = six ? s + "|0|" + s + "|0|" + s + "|0" : s + "|0";
            audio =
                " -f lavfi -i \"aevalsrc=" + expr + ":s=48000:d=2" + (six ? ":c=5.1" : ":c=stereo") + "\"";
            args.erase(at, 6);
        }
        const std::string path = FDir + "/" + AName;
        const std::string cmd = "ffmpeg -nostdin -v error -y -f lavfi -i \"nullsrc=s=320x240:r=25:d=2,"
                                "geq=r='N*5':g=128:b='255-N*5'\"" +
                                audio + " " + args + " '" + path + "'";
        const bool ok = std::system(cmd.c_str()) == 0;
        return FMade[AName] = ok ? path : "";
    }
    std::string FDir;
    std::map<std::string, std::string> FMade;
};

} // namespace tarvo::testing
