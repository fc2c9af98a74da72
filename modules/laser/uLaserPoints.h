#pragma once
// Laser frames on wires: three parallel arrays, "laser xyz" (x, y, z of each
// point, 0 to 1, y growing downward), "laser colors" (the raw ARGB bits of
// each point's colour in a float cell) and "laser status" (1.0 lit, 0.0
// blanked). Point i is cell i of the colours and the status and cells 3i to
// 3i + 2 of xyz. Producers split a frame into them; the laser output joins
// them back into points.
//
// Threads: no state; the caller owns the events it passes (the engine thread
// for outlets, the output's video worker for its inlets).
#include <cstdint>

#include "core/model/uEVT.h"
#include "modules/laser/uILDAFile.h"

namespace tarvo {

// The size points of AFrame into the three arrays (lengths 3n, n and n).
void SplitLaserPoints(const TuILDAFrame& AFrame, TEVT& AXYZ, TEVT& AColors, TEVT& AStatus);
// Red, green and blue of every lit point times AFactor (0 to 1, rounded to a
// 1/255 step); alpha and blanked points unchanged.
void DimLaserColors(TuILDAFrame& AFrame, float AFactor);
// The points of the three arrays: n = length of xyz div 3; x (or 1 - x), y (or
// 1 - y), z 0; the colour where the status cell (read modulo its length) is
// exactly 1.0, else blanked. AOut is resized to n.
void JoinLaserPoints(const TEVT& AXYZ, const TEVT& AStatus, const TEVT& AColors, bool AInverseX,
                     bool AInverseY, TuILDAFrameArray& AOut);

} // namespace tarvo
