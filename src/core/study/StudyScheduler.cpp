#include "study/StudyScheduler.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <map>
#include <memory>
#include <mutex>

#include "statistics/PointRun.h"

namespace veldran {

namespace {

using Clock = std::chrono::steady_clock;

double SecondsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// A point as the threads share it: its run, built by the first thread that
// needs it, the next block to hand out, and the blocks that came back ahead
// of their turn.
struct PointSlot {
  std::once_flag built;
  std::unique_ptr<PointRun> run;
  Clock::time_point started;
  Clock::time_point ended;
  std::atomic<bool> finished{false};
  std::uint64_t nextToHand = 0;
  std::map<std::uint64_t, BlockCount> early;
};

// A block for a thread to count, or why there is none.
struct Task {
  enum Kind { Count, Wait, Done } kind = Done;
  std::size_t point = 0;
  std::uint64_t block = 0;
};

}  // namespace

class Scheduler {
 public:
  Scheduler(const Study& study, Shard shard, const std::atomic<bool>& stopRequested)
      : study_(study),
        shard_(shard),
        stopRequested_(stopRequested),
        blockCount_(study.BlockCount()),
        start_(Clock::now()) {
    for (std::uint64_t k = 0; k < shard.BlocksOf(blockCount_); ++k) {
      shareRuns_ += study.RunsInBlock(shard.FirstBlock() + k * shard.count);
    }
    result_.study = study;
    result_.shard = shard;
    for (std::size_t p = 0; p < study.PointCount(); ++p) {
      result_.points.push_back({study.PointSettings(p), PointTally(study, shard, !shard.Whole())});
      slots_.push_back(std::make_unique<PointSlot>());
      slots_.back()->finished = result_.points.back().tally.Finished();
      slots_.back()->nextToHand = shard.FirstBlock();
    }
  }

  bool CountBlocks(std::uint64_t most);
  bool Report(StudyListener& listener, std::chrono::milliseconds most);
  StudyRun Finish(StudyListener& listener);

 private:
  bool Stopping() const { return stopRequested_.load() || abort_.load(); }
  Task NextTask();
  bool WorthCounting(std::size_t p) const;
  void CountTask(const Task& task);
  void Deliver(std::size_t p, BlockCount block);
  void ReportFinished(StudyListener& listener);
  StudyProgress ProgressNow() const;

  const Study& study_;
  const Shard shard_;
  const std::atomic<bool>& stopRequested_;
  const std::uint64_t blockCount_;
  const Clock::time_point start_;
  std::uint64_t shareRuns_ = 0;

  std::atomic<std::uint64_t> runsCounted_{0};
  std::atomic<bool> abort_{false};
  std::vector<std::unique_ptr<PointSlot>> slots_;

