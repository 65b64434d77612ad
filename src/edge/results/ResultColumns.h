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
// writes every 64-bit seed as a decimal string; 3 adds each block's squares
// of error marks by carrier and by frame, the model's variant and the
// chain's sums of a study that explains its rates.
inline constexpr int ResultFormat = 3;

// Where the Es/N0 figures hold, as the files say it: what "full window"
// means.
inline constexpr const char* EsN0Note =
    "Es/N0 in dB of a full window: the signal's energy over the 42-sample analysis window "
    "(WindowStart 1 to 29) against the noise's in the same window; a transmitted symbol lasts "
    "70 samples and so has 10 log10(70/42) = 2.22 dB more energy than the window sees. At the "
    "point's NoiseLevel L: 10 log10(2445.09 / L^2), rounded to 0.01 dB; null without noise. "
    "At other window starts the figure is that of a full window, not the window's own. ebN0dB "
    "is Eb/N0 = Es/N0 - 10 log10(log2 M), rounded alike.";

// The point's Es/N0 and Eb/N0 rounded to 0.01 dB, none without noise; and
// the reference rate of its M at that Es/N0 to 7 significant digits.
std::optional<std::string> PointEsN0Text(const PointResult& point);
std::optional<std::string> PointEbN0Text(const PointResult& point);
std::string PointReferenceText(const PointResult& point);

}  // namespace veldran
