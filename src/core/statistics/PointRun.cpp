#include "statistics/PointRun.h"

#include <array>
#include <bit>
#include <stdexcept>
#include <vector>

#include "common/Random.h"
#include "lanes/LaneRuns.h"
#include "run/SimulationRun.h"

namespace veldran {

namespace {

// Counts each decision of frames 2 ... 4 as the receiver makes it.
class DecisionCounter : public RunObserver {
 public:
  explicit DecisionCounter(DecisionCounts& counts) : counts_(counts) {}

  // Only the decisions are looked at, so only the window's samples are made.
  bool ReadsEverySample() const override { return false; }

  void CarrierDetected(std::int16_t f, std::int16_t h, const RunState& run) override {
    if (f < FirstDecidedFrame || !Transmits(run.settings, h)) {
      return;
    }
    const auto carrier = static_cast<std::size_t>(h - 1);
    const auto frame = static_cast<std::size_t>(f - FirstDecidedFrame);
    if (HasPlanePoint(run.detection)) {
      ++counts_.decided[carrier][frame];
      counts_.errors[carrier][frame] += run.detection.ErrorFlag ? 1 : 0;
    } else {
      ++counts_.unplaced[carrier][frame];
    }
  }

 private:
  DecisionCounts& counts_;
};

// The decision bits of every carrier that sends.
std::uint64_t SendingBits(const Settings& settings) {
  std::uint64_t bits = 0;
  for (std::int16_t h = 1; h <= CarrierCount; ++h) {
    for (std::int16_t f = FirstDecidedFrame; f <= FrameCount; ++f) {
      bits |= Transmits(settings, h) ? std::uint64_t{1} << DecisionBit(h, f) : 0;
    }
  }
  return bits;
}

// Adds one to the count of every set bit.
void CountBits(std::uint64_t bits, std::array<std::uint64_t, 64>& counts) {
  for (; bits != 0; bits &= bits - 1) {
    ++counts[static_cast<std::size_t>(std::countr_zero(bits))];
  }
}

}  // namespace

PointRun::PointRun(const Settings& settings, LaneWidth width)
    : tables_(settings), lanes_(tables_), width_(width) {
  if (!ProcessorRuns(width)) {
    throw std::invalid_argument("this processor has no lanes of width " +
                                std::string(NameOf(width)));
  }
}

void PointRun::Count(std::uint64_t seed, DecisionCounts& counts) const {
  SeededRandom random(seed);
  RunState run(tables_, random);
  PrepareRun(run);
  DecisionCounter counter(counts);
  SimulateRun(run, counter);
}

void PointRun::CountRuns(std::span<const std::uint64_t> seeds, DecisionCounts& counts,
                         std::span<std::uint8_t> marks) const {
  std::vector<RunDecisions> decisions(seeds.size());
  DecideRuns(lanes_, width_, seeds, decisions);
  // Nearly every decision has its point, and few are wrong: the bits that
  // are not placed and those that are wrong are counted one by one, the
  // placed ones as the rest.
  const std::uint64_t sending = SendingBits(tables_.settings);
  std::array<std::uint64_t, 64> unplaced{};
  std::array<std::uint64_t, 64> wrong{};
  for (std::size_t i = 0; i < decisions.size(); ++i) {
    CountBits(~decisions[i].placed & sending, unplaced);
    CountBits(decisions[i].wrong, wrong);
    marks[i] = static_cast<std::uint8_t>(std::popcount(decisions[i].wrong));
  }
  for (std::int16_t h = 1; h <= CarrierCount; ++h) {
    for (std::int16_t f = FirstDecidedFrame; f <= FrameCount; ++f) {
      const auto bit = static_cast<std::size_t>(DecisionBit(h, f));
      if ((sending >> bit & 1) == 0) {
        continue;
      }
      const auto c = static_cast<std::size_t>(h - 1);
      const auto frame = static_cast<std::size_t>(f - FirstDecidedFrame);
      counts.decided[c][frame] += decisions.size() - unplaced[bit];
      counts.unplaced[c][frame] += unplaced[bit];
      counts.errors[c][frame] += wrong[bit];
    }
  }
}

}  // namespace veldran
