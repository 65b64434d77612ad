// Compiled by the layering test only, and expected not to compile: the study
// engine lies below the edge and cannot see the result writers' headers.
#include "results/ResultJson.h"
