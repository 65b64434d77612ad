#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace veldran {

// The modem's model and its variants, chosen beside the settings (never in
// the settings file): how a sample's noise is made, and how a carrier's
// comparison with the previous frame is decided. The modem's own model,
// the default, is Spec for both.
//
// Noise (common/NoiseScales.h):
//  - Spec: the draws' one-sided values v, the modem's own noise;
//  - Centred: the same draws about their mean, v - 6553.5;
//  - Gaussian: zero-mean Gaussian noise of the draws' variance, from the
//    very words the draws take (common/NormalDraw.h), so that the models
//    of one seed share their draws and Es/N0 is the same figure.
// Detector (common/DecisionSectors.h):
//  - Spec: the rounded plane point against the thresholds 0.707 and 0.925;
//  - ExactSectors: the same rounded point against the exact half-spacing
//    cos(pi / M);
//  - Ideal: the unrounded comparison against the exact half-spacing, every
//    carrier decided: the textbook differential detector.
enum class NoiseModel : std::uint8_t { Spec, Centred, Gaussian };
enum class DetectorModel : std::uint8_t { Spec, ExactSectors, Ideal };

struct ModelVariant {
  NoiseModel noise = NoiseModel::Spec;
  DetectorModel detector = DetectorModel::Spec;

  // The modem's own model: no variant chosen.
  constexpr bool IsSpec() const {
    return noise == NoiseModel::Spec && detector == DetectorModel::Spec;
  }

  friend bool operator==(const ModelVariant&, const ModelVariant&) = default;
};

// The chain from the textbook to the modem's own model: five models, each
// adding one effect of this modem to the one before, all counted on the
// same runs. Step names are those of every column, field and label.
struct ChainStep {
  std::string_view name;
  ModelVariant model;
  std::string_view adds;  // what the step adds to the one before
};

inline constexpr std::array<ChainStep, 5> ModelChain = {{
    {"textbook",
     {NoiseModel::Gaussian, DetectorModel::Ideal},
     "Gaussian noise, the ideal differential detector"},
    {"shape", {NoiseModel::Centred, DetectorModel::Ideal}, "the draws' two-valued shape"},
    {"mean", {NoiseModel::Spec, DetectorModel::Ideal}, "the draws' mean"},
    {"rounding",
     {NoiseModel::Spec, DetectorModel::ExactSectors},
     "the detector's rounding and div 50"},
    {"spec", {NoiseModel::Spec, DetectorModel::Spec}, "the thresholds 0.707 and 0.925"},
}};

// The names on the command line: spec, centred, gaussian; spec,
// exact-sectors, ideal.
std::string_view NameOf(NoiseModel noise);
std::string_view NameOf(DetectorModel detector);

// A name read back, or the refusal "must be spec, centred or gaussian: X"
// that every front end prints after the argument's own name.
std::variant<NoiseModel, std::string> ParseNoiseModel(std::string_view text);
std::variant<DetectorModel, std::string> ParseDetectorModel(std::string_view text);

// The variant as a person reads it, naming only what is not the modem's
// own ("noise gaussian, detector ideal", "detector exact-sectors"); empty
// for the modem's own model.
std::string VariantText(const ModelVariant& variant);

// The options that choose the variant, as a command line repeats them
// ("--noise gaussian --detector ideal"); empty for the modem's own model.
std::string VariantArguments(const ModelVariant& variant);

}  // namespace veldran
