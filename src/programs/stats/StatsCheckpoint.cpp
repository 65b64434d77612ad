/*
 * Rewrites one file with the counts so far and unlinks it once it is no longer needed. The
 * constructor and each Write set the time the next one is due.
 */
#include "stats/StatsCheckpoint.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "files/OutputFile.h"
#include "system/Descriptor.h"

namespace veldran {

Checkpoint::Checkpoint(std::string path, double seconds, Writer write)
    : path_(std::move(path)),
      interval_(
          std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds))),
      write_(std::move(write)),
      due_(Clock::now() + interval_) {}

bool Checkpoint::Write(const StudyResult& counted) {
  const std::string failure =
      WriteOutputFile(path_, [&](const PieceSink& sink) { write_(counted, sink); });
  // Measured from the end of the attempt, failed or not, so a slow or full disk is not tried again
  // at once.
  due_ = Clock::now() + interval_;
  if (!failure.empty() && !failing_) {
    std::fprintf(stderr, "veldran-stats: cannot write the checkpoint %s: %s\n", path_.c_str(),
                 failure.c_str());
  }
  failing_ = !failure.empty();
  return failure.empty();
}

void Checkpoint::Remove() const {
  // The file a link leads to is the one written.
  const OutputTarget target = FindOutputTarget(path_);
  // A file already gone (ENOENT) is no failure.
  if (target.found && unlink(target.path.c_str()) != 0 && errno != ENOENT) {
    std::fprintf(stderr, "veldran-stats: cannot remove the checkpoint %s: %s\n", path_.c_str(),
                 ErrorReason(errno).c_str());
  }
}

}  // namespace veldran
