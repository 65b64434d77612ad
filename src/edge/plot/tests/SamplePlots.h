#pragma once

#include "plot/Plot.h"

namespace veldran {

// Made-up measurements shaped like real ones, for the picture tests and for
// looking at the plots by eye.

// Three PSK orders over NoiseLevel 0..99, zero-error points at low noise,
// and a reference curve for each order.
Plot SampleErrorRatePlot();

// Three settings points over the twelve carriers' harmonics, one of them
// with a carrier that had no error.
Plot SampleCarrierPlot();

}  // namespace veldran
