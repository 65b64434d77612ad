#include "study/StudyScheduler.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "statistics/PointRun.h"

namespace veldran {

namespace {

using Clock = std::chrono::steady_clock;

double SecondsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// A point as the threads share it: its run, built by the first thread that
// needs it and let go when the point ends (the last thread still counting a
// block of it frees its tables), the next block to hand out, and the blocks
// that came back ahead of their turn.
struct PointSlot {
  std::once_flag built;
  std::shared_ptr<const PointRun> run;
  bool begun = false;
  Clock::time_point started;
  Clock::time_point ended;
  std::atomic<bool> finished{false};
  std::uint64_t nextToHand = 0;
  std::map<std::uint64_t, BlockCount> early;
};

// A finished point for the listener, taken under the lock and told outside.
struct FinishedPoint {
  std::size_t point = 0;
  double seconds = 0;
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
  // Goes on from `start`: each point from its next block on.
  Scheduler(StudyResult start, const std::atomic<bool>& stopRequested, LaneWidth lanes)
      : study_(start.study),
        shard_(start.shard),
        lanes_(lanes),
        stopRequested_(stopRequested),
        blockCount_(study_.BlockCount()),
        start_(Clock::now()),
        result_(std::move(start)) {
    shareRuns_ = shard_.RunsOf(study_);
    for (const PointResult& point : result_.points) {
      slots_.push_back(std::make_unique<PointSlot>());
      slots_.back()->finished = point.tally.Finished();
      slots_.back()->nextToHand = point.tally.NextBlock();
      if (!point.tally.Finished()) {
        ++unfinished_;
        runsOfUnfinished_ += point.tally.Runs();
      }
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
  std::vector<FinishedPoint> TakeFinished();
  void Tell(StudyListener& listener, const std::vector<FinishedPoint>& finished) const;
  StudyProgress ProgressNow() const;
  double RunsLeft() const {
    return static_cast<double>(unfinished_) * static_cast<double>(shareRuns_) -
           static_cast<double>(runsOfUnfinished_);
  }

  const Study study_;
  const Shard shard_;
  const LaneWidth lanes_;
  const std::atomic<bool>& stopRequested_;
  const std::uint64_t blockCount_;
  const Clock::time_point start_;
  std::uint64_t shareRuns_ = 0;

  std::atomic<std::uint64_t> runsCounted_{0};
  std::atomic<bool> abort_{false};
  std::vector<std::unique_ptr<PointSlot>> slots_;

  // Guards result_, every slot's run, blocks in hand, early blocks and
  // times, firstOpen_, failure_, reported_ and nextProgress_.
  mutable std::mutex mutex_;
  // A point finished, or the study stopped or failed: for the watcher.
  std::condition_variable changed_;
  // A block came back, or the study stopped: for the threads held back.
  std::condition_variable blockCounted_;
  std::size_t firstOpen_ = 0;
  StudyResult result_;
  std::exception_ptr failure_;
  std::size_t reported_ = 0;
  Clock::time_point nextProgress_ = start_;
  // The points not finished and the runs they have counted, kept as blocks
  // are folded, so that a look at the progress costs the same at any grid
  // size. (Their product with a share's runs may pass 64 bits: it is taken
  // as a double.)
  std::uint64_t unfinished_ = 0;
  std::uint64_t runsOfUnfinished_ = 0;
};

bool Scheduler::CountBlocks(std::uint64_t most) {
  try {
    for (std::uint64_t counted = 0; counted < most; ++counted) {
      Task task;
      {
        std::unique_lock lock(mutex_);
        // Held back, a thread sleeps until a block comes back: the threads
        // counting the blocks in hand are bound to bring one.
        for (task = NextTask(); task.kind == Task::Wait; task = NextTask()) {
          blockCounted_.wait(lock);
        }
        if (task.kind == Task::Done) {
          // Nothing left, or the study stops: the watcher and the threads
          // held back need not wait for a block to learn it.
          changed_.notify_all();
          blockCounted_.notify_all();
          return false;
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
    blockCounted_.notify_all();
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
    auto run = std::make_shared<const PointRun>(result_.points[task.point].settings, lanes_);
    const std::lock_guard lock(mutex_);
    slot.run = std::move(run);
    slot.begun = true;
    slot.started = now;
  });
  std::shared_ptr<const PointRun> run;
  {
    const std::lock_guard lock(mutex_);
    run = slot.run;
  }
  // A point that ended meanwhile has let go of its run: the block would be
  // dropped anyway.
  BlockCount counted;
  counted.block = task.block;
  if (run) {
    counted = CountBlock(*run, study_, task.block);
  }
  runsCounted_ += counted.runs;
  Deliver(task.point, std::move(counted));
}

void Scheduler::Deliver(std::size_t p, BlockCount block) {
  const std::lock_guard lock(mutex_);
  blockCounted_.notify_all();
  PointSlot& slot = *slots_[p];
  PointTally& tally = result_.points[p].tally;
  if (tally.Finished()) {
    return;
  }
  slot.early.emplace(block.block, std::move(block));
  const std::uint64_t runsBefore = tally.Runs();
  for (auto next = slot.early.find(tally.NextBlock());
       !tally.Finished() && next != slot.early.end(); next = slot.early.find(tally.NextBlock())) {
    tally.Fold(std::move(next->second));
    slot.early.erase(next);
  }
  runsOfUnfinished_ += tally.Runs() - runsBefore;
  if (tally.Finished()) {
    --unfinished_;
    runsOfUnfinished_ -= tally.Runs();
    // Only the counts stay: the tables go with the last block in hand.
    slot.early.clear();
    slot.run.reset();
    slot.ended = Clock::now();
    slot.finished = true;
    changed_.notify_all();
  }
}

// The points finished since the last report, in point order; the caller
// holds the lock. A finished point's result no longer changes, so the
// listener may read it outside the lock.
std::vector<FinishedPoint> Scheduler::TakeFinished() {
  std::vector<FinishedPoint> finished;
  for (; reported_ < slots_.size() && slots_[reported_]->finished.load(); ++reported_) {
    const PointSlot& slot = *slots_[reported_];
    finished.push_back({reported_, slot.begun ? SecondsBetween(slot.started, slot.ended) : 0.0});
  }
  return finished;
}

void Scheduler::Tell(StudyListener& listener, const std::vector<FinishedPoint>& finished) const {
  for (const FinishedPoint& point : finished) {
    listener.PointFinished(point.point, result_.points[point.point], point.seconds);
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
  progress.secondsLeft = progress.runsPerSecond > 0 ? RunsLeft() / progress.runsPerSecond : 0;
  return progress;
}

bool Scheduler::Report(StudyListener& listener, std::chrono::milliseconds most) {
  std::vector<FinishedPoint> finished;
  std::optional<StudyProgress> progress;
  bool over = false;
  {
    std::unique_lock lock(mutex_);
    // Woken by a point that finishes and by the end; otherwise only when
    // the progress is due.
    const auto somethingToTell = [this] {
      return reported_ == slots_.size() || Stopping() ||
             (reported_ < slots_.size() && slots_[reported_]->finished.load());
    };
    changed_.wait_until(lock, nextProgress_, somethingToTell);
    finished = TakeFinished();
    over = reported_ == slots_.size() || Stopping();
    const Clock::time_point now = Clock::now();
    if (!over && now >= nextProgress_) {
      progress = ProgressNow();
      nextProgress_ = now + most;
    }
  }
  Tell(listener, finished);
  if (progress) {
    listener.Progress(*progress);
  }
  if (!over && listener.WantsCounted()) {
    StudyResult counted;
    {
      const std::lock_guard lock(mutex_);
      counted = result_;
    }
    listener.Counted(counted);
  }
  return !over;
}

StudyRun Scheduler::Finish(StudyListener& listener) {
  if (failure_) {
    std::rethrow_exception(failure_);
  }
  std::vector<FinishedPoint> finished;
  {
    const std::lock_guard lock(mutex_);
    finished = TakeFinished();
  }
  Tell(listener, finished);

  StudyRun run;
  const Clock::time_point end = Clock::now();
  for (const auto& slot : slots_) {
    const Clock::time_point ended = slot->finished.load() ? slot->ended : end;
    run.pointSeconds.push_back(slot->begun ? SecondsBetween(slot->started, ended) : 0.0);
  }
  run.seconds = SecondsBetween(start_, end);
  run.interrupted = reported_ < slots_.size();
  run.result = std::move(result_);
  return run;
}

StudyScheduler::StudyScheduler(const Study& study, Shard shard,
                               const std::atomic<bool>& stopRequested, LaneWidth lanes)
    : StudyScheduler(UncountedResult(study, shard), stopRequested, lanes) {}

StudyScheduler::StudyScheduler(StudyResult start, const std::atomic<bool>& stopRequested,
                               LaneWidth lanes)
    : scheduler_(std::make_unique<Scheduler>(std::move(start), stopRequested, lanes)) {}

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
                    StudyListener& listener, LaneWidth lanes) {
  return CountStudy(UncountedResult(study, shard), stopRequested, listener, lanes);
}

StudyRun CountStudy(StudyResult start, const std::atomic<bool>& stopRequested,
                    StudyListener& listener, LaneWidth lanes) {
  StudyScheduler scheduler(std::move(start), stopRequested, lanes);
  while (scheduler.CountBlocks(1)) {
    scheduler.Report(listener, std::chrono::milliseconds(0));
  }
  return scheduler.Finish(listener);
}

}  // namespace veldran
