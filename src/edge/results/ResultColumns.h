#pragma once

#include <optional>
#include <string>

#include "study/StudyResult.h"

namespace veldran {

// What the result files hold besides the counts: the reference rate of
// each point, when asked for.
struct ResultColumns {
  bool reference = false;
};

// The format of the JSON files, which a reader checks before it reads; 2
// writes every 64-bit seed as a decimal string.
inline constexpr int ResultFormat = 2;

// Where the Es/N0 figures hold, as the files say it.
inline constexpr const char* EsN0Note =
    "Es/N0 in dB of a full analysis window (WindowStart 1 to 29) at the point's NoiseLevel L: "
    "10 log10(2445.09 / L^2), rounded to 0.01 dB; null without noise. At other window starts "
    "the figure is that of a full window, not the window's own.";

// The point's Es/N0 rounded to 0.01 dB, none without noise; and the
// reference rate of its M at that Es/N0 to 7 significant digits.
std::optional<std::string> PointEsN0Text(const PointResult& point);
std::string PointReferenceText(const PointResult& point);

}  // namespace veldran
