#include "common/NormalDraw.h"

#include <stdexcept>

namespace veldran {

Real NormalOfAcceptedWord(std::uint64_t word) {
  if (word < normal_draw::RejectedWords) {
    throw std::invalid_argument("Random(10) draws again below 6: no accepted word");
  }
  return NormalOfAcceptedWord<Real>(word, word % 10);
}

}  // namespace veldran
