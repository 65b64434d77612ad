#pragma once

#include <cstdint>

#include "modem/FrameSynthesis.h"
#include "raster/Graphics.h"
#include "settings/Settings.h"

namespace veldran {

// Frame f's 70 samples as white dots over a dotted green baseline on the
// signal row, two pixels apart, with green markers at the first and last
// sample of a full analysis window and a short tick closing the frame.
void PlotSignalTrace(std::int16_t f, const SampleTable& Samples, const Settings& settings,
                     Graphics& g);

}  // namespace veldran
