/*
 * Walks one lit channel through the plot's frame as a chain of delayed posts: Toggle readies the
 * frame and runs the first Step, and a Step that lights a channel posts the next through Schedule.
 * Finish, reached from Cancel, Escape or the last slot, breaks the chain with a dark frame.
 */
#include "modules/light/uArtNetTest.h"

#include "controls/base/uControlMessages.h"
#include "core/base/uPolicies.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uEscapeFlag.h"
#include "core/services/uMessages.h"
#include "modules/light/uArtNetDMXManager.h"
#include "modules/light/uLightMaster.h"

namespace tarvo {

namespace {
constexpr intptr_t idTestStep = 16755555;
}

TuArtNetTest::TuArtNetTest(TuPlot& APlot, TuArtNetDMXManager* AEngine) : FPlot(APlot), FEngine(AEngine) {}

TuArtNetTest::~TuArtNetTest() {
    // Drops the waiting step, which would otherwise call back into a destroyed object.
    if (TuMessagesHandler* h = MessagesHandler(qtMain)) h->DeleteAllMessages(this);
}

bool TuArtNetTest::Toggle() {
    if (FRunning) {
        Cancel();
        return true;
    }
    if (!FEngine || !LightPolicy.ArtNetActive.IsOn()) {
        TraceError(Translate("error_artnet_not_activated"), true);
        return false;
    }
    FFrame.Create();
    FFrame.SetUniverseNum(FPlot.UniverseNum);
    FIndex = 0;
    // Set before the first step, since Step returns at once while this is false.
    FRunning = true;
    Step();
    return true;
}

void TuArtNetTest::Cancel() {
    if (FRunning) Finish();
}

void TuArtNetTest::Send() {
    FEngine->EnqueueDMX(FPlot.NetworkSettings(), 0, FPlot.NumDMXID, FPlot.UniverseNum, &FFrame, true,
                        TTARTNETDMX);
    TuArtNetDMXPacket sync;
    sync.Create();
    // Queued after the frame: direct tokens leave in the order they came.
    FEngine->EnqueueDMX(FPlot.NetworkSettings(), 0, 0, 0, &sync, true, TTARTNETSYNC);
}

void TuArtNetTest::Step() {
    if (!FRunning) return;
    // Escape, seen once the lit channel had its time; taking it lowers it.
    if (TakeEscapePressed()) {
        Finish();
        return;
    }
    if (FIndex > 0) FFrame.Payload[size_t(FIndex - 1)] = 0;
    // FIndex is the next slot to light, so at 512 slot 511 has just been darkened and the walk is
    // over.
    if (FIndex >= int32_t(DMXSlots)) {
        Finish();
        return;
    }
    FFrame.Payload[size_t(FIndex)] = 255;
    if (Progress) Progress("Test ArtNet (ESC to cancel):" + std::to_string(FIndex + 1) + "/512");
    Send();
    ++FIndex;
    Schedule();
}

void TuArtNetTest::Finish() {
    FRunning = false;
    // A step left waiting would run beside the new chain if the test were restarted within 100 ms.
    if (TuMessagesHandler* h = MessagesHandler(qtMain)) h->DeleteAllMessages(this);
    FFrame.Payload.fill(0);
    Send();
    FIndex = 0;
}

void TuArtNetTest::Schedule() {
    if (TuMessagesHandler* h = MessagesHandler(qtMain))
        h->uPostMessage(this, this, MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this)),
                        MsgControl, idTestStep, 0, StepMs);
}

void TuArtNetTest::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (WParam == idTestStep && LParam == 0) {
        Step();
        return;
    }
    TuComponent::CallBack(Sender, Msg, WParam, LParam);
}

} // namespace tarvo
