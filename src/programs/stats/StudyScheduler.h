#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "lanes/LaneWidth.h"
#include "stats/Study.h"
#include "stats/StudyResult.h"

namespace veldran {

// Where a running study stands, for a person watching it.
struct StudyProgress {
  std::size_t point = 0;  // the first point not yet finished, from 0
  std::size_t pointCount = 0;
  std::uint64_t runs = 0;  // that point's runs counted so far
  std::uint64_t errors = 0;
  double runsPerSecond = 0;  // all threads together, since the start
  double secondsLeft = 0;    // at that rate, should no point stop early
};

class StudyListener {
 public:
  virtual ~StudyListener() = default;
  // A point has finished. Called in point order, on the thread that runs the
  // study; `seconds` is the time from its first block to its last.
  virtual void PointFinished(std::size_t /*point*/, const PointResult& /*result*/,
                             double /*seconds*/) {}
  // Called a few times a second while the study runs.
  virtual void Progress(const StudyProgress& /*progress*/) {}
};

struct StudyRun {
  StudyResult result;
  std::vector<double> pointSeconds;
  double seconds = 0;  // the whole study, wall clock
  bool interrupted = false;
};

// Counts the study's points over a shard's share of their blocks on
// `threads` threads. The threads take the blocks from one dispenser, point
// after point and in block order within a point; each block's counts are
// folded into its point in block order, whatever the order the threads
// finish them in, so the result is the same for any number of threads.
// Under the stop rule the dispenser holds back a point's further blocks
// while those in hand are expected to stop it, and gives the threads the
// next points meanwhile; a block counted beyond the stop is dropped.
//
// Once `stopRequested` is set the threads take no new block; the blocks in
// hand are finished and folded, and the study returns as interrupted with
// what was counted. A range violation (or any other exception) in a thread
// stops the others and is thrown again here.
//
// The runs go through lanes of `lanes` (one the processor runs); the result
// is the same for every width.
StudyRun RunStudy(const Study& study, Shard shard, unsigned threads,
                  const std::atomic<bool>& stopRequested, StudyListener& listener,
                  LaneWidth lanes = WidestLanes());

}  // namespace veldran