  // Guards result_, every slot's blocks in hand, early blocks and times,
  // firstOpen_ and failure_.
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::condition_variable blockCounted_;
  std::size_t firstOpen_ = 0;
  StudyResult result_;
  std::exception_ptr failure_;
  std::size_t reported_ = 0;
};

bool Scheduler::CountBlocks(std::uint64_t most) {
  try {
    for (std::uint64_t counted = 0; counted < most; ++counted) {
      Task task;
      {
        std::unique_lock lock(mutex_);
        for (task = NextTask(); task.kind != Task::Count; task = NextTask()) {
          if (task.kind == Task::Done) {
            return false;
          }
          blockCounted_.wait_for(lock, std::chrono::milliseconds(50));
        }
      }
      CountTask(task);
    }
    return true;
  } catch (...) {
    const std::lock_guard lock(mutex_);
    if (!failure_) {
      failure_ = std::current_exception();
    }
    abort_ = true;
    changed_.notify_all();
    return false;
  }
}

// Blocks are handed out in point order and, within a point, in block order.
// A block past a point's stop is counted for nothing, so with the stop rule
// a point gets another block only while the blocks it has in hand, at its
// error rate so far, are not expected to reach the minimum; a point not
// measured yet gets one block. Meanwhile the threads go on to the next
// points. This decides only which blocks are counted, never the result.
bool Scheduler::WorthCounting(std::size_t p) const {
  const PointTally& tally = result_.points[p].tally;
  if (study_.minErrors == 0) {
    return true;
  }
  const std::uint64_t inHand = (slots_[p]->nextToHand - tally.NextBlock()) / shard_.count;
  if (tally.BlocksFolded() == 0) {
    return inHand == 0;
  }
  const double errorsPerBlock =
      static_cast<double>(tally.Errors()) / static_cast<double>(tally.BlocksFolded());
  return static_cast<double>(tally.Errors()) + static_cast<double>(inHand) * errorsPerBlock <
         static_cast<double>(study_.minErrors);
}

Task Scheduler::NextTask() {
  if (Stopping()) {
    return {};
  }
  while (firstOpen_ < slots_.size() &&
         (slots_[firstOpen_]->finished.load() || slots_[firstOpen_]->nextToHand >= blockCount_)) {
    ++firstOpen_;
  }
  bool waiting = false;
  for (std::size_t p = firstOpen_; p < slots_.size(); ++p) {
    PointSlot& slot = *slots_[p];
    if (slot.finished.load() || slot.nextToHand >= blockCount_) {
      continue;
    }
    if (!WorthCounting(p)) {
      waiting = true;
      continue;
    }
    const Task task{Task::Count, p, slot.nextToHand};
    slot.nextToHand += shard_.count;
    return task;
  }
  return {waiting ? Task::Wait : Task::Done};
}

void Scheduler::CountTask(const Task& task) {
  PointSlot& slot = *slots_[task.point];
  std::call_once(slot.built, [&] {
    const Clock::time_point now = Clock::now();
    slot.run = std::make_unique<PointRun>(result_.points[task.point].settings);
    const std::lock_guard lock(mutex_);
    slot.started = now;
  });
  BlockCount counted = CountBlock(*slot.run, study_, task.block);
  runsCounted_ += counted.runs;
  Deliver(task.point, std::move(counted));
}

void Scheduler::Deliver(std::size_t p, BlockCount block) {
  const std::lock_guard lock(mutex_);
  PointSlot& slot = *slots_[p];
  PointTally& tally = result_.points[p].tally;
  if (tally.Finished()) {
    return;
  }
  blockCounted_.notify_all();
  slot.early.emplace(block.block, std::move(block));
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

void Scheduler::ReportFinished(StudyListener& listener) {
  while (reported_ < slots_.size() && slots_[reported_]->finished.load()) {
    const PointSlot& slot = *slots_[reported_];
    listener.PointFinished(reported_, result_.points[reported_],
                           slot.run ? SecondsBetween(slot.started, slot.ended) : 0.0);
    ++reported_;
  }
}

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

bool Scheduler::Report(StudyListener& listener, std::chrono::milliseconds most) {
  std::unique_lock lock(mutex_);
  ReportFinished(listener);
  if (reported_ == slots_.size() || Stopping()) {
    return false;
  }
  changed_.wait_for(lock, most);
  listener.Progress(ProgressNow());
  return true;
}

StudyRun Scheduler::Finish(StudyListener& listener) {
  if (failure_) {
    std::rethrow_exception(failure_);
  }
  ReportFinished(listener);

  StudyRun run;
  const Clock::time_point end = Clock::now();
  for (const auto& slot : slots_) {
    const Clock::time_point ended = slot->finished.load() ? slot->ended : end;
    run.pointSeconds.push_back(slot->run ? SecondsBetween(slot->started, ended) : 0.0);
  }
  run.seconds = SecondsBetween(start_, end);
  run.interrupted = reported_ < slots_.size();
  run.result = std::move(result_);
  return run;
}

StudyScheduler::StudyScheduler(const Study& study, Shard shard,
                               const std::atomic<bool>& stopRequested)
    : scheduler_(std::make_unique<Scheduler>(study, shard, stopRequested)) {}

StudyScheduler::~StudyScheduler() = default;

bool StudyScheduler::CountBlocks(std::uint64_t most) {
  return scheduler_->CountBlocks(most);
}

bool StudyScheduler::Report(StudyListener& listener, std::chrono::milliseconds most) {
  return scheduler_->Report(listener, most);
}

StudyRun StudyScheduler::Finish(StudyListener& listener) {
  return scheduler_->Finish(listener);
}

StudyRun CountStudy(const Study& study, Shard shard, const std::atomic<bool>& stopRequested,
                    StudyListener& listener) {
  StudyScheduler scheduler(study, shard, stopRequested);
  while (scheduler.CountBlocks(1)) {
    scheduler.Report(listener, std::chrono::milliseconds(0));
  }
  return scheduler.Finish(listener);
}

}  // namespace veldran
