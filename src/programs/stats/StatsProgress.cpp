/*
 * Turns a study's events into table rows, a progress line on standard error and checkpoint writes.
 * Progress draws the line and sets shown_; the other two events call ClearProgress first, so a row
 * never lands on top of a line still showing. Rows go through TableStream, which remembers its
 * first write error and drops later rows, so the count itself goes on and SayIfFailed reports the
 * loss at the end.
 */
#include "stats/StatsProgress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace veldran {

std::string FittedToTerminal(std::string line, int columns) {
  // With 30 columns a line of 29 characters stays whole and one of 30 is cut to 29.
  if (columns > 1 && line.size() >= static_cast<std::size_t>(columns)) {
    line.resize(static_cast<std::size_t>(columns - 1));
  }
  return line;
}

int TerminalColumns(int fd) {
  winsize size{};
  return ioctl(fd, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

void TableStream::Line(const std::string& text) {
  // Flushing each row makes a failed write show at that row, not at some later one.
  if (error_ == 0 &&
      (std::fprintf(stream_, "%s\n", text.c_str()) < 0 || std::fflush(stream_) != 0)) {
    // EIO stands in when errno is 0, since an error_ of 0 would mean success.
    error_ = errno != 0 ? errno : EIO;
  }
}

bool TableStream::SayIfFailed() const {
  if (error_ != 0) {
    std::fprintf(stderr, "veldran-stats: cannot write the table to %s: %s\n",
                 stream_ == stdout ? "standard output" : "standard error", std::strerror(error_));
  }
  return error_ == 0;
}

TableListener::TableListener(const Study& study, const StudyResult& start,
                             const PrintedTable& table, bool showProgress, Checkpoint* checkpoint)
    : study_(study), table_(table), showProgress_(showProgress), checkpoint_(checkpoint) {
  for (const PointResult& point : start.points) {
    runsBefore_.push_back(point.tally.Runs());
  }
}

std::optional<double> TableListener::RunsPerSecond(std::size_t point, const PointResult& result,
                                                   double seconds) const {
  // The result includes the runs gone on from, and runsBefore_ needs an entry for this point. With
  // 5000 before, 8000 now and 2 seconds, the rate is 1500.
  const std::uint64_t counted = result.tally.Runs() - runsBefore_[point];
  if (counted == 0 || seconds <= 0) {
    return std::nullopt;
  }
  return static_cast<double>(counted) / seconds;
}

std::uint64_t TableListener::RunsBefore() const {
  std::uint64_t runs = 0;
  for (const std::uint64_t before : runsBefore_) {
    runs += before;
  }
  return runs;
}

void TableListener::PointFinished(std::size_t point, const PointResult& result, double seconds) {
  ClearProgress();
  table_.stream.Line(table_.Row(result, RunsPerSecond(point, result, seconds)));
}

void TableListener::Counted(const StudyResult& counted) {
  ClearProgress();
  // No null check here: WantsCounted is false without a checkpoint, so call this after it has said
  // true.
  checkpoint_->Write(counted);
}

void TableListener::ClearProgress() {
  // Without shown_, the escape codes would reach a standard error that had no progress line, such
  // as a log file.
  if (shown_) {
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    shown_ = false;
  }
}

void TableListener::Progress(const StudyProgress& progress) {
  if (!showProgress_) {
    return;
  }
  char line[256];
  // A long point name can fill the buffer; snprintf then cuts the end of the line, the time left
  // first.
  std::snprintf(line, sizeof line, "%s: %llu runs, %llu errors; %.0f runs/s; %s left",
                PointName(study_, progress.point).c_str(),
                static_cast<unsigned long long>(progress.runs),
                static_cast<unsigned long long>(progress.errors), progress.runsPerSecond,
                Duration(progress.secondsLeft).c_str());
  // The width is looked up each time, so a resized terminal is followed.
  const std::string shown = FittedToTerminal(line, TerminalColumns(STDERR_FILENO));
  std::fprintf(stderr, "\r\033[K%s", shown.c_str());
  std::fflush(stderr);
  shown_ = true;
}

std::string Duration(double seconds) {
  // Rounding comes before the unit is chosen, so 59.6 gives "1m00s" and not "60s".
  const auto whole = static_cast<long long>(seconds + 0.5);
  char text[32];
  if (whole >= 3600) {
    std::snprintf(text, sizeof text, "%lldh%02lldm", whole / 3600, whole / 60 % 60);
  } else if (whole >= 60) {
    std::snprintf(text, sizeof text, "%lldm%02llds", whole / 60, whole % 60);
  } else {
    std::snprintf(text, sizeof text, "%llds", whole);
  }
  return text;
}

std::string PointName(const Study& study, std::size_t point) {
  const Settings settings = study.PointSettings(point);
  std::string name;
  for (const Sweep& sweep : study.sweeps) {
    name.append(name.empty() ? "" : ", ")
        .append(sweep.rule->name)
        .append(" ")
        .append(std::to_string(settings.*(sweep.rule->field)));
  }
  const std::string place =
      "point " + std::to_string(point + 1) + " of " + std::to_string(study.PointCount());
  return name.empty() ? place : name + " (" + place + ")";
}

}  // namespace veldran
