#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "study/StudyScheduler.h"

namespace veldran {

// The threads worth starting for a study's share: as many as asked, but no
// more than the blocks there are to count (no thread would find work) and
// no more than MostThreads.
unsigned ThreadsWorthStarting(const Study& study, Shard shard, unsigned asked);

// Starts one thread of the pool; throws std::system_error when the system
// cannot start another, as std::thread does.
using ThreadStarter = std::function<std::thread(std::function<void()> work)>;
std::thread StartThread(std::function<void()> work);

// Threads started for one piece of work, each running `work`, and joined
// before the crew is gone. A thread that cannot be started ends the
// starting: those started go on, and Failure says why no more did.
class ThreadCrew {
 public:
  ThreadCrew(unsigned wanted, const std::function<void()>& work,
             const ThreadStarter& start = StartThread);
  ~ThreadCrew();
  ThreadCrew(const ThreadCrew&) = delete;
  ThreadCrew& operator=(const ThreadCrew&) = delete;

  // Waits for every thread to end its work.
  void Join();
  unsigned Started() const { return static_cast<unsigned>(threads_.size()); }
  const std::string& Failure() const { return failure_; }

 private:
  std::vector<std::thread> threads_;
  std::string failure_;
};

// Does work(i) for every i of 0 ... count - 1 on up to `threads` threads
// (at most MostThreads), the calling thread among them. The threads take
// the items in batches of `batch` from one counter, so each item is done
// once whatever the threads; an item's work must touch only what is its
// own. Between its batches, about every `interval`, the calling thread asks
// `carryOn`: once it returns false no thread takes another batch, and
// ForEachItem returns false when they have ended. An exception in any
// thread stops the others and is thrown again here once all have ended.
bool ForEachItem(std::size_t count, unsigned threads, std::size_t batch,
                 const std::function<void(std::size_t item)>& work,
                 std::chrono::milliseconds interval, const std::function<bool()>& carryOn,
                 const ThreadStarter& start = StartThread);

// Counts the study's points over a shard's share of their blocks on up to
// `threads` threads of a pool started here (ThreadsWorthStarting), while the
// calling thread reports to the listener a few times a second: the same
// result as CountStudy gives on one thread. A thread that cannot be started
// ends the starting: the count goes on with those that did (on the calling
// thread when none did), and StudyRun says how many counted and why no more
// started. Once `stopRequested` is set the threads take no new block and the
// study returns as interrupted with what was counted; a range violation (or
// any other exception) in a thread stops the others and is thrown again
// here. The runs go through lanes of `lanes`, one the processor runs; the
// result is the same for every width.
StudyRun RunStudy(const Study& study, Shard shard, unsigned threads,
                  const std::atomic<bool>& stopRequested, StudyListener& listener,
                  const ThreadStarter& start = StartThread, LaneWidth lanes = WidestLanes());
// The same, going on from a result counted before (see StudyScheduler):
// only the blocks it lacks are counted.
StudyRun RunStudy(StudyResult counted, unsigned threads, const std::atomic<bool>& stopRequested,
                  StudyListener& listener, const ThreadStarter& start = StartThread,
                  LaneWidth lanes = WidestLanes());

}  // namespace veldran
