// Fuzzes the merge's reader of parts: any bytes as a shard's file, merged
// with nothing else. The reader must refuse with a message or accept a part
// whose every count holds together: each block's decisions are its runs'
// on every carrier sent and frame, no more errors than decisions, its error
// runs within it and in order, its squares of marks by carrier and frame
// and the chain's sums of a study that explains its rates possible for its
// counts; and an accepted part written out again reads
// back to the same bytes. The reader of counts that merge and --resume use
// takes the same bytes: a part it takes is one the part reader takes, and a
// whole result only when its counts hold together and write it again byte
// for byte. Anything else stops the fuzzer with a trap.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "results/ResultJson.h"
#include "results/ShardFiles.h"
#include "statistics/DecisionCounts.h"
#include "study/StudyResult.h"

namespace veldran {

namespace {

constexpr std::string_view Version = "1.0.0";

void Require(bool condition) {
  if (!condition) {
    __builtin_trap();
  }
}

void CheckBlock(const BlockCount& block, const Study& study, const Settings& settings) {
  Require(block.block < study.BlockCount() && block.runs == study.RunsInBlock(block.block));
  for (std::int16_t h = 1; h <= CarrierCount; ++h) {
    const auto c = static_cast<std::size_t>(h - 1);
    for (std::size_t f = 0; f < DecidedFrameCount; ++f) {
      const std::uint64_t decided = block.counts.decided[c][f];
      Require(decided <= block.runs && block.counts.errors[c][f] <= decided);
      Require(decided + block.counts.unplaced[c][f] == (Transmits(settings, h) ? block.runs : 0));
    }
  }
  for (const ErrorRun& run : block.errorRuns) {
    Require(run.run / BlockRuns == block.block && run.marks >= 1 && run.marks <= 36);
  }
  // A carrier's marks a run are at most its three frames', a frame's at
  // most the twelve carriers'.
  for (std::int16_t h = 1; h <= CarrierCount; ++h) {
    const std::uint64_t errors = CarrierTotals(block.counts, h).errors;
    const std::uint64_t squares = block.partSquares.carrier[static_cast<std::size_t>(h - 1)];
    Require(squares >= errors && squares <= DecidedFrameCount * errors);
  }
  for (std::int16_t f = FirstDecidedFrame; f <= FrameCount; ++f) {
    const std::uint64_t errors = FrameTotals(block.counts, f).errors;
    const std::uint64_t squares =
        block.partSquares.frame[static_cast<std::size_t>(f - FirstDecidedFrame)];
    Require(squares >= errors && squares <= CarrierCount * errors);
  }
  if (!study.explain) {
    Require(block.chain == ChainCounts{});
    return;
  }
  Require(block.chain.runs == block.runs);
  for (const StepSums& step : block.chain.steps) {
    Require(step.errors <= step.decided && step.decided <= 36 * block.runs);
  }
  const StepSums& own = block.chain.steps[ChainSteps - 1];
  Require(own.errors == block.counts.TotalErrors() &&
          own.decided == TotalsOf(block.counts).decided);
}

// A whole result's points: within their runs, every decision of a carrier
// sent counted once a run and frame, no more errors than decisions.
void CheckWholeResult(const StudyResult& result, std::string_view text) {
  for (const PointResult& point : result.points) {
    const PointTally& tally = point.tally;
    Require(tally.Runs() <= result.study.runs);
    const DecisionCounts& counts = tally.Counts();
    for (std::int16_t h = 1; h <= CarrierCount; ++h) {
      const auto c = static_cast<std::size_t>(h - 1);
      for (std::size_t f = 0; f < DecidedFrameCount; ++f) {
        Require(counts.errors[c][f] <= counts.decided[c][f]);
        Require(counts.decided[c][f] + counts.unplaced[c][f] ==
                (Transmits(point.settings, h) ? tally.Runs() : 0));
      }
    }
  }
  Require(ResultJson(result, Version, ResultColumns{false}) == text ||
          ResultJson(result, Version, ResultColumns{true}) == text);
}

void CheckCounts(std::string_view text) {
  auto read = ReadCountsJson(text, Version);
  if (const auto* refusal = std::get_if<std::string>(&read)) {
    Require(!refusal->empty());
    return;
  }
  const StudyResult& counts = std::get<StudyResult>(read);
  Require(counts.points.size() == counts.study.PointCount());
  if (counts.shard.part) {
    Require(std::holds_alternative<StudyResult>(ReadShardJson(text, Version)));
  } else {
    CheckWholeResult(counts, text);
  }
}

void CheckOnePart(std::string_view text) {
  CheckCounts(text);
  auto read = ReadShardJson(text, Version);
  if (const auto* refusal = std::get_if<std::string>(&read)) {
    Require(!refusal->empty());
    return;
  }
  const StudyResult& part = std::get<StudyResult>(read);
  Require(part.points.size() == part.study.PointCount());
  Require(part.shard.index >= 1 && part.shard.index <= part.shard.count &&
          part.shard.count <= MostShards);
  for (const PointResult& point : part.points) {
    for (const BlockCount& block : point.tally.Blocks()) {
      CheckBlock(block, part.study, point.settings);
    }
  }
  const std::string written = ShardJson(part, Version);
  auto again = ReadShardJson(written, Version);
  Require(std::holds_alternative<StudyResult>(again));
  Require(ShardJson(std::get<StudyResult>(again), Version) == written);
  // A part alone merges when it is the one shard of one, and is refused
  // with a message otherwise; either way without a crash.
  auto merged = MergeShards({{"part.json", std::string(text)}}, Version);
  Require(std::holds_alternative<StudyResult>(merged) == (part.shard.count == 1));
}

}  // namespace

}  // namespace veldran

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  veldran::CheckOnePart(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
