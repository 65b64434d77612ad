#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "raster/Framebuffer.h"
#include "run/RecordedRun.h"
#include "run/SimulationRun.h"
#include "settings/Settings.h"

namespace veldran {

// One whole run as every program makes it from its settings and its seed:
// the picture it drew and every value it computed. finished is false when
// the watching observer stopped the run before its end: the picture and the
// values are then incomplete.
struct DrawnRun : RecordedRun {
  Framebuffer screen;
};

// Seeds a fresh generator, prepares a fresh run state and draws the whole
// run into a fresh framebuffer, recording its values. The same settings and
// seed give the same picture and values, bit for bit, wherever this is
// called from.
DrawnRun DrawSeededRun(const Settings& settings, std::uint64_t seed);

// The same, with another observer watching the run as it goes (after the
// recorder at every moment); it may stop the run early.
DrawnRun DrawSeededRun(const Settings& settings, std::uint64_t seed, RunObserver& watch);

// The same of a variant of the model: the same picture of another run, the
// variant named by whoever shows it.
DrawnRun DrawSeededRun(const Settings& settings, const ModelVariant& variant, std::uint64_t seed);
DrawnRun DrawSeededRun(const Settings& settings, const ModelVariant& variant, std::uint64_t seed,
                       RunObserver& watch);

// The texts a saved picture carries beside its pixels, keyword and text:
// the variant of the model it shows ("Model", "noise gaussian, detector
// ideal"), none for the modem's own model, whose files stay as they were.
std::vector<std::pair<std::string, std::string>> PictureTexts(const RecordedRun& run);

}  // namespace veldran
