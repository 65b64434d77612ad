/*
 * Gets a symbol step's cosine and sine from one SinCos call.
 */
#include "receiver/CarrierDetection.h"

#include "common/Trigonometry.h"

namespace veldran {

StepTurn StepTurnOf(Real symbolStep) {
  const SineCosine turn = SinCos(symbolStep);
  return {turn.cosine, turn.sine};
}

}  // namespace veldran
