#pragma once

#include <cstddef>

#include "stats/StudyResult.h"

namespace veldran {

class ShareListener {
 public:
  virtual ~ShareListener() = default;
  // A block of the point has been folded into its tally.
  virtual void BlockCounted(std::size_t point, const PointTally& tally) = 0;
};

// Counts a shard's share of every point of the study on the calling thread,
// point after point and block after block in index order, keeping every
// block for the merge with the other shards. A page's worker runs one share;
// the shares merged give the bytes one process gives.
StudyResult CountShare(const Study& study, Shard shard, ShareListener& listener);

}  // namespace veldran
