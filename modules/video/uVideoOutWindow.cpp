/*
 * Answers whether a window is still holding off, and keeps the single factory slot that the
 * application fills.
 */
#include "modules/video/uVideoOutWindow.h"

#include "primitives/TuFrame.h"

namespace tarvo {

// HoldOffMs is compared with the FrameNowMs clock, so it holds a moment, not a duration.
bool TVideoOutWindow::HoldingOff() const {
    return FrameNowMs() < HoldOffMs.load();
}

std::function<std::unique_ptr<TVideoOutWindow>(TObject* AOwnerModule)>& VideoOutWindowFactory() {
    static std::function<std::unique_ptr<TVideoOutWindow>(TObject*)> f;
    return f;
}

} // namespace tarvo
