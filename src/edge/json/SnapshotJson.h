#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "run/ModelVariant.h"
#include "run/RunRecorder.h"
#include "settings/Settings.h"

namespace veldran {

// The format of the document, which a reader checks before it reads; 2
// writes the seed as a decimal string.
inline constexpr int SnapshotFormat = 2;

// Every value of a run as a JSON document: its format, the seed (as a
// decimal string), the settings, the model's variant (only when one is
// chosen: "model": {"noise": ..., "detector": ...}) and, frame by frame,
// the carrier state, the samples and what the receiver found. Numbers are
// written with enough digits to read back the same double.
std::string SnapshotJson(std::uint64_t seed, const Settings& settings,
                         const std::vector<FrameRecord>& frames, const ModelVariant& variant = {});

}  // namespace veldran
