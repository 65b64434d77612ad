/*
 * Adds four functions to the Python module: one derives a run's seed, the others turn an Es/N0 or
 * a NoiseLevel into a figure. Arguments arrive as raw Python handles and are checked here, inside
 * Named, so that a TypeError carries the public function's name. OfEsN0 and OfNoiseLevel split
 * scalars from arrays: a scalar is converted and computed at once, while an array has its dtype
 * checked before EachOf fills a new one. Levels pass the setting's own rule before any is narrowed
 * to int.
 */
#include <pybind11/numpy.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "Arguments.h"
#include "Bindings.h"
#include "settings/SettingRules.h"
#include "statistics/DpskErrorRate.h"
#include "statistics/EsN0.h"
#include "statistics/RunSeed.h"

namespace veldran::python {

namespace {

// Asks the settings' rule, so a level is refused here in the same words. The lookup is
// dereferenced at once: a rule must exist under exactly this name.
int NoiseLevelOf(std::int64_t level) {
  const SettingRule& rule = *FindSettingRule("NoiseLevel");
  if (auto refusal = RefusalOf(rule, level)) {
    throw py::value_error(*refusal);
  }
  return static_cast<int>(level);
}

int NoiseLevelArgument(py::handle value) {
  const std::uint64_t level = UnsignedArgument(value, "noise_level");
  // Capped before the signed cast, which would turn 2**64 - 1 into -1; capped, it reaches the rule
  // as 2**63 - 1. Negative ints have already been refused by UnsignedArgument.
  return NoiseLevelOf(static_cast<std::int64_t>(std::min<std::uint64_t>(level, INT64_MAX)));
}

// A NumPy scalar counts as a scalar, but a zero-dimensional array does not: it takes the array
// path and gives back an array of shape ().
bool IsScalar(py::handle value) {
  return py::module_::import("numpy").attr("ndim")(value).cast<int>() == 0 &&
         !py::isinstance<py::array>(value);
}

// `each` of every element of an array, into a new float64 array of the
// same shape; Ctrl-C is looked for now and then.
template <typename From, typename Each>
py::array_t<double> EachOf(const py::array& values, Each each) {
  // Converted to contiguous C order, so that one flat index walks any shape, even a transposed or
  // strided view. This object must outlive the pointer `in`.
  const auto from = py::array_t<From, py::array::c_style | py::array::forcecast>(values);
  const std::vector<py::ssize_t> shape(from.shape(), from.shape() + from.ndim());
  py::array_t<double> out(shape);
  const From* in = from.data();
  double* to = out.mutable_data();
  for (py::ssize_t i = 0; i < from.size(); ++i) {
    // The first look comes at index 4095, so shorter arrays never pay for one. The exception is
    // already set by the signal handler and is only passed on.
    if (i % 4096 == 4095 && PyErr_CheckSignals() != 0) {
      throw py::error_already_set();
    }
    to[i] = each(in[i]);
  }
  return out;
}

// Es/N0 given as a number, or as an array of numbers (anything NumPy makes
// one of): a float, or an array of floats of its shape.
template <typename Rate>
py::object OfEsN0(py::handle value, Rate rate) {
  if (IsScalar(value)) {
    // A bool passes Python's number check, so it is refused by name; a str has no dimensions
    // either and is stopped here too.
    if (PyBool_Check(value.ptr()) || !PyNumber_Check(value.ptr()) || PyComplex_Check(value.ptr())) {
      throw py::type_error("es_n0 must be a number or an array of numbers, not " + TypeName(value));
    }
    return py::float_(rate(py::float_(py::reinterpret_borrow<py::object>(value))));
  }
  const py::array values = py::module_::import("numpy").attr("asarray")(value);
  const char kind = values.dtype().kind();
  // Kinds f, i and u are floats and integers, which EachOf widens to double. Bools, complex
  // numbers and Python objects are refused.
  if (kind != 'f' && kind != 'i' && kind != 'u') {
    throw py::type_error("es_n0 must be a number or an array of numbers, not an array of dtype " +
                         std::string(py::str(values.dtype())));
  }
  return EachOf<double>(values, rate);
}

// A NoiseLevel given as an int, or as an array of ints: a float, or an
// array of floats of its shape.
template <typename Figure>
py::object OfNoiseLevel(py::handle value, Figure figure) {
  if (IsScalar(value)) {
    return py::float_(figure(NoiseLevelArgument(value)));
  }
  const py::array values = py::module_::import("numpy").attr("asarray")(value);
  const char kind = values.dtype().kind();
  // Floats are refused even when whole, and so is an empty list, which NumPy makes float64; an
  // empty integer array passes.
  if (kind != 'i' && kind != 'u') {
    throw py::type_error(
        "noise_level must be an int or an array of ints from 0 to 99, not an array of dtype " +
        std::string(py::str(values.dtype())));
  }
  // The least and the most level checked as the setting is (a uint64 beyond
  // what int64 holds as the most int64 holds).
  if (values.size() > 0) {
    // The accepted levels are one unbroken range, so its two ends vouch for all between. With -5
    // and 200 in one array, the refusal is for -5, as the least is checked first.
    for (const char* end : {"min", "max"}) {
      const py::int_ level = values.attr(end)();
      NoiseLevelOf(level > py::int_(INT64_MAX) ? INT64_MAX : level.cast<std::int64_t>());
    }
  }
  return EachOf<std::int64_t>(values,
                              [&](std::int64_t level) { return figure(static_cast<int>(level)); });
}

double EsN0Decibels(int level) {
  // Level 0 gives infinity, not an error; a ratio below 1 gives negative decibels, as at level 99:
  // about 0.249, or -6.03 dB.
  return 10.0 * std::log10(ModelEsN0(level));
}

}  // namespace

void AddModel(py::module_& m) {
  m.def(
      "seed_of_run",
      [](py::handle seed, py::handle run) {
        return Named("seed_of_run", [&] {
          return SeedOfRun(UnsignedArgument(seed, "seed"), UnsignedArgument(run, "run"));
        });
      },
      py::arg("seed"), py::arg("run"),
      Signed("seed_of_run(seed, run)",
             "The seed of run `run` (counted from 0) of every point of a study with the base "
             "seed `seed`, as veldran-stats derives it: x = seed * 0x9E3779B97F4A7C15 + run + 1 "
             "modulo 2**64, passed through SplitMix64's output mixer. veldran.run(settings, that "
             "seed) replays the run.")
          .c_str());
  m.def(
      "dpsk_symbol_error_rate",
      [](py::handle order, py::handle esN0) {
        return Named("dpsk_symbol_error_rate", [&] {
          // The upper bound makes the cast to int exact. Orders 0 and 1 pass this check and are
          // left to DpskSymbolErrorRate.
          const auto M = static_cast<int>(UnsignedArgument(order, "M", 0, INT_MAX));
          return OfEsN0(esN0, [M](double ratio) { return DpskSymbolErrorRate(M, ratio); });
        });
      },
      py::arg("M"), py::arg("es_n0"),
      Signed("dpsk_symbol_error_rate(M, es_n0)",
             "The textbook symbol error rate of M-ary differential PSK in white Gaussian noise "
             "at Es/N0 `es_n0`, a ratio (not dB): exp(-es_n0) / 2 for M = 2, (M - 1) / M at 0, 0 "
             "at infinity. `es_n0` is a number (the rate is a float) or an array of them (the "
             "rates are an array of its shape). M must be at least 2 and es_n0 at least 0 "
             "(ValueError otherwise).")
          .c_str());
  m.def(
      "model_es_n0",
      [](py::handle level) {
        return Named("model_es_n0", [&] { return OfNoiseLevel(level, &ModelEsN0); });
      },
      py::arg("noise_level"),
      Signed("model_es_n0(noise_level)",
             "The model's noise at a NoiseLevel (0 to 99) as the Es/N0 of a receiver bin over a "
             "full analysis window, a ratio (not dB): 2445.09... / noise_level**2, infinite at "
             "0. An int gives a float, an array of ints an array of its shape.")
          .c_str());
  m.def(
      "model_es_n0_db",
      [](py::handle level) {
        return Named("model_es_n0_db", [&] { return OfNoiseLevel(level, &EsN0Decibels); });
      },
      py::arg("noise_level"),
      Signed("model_es_n0_db(noise_level)",
             "model_es_n0(noise_level) in decibels, 10 log10 of the ratio: 13.88 dB at 10, 1.84 "
             "dB at 40, infinite at 0; the column es_n0_db of Study.frame(), rounded there to "
             "0.01 dB as in the programs' files. An int gives a float, an array of ints an "
             "array of its shape.")
          .c_str());
}

}  // namespace veldran::python
