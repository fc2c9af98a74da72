/*
 * Shared base of modules with one array in and one out: BeginInOut builds the terminals in a fixed
 * order, then each Compute either copies the input or calls Transform.
 */
#include "modules/arrays/pgArrayConventions.h"

namespace tarvo {

// ---- TpgArrayInOut ----

void TpgArrayInOut::Compute(intptr_t) {
    if (Bypassed())
        input->EVT->copyto(*outPut->EVT);
    else
        Transform(*input->EVT, *outPut->EVT);
}

// A negative InId leaves the inlet with the id the builder gave it.
void TpgArrayInOut::BeginInOut(intptr_t InId, bool Quiet, const std::string& SepCaption) {
    Begin();
    AddBypass();
    TArrTerm in = StdArrayIn();
    in.Sep(SepCaption);
    if (InId >= 0) in.Id(InId);
    input = in;
    TArrTerm out = StdArrayOut();
    if (Quiet) out.NoCallBack();
    outPut = out;
}

} // namespace tarvo
