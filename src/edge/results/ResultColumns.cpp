/*
 * Passes a point's noise level, and for the reference its PskOrder, to the shared figure functions
 * that return text.
 */
#include "results/ResultColumns.h"

#include "statistics/EsN0Figures.h"

namespace veldran {

std::optional<std::string> PointEsN0Text(const PointResult& point) {
  return EsN0DecibelsText(point.settings.NoiseLevel);
}

std::string PointReferenceText(const PointResult& point) {
  return ReferenceRateText(point.settings.PskOrder, point.settings.NoiseLevel);
}

}  // namespace veldran
