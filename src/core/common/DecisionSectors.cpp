#include "common/DecisionSectors.h"

#include <stdexcept>

#include "common/Trigonometry.h"

namespace veldran {

Real HalfSpacingCosine(int pskOrder) {
  switch (pskOrder) {
    case 2:
      return 0.0;
    case 4:
      return Cos(Pi / 4.0);
    case 8:
      return Cos(Pi / 8.0);
    default:
      throw std::invalid_argument("the phase states are 2, 4 or 8");
  }
}

}  // namespace veldran
