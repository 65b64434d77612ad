#include "pool/StudyPool.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <mutex>
#include <system_error>
#include <vector>

namespace veldran {

unsigned ThreadsWorthStarting(const Study& study, Shard shard, unsigned asked) {
  const std::uint64_t blocksPerPoint = shard.BlocksOf(study.BlockCount());
  const std::uint64_t points = study.PointCount();
  // Saturates instead of wrapping: only whether it passes MostThreads counts.
  const std::uint64_t blocks = blocksPerPoint > MostThreads ? MostThreads : blocksPerPoint * points;
  return static_cast<unsigned>(
      std::max<std::uint64_t>(1, std::min<std::uint64_t>({asked, MostThreads, blocks})));
}

std::thread StartThread(std::function<void()> work) {
  return std::thread(std::move(work));
}

ThreadCrew::ThreadCrew(unsigned wanted, const std::function<void()>& work,
                       const ThreadStarter& start) {
  try {
    while (threads_.size() < wanted) {
      threads_.push_back(start(work));
    }
  } catch (const std::system_error& error) {
    failure_ = error.code().message();
  } catch (const std::exception& error) {
    // Out of memory for the thread's stack or its work, say: the threads
    // already working must be joined, not abandoned.
    failure_ = error.what();
  }
}

ThreadCrew::~ThreadCrew() {
  Join();
}

void ThreadCrew::Join() {
  for (std::thread& thread : threads_) {
    if (thread.joinable()) {
      thread.join();
    }
  }
}

StudyRun RunStudy(const Study& study, Shard shard, unsigned threads,
                  const std::atomic<bool>& stopRequested, StudyListener& listener,
                  const ThreadStarter& start, LaneWidth lanes) {
  return RunStudy(UncountedResult(study, shard), threads, stopRequested, listener, start, lanes);
}

StudyRun RunStudy(StudyResult counted, unsigned threads, const std::atomic<bool>& stopRequested,
                  StudyListener& listener, const ThreadStarter& start, LaneWidth lanes) {
  const unsigned wanted = ThreadsWorthStarting(counted.study, counted.shard, threads);
  StudyScheduler scheduler(std::move(counted), stopRequested, lanes);
  const auto count = [&scheduler] { scheduler.CountBlocks(); };
  ThreadCrew crew(wanted, count, start);
  if (crew.Started() == 0) {
    // Not one thread: the calling thread counts, reporting as it goes.
    while (scheduler.CountBlocks(1)) {
      scheduler.Report(listener, std::chrono::milliseconds(0));
    }
  }
  while (scheduler.Report(listener, std::chrono::milliseconds(200))) {
  }
  crew.Join();
  StudyRun run = scheduler.Finish(listener);
  run.threads = std::max(1u, crew.Started());
  run.threadFailure = crew.Failure();
  return run;
}

namespace {

// The items dealt out in batches, and the first failure of any thread.
class ItemDealer {
 public:
  ItemDealer(std::size_t count, std::size_t batch,
             const std::function<void(std::size_t item)>& work)
      : count_(count), batch_(std::max<std::size_t>(1, batch)), work_(work) {}

  // Does batches until none is left or the work stops; the calling thread
  // of ForEachItem asks `carryOn` between its batches.
  void Work(std::chrono::milliseconds interval, const std::function<bool()>* carryOn) {
    using Clock = std::chrono::steady_clock;
    auto lastAsked = Clock::now();
    try {
      while (!stop_.load()) {
        const std::size_t first = next_.fetch_add(batch_);
        if (first >= count_) {
          return;
        }
        const std::size_t last = std::min(first + batch_, count_);
        for (std::size_t item = first; item < last; ++item) {
          work_(item);
        }
        if (carryOn != nullptr && Clock::now() - lastAsked > interval) {
          lastAsked = Clock::now();
          if (!(*carryOn)()) {
            stopped_ = true;
            stop_ = true;
          }
        }
      }
    } catch (...) {
      const std::lock_guard lock(mutex_);
      if (!failure_) {
        failure_ = std::current_exception();
      }
      stop_ = true;
    }
  }

  std::size_t Batches() const { return (count_ + batch_ - 1) / batch_; }
  // Once every thread has ended: throws what failed, or says whether the
  // work was stopped.
  bool Finish() const {
    if (failure_) {
      std::rethrow_exception(failure_);
    }
    return !stopped_;
  }

 private:
  const std::size_t count_;
  const std::size_t batch_;
  const std::function<void(std::size_t item)>& work_;
  std::atomic<std::size_t> next_{0};
  std::atomic<bool> stop_{false};
  bool stopped_ = false;  // only the calling thread touches it
  std::mutex mutex_;
  std::exception_ptr failure_;
};

}  // namespace

bool ForEachItem(std::size_t count, unsigned threads, std::size_t batch,
                 const std::function<void(std::size_t item)>& work,
                 std::chrono::milliseconds interval, const std::function<bool()>& carryOn,
                 const ThreadStarter& start) {
  ItemDealer dealer(count, batch, work);
  const std::size_t helpers =
      std::min<std::size_t>(std::clamp(threads, 1u, MostThreads) - 1, dealer.Batches());
  {
    const auto help = [&dealer, interval] { dealer.Work(interval, nullptr); };
    ThreadCrew crew(static_cast<unsigned>(helpers), help, start);
    dealer.Work(interval, &carryOn);
  }
  return dealer.Finish();
}

}  // namespace veldran
