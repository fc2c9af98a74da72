/*
 * Receives PosiStageNet datagrams and shows the selected trackers on array outlets. The base class
 * asks OpenServer for a socket and passes each datagram to Parse, which updates trackersList on
 * the listener thread; FillOutlets later turns that list into seven parallel arrays on the patch
 * thread. The two threads meet in trackersList alone, since FScratch belongs to the listener and
 * FValues to the patch thread.
 */
#include "modules/network/pgPosiStageNet.h"

#include <cstring>

#include "core/base/uBasicUtils.h"
#include "core/base/uStringsUtils.h"
#include "core/log/uTrace.h"

namespace tarvo {

void TpgNetwork_PosiStageNet::CreateControls() {
    IP = TuFader::CreateTextField(this, "multicast group", "236.10.10.10", 0, 0);
    CreateCommonControls(56565, IP);
    auto out = [&](const std::string& capt, const char* format) {
        TuFader* f =
            TArrTerm(*this, ArrayField(*this, capt, format), false, true).NoSave().NoCallBack().Unbounded();
        f->EVT->SetNULL();
        return f;
    };
    timestampOut = out("timestamp", "%.0f");
    statusOut = out("status", "%g");
    positionOut = out("pos XYZ", "%g");
    speedOut = out("speed XYZ", "%g");
    oriOut = out("ori XYZ", "%g");
    accelOut = out("accel XYZ", "%g");
    trgtposOut = out("trgt pos XYZ", "%g");
    CreateOptionControls();
    CreateServer();
}

bool TpgNetwork_PosiStageNet::OpenServer(TUdpServer& AServer, uint16_t APort, std::string& AError) {
    AServer.SetReuseAddress(true);
    const std::string group = TrimControls(IP->EVT->GetText());
    if (!IsMulticastAddress(group)) return AServer.Open(ListenAddress(), APort, AError);
    // Group traffic reaches only a socket bound to every address (or the group's).
    if (!AServer.Open("0.0.0.0", APort, AError)) return false;
    const std::string itf = ListenAddress();
    if (AServer.JoinMulticastGroup(group, itf == "0.0.0.0" ? "" : itf, AError)) return true;
    // The socket is already open when the join fails, so it is closed before reporting failure;
    // otherwise the port would stay bound without any group traffic.
    AServer.Close();
    return false;
}

std::string TpgNetwork_PosiStageNet::ServerKey() const {
    // Adding the group makes the key change when only the group text does. It is trimmed as in
    // OpenServer, so stray blanks do not make a different key.
    return TpgTrackingReceiver::ServerKey() + "/" + TrimControls(IP->EVT->GetText());
}

bool TpgNetwork_PosiStageNet::Parse(const uint8_t* AData, size_t ASize, bool ATrace) {
    FScratch = trackersList; // only this thread writes the list: reading it unlocked is safe
    std::vector<std::string> dumps;
    const TPsnResult r = Parser.Read(AData, ASize, ATrace, FScratch, dumps);
    for (const std::string& d : dumps)
        TraceToPanel(d, true, tmTraceOnly);
    if (r == TPsnResult::Refused) {
        if (const std::string t = FRefusalTraces.Text(PsnRefusalText); !t.empty()) TraceObjectMsg(this, t);
    } else
        CallLocked(Locker, this, [this] { trackersList.swap(FScratch); });
    // Every datagram counts as received: the block rewrites the outlets from the list.
    return true;
}

void TpgNetwork_PosiStageNet::FillOutlets() {
    std::string all;
    for (size_t i = 0; i < trackersList.size(); ++i)
        all += (i ? "," : "") + trackersList[i].name;
    allnamesOut->EVT->SetText(all);
    for (std::vector<float>& v : FValues)
        v.clear();
    std::string names;
    int32_t m = 0;
    // Output follows the order of the entries, then the order of the list. A tracker matched by
    // two entries appears twice: "*" and "A" with trackers A and B give A, B, A.
    for (const std::string& e : SLNamesToReceive) {
        if (e.empty()) continue;
        for (const TuTracker& t : trackersList) {
            if (t.dataset == 0 || (e != "*" && e != UpperCaseASCII(t.name))) continue;
            names += (m ? "," : "") + t.name;
            // The remainder is at most 16777214, which a 32-bit float holds exactly; a timestamp
            // of 16777220 comes out as 5.
            FValues[0].push_back(float(t.timestamp % 16777215u));
            FValues[1].push_back(t.status);
            const TFloat3* xyz[] = {&t.pos, &t.speed, &t.ori, &t.accel, &t.trgtpos};
            for (size_t k = 0; k < 5; ++k)
                FValues[2 + k].insert(FValues[2 + k].end(), {xyz[k]->X, xyz[k]->Y, xyz[k]->Z});
            ++m;
        }
    }
    namesOut->EVT->SetText(names);
    // Nothing selected: the arrays keep the last selection's values.
    if (m == 0) return;
    // This order must match the indices filled above: 0 timestamp, 1 status, 2 to 6 the XYZ
    // groups. Two selected trackers give lengths 2, 2 and five times 6.
    TuFader* outs[] = {timestampOut, statusOut, positionOut, speedOut, oriOut, accelOut, trgtposOut};
    for (size_t k = 0; k < 7; ++k) {
        TEVT& e = *outs[k]->EVT;
        e.setLen(int32_t(FValues[k].size()));
        std::memcpy(e.Pvalue, FValues[k].data(), FValues[k].size() * sizeof(float));
    }
}

void PosiStageNetKinds(std::vector<TModuleKind>& Out) {
    Out.push_back(
        MakeKind<TpgNetwork_PosiStageNet>({852, "TpgNetwork_PosiStageNet", "PosiStageNet", "Network"}));
}

} // namespace tarvo
