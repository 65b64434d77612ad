#pragma once

#include <cstdint>

#include "raster/Graphics.h"
#include "receiver/CarrierDetection.h"

namespace veldran {

// Carrier h of frame f as white pixels: its amplitude above the spectrum row
// and, from frame 2 on, the cosine and sine of its phase difference, its
// point on the phase plane and, when decided in error, its error mark.
void PlotCarrier(std::int16_t f, std::int16_t h, const CarrierDetection& detection, Graphics& g);

}  // namespace veldran
