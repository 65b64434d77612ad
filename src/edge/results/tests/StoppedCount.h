#pragma once

// A study counted whole, or stopped as an interruption leaves it: the
// count told to stop once two points have finished, so that some points
// stay unfinished.

#include <atomic>
#include <cstddef>

#include "pool/StudyPool.h"

namespace veldran {

class StopAfterTwoPoints : public StudyListener {
 public:
  explicit StopAfterTwoPoints(std::atomic<bool>& stop) : stop_(stop) {}
  void PointFinished(std::size_t, const PointResult&, double) override { stop_ = ++finished_ > 1; }

 private:
  std::atomic<bool>& stop_;
  int finished_ = 0;
};

inline StudyResult CountedWholeOrStopped(const Study& study, const Shard& shard, bool stopEarly) {
  std::atomic<bool> stop{false};
  StopAfterTwoPoints listener(stop);
  StudyListener quiet;
  return CountStudy(study, shard, stop, stopEarly ? listener : quiet).result;
}

}  // namespace veldran
