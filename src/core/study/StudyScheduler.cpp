#include "study/StudyScheduler.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>

#include "statistics/PointRun.h"
#include "study/BlockDealer.h"

namespace veldran {

namespace {

using Clock = std::chrono::steady_clock;

double SecondsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// A point's run as the threads share it: built by the first thread that
// needs it and let go when the point ends (the last thread still counting a
// block of it frees its tables), and the times of its first and last block.
struct PointSlot {
  std::once_flag built;
  std::shared_ptr<const PointRun> run;
  bool begun = false;
  Clock::time_point started;
  Clock::time_point ended;
};

// A finished point for the listener, taken under the lock and told outside.
struct FinishedPoint {
  std::size_t point = 0;
  double seconds = 0;
};

}  // namespace

class Scheduler {
 public:
  // Goes on from `start`: each point from its next block on.
  Scheduler(StudyResult start, const std::atomic<bool>& stopRequested, LaneWidth lanes)
      : study_(start.study),
        lanes_(lanes),
        stopRequested_(stopRequested),
        start_(Clock::now()),
        dealer_(std::move(start)) {
    for (std::size_t p = 0; p < study_.PointCount(); ++p) {
      slots_.push_back(std::make_unique<PointSlot>());
    }
  }

  bool CountBlocks(std::uint64_t most);
  bool Report(StudyListener& listener, std::chrono::milliseconds most);
  StudyRun Finish(StudyListener& listener);

 private:
  bool Stopping() const { return stopRequested_.load() || abort_.load(); }
  BlockTask NextTask();
  void CountTask(const BlockTask& task);
  void Deliver(std::size_t p, BlockCount block);
  std::vector<FinishedPoint> TakeFinished();
  void Tell(StudyListener& listener, const std::vector<FinishedPoint>& finished) const;
  StudyProgress ProgressNow() const;

  const Study study_;
  const LaneWidth lanes_;
  const std::atomic<bool>& stopRequested_;
  const Clock::time_point start_;

  std::atomic<std::uint64_t> runsCounted_{0};
  std::atomic<bool> abort_{false};
  std::vector<std::unique_ptr<PointSlot>> slots_;
  // The tables the points share, made once for the study.
  RunTableCache tables_;

  // Guards dealer_, every slot's run and times, failure_, reported_ and
  // nextProgress_.
  mutable std::mutex mutex_;
  // A point finished, or the study stopped or failed: for the watcher.
  std::condition_variable changed_;
  // A block came back, or the study stopped: for the threads held back.
  std::condition_variable blockCounted_;
  BlockDealer dealer_;
  std::exception_ptr failure_;
  std::size_t reported_ = 0;
  Clock::time_point nextProgress_ = start_;
};

bool Scheduler::CountBlocks(std::uint64_t most) {
  try {
    for (std::uint64_t counted = 0; counted < most; ++counted) {
      BlockTask task;
      {
        std::unique_lock lock(mutex_);
        // Held back, a thread sleeps until a block comes back: the threads
        // counting the blocks in hand are bound to bring one.
        for (task = NextTask(); task.kind == BlockTask::Wait; task = NextTask()) {
          blockCounted_.wait(lock);
        }
        if (task.kind == BlockTask::Done) {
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

BlockTask Scheduler::NextTask() {
  return Stopping() ? BlockTask{} : dealer_.Next();
}

void Scheduler::CountTask(const BlockTask& task) {
  PointSlot& slot = *slots_[task.point];
  std::call_once(slot.built, [&] {
    const Clock::time_point now = Clock::now();
    // A point's settings never change once the dealer is made.
    auto run = std::make_shared<const PointRun>(dealer_.Point(task.point).settings, study_.Model(),
                                                tables_, lanes_);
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
  if (dealer_.Deliver(p, std::move(block))) {
    // Only the counts stay: the tables go with the last block in hand.
    PointSlot& slot = *slots_[p];
    slot.run.reset();
    slot.ended = Clock::now();
    changed_.notify_all();
  }
}

// The points finished since the last report, in point order; the caller
// holds the lock. A finished point's result no longer changes, so the
// listener may read it outside the lock.
std::vector<FinishedPoint> Scheduler::TakeFinished() {
  std::vector<FinishedPoint> finished;
  for (; reported_ < slots_.size() && dealer_.Finished(reported_); ++reported_) {
    const PointSlot& slot = *slots_[reported_];
    finished.push_back({reported_, slot.begun ? SecondsBetween(slot.started, slot.ended) : 0.0});
  }
  return finished;
}

void Scheduler::Tell(StudyListener& listener, const std::vector<FinishedPoint>& finished) const {
  for (const FinishedPoint& point : finished) {
    listener.PointFinished(point.point, dealer_.Point(point.point), point.seconds);
  }
}

StudyProgress Scheduler::ProgressNow() const {
  StudyProgress progress;
  progress.point = reported_;
  progress.pointCount = dealer_.PointCount();
  if (reported_ < dealer_.PointCount()) {
    progress.runs = dealer_.Point(reported_).tally.Runs();
    progress.errors = dealer_.Point(reported_).tally.Errors();
  }
  const double elapsed = SecondsBetween(start_, Clock::now());
  progress.runsPerSecond = elapsed > 0 ? static_cast<double>(runsCounted_.load()) / elapsed : 0;
  progress.secondsLeft =
      progress.runsPerSecond > 0 ? dealer_.RunsLeft() / progress.runsPerSecond : 0;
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
             (reported_ < slots_.size() && dealer_.Finished(reported_));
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
      counted = dealer_.Result();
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
  for (std::size_t p = 0; p < slots_.size(); ++p) {
    const PointSlot& slot = *slots_[p];
    const Clock::time_point ended = dealer_.Finished(p) ? slot.ended : end;
    run.pointSeconds.push_back(slot.begun ? SecondsBetween(slot.started, ended) : 0.0);
  }
  run.seconds = SecondsBetween(start_, end);
  run.interrupted = reported_ < slots_.size();
  run.result = dealer_.TakeResult();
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
