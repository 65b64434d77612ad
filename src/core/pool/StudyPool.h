#pragma once

#include <atomic>

#include "study/StudyScheduler.h"

namespace veldran {

// Counts the study's points over a shard's share of their blocks on
// `threads` threads of a pool started here, while the calling thread
// reports to the listener a few times a second: the same result as
// CountStudy gives on one thread. Once `stopRequested` is set the threads
// take no new block and the study returns as interrupted with what was
// counted; a range violation (or any other exception) in a thread stops
// the others and is thrown again here.
StudyRun RunStudy(const Study& study, Shard shard, unsigned threads,
                  const std::atomic<bool>& stopRequested, StudyListener& listener);

}  // namespace veldran
