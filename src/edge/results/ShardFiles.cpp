/*
 * Reads the shard files in the order given and stops at the first refusal, putting the file's name
 * before the reason; only when all have been read does the merge see them.
 */
#include "results/ShardFiles.h"

#include "results/ResultJson.h"
#include "study/ShardMerge.h"

namespace veldran {

std::variant<StudyResult, std::string> MergeShards(const std::vector<ShardFile>& files,
                                                   std::string_view version) {
  std::vector<ShardPart> parts;
  for (const ShardFile& file : files) {
    auto read = ReadShardJson(file.text, version);
    if (auto* refusal = std::get_if<std::string>(&read)) {
      return file.name + ": " + *refusal;
    }
    parts.push_back({file.name, std::get<StudyResult>(std::move(read))});
  }
  return MergeShardResults(parts);
}

}  // namespace veldran
