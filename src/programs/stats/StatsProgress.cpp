#include "stats/StatsProgress.h"

namespace veldran {

std::string Duration(double seconds) {
  const auto whole = static_cast<long long>(seconds + 0.5);
  char text[32];
  if (whole >= 3600) {
    std::snprintf(text, sizeof text, "%lldh%02lldm", whole / 3600, whole / 60 % 60);
  } else if (whole >= 60) {
    std::snprintf(text, sizeof text, "%lldm%02llds", whole / 60, whole % 60);
  } else {
    std::snprintf(text, sizeof text, "%llds", whole);
  }
  return text;
}

std::string PointName(const Study& study, std::size_t point) {
  const Settings settings = study.PointSettings(point);
  std::string name;
  for (const Sweep& sweep : study.sweeps) {
    name.append(name.empty() ? "" : ", ")
        .append(sweep.rule->name)
        .append(" ")
        .append(std::to_string(settings.*(sweep.rule->field)));
  }
  const std::string place =
      "point " + std::to_string(point + 1) + " of " + std::to_string(study.PointCount());
  return name.empty() ? place : name + " (" + place + ")";
}

}  // namespace veldran
