/*
 * Counts the blocks of a study on several threads and gathers them into one result. Workers draw
 * task numbers from a shared counter, count the block outside the lock and deliver it under the
 * mutex, where each point's blocks are folded in block order whatever order they arrive in. The
 * calling thread counts nothing itself: it reports finished points in grid order, shows progress,
 * and joins the workers before it hands the result over.
 */
#include "stats/StudyScheduler.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "statistics/PointRun.h"

namespace veldran {

namespace {

using Clock = std::chrono::steady_clock;

double SecondsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// A point as the threads share it: its run, built by the first thread that
// needs it, and the blocks that came back ahead of their turn.
struct PointSlot {
  std::once_flag built;
  std::unique_ptr<PointRun> run;
  Clock::time_point started;
  Clock::time_point ended;
  // Set under the mutex once work has begun, but atomic so that CountTask can skip a finished
  // point without locking.
  std::atomic<bool> finished{false};
  std::map<std::uint64_t, BlockCount> early;
};

// Serves a single Run, which moves the result out at the end. The study and the stop flag are held
// by reference and must outlive it.
class Scheduler {
 public:
  Scheduler(const Study& study, Shard shard, const std::atomic<bool>& stopRequested)
      : study_(study),
        shard_(shard),
        stopRequested_(stopRequested),
        shareBlocks_(shard.BlocksOf(study.BlockCount())),
        taskCount_(shareBlocks_ * study.PointCount()),
        start_(Clock::now()) {
    // Summed block by block because the study's last block may be short, and only one shard has
    // it.
    for (std::uint64_t k = 0; k < shareBlocks_; ++k) {
      shareRuns_ += study.RunsInBlock(shard.FirstBlock() + k * shard.count);
    }
    result_.study = study;
    result_.shard = shard;
    for (std::size_t p = 0; p < study.PointCount(); ++p) {
      result_.points.push_back({study.PointSettings(p), PointTally(study, shard, !shard.Whole())});
      // Held by pointer because a once_flag and an atomic cannot be moved when the vector grows.
      slots_.push_back(std::make_unique<PointSlot>());
      // A tally can be finished before any block is counted; its point is then reported without
      // ever being built.
      slots_.back()->finished = result_.points.back().tally.Finished();
    }
  }

  StudyRun Run(unsigned threads, StudyListener& listener);

 private:
  bool Stopping() const { return stopRequested_.load() || abort_.load(); }
  void Work();
  void CountTask(std::uint64_t task);
  void Deliver(std::size_t p, BlockCount block);
  void ReportFinished(StudyListener& listener);
  StudyProgress ProgressNow() const;

  const Study& study_;
  const Shard shard_;
  const std::atomic<bool>& stopRequested_;
  // Must stay declared before taskCount_, which is initialised from it.
  const std::uint64_t shareBlocks_;
  const std::uint64_t taskCount_;
  const Clock::time_point start_;
  std::uint64_t shareRuns_ = 0;

  std::atomic<std::uint64_t> nextTask_{0};
  std::atomic<std::uint64_t> runsCounted_{0};
  std::atomic<bool> abort_{false};
  std::vector<std::unique_ptr<PointSlot>> slots_;

