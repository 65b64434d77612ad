// Compiled by the layering test only, and expected not to compile: the
// statistics count headless runs and cannot see the picture's headers.
#include "picture/PictureDrawing.h"
