// Compiled by the layering test only, and expected not to compile: the modem
// lies below the display and cannot see its headers.
#include "display/Graphics.h"
