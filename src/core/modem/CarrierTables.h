#pragma once

#include "common/CheckedTable.h"
#include "common/Real.h"
#include "common/RunConstants.h"

namespace veldran {

// The transmitter's carrier state: the phase each carrier has in the current
// frame, and the symbol step it took at the start of that frame.
struct CarrierTables {
  CheckedTable<Real, 1, CarrierCount> CarrierPhase{"CarrierPhase"};
  CheckedTable<Real, 1, CarrierCount> SymbolStep{"SymbolStep"};
};

}  // namespace veldran
