/*
 * Translates the noise and detector choices to and from their command-line names, and writes a
 * whole variant as prose or as options. One constant table per enum pairs each value with its
 * name; printing searches it by value and parsing by name, so the two directions agree. The two
 * text builders skip a choice that is Spec, so the default model gives an empty string.
 */
#include "run/ModelVariant.h"

#include <array>
#include <utility>

namespace veldran {

namespace {

// A refusal lists the names in the order of this table.
constexpr std::array<std::pair<NoiseModel, std::string_view>, 3> NoiseNames = {
    {{NoiseModel::Spec, "spec"},
     {NoiseModel::Centred, "centred"},
     {NoiseModel::Gaussian, "gaussian"}}};
constexpr std::array<std::pair<DetectorModel, std::string_view>, 3> DetectorNames = {
    {{DetectorModel::Spec, "spec"},
     {DetectorModel::ExactSectors, "exact-sectors"},
     {DetectorModel::Ideal, "ideal"}}};

template <typename Model, std::size_t N>
std::string_view NameIn(const std::array<std::pair<Model, std::string_view>, N>& names,
                        Model model) {
  for (const auto& [each, name] : names) {
    if (each == model) {
      return name;
    }
  }
  // A value with no entry in the table reads as "spec", so a new enumerator needs its row.
  return "spec";
}

template <typename Model, std::size_t N>
std::variant<Model, std::string> ParseIn(
    const std::array<std::pair<Model, std::string_view>, N>& names, std::string_view text) {
  for (const auto& [model, name] : names) {
    // The match is exact, case included: "Spec" is refused.
    if (name == text) {
      return model;
    }
  }
  std::string refusal = "must be ";
  for (std::size_t i = 0; i < N; ++i) {
    // With three names the separators are nothing, ", " and " or ".
    refusal += i == 0 ? "" : i + 1 == N ? " or " : ", ";
    refusal += names[i].second;
  }
  return refusal + ": " + std::string(text);
}

}  // namespace

std::string_view NameOf(NoiseModel noise) {
  return NameIn(NoiseNames, noise);
}

std::string_view NameOf(DetectorModel detector) {
  return NameIn(DetectorNames, detector);
}

std::variant<NoiseModel, std::string> ParseNoiseModel(std::string_view text) {
  return ParseIn(NoiseNames, text);
}

std::variant<DetectorModel, std::string> ParseDetectorModel(std::string_view text) {
  return ParseIn(DetectorNames, text);
}

std::string VariantText(const ModelVariant& variant) {
  std::string text;
  if (variant.noise != NoiseModel::Spec) {
    text += "noise " + std::string(NameOf(variant.noise));
  }
  if (variant.detector != DetectorModel::Spec) {
    // The comma appears only when the noise part has already been written.
    text += (text.empty() ? "detector " : ", detector ") + std::string(NameOf(variant.detector));
  }
  return text;
}

std::string VariantArguments(const ModelVariant& variant) {
  std::string text;
  if (variant.noise != NoiseModel::Spec) {
    text += "--noise " + std::string(NameOf(variant.noise));
  }
  if (variant.detector != DetectorModel::Spec) {
    text += (text.empty() ? "--detector " : " --detector ") + std::string(NameOf(variant.detector));
  }
  return text;
}

}  // namespace veldran
