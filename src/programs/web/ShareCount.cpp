/*
 * Lets each point's tally steer the count: it names the next block, takes in the result and says
 * when the point is finished.
 */
#include "web/ShareCount.h"

#include "statistics/PointRun.h"

namespace veldran {

StudyResult CountShare(const Study& study, Shard shard, ShareListener& listener) {
  StudyResult result{study, shard, {}};
  for (std::size_t p = 0; p < study.PointCount(); ++p) {
    const Settings settings = study.PointSettings(p);
    const PointRun point(settings);
    PointTally tally(study, shard, true);
    while (!tally.Finished()) {
      tally.Fold(CountBlock(point, study, tally.NextBlock()));
      // Comes after the fold, so the tally passed already includes this block.
      listener.BlockCounted(p, tally);
    }
    result.points.push_back({settings, std::move(tally)});
  }
  return result;
}

}  // namespace veldran
