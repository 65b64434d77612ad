/*
 * Joins the shards of one study into a single result, or returns a message saying why it cannot.
 * The parts are checked before any block is read: each against the first part, then for an index
 * given twice, then for a missing one. Each point is then folded again in a fresh tally from the
 * blocks the parts kept, not from the parts' own sums.
 */
#include "study/ShardMerge.h"

#include <map>

namespace veldran {

namespace {

std::optional<std::string> Mismatch(const ShardPart& part, const ShardPart& first) {
  if (auto difference = StudyDifference(part.result.study, first.result.study)) {
    return part.name + ": " + *difference + " as in " + first.name;
  }
  if (part.result.shard.count != first.result.shard.count) {
    return part.name + ": it is a shard of " + std::to_string(part.result.shard.count) +
           ", not of " + std::to_string(first.result.shard.count) + " as " + first.name;
  }
  return std::nullopt;
}

std::string ShardText(const Shard& shard) {
  return std::to_string(shard.index) + "/" + std::to_string(shard.count);
}

// The point's blocks that the parts hold, found by number: only those are
// indexed, so a study of any number of blocks costs what its parts hold.
PointTally FoldPoint(const std::vector<ShardPart>& parts, std::size_t p, const Study& study) {
  std::map<std::uint64_t, const BlockCount*> blocks;
  // Blocks() returns by value and the map stores addresses into these vectors, so they must live
  // until the fold below ends.
  std::vector<std::vector<BlockCount>> held;  // each part's blocks, expanded
  held.reserve(parts.size());
  for (const ShardPart& part : parts) {
    held.push_back(part.result.points[p].tally.Blocks());
    for (const BlockCount& block : held.back()) {
      blocks.emplace(block.block, &block);
    }
  }
  PointTally tally(study, Shard{}, false);
  // Ends when the tally is finished or at the first gap: with blocks 0, 1 and 3 held, 0 and 1 are
  // folded and 3 is left out.
  for (auto next = blocks.find(tally.NextBlock()); !tally.Finished() && next != blocks.end();
       next = blocks.find(tally.NextBlock())) {
    tally.Fold(*next->second);
  }
  return tally;
}

}  // namespace

std::variant<StudyResult, std::string> MergeShardResults(const std::vector<ShardPart>& parts) {
  if (parts.empty()) {
    return std::string("no shard to merge");
  }
  std::map<std::uint64_t, const ShardPart*> byIndex;
  for (const ShardPart& part : parts) {
    if (auto mismatch = Mismatch(part, parts.front())) {
      return *mismatch;
    }
    const auto [seen, added] = byIndex.emplace(part.result.shard.index, &part);
    if (!added) {
      return part.name + ": shard " + ShardText(part.result.shard) + " is given twice (also " +
             seen->second->name + ")";
    }
  }
  const std::uint64_t count = parts.front().result.shard.count;
  for (std::uint64_t index = 1; index <= count; ++index) {
    if (byIndex.count(index) == 0) {
      return "shard " + ShardText({index, count}) + " is missing";
    }
  }

  StudyResult merged;
  // The message texts of a study are not compared, so shard 1's are taken whatever the order of
  // the parts. The merged shard stays at its default, 1 of 1.
  merged.study = byIndex.at(1)->result.study;
  for (std::size_t p = 0; p < merged.study.PointCount(); ++p) {
    merged.points.push_back({merged.study.PointSettings(p), FoldPoint(parts, p, merged.study)});
  }
  return merged;
}

}  // namespace veldran
