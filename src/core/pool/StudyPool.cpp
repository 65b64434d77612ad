#include "pool/StudyPool.h"

#include <algorithm>
#include <chrono>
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

StudyRun RunStudy(const Study& study, Shard shard, unsigned threads,
                  const std::atomic<bool>& stopRequested, StudyListener& listener,
                  const ThreadStarter& start, LaneWidth lanes) {
  return RunStudy(UncountedResult(study, shard), threads, stopRequested, listener, start, lanes);
}

StudyRun RunStudy(StudyResult counted, unsigned threads, const std::atomic<bool>& stopRequested,
                  StudyListener& listener, const ThreadStarter& start, LaneWidth lanes) {
  const unsigned wanted = ThreadsWorthStarting(counted.study, counted.shard, threads);
  StudyScheduler scheduler(std::move(counted), stopRequested, lanes);
  std::vector<std::thread> workers;
  std::string failure;
  try {
    while (workers.size() < wanted) {
      workers.push_back(start([&scheduler] { scheduler.CountBlocks(); }));
    }
  } catch (const std::system_error& error) {
    failure = error.code().message();
  } catch (const std::exception& error) {
    // Out of memory for the thread's stack or its work, say: the threads
    // already counting must be joined, not abandoned.
    failure = error.what();
  }
  if (workers.empty()) {
    // Not one thread: the calling thread counts, reporting as it goes.
    while (scheduler.CountBlocks(1)) {
      scheduler.Report(listener, std::chrono::milliseconds(0));
    }
  }
  while (scheduler.Report(listener, std::chrono::milliseconds(200))) {
  }
  for (std::thread& worker : workers) {
    worker.join();
  }
  StudyRun run = scheduler.Finish(listener);
  run.threads = std::max<unsigned>(1, static_cast<unsigned>(workers.size()));
  run.threadFailure = failure;
  return run;
}

}  // namespace veldran
