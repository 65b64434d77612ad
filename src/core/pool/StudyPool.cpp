#include "pool/StudyPool.h"

#include <chrono>
#include <thread>
#include <vector>

namespace veldran {

StudyRun RunStudy(const Study& study, Shard shard, unsigned threads,
                  const std::atomic<bool>& stopRequested, StudyListener& listener) {
  StudyScheduler scheduler(study, shard, stopRequested);
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&scheduler] { scheduler.CountBlocks(); });
  }
  while (scheduler.Report(listener, std::chrono::milliseconds(200))) {
  }
  for (std::thread& worker : workers) {
    worker.join();
  }
  return scheduler.Finish(listener);
}

}  // namespace veldran
