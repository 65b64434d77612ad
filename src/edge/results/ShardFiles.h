#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "study/ShardMerge.h"
#include "study/StudyResult.h"

namespace veldran {

// A shard's result as read from its file, with the name to call it by.
struct ShardFile {
  std::string name;
  std::string text;
};

// The shards' files read and their results merged (MergeShardResults): the
// result one process would have given. Refused, with a message that names
// the part, besides the merge's own refusals: a part that is not a shard's
// result of this version.
std::variant<StudyResult, std::string> MergeShards(const std::vector<ShardFile>& files,
                                                   std::string_view version);

// What "veldran-stats merge" makes of its files: the shards' parts merged,
// or a whole result (complete or partial) given alone, taken as it is so
// that its outputs can be written again.
struct MergedFiles {
  StudyResult result;
  bool wholeResult = false;  // one whole result, not parts
};
std::variant<MergedFiles, std::string> MergeFiles(const std::vector<ShardFile>& files,
                                                  std::string_view version);

// The same a file at a time, so that a file's text can go once it is read:
// each file's counts (ReadCountsJson), refused naming the file, and then
// the counts of all of them merged.
std::variant<ShardPart, std::string> ReadMergedPart(const ShardFile& file,
                                                    std::string_view version);
std::variant<MergedFiles, std::string> MergeParts(std::vector<ShardPart> parts);

}  // namespace veldran
