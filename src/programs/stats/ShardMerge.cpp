/*
 * Joins the JSON results of all shards of one study into a single result. MergeShards reads the
 * files, then requires the same study and shard count throughout and each index from 1 to that
 * count exactly once; the first problem ends the merge with a message. Only then does FoldPoint
 * rebuild each point's tally block by block.
 */
#include "stats/ShardMerge.h"

#include <map>

#include "stats/ResultJson.h"

namespace veldran {

namespace {

struct ReadPart {
  std::string name;
  StudyResult result;
};

// The study is compared before the count, so parts of different studies are reported as such even
// when their counts differ too.
std::optional<std::string> Mismatch(const ReadPart& part, const ReadPart& first) {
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

// Lays the blocks of all parts out by block number, then folds them in the order the tally asks
// for. Folding stops when the tally is finished, so blocks that shards counted beyond that point
// are dropped. It also stops at the first gap: with blocks 0, 1 and 3 present, block 3 is left out
// and the tally stays unfinished.
PointTally FoldPoint(const std::vector<ReadPart>& parts, std::size_t p, const Study& study) {
  std::vector<const BlockCount*> blocks(study.BlockCount(), nullptr);
  for (const ReadPart& part : parts) {
    for (const BlockCount& block : part.result.points[p].tally.Blocks()) {
      blocks[block.block] = &block;
    }
  }
  PointTally tally(study, Shard{}, false);
  while (!tally.Finished() && blocks[tally.NextBlock()] != nullptr) {
    tally.Fold(*blocks[tally.NextBlock()]);
  }
  return tally;
}

}  // namespace

std::variant<StudyResult, std::string> MergeShards(const std::vector<ShardFile>& files,
                                                   std::string_view version) {
  std::vector<ReadPart> parts;
  for (const ShardFile& file : files) {
    auto read = ReadShardJson(file.text, version);
    if (auto* refusal = std::get_if<std::string>(&read)) {
      return file.name + ": " + *refusal;
    }
    parts.push_back({file.name, std::get<StudyResult>(std::move(read))});
  }
  if (parts.empty()) {
    return std::string("no shard to merge");
  }
  std::map<std::uint64_t, const ReadPart*> byIndex;
  for (const ReadPart& part : parts) {
    if (auto mismatch = Mismatch(part, parts.front())) {
      return *mismatch;
    }
    // emplace keeps the earlier entry when the index is taken, so seen still names the first file
    // for the message.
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
  // Taken from shard 1, so the order in which the files were given does not matter here.
  merged.study = byIndex.at(1)->result.study;
  for (std::size_t p = 0; p < merged.study.PointCount(); ++p) {
    merged.points.push_back({merged.study.PointSettings(p), FoldPoint(parts, p, merged.study)});
  }
  return merged;
}

}  // namespace veldran
