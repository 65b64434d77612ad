#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "study/PointTally.h"
#include "study/Study.h"
#include "study/StudyResult.h"

namespace veldran {

// A block for someone to count, or why there is none: every open point's
// blocks in hand are expected to stop it (Wait), or nothing is left (Done).
struct BlockTask {
  enum Kind { Count, Wait, Done } kind = Done;
  std::size_t point = 0;
  std::uint64_t block = 0;
};

// The study's points over a shard's share of their blocks, dealt out block
// by block to whoever counts them (threads, or the page's workers) and
// folded back in block order under the stop rule, whatever the order the
// counts come back in; so the result is the same for any number of
// counters. Blocks are dealt in point order and, within a point, in block
// order; with the stop rule a point gets another block only while the
// blocks it has in hand, at its error rate so far, are not expected to
// reach the minimum (a point not measured yet gets one block), and
// meanwhile the counters go on to the next points. A block counted beyond a
// point's stop is dropped. No lock and no thread: counters on several
// threads share it under a lock of their own.
class BlockDealer {
 public:
  BlockDealer(const Study& study, Shard shard);
  // Goes on from a result counted before (its study and shard are the ones
  // dealt): each point from its next block on, so only the blocks it lacks
  // are dealt and the result is the one dealing from nothing gives. Its
  // points are as UncountedResult makes them, folded since.
  explicit BlockDealer(StudyResult start);

  BlockTask Next();
  // A counted block of `point` back. Returns true when it ended the point.
  bool Deliver(std::size_t point, BlockCount block);

  bool Finished(std::size_t point) const { return points_[point].finished; }
  std::size_t PointCount() const { return points_.size(); }
  const PointResult& Point(std::size_t point) const { return result_.points[point]; }
  const StudyResult& Result() const { return result_; }
  StudyResult TakeResult() { return std::move(result_); }
  // The runs the unfinished points may still take, as a double: the
  // points' runs may pass 64 bits together. Costs the same at any grid size.
  double RunsLeft() const;

 private:
  // A point as the counters share it: the next block to hand out and the
  // blocks that came back ahead of their turn.
  struct Dealt {
    bool finished = false;
    std::uint64_t nextToHand = 0;
    std::map<std::uint64_t, BlockCount> early;
  };

  bool WorthCounting(std::size_t point) const;

  std::uint64_t minErrors_;
  std::uint64_t blockCount_;
  Shard shard_;
  std::uint64_t shareRuns_;
  StudyResult result_;
  std::vector<Dealt> points_;
  std::size_t firstOpen_ = 0;
  std::uint64_t unfinished_ = 0;
  std::uint64_t runsOfUnfinished_ = 0;
};

}  // namespace veldran
