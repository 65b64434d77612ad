/*
 * Derives a point's noise and reference texts from its settings alone, not from its counts.
 */
#include "results/ResultColumns.h"

#include "statistics/EbN0.h"
#include "statistics/EsN0Figures.h"

namespace veldran {

std::optional<std::string> PointEsN0Text(const PointResult& point) {
  return EsN0DecibelsText(point.settings.NoiseLevel);
}

std::optional<std::string> PointEbN0Text(const PointResult& point) {
  return EbN0DecibelsText(point.settings.NoiseLevel, point.settings.PskOrder);
}

// The JSON writer passes this text to Json::parse, so it must stay a valid JSON number.
std::string PointReferenceText(const PointResult& point) {
  return ReferenceRateText(point.settings.PskOrder, point.settings.NoiseLevel);
}

}  // namespace veldran
