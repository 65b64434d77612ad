#pragma once

#include <optional>
#include <string_view>

namespace veldran {

// How many runs go side by side in the counted run: one (the run as the
// programs show it), or 2, 4 or 8 in vector lanes.
enum class LaneWidth { Scalar = 1, Two = 2, Four = 4, Eight = 8 };

// The lanes a count takes unless told otherwise, the widest this processor
// runs: 8 with AVX-512 (F and DQ), 4 with AVX2, 2 with the x86-64 baseline
// and on every other processor; under WebAssembly 4, in the portable set
// (two 128-bit vectors a value), which counts faster there than 2.
LaneWidth WidestLanes();

// Whether this processor runs lanes of that width (at most WidestLanes()).
bool ProcessorRuns(LaneWidth width);

// "scalar", "2", "4" or "8"; nothing for any other text.
std::optional<LaneWidth> ParseLaneWidth(std::string_view text);

// The text ParseLaneWidth reads back.
std::string_view NameOf(LaneWidth width);

}  // namespace veldran
