// The other process of the shared-frame tests and benchmark. Modes:
//   claim PREFIX SLOT            claims the slot, prints "claimed", waits to be killed
//   consume PREFIX SLOT N W H    paints until N frames came; checks each against
//                                the pattern of its number; prints one line a frame
//   sink PREFIX SLOT             paints as fast as it can until the producer's
//                                frame of width 1 tells it to stop
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/sharedframes/uSharedFramesDefs.h"
#include "tests/support/shared_frames_pattern.h"

using namespace tarvo;

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    const std::string mode = argv[1];
    std::string error;
    auto slot = TSharedFrameSlot::Open(argv[2], std::atoi(argv[3]), &error);
    if (!slot) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 3;
    }
    std::vector<uint8_t> pixels;
    int32_t w = 0, h = 0;
    if (mode == "claim") {
        if (!slot->Claim()) return 4;
        std::printf("claimed\n");
        std::fflush(stdout);
        for (;;)
            ::pause();
    }
    if (mode == "consume" && argc == 7) {
        const int n = std::atoi(argv[4]);
        const int32_t ew = std::atoi(argv[5]), eh = std::atoi(argv[6]);
        int got = 0;
        while (got < n) {
            if (slot->Paint(320, 240, pixels, w, h) && w > 0) {
                const int index = test::SharedFramePatternIndex(pixels, w, h);
                const bool ok =
                    w == ew && h == eh && index >= 0 && test::SharedFramePatternMatches(pixels, w, h, index);
                std::printf("%d %s\n", index, ok ? "ok" : "bad");
                std::fflush(stdout);
                ++got;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return 0;
    }
    if (mode == "sink") {
        for (;;)
            if (slot->Paint(1920, 1080, pixels, w, h) && w == 1) return 0;
    }
    return 2;
}
