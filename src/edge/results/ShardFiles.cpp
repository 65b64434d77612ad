/*
 * Reads result files back into counts and merges them into one result, handing the first refusal
 * up as a message. MergeShards takes shards' shares only. MergeFiles reads each file with
 * ReadMergedPart and passes the parts to MergeParts, which also accepts a whole result if it is
 * the only part.
 */
#include "results/ShardFiles.h"

#include "results/ResultJson.h"
#include "study/ShardMerge.h"

namespace veldran {

namespace {

// Each file read by `read`, or the first refusal, naming its file.
template <typename Read>
std::variant<std::vector<ShardPart>, std::string> ReadParts(const std::vector<ShardFile>& files,
                                                            const Read& read) {
  // Kept in the order of the files. One refusal drops what was read so far, so a caller gets all
  // parts or none.
  std::vector<ShardPart> parts;
  for (const ShardFile& file : files) {
    auto counts = read(file.text);
    if (auto* refusal = std::get_if<std::string>(&counts)) {
      return file.name + ": " + *refusal;
    }
    parts.push_back({file.name, std::get<StudyResult>(std::move(counts))});
  }
  return parts;
}

}  // namespace

std::variant<StudyResult, std::string> MergeShards(const std::vector<ShardFile>& files,
                                                   std::string_view version) {
  auto parts =
      ReadParts(files, [version](std::string_view text) { return ReadShardJson(text, version); });
  if (auto* refusal = std::get_if<std::string>(&parts)) {
    return *refusal;
  }
  return MergeShardResults(std::get<std::vector<ShardPart>>(parts));
}

std::variant<ShardPart, std::string> ReadMergedPart(const ShardFile& file,
                                                    std::string_view version) {
  auto counts = ReadCountsJson(file.text, version);
  if (auto* refusal = std::get_if<std::string>(&counts)) {
    return file.name + ": " + *refusal;
  }
  return ShardPart{file.name, std::get<StudyResult>(std::move(counts))};
}

std::variant<MergedFiles, std::string> MergeParts(std::vector<ShardPart> parts) {
  for (ShardPart& part : parts) {
    // A result without a shard part is a whole one. It is refused beside others wherever it stands
    // in the list; alone, it is moved out unmerged and marked as whole.
    if (part.result.shard.part) {
      continue;
    }
    if (parts.size() > 1) {
      return part.name +
             ": a whole result, not a shard's part: it merges with nothing (give it "
             "alone to write its outputs again)";
    }
    return MergedFiles{std::move(part.result), true};
  }
  // Reached only when every part is a shard's, or when there are no parts, which is left to
  // MergeShardResults to judge.
  auto merged = MergeShardResults(parts);
  if (auto* refusal = std::get_if<std::string>(&merged)) {
    return *refusal;
  }
  return MergedFiles{std::get<StudyResult>(std::move(merged)), false};
}

std::variant<MergedFiles, std::string> MergeFiles(const std::vector<ShardFile>& files,
                                                  std::string_view version) {
  std::vector<ShardPart> parts;
  for (const ShardFile& file : files) {
    auto part = ReadMergedPart(file, version);
    if (auto* refusal = std::get_if<std::string>(&part)) {
      return *refusal;
    }
    parts.push_back(std::get<ShardPart>(std::move(part)));
  }
  return MergeParts(std::move(parts));
}

}  // namespace veldran
