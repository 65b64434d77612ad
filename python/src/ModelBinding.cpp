/*
 * Offers the closed formulas of the statistics code to Python: the seed derived for one run, the
 * DPSK error rate and the noise model's Es/N0. Integer arguments arrive as raw handles and pass
 * through UnsignedArgument, so a float or a bool is a TypeError rather than being silently
 * converted.
 */
#include <climits>
#include <cmath>

#include "Arguments.h"
#include "Bindings.h"
#include "settings/SettingRules.h"
#include "statistics/DpskErrorRate.h"
#include "statistics/EsN0.h"
#include "statistics/RunSeed.h"

namespace veldran::python {

namespace {

int NoiseLevelArgument(py::handle value) {
  // The lookup result is dereferenced at once, so the rule table must hold an entry of exactly
  // this name.
  const SettingRule& rule = *FindSettingRule("NoiseLevel");
  const std::uint64_t level = UnsignedArgument(value, "noise_level");
  // Levels above 99 are put to the rule as 100, since a plain cast would turn 2**64 - 1 into -1.
  // The rule thus sees a positive number just past its range.
  if (auto refusal = RefusalOf(rule, level > 99 ? 100 : static_cast<std::int64_t>(level))) {
    throw py::value_error(*refusal);
  }
  return static_cast<int>(level);
}

}  // namespace

void AddModel(py::module_& m) {
  m.def(
      "seed_of_run",
      [](py::handle seed, py::handle run) {
        return SeedOfRun(UnsignedArgument(seed, "seed"), UnsignedArgument(run, "run"));
      },
      py::arg("seed"), py::arg("run"),
      "The seed of run `run` (counted from 0) of every point of a study with the base seed "
      "`seed`, as veldran-stats derives it: x = seed * 0x9E3779B97F4A7C15 + run + 1 modulo "
      "2**64, passed through SplitMix64's output mixer. veldran.run(settings, that seed) "
      "replays the run.");
  m.def(
      "dpsk_symbol_error_rate",
      [](py::handle order, double esN0) {
        // The INT_MAX bound keeps the cast to int exact. An M of 0 or 1 passes this check and is
        // left to DpskSymbolErrorRate.
        return DpskSymbolErrorRate(static_cast<int>(UnsignedArgument(order, "M", 0, INT_MAX)),
                                   esN0);
      },
      py::arg("M"), py::arg("es_n0"),
      "The textbook symbol error rate of M-ary differential PSK in white Gaussian noise at "
      "Es/N0 `es_n0`, a ratio (not dB): exp(-es_n0) / 2 for M = 2, (M - 1) / M at 0, 0 at "
      "infinity. M must be at least 2 and es_n0 at least 0 (ValueError otherwise).");
  m.def(
      "model_es_n0", [](py::handle level) { return ModelEsN0(NoiseLevelArgument(level)); },
      py::arg("noise_level"),
      "The model's noise at a NoiseLevel (0 to 99) as the Es/N0 of a receiver bin over a full "
      "analysis window, a ratio (not dB): 2445.09... / noise_level**2, infinite at 0.");
  // At level 10 the ratio is 2445.09 / 100 = 24.45, which gives 13.88 dB. At level 0 the logarithm
  // of infinity stays infinite.
  m.def(
      "model_es_n0_db",
      [](py::handle level) { return 10.0 * std::log10(ModelEsN0(NoiseLevelArgument(level))); },
      py::arg("noise_level"),
      "model_es_n0(noise_level) in decibels, 10 log10 of the ratio: 13.88 dB at 10, 1.84 dB at "
      "40, infinite at 0.");
}

}  // namespace veldran::python