  // Guards result_, every slot's early blocks and times, and failure_.
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  StudyResult result_;
  std::exception_ptr failure_;
  std::size_t reported_ = 0;
};

// An exception must not leave the thread function, as that would end the program. The first one is
// kept for Run to rethrow, and abort_ stops the other workers after the block they are on.
void Scheduler::Work() {
  try {
    while (!Stopping()) {
      const std::uint64_t task = nextTask_.fetch_add(1);
      if (task >= taskCount_) {
        return;
      }
      CountTask(task);
    }
  } catch (...) {
    const std::lock_guard lock(mutex_);
    if (!failure_) {
      failure_ = std::current_exception();
    }
    abort_ = true;
    changed_.notify_all();
  }
}

// Tasks go point by point: with 5 blocks in the share, task 12 is point 2 and the share's block 2,
// which is FirstBlock plus twice the shard count. A share without blocks has no tasks, so the
// division never meets zero.
void Scheduler::CountTask(std::uint64_t task) {
  const std::size_t p = task / shareBlocks_;
  const std::uint64_t block = shard_.FirstBlock() + (task % shareBlocks_) * shard_.count;
  PointSlot& slot = *slots_[p];
  if (slot.finished.load()) {
    return;
  }
  // Threads that need the same point wait here until its run is built. The mutex is taken only
  // afterwards, so a slow build does not hold up deliveries for other points, yet its time counts
  // towards the point.
  std::call_once(slot.built, [&] {
    const Clock::time_point now = Clock::now();
    slot.run = std::make_unique<PointRun>(result_.points[p].settings);
    const std::lock_guard lock(mutex_);
    slot.started = now;
  });
  BlockCount counted = CountBlock(*slot.run, study_, block);
  runsCounted_ += counted.runs;
  Deliver(p, std::move(counted));
}

void Scheduler::Deliver(std::size_t p, BlockCount block) {
  const std::lock_guard lock(mutex_);
  PointSlot& slot = *slots_[p];
  PointTally& tally = result_.points[p].tally;
  // Blocks still being counted when the point finished are dropped, so the tally stays as it was.
  if (tally.Finished()) {
    return;
  }
  slot.early.emplace(block.block, std::move(block));
  // If the tally waits for block 0, blocks 2 and 1 stay in early until 0 arrives, and then all
  // three are folded in turn. Folding stops once the tally is finished, even with the next block
  // at hand, so thread timing does not decide which blocks count.
  for (auto next = slot.early.find(tally.NextBlock());
       !tally.Finished() && next != slot.early.end(); next = slot.early.find(tally.NextBlock())) {
    tally.Fold(std::move(next->second));
    slot.early.erase(next);
  }
  if (tally.Finished()) {
    slot.early.clear();
    slot.ended = Clock::now();
    slot.finished = true;
    changed_.notify_all();
  }
}

// A point that finishes ahead of an earlier one waits its turn. While workers run, the caller must
// hold the mutex.
void Scheduler::ReportFinished(StudyListener& listener) {
  while (reported_ < slots_.size() && slots_[reported_]->finished.load()) {
    const PointSlot& slot = *slots_[reported_];
    listener.PointFinished(reported_, result_.points[reported_],
                           slot.run ? SecondsBetween(slot.started, slot.ended) : 0.0);
    ++reported_;
  }
}

// Needs the mutex while workers run. The time left assumes that unfinished points go through their
// whole share: with 1000 runs each, 400 folded in the first of three and 100 runs a second, it is
// 2600 / 100 = 26 seconds.
StudyProgress Scheduler::ProgressNow() const {
  StudyProgress progress;
  progress.point = reported_;
  progress.pointCount = result_.points.size();
  if (reported_ < result_.points.size()) {
    progress.runs = result_.points[reported_].tally.Runs();
    progress.errors = result_.points[reported_].tally.Errors();
  }
  const double elapsed = SecondsBetween(start_, Clock::now());
  progress.runsPerSecond = elapsed > 0 ? static_cast<double>(runsCounted_.load()) / elapsed : 0;
  std::uint64_t runsLeft = 0;
  for (std::size_t p = reported_; p < result_.points.size(); ++p) {
    if (!slots_[p]->finished.load()) {
      runsLeft += shareRuns_ - result_.points[p].tally.Runs();
    }
  }
  progress.secondsLeft =
      progress.runsPerSecond > 0 ? static_cast<double>(runsLeft) / progress.runsPerSecond : 0;
  return progress;
}

StudyRun Scheduler::Run(unsigned threads, StudyListener& listener) {
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([this] { Work(); });
  }
  {
    std::unique_lock lock(mutex_);
    for (;;) {
      ReportFinished(listener);
      if (reported_ == slots_.size() || Stopping()) {
        break;
      }
      // The stop flag is set without a notify, so the timeout also bounds how long a request to
      // stop goes unseen.
      changed_.wait_for(lock, std::chrono::milliseconds(200));
      listener.Progress(ProgressNow());
    }
  }
  // The lock is released by now, since a worker may still need it to deliver its last block.
  for (std::thread& worker : workers) {
    worker.join();
  }
  // Rethrown only after the joins: destroying a thread that is still joinable ends the program.
  if (failure_) {
    std::rethrow_exception(failure_);
  }
  // Blocks delivered during a stop may have finished more points.
  ReportFinished(listener);

  StudyRun run;
  const Clock::time_point end = Clock::now();
  for (const auto& slot : slots_) {
    const Clock::time_point ended = slot->finished.load() ? slot->ended : end;
    run.pointSeconds.push_back(slot->run ? SecondsBetween(slot->started, ended) : 0.0);
  }
  run.seconds = SecondsBetween(start_, end);
  // A stop request that came after the last point finished does not make the study interrupted.
  run.interrupted = reported_ < slots_.size();
  run.result = std::move(result_);
  return run;
}

}  // namespace

StudyRun RunStudy(const Study& study, Shard shard, unsigned threads,
                  const std::atomic<bool>& stopRequested, StudyListener& listener) {
  Scheduler scheduler(study, shard, stopRequested);
  return scheduler.Run(threads, listener);
}

}  // namespace veldran
