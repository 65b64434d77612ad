#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "files/OutputFile.h"
#include "study/StudyResult.h"

namespace veldran {

// The checkpoints of a count: the result so far, written every so many
// seconds into a file of its own, whole or not at all, so that a kill of
// any kind loses no more than that much; --resume goes on from it.
class Checkpoint {
 public:
  // `write` writes the file's bytes for a result to a sink, a piece at a
  // time: the JSON --json would hold.
  using Writer = std::function<void(const StudyResult&, const PieceSink&)>;
  Checkpoint(std::string path, double seconds, Writer write);

  const std::string& Path() const { return path_; }
  // The time for the next checkpoint has come.
  bool Due() const { return Clock::now() >= due_; }
  // Writes the result as the checkpoint and starts the next interval; a
  // checkpoint that cannot be written is said on standard error (once,
  // until one can again) and the count goes on. False when not written.
  bool Write(const StudyResult& counted);
  // The study is complete and its outputs written: the checkpoint goes.
  void Remove() const;

 private:
  using Clock = std::chrono::steady_clock;

  std::string path_;
  Clock::duration interval_;
  Writer write_;
  Clock::time_point due_;
  bool failing_ = false;
};

}  // namespace veldran
