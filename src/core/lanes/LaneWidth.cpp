#include "lanes/LaneWidth.h"

#include "lanes/LaneTargets.h"

namespace veldran {

LaneWidth WidestLanes() {
#if VELDRAN_X86_LANES
  // Read once: the processor's features do not change while it runs.
  static const LaneWidth widest = [] {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq")) {
      return LaneWidth::Eight;
    }
    if (__builtin_cpu_supports("avx2")) {
      return LaneWidth::Four;
    }
    return LaneWidth::Two;
  }();
  return widest;
#elif defined(__wasm__)
  // Two 128-bit vectors a value count faster under WebAssembly than one
  // (see the portable set of 4 lanes).
  return LaneWidth::Four;
#else
  return LaneWidth::Two;
#endif
}

bool ProcessorRuns(LaneWidth width) {
  // The enum's values are lane counts, so a processor that runs Eight also accepts Four, Two and
  // Scalar.
  return static_cast<int>(width) <= static_cast<int>(WidestLanes());
}

std::optional<LaneWidth> ParseLaneWidth(std::string_view text) {
  for (const LaneWidth width :
       {LaneWidth::Scalar, LaneWidth::Two, LaneWidth::Four, LaneWidth::Eight}) {
    if (text == NameOf(width)) {
      return width;
    }
  }
  return std::nullopt;
}

std::string_view NameOf(LaneWidth width) {
  switch (width) {
    case LaneWidth::Two:
      return "2";
    case LaneWidth::Four:
      return "4";
    case LaneWidth::Eight:
      return "8";
    case LaneWidth::Scalar:
    default:
      return "scalar";
  }
}

}  // namespace veldran
