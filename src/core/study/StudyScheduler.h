#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "lanes/LaneWidth.h"
#include "study/Study.h"
#include "study/StudyResult.h"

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
  // Asked on the thread that watches, at each report while the study runs:
  // true when the listener wants the result as counted so far (to keep it
  // in a file, say), which Counted then gives it: every point up to the
  // last block folded in order, as an interruption at that moment leaves
  // it. Taken under the lock, so asked for seldom.
  virtual bool WantsCounted() { return false; }
  virtual void Counted(const StudyResult& /*counted*/) {}
};

struct StudyRun {
  StudyResult result;
  std::vector<double> pointSeconds;
  double seconds = 0;  // the whole study, wall clock
  bool interrupted = false;
  unsigned threads = 1;       // the threads that counted
  std::string threadFailure;  // why fewer threads started than were asked for
};

class Scheduler;

// Counts the study's points over a shard's share of their blocks, on
// whatever threads the caller brings: it starts none of its own. The
// threads take the blocks from one dispenser, point after point and in
// block order within a point; each block's counts are folded into its point
// in block order, whatever the order the threads finish them in, so the
// result is the same for any number of threads. Under the stop rule the
// dispenser holds back a point's further blocks while those in hand are
// expected to stop it, and gives the threads the next points meanwhile; a
// block counted beyond the stop is dropped.
//
// Once `stopRequested` is set no thread takes a new block; the blocks in
// hand are finished and folded, and the study ends as interrupted with what
// was counted. A range violation (or any other exception) in one thread
// stops the others and is thrown again by Finish.
//
// The runs go through lanes of `lanes`, one the processor runs; the result
// is the same for every width.
class StudyScheduler {
 public:
  static constexpr std::uint64_t AllBlocks = std::numeric_limits<std::uint64_t>::max();

  StudyScheduler(const Study& study, Shard shard, const std::atomic<bool>& stopRequested,
                 LaneWidth lanes = WidestLanes());
  // Goes on from a result counted before (the study and shard are its own):
  // each point from its next block on, so only the blocks it lacks are
  // counted and the result is the one counting from nothing gives. Its
  // points are as UncountedResult makes them, folded since; a part keeps
  // its blocks.
  StudyScheduler(StudyResult start, const std::atomic<bool>& stopRequested,
                 LaneWidth lanes = WidestLanes());
  ~StudyScheduler();
  StudyScheduler(const StudyScheduler&) = delete;
  StudyScheduler& operator=(const StudyScheduler&) = delete;

  // Counts blocks on the calling thread, one after another, until no block
  // is left to take, the study stops, or `most` blocks are counted. Any
  // number of threads may count at once, each in a call of its own. Returns
  // false once there is nothing more for this thread to count.
  bool CountBlocks(std::uint64_t most = AllBlocks);

  // For the thread that watches: tells the listener of the points finished
  // since the last report, in point order; unless the study is over, waits
  // up to `most` for a change and tells the listener where the study stands.
  // Returns false once the study is over (every point reported, or stopped).
  bool Report(StudyListener& listener, std::chrono::milliseconds most);

  // Once every call of CountBlocks has returned: throws again what failed
  // in a thread, reports the points not reported yet, and gives the result.
  StudyRun Finish(StudyListener& listener);

 private:
  std::unique_ptr<Scheduler> scheduler_;
};

// The whole study (its shard's share) counted on the calling thread alone,
// reported to the listener block by block: the same result as any number
// of threads give.
StudyRun CountStudy(const Study& study, Shard shard, const std::atomic<bool>& stopRequested,
                    StudyListener& listener, LaneWidth lanes = WidestLanes());
// The same, going on from a result counted before.
StudyRun CountStudy(StudyResult start, const std::atomic<bool>& stopRequested,
                    StudyListener& listener, LaneWidth lanes = WidestLanes());

}  // namespace veldran
