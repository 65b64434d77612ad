#pragma once

#include <atomic>
#include <functional>
#include <thread>

#include "study/StudyScheduler.h"

namespace veldran {

// The most threads a pool starts, whatever it is asked for.
inline constexpr unsigned MostThreads = 1024;

// The threads worth starting for a study's share: as many as asked, but no
// more than the blocks there are to count (no thread would find work) and
// no more than MostThreads.
unsigned ThreadsWorthStarting(const Study& study, Shard shard, unsigned asked);

// Starts one thread of the pool; throws std::system_error when the system
// cannot start another, as std::thread does.
using ThreadStarter = std::function<std::thread(std::function<void()> work)>;
std::thread StartThread(std::function<void()> work);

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
