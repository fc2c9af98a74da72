/*
 * Turns accepted RTTrPM packets into flat float arrays, one outlet per kind of measurement. Parse
 * runs on the listener thread, fills Scratch and swaps it with DataPacket; FillOutlets then walks
 * DataPacket once per entry of the names to receive and appends the values of each match. Because
 * values are appended, the outlets have to be emptied before each fill, and the arrays of one fill
 * share the same trackable order.
 */
#include "modules/network/pgRTTrPM.h"

#include <cstring>

#include "controls/standard/uSwitch.h"
#include "core/log/uTrace.h"

namespace tarvo {

namespace {

// Appends values to an outlet, narrowed to 32-bit floats.
void AppendValues(TEVT& e, std::initializer_list<double> v) {
    // A negative Flen counts as empty. With Flen 3 and three new values, the length becomes 6 and
    // indices 3 to 5 are written; the earlier values must survive setLen for this to work.
    const int32_t at = std::max(e.Flen, 0);
    e.setLen(at + int32_t(v.size()));
    int32_t i = at;
    for (double x : v)
        e.Pvalue[i++] = float(x);
}

} // namespace

void TpgNetwork_RTTrPM::CreateControls() {
    CreateCommonControls(24002);
    auto out = [&](const std::string& capt, const char* format) {
        return TArrTerm(*this, ArrayField(*this, capt, format), false, true)
            .NoSave()
            .NoCallBack()
            .Unbounded()
            .Len(0);
    };
    orderOut = out("orders", "%.0f");
    timestampOut =
        TArrTerm(*this, IntField(*this, "timestamp"), false, true).NoSave().NoCallBack().Unbounded();
    centroidOut = out("centroid XYZ", "%g");
    positionOut = out("point pos XYZ", "%g");
    quaternionOut = out("quaternion XYZW", "%g");
    eulerOut = out("euler O-R1-R2-R3", "%g");
    trackedaccvelOut = out("tracked pos XYZ", "%g");
    trackedaccvelaccOut = out("tracked acc XYZ", "%g");
    trackedaccvelvelOut = out("tracked vel XYZ", "%g");
    accvelOut = out("pos XYZ", "%g");
    accvelaccOut = out("acc XYZ", "%g");
    accvelvelOut = out("vel XYZ", "%g");
    // The outlets start as null, so nothing looks like a measurement before the first fill.
    for (TuFader* f :
         {orderOut, timestampOut, centroidOut, positionOut, quaternionOut, eulerOut, trackedaccvelOut,
          trackedaccvelaccOut, trackedaccvelvelOut, accvelOut, accvelaccOut, accvelvelOut})
        f->EVT->SetNULL();
    CreateOptionControls();
    CreateServer();
}

bool TpgNetwork_RTTrPM::Parse(const uint8_t* AData, size_t ASize, bool ATrace) {
    TRTTrPLog log;
    const TRTTrPResult r = Parser.Read(AData, ASize, ATrace, *Scratch, log);
    for (const std::string& d : log.Dumps)
        TraceToPanel(d, true, tmTraceOnly);
    // Messages can accompany an accepted packet too, so they are traced before the result is
    // looked at. An empty text from FParseTraces means there is nothing to trace this time.
    for (const std::string& m : log.Messages)
        if (const std::string t = FParseTraces.Text(m); !t.empty()) TraceObjectMsg(this, t);
    if (r != TRTTrPResult::Accepted) {
        // An ignored datagram returns false like a refused one, but without a trace.
        if (r != TRTTrPResult::Ignored)
            if (const std::string t = FRefusalTraces.Text(RTTrPRefusalText(r)); !t.empty())
                TraceObjectMsg(this, t);
        return false;
    }
    // Only the pointers change hands. Scratch then owns the store shown before, so the next Read
    // starts on a used store, not on a fresh one.
    CallLocked(Locker, this, [this] { std::swap(DataPacket, Scratch); });
    return true;
}

void TpgNetwork_RTTrPM::FillOutlets() {
    // The reference points into the store that Parse swaps away, so this method relies on Parse
    // being kept from swapping while it runs.
    const TRTTrPStore& st = *DataPacket;
    const int32_t N = st.NumOfDataPacket;
    for (TuFader* f : {positionOut, trackedaccvelOut, trackedaccvelaccOut, trackedaccvelvelOut})
        f->EVT->setLen(0);
    std::string all;
    for (int32_t s = 0; s < N; ++s)
        all += (s ? "," : "") + st.DataPacket[size_t(s)].name;
    allnamesOut->EVT->SetText(all);
    TEVT &ts = *timestampOut->EVT, &ord = *orderOut->EVT, &cen = *centroidOut->EVT, &q = *quaternionOut->EVT,
         &eu = *eulerOut->EVT, &av = *accvelOut->EVT, &aa = *accvelaccOut->EVT, &vv = *accvelvelOut->EVT,
         &pp = *positionOut->EVT, &tp = *trackedaccvelOut->EVT, &ta = *trackedaccvelaccOut->EVT,
         &tv = *trackedaccvelvelOut->EVT;
    // These eight and the four emptied at the top make up all twelve outlets that AppendValues
    // extends; one left out would grow with every fill.
    for (TEVT* e : {&ts, &ord, &cen, &q, &eu, &av, &aa, &vv})
        e->setLen(0);
    std::string names;
    int32_t m = 0;
    for (size_t j = 0; j < SLNamesToReceive.size(); ++j) {
        const std::string& e = SLNamesToReceive[j];
        if (e.empty()) continue;
        for (int32_t s = 0; s < N; ++s) {
            const TDataPacket& d = st.DataPacket[size_t(s)];
            if (e != "*" && e != d.name) continue;
            names += (m ? "," : "") + e;
            // The modulus keeps the number within what a 32-bit float holds exactly, at most
            // 16777214; 16777216 becomes 1.
            AppendValues(ts, {double(d.timestamp % 16777215u)});
            // The order is the entry's index in the list, and skipped empty entries still count:
            // with "A", "" and "B", the trackable B gets order 2.
            AppendValues(ord, {double(j)});
            AppendValues(cen, {d.centroidx, d.centroidy, d.centroidz});
            AppendValues(q, {d.quaternionx, d.quaterniony, d.quaternionz, d.quaternionw});
            AppendValues(eu, {double(d.eulerorder), d.eulerr1, d.eulerr2, d.eulerr3});
            AppendValues(av, {d.accvelx, d.accvely, d.accvelz});
            AppendValues(aa, {d.accvelaccx, d.accvelaccy, d.accvelaccz});
            AppendValues(vv, {d.accvelvelx, d.accvelvely, d.accvelvelz});
            // Each trackable adds as many points as it has, possibly none, so these outlets cannot
            // be indexed by trackable alone: two trackables with 2 and 1 points give 9 floats.
            for (int32_t i = 0; i < d.numtrackedpositions; ++i)
                AppendValues(pp, {d.positionx[size_t(i)], d.positiony[size_t(i)], d.positionz[size_t(i)]});
            for (int32_t i = 0; i < d.numtrackedaccvel; ++i) {
                const size_t k = size_t(i);
                AppendValues(tp, {d.trackedaccvelx[k], d.trackedaccvely[k], d.trackedaccvelz[k]});
                AppendValues(ta, {d.trackedaccvelaccx[k], d.trackedaccvelaccy[k], d.trackedaccvelaccz[k]});
                AppendValues(tv, {d.trackedaccvelvelx[k], d.trackedaccvelvely[k], d.trackedaccvelvelz[k]});
            }
            ++m;
        }
    }
    namesOut->EVT->SetText(names);
    // These six become null when nothing was selected or when every value of every selected
    // trackable is zero; one non-zero value keeps the whole array, zeros included. The other
    // outlets are left as filled.
    for (TEVT* e : {&av, &aa, &vv, &cen, &q, &eu})
        if (e->Flen <= 0 || e->isArrayOfZeros()) e->SetNULL();
}

void RTTrPMKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgNetwork_RTTrPM>(Out, {831, "TpgNetwork_RTTrPM", "RTTrPM", "Network"});
}

} // namespace tarvo
