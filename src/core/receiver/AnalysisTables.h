#pragma once

#include "common/CheckedTable.h"
#include "common/Real.h"
#include "common/RunConstants.h"

namespace veldran {

// The analysis results by harmonic number k (rows 1 ... 36) and frame f
// (columns 1 ... 4). Only the rows of the odd harmonics 7 ... 29 are ever
// written; every other row stays 0.
using SpectrumTable = CheckedTable2D<Real, 1, 36, 1, FrameCount>;

struct Spectra {
  SpectrumTable SpecRe{"SpecRe"};
  SpectrumTable SpecIm{"SpecIm"};
};

}  // namespace veldran
