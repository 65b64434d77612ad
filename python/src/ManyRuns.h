#pragma once

#include <pybind11/numpy.h>

#include <cstdint>

#include "RunValues.h"
#include "run/ModelVariant.h"
#include "settings/Settings.h"

namespace veldran::python {

// Many runs of one settings point and model, their values stacked by run.
struct ManyRuns {
  Settings settings;
  ModelVariant variant;
  py::array_t<std::uint64_t> seeds;
  RunArrays values;
};

// The values of one of them.
struct OneRunValues {
  Settings settings;
  ModelVariant variant;
  std::uint64_t seed = 0;
  RunArrays values;
};

}  // namespace veldran::python
