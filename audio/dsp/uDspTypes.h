#pragma once
// Shared sample-array and record types of the DSP library, and the rule that
// every class of the library keeps.
//
// Real-time rule. A routine marked "real-time safe" (every block and sample
// routine of a processing class) allocates nothing, takes no lock, does no I/O
// and throws nothing; a block routine loops over its block without a virtual
// call per sample. Setters recompute coefficients at once in the calling
// thread and may allocate; an object is never set and processed at the same
// time: its owner serialises parameter changes with processing. Routines that
// allocate (PushStates) say that they are not for the audio thread.
#include <cstdint>
#include <string>
#include <vector>

namespace tarvo::dsp {

// A block of samples of any length, reached through the pointer.
using TDAVSingleFixedArray = float;
using TDAVDoubleFixedArray = double;
using PDAVSingleFixedArray = float*;
using PDAVDoubleFixedArray = double*;
// One block pointer per channel.
using PDAVSingleFixedPointerArray = float**;
using PDAVDoubleFixedPointerArray = double**;
using TDAVArrayOfSingleFixedArray = std::vector<PDAVSingleFixedArray>;
using TDAVArrayOfDoubleFixedArray = std::vector<PDAVDoubleFixedArray>;
using TDAVSingleDynArray = std::vector<float>;
using TDAVDoubleDynArray = std::vector<double>;
using TDAVArrayOfSingleDynArray = std::vector<TDAVSingleDynArray>;
using TDAVArrayOfDoubleDynArray = std::vector<TDAVDoubleDynArray>;

// Small fixed groups.
using TDAV2SingleArray = float[2];
using TDAV3SingleArray = float[3];
using TDAV4SingleArray = float[4];
using TDAV6SingleArray = float[6];
using TDAV8SingleArray = float[8];
using TDAV16SingleArray = float[16];
using TDAV2DoubleArray = double[2];
using TDAV3DoubleArray = double[3];
using TDAV4DoubleArray = double[4];
using TDAV6DoubleArray = double[6];
using TDAV8DoubleArray = double[8];
using TDAV16DoubleArray = double[16];
// Indices 0..512 and 0..1024 (one more than the name says).
using TDAV512SingleArray = float[513];
using TDAV512DoubleArray = double[513];
using TDAV1024SingleArray = float[1025];
using TDAV1024DoubleArray = double[1025];

struct TDAVMinMaxSingle {
    float min, max;
};
struct TDAVMinMaxDouble {
    double min, max;
};

using TChunkName = char[4];
enum class TPrecisionFloat { pcHalf, pcSingle, pcDouble };
enum class TFloatingPointAccuracy : uint8_t { fpaMini, fpaHalf, fpaSingle, fpaDouble, fpaExtended };
using TStrArray = std::vector<std::string>;

} // namespace tarvo::dsp
