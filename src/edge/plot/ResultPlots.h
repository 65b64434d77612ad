#pragma once

#include <optional>
#include <string>

#include "plot/Plot.h"
#include "study/StudyResult.h"

namespace veldran {

// Why a study cannot have the rate plot (it needs a sweep; a reference
// needs NoiseLevel swept first) or the carrier plot (one curve a point, at
// most 12), or nothing.
std::optional<std::string> RatePlotRefusal(const Study& study, bool withReference);
std::optional<std::string> CarrierPlotRefusal(const Study& study);

// The error rate against the first swept setting: one curve per
// combination of the other swept settings, each point with its interval, a
// point without errors at its upper bound. With the reference, for each
// curve the textbook rate of its M at the Es/N0 of every noise level.
Plot RatePlot(const StudyResult& result, bool withReference);

// The error rate against the harmonic of each carrier that transmits, one
// curve per point.
Plot CarrierPlot(const StudyResult& result);

}  // namespace veldran
