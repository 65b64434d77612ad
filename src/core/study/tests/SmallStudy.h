#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "settings/SampleSettings.h"
#include "settings/SettingRules.h"
#include "study/Study.h"

namespace veldran {

// NAME swept through the values, with the text a person would write for it.
inline Sweep SweepOf(const char* name, const std::vector<std::int16_t>& values) {
  Sweep sweep{FindSettingRule(name), values, std::string(name) + "="};
  for (std::size_t i = 0; i < values.size(); ++i) {
    sweep.text += (i == 0 ? "" : ",") + std::to_string(values[i]);
  }
  return sweep;
}

// A study of four points, three blocks a point and a stop rule that ends
// some points early.
inline Study SmallStudy() {
  Study study;
  study.base = SampleSettings();
  study.sweeps = {SweepOf("NoiseLevel", {0, 30}), SweepOf("PskOrder", {2, 8})};
  study.runs = 3000;
  study.minErrors = 40;
  study.seed = 3;
  return study;
}

}  // namespace veldran
