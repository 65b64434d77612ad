#pragma once

#include <optional>
#include <string>

#include "plot/Plot.h"
#include "study/StudyResult.h"

namespace veldran {

// What the rate plot's x axis is: the first swept setting, or (NoiseLevel
// swept first) Es/N0 or Eb/N0 in dB, where points without noise, at an
// infinite figure, are left out.
enum class RateAxis { Setting, EsN0, EbN0 };

// What the rate plot shows: against what, and with the reference or not.
struct RatePlotChoice {
  bool reference = false;
  RateAxis axis = RateAxis::Setting;

  bool InDecibels() const { return axis != RateAxis::Setting; }
};

// Why a study cannot have the rate plot (it needs a sweep; a reference or
// the Es/N0 axis needs NoiseLevel swept first) or the carrier plot (one
// curve a point, at most 12), or nothing.
std::optional<std::string> RatePlotRefusal(const Study& study, const RatePlotChoice& choice);
std::optional<std::string> CarrierPlotRefusal(const Study& study);

// Es/N0 stands for the noise level over a full window only. When the plot
// puts the rate beside an Es/N0 (the reference, the Es/N0 axis) at a
// WindowStart whose window is not full, what the reader must be told;
// nothing otherwise.
std::optional<std::string> EsN0Warning(const StudyResult& result, const RatePlotChoice& choice);

// The error rate against the first swept setting: one curve per
// combination of the other swept settings, each point with its cluster
// interval (the runs as clusters), a point without errors at its upper
// bound. Over the noise level, a second axis on top gives Es/N0 in dB. With
// the reference, for each curve the textbook rate of its M at the Es/N0 of
// every noise level. A study that explains its rates draws instead, for
// each combination, each step's factor over the step before (shape /
// textbook, mean / shape, rounding / mean, spec / rounding) with its paired
// interval, each step in a colour of its own, each combination with a
// marker of its own.
Plot RatePlot(const StudyResult& result, const RatePlotChoice& choice);

// The error rate against the harmonic of each carrier that transmits, one
// curve per point, each carrier with its cluster interval.
Plot CarrierPlot(const StudyResult& result);

}  // namespace veldran
