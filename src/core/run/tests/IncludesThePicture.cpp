// Compiled by the layering test only, and expected not to compile: the run
// lies below the picture and cannot see its headers.
#include "picture/PictureDrawing.h"
