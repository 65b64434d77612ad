// Compiled by the layering test only, and expected not to compile: the modem
// lies below the raster and cannot see its headers.
#include "raster/Graphics.h"
