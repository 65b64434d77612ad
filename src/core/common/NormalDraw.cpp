#include "common/NormalDraw.h"

#include <stdexcept>
#include <type_traits>

#include "common/Elementary.h"

namespace veldran {

// One lane: the normal value of the run alone.
namespace one_lane {
constexpr int L = 1;
#include "common/LaneScalars.inc"
#include "common/PortableLanes.inc"

// The lane code, after the set.
#include "common/ElementaryLanes.inc"
#include "common/NormalDrawLanes.inc"
}  // namespace one_lane

Real NormalOfAcceptedWord(std::uint64_t word) {
  if (word < normal_draw::RejectedWords) {
    throw std::invalid_argument("Random(10) draws again below 6: no accepted word");
  }
  return one_lane::lanemath::NormalOfAcceptedWord(word, word % 10);
}

}  // namespace veldran
