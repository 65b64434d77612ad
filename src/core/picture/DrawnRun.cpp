#include "picture/DrawnRun.h"

#include "picture/PictureDrawing.h"
#include "raster/Graphics.h"

namespace veldran {

DrawnRun DrawSeededRun(const Settings& settings, std::uint64_t seed) {
  RunObserver nobody;
  return DrawSeededRun(settings, seed, nobody);
}

DrawnRun DrawSeededRun(const Settings& settings, std::uint64_t seed, RunObserver& watch) {
  DrawnRun drawn;
  Graphics g(drawn.screen);
  PictureDrawing drawing(g);
  // Each moment is drawn after the recorder and the watch have seen it, as
  // DrawRun does.
  ObserverPair watchThenDrawing(watch, drawing);
  static_cast<RecordedRun&>(drawn) = RecordSeededRun(settings, seed, watchThenDrawing);
  return drawn;
}

}  // namespace veldran
