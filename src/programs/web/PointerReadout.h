#pragma once

#include <string>

#include "picture/DrawnRun.h"

namespace veldran {

// What the picture of a run shows at screen pixel (x, y), in words: the band
// and, within it, the frame, sample and value of the signal trace, the
// harmonic and amplitude of the spectrum, the carrier's phase difference,
// the nearest point of the phase plane with its carrier, frame and plane
// coordinates, or the carrier of the error row with the symbol sent and
// whether it was decided in error. Says which carrier a mark belongs to,
// which the picture itself cannot.
std::string DescribePixel(const DrawnRun& run, int x, int y);

}  // namespace veldran
