#pragma once

#include <string>
#include <variant>
#include <vector>

#include "study/StudyResult.h"

namespace veldran {

// A shard's result as read, with the name to call it by.
struct ShardPart {
  std::string name;
  StudyResult result;
};

// The shards of one study added up: each point's blocks folded in index
// order under the stop rule, exactly as one process folds them, so the
// result is the one a single process would have given. A point whose next
// block no shard counted (a shard was interrupted) stays unfinished and the
// result is partial.
//
// Refused, with a message that names the part: parts of different studies
// (base point, sweep, seed, runs, min-errors) or of different shard counts,
// a shard given twice; and a missing shard.
std::variant<StudyResult, std::string> MergeShardResults(const std::vector<ShardPart>& parts);

}  // namespace veldran
