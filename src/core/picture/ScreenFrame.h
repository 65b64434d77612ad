#pragma once

#include "raster/Graphics.h"

namespace veldran {

// The fixed parts of the picture, drawn once on a freshly opened screen: the
// blue background, the plot viewport with its white border, the green axis
// rows and the target of the phase plane. Leaves the viewport selected and
// the pen green for everything drawn after it.
void DrawScreenFrame(Graphics& g);

// The eight green labels, the exit prompt last, once the picture is complete.
void DrawLabels(Graphics& g);

}  // namespace veldran
