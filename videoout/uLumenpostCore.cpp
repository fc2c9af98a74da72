/*
 * Reads the start arguments, places the window, keeps the newest frame taken from a shared slot
 * and decides when the program may end. Tick replaces the pixels, size and arrival time together,
 * and Showing and SaveFrame work from that state, so they describe the last Tick that got a frame.
 */
#include "videoout/uLumenpostCore.h"

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "primitives/uImageCodec.h"

namespace tarvo {

namespace {

std::string Lower(std::string S) {
    for (char& c : S)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return S;
}

// Searches from the start after each removal, so a word formed by joining the remains goes too.
// AWord must not be empty, or the loop would never end.
std::string RemoveAll(std::string S, const std::string& AWord) {
    for (size_t p; (p = S.find(AWord)) != std::string::npos;)
        S.erase(p, AWord.size());
    return S;
}

// A whole number, optionally signed; false for anything else or one too large.
bool WholeNumber(const std::string& S, int64_t& AOut) {
    // A lone sign is not skipped, so it fails the digit test below.
    size_t i = S.size() > 1 && (S[0] == '-' || S[0] == '+') ? 1 : 0;
    if (i >= S.size()) return false;
    int64_t v = 0;
    for (; i < S.size(); ++i) {
        if (S[i] < '0' || S[i] > '9') return false;
        v = v * 10 + (S[i] - '0');
        // Pinning to 2^31 after each digit keeps the next multiplication far inside 64 bits,
        // however long the text is.
        if (v > INT32_MAX) v = int64_t(INT32_MAX) + 1; // stays out of range
    }
    AOut = S[0] == '-' ? -v : v;
    return true;
}

} // namespace

TLumenpostArgs ParseLumenpostArgs(const std::vector<std::string>& AArgs) {
    TLumenpostArgs a;
    for (const std::string& raw : AArgs) {
        const std::string arg = Lower(raw);
        int64_t n = 0;
        if (arg == "-fullscreen") {
            a.FullScreen = true;
        } else if (arg.rfind("-screen", 0) == 0) {
            if (WholeNumber(RemoveAll(arg, "-screen"), n))
                a.Screen = int32_t(std::clamp<int64_t>(n, -1, 1 << 16));
        } else if (arg.rfind("-device", 0) == 0) {
            if (WholeNumber(RemoveAll(arg, "-device"), n)) {
                // The last readable number wins: a valid slot after an invalid one makes SlotValid
                // true again.
                a.SlotValid = n >= 0 && n < SharedFrameSlotCount;
                a.Slot = a.SlotValid ? int32_t(n) : 0;
            }
        }
    }
    return a;
}

std::string LumenpostCaption(int32_t ASlot) {
    return "Tarvo Video Out - " + std::to_string(ASlot + 1);
}

bool LumenpostPlace(int32_t AScreen, const std::vector<TLumenpostRect>& ADisplays, int32_t AW, int32_t AH,
                    TLumenpostRect& AOut) {
    const int32_t n = AScreen - 1;
    if (n < 0 || n >= int32_t(ADisplays.size())) return false;
    const TLumenpostRect& d = ADisplays[size_t(n)];
    if (AW <= d.W && AH <= d.H) {
        // A 200 x 200 window on a 1920 x 1080 display at 0,0 lands at 860,440.
        AOut = {int32_t(std::lround(d.X + d.W / 2.0 - AW / 2.0)),
                int32_t(std::lround(d.Y + d.H / 2.0 - AH / 2.0)), AW, AH};
    } else {
        AOut = d;
    }
    return true;
}

// Keeps a reference to ASlot, which must outlive this object.
TLumenpostCore::TLumenpostCore(TSharedFrameSlot& ASlot, TSharedFramesClock AClock)
    : FSlot(ASlot), FClock(std::move(AClock)) {
    FPixels.reserve(size_t(SharedFrameMaxW) * SharedFrameMaxH * 4);
}

uint64_t TLumenpostCore::Now() const {
    return FClock ? FClock() : SharedFramesMonotonicMs();
}

void TLumenpostCore::Tick(int32_t AScreenW, int32_t AScreenH) {
    int32_t w = 0, h = 0;
    // Without a new frame the old one keeps its arrival time, and so ages until Showing turns
    // false.
    if (!FSlot.Paint(AScreenW, AScreenH, FPixels, w, h)) return;
    FW = w;
    FH = h;
    FHasFrame = w > 0 && h > 0;
    FTakenAt = Now();
    ++FTaken;
}

bool TLumenpostCore::Showing() const {
    return FHasFrame && SharedFrameSizeFits(FW, FH) && FTakenAt + FreshMs > Now();
}

bool TLumenpostCore::SaveFrame(const std::string& AFolder, std::string& AFileName,
                               std::string& AError) const {
    // Freshness is not asked for, so a frame too old to show can still be saved.
    if (!FHasFrame || size_t(FW) * FH * 4 > FPixels.size()) {
        AError = "no frame to save";
        return false;
    }
    std::error_code ec;
    std::filesystem::create_directories(AFolder, ec);
    AFileName = AFolder + "/" + std::to_string(Now()) + ".png";
    // The slot's rows come bottom first in R, G, B, A; the codec takes them
    // top first in B, G, R, A.
    std::vector<uint32_t> upright(size_t(FW) * FH);
    for (int32_t r = 0; r < FH; ++r) {
        // With FH = 3, output row 0 reads source row 2.
        const uint8_t* src = FPixels.data() + size_t(FH - 1 - r) * FW * 4;
        uint8_t* dst = reinterpret_cast<uint8_t*>(upright.data() + size_t(r) * FW);
        for (int32_t x = 0; x < FW; ++x, src += 4, dst += 4) {
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
            dst[3] = src[3];
        }
    }
    return SaveImageFile(AFileName, FW, FH, upright.data(), AError);
}

bool TLumenpostWatch::ShouldEnd(uint64_t ANow, bool AParentAlive, bool AOwnerAlive) {
    if (AParentAlive || AOwnerAlive) {
        // Any sign of life restarts the full grace period: last seen at 5000, the end comes at
        // 15000.
        FLastOwned = ANow;
        return false;
    }
    return ANow >= FLastOwned + GraceMs;
}

bool LumenpostProcessLives(pid_t APid) {
    // To kill, zero and negative ids mean groups of processes.
    if (APid <= 0) return false;
    // Signal 0 only tests for existence; EPERM means the process exists but may not be signalled.
    return ::kill(APid, 0) == 0 || errno == EPERM;
}

} // namespace tarvo
