/*
 * Makes a run from its settings and seed, drawing it while its values are recorded. The shorter
 * DrawSeededRun overloads supply a plain observer or a default ModelVariant and pass on to the
 * last one, which does the work.
 */
#include "picture/DrawnRun.h"

#include "picture/PictureDrawing.h"
#include "raster/Graphics.h"

namespace veldran {

DrawnRun DrawSeededRun(const Settings& settings, std::uint64_t seed) {
  RunObserver nobody;
  return DrawSeededRun(settings, seed, nobody);
}

DrawnRun DrawSeededRun(const Settings& settings, std::uint64_t seed, RunObserver& watch) {
  return DrawSeededRun(settings, ModelVariant{}, seed, watch);
}

DrawnRun DrawSeededRun(const Settings& settings, const ModelVariant& variant, std::uint64_t seed) {
  RunObserver nobody;
  return DrawSeededRun(settings, variant, seed, nobody);
}

DrawnRun DrawSeededRun(const Settings& settings, const ModelVariant& variant, std::uint64_t seed,
                       RunObserver& watch) {
  DrawnRun drawn;
  Graphics g(drawn.screen);
  PictureDrawing drawing(g);
  // Each moment is drawn after the recorder and the watch have seen it, as
  // DrawRun does.
  ObserverPair watchThenDrawing(watch, drawing);
  // Assigns only the RecordedRun part; the screen, which the run has drawn into through g, keeps
  // its pixels.
  static_cast<RecordedRun&>(drawn) = RecordSeededRun(settings, variant, seed, watchThenDrawing);
  return drawn;
}

std::vector<std::pair<std::string, std::string>> PictureTexts(const RecordedRun& run) {
  if (run.variant.IsSpec()) {
    return {};
  }
  return {{"Model", VariantText(run.variant)}};
}

}  // namespace veldran
