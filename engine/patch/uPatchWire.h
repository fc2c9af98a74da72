#pragma once
// A wire of a patch: from an outlet to an inlet, both named by (module index
// in the patch, terminal number in the module's terminal list). The captions of
// both ends are kept so that a wire can be found again by name when a module's
// terminals moved.
#include <cstdint>
#include <string>

namespace tarvo {

struct TPatchWire {
    int32_t SrcModule = -1;
    int32_t SrcTerm = -1;
    int32_t DstModule = -1;
    int32_t DstTerm = -1;
    std::string SrcName;
    std::string DstName;
    float dx = 0; // drawing offsets of the wire's bend
    float dy = 0;
    // False when an end does not exist or the flows do not match; such a wire
    // is kept (saved, repaired by name later) but carries nothing.
    bool valid = true;

    bool SameEnds(const TPatchWire& o) const {
        return SrcModule == o.SrcModule && SrcTerm == o.SrcTerm && DstModule == o.DstModule &&
               DstTerm == o.DstTerm;
    }
};

} // namespace tarvo
