#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "study/StudyResult.h"

namespace veldran {

// A part's text, read as merge and --resume read one: a JSON object of a
// size whose reading stays within the memory limit. Or the refusal:
// "cannot read PATH: REASON", or what the limit is.
struct PartText {
  std::string text;
  std::string refusal;  // empty when read
};
PartText ReadPartText(const std::string& path);

// What a merge of the parts would take, by their sizes, before any is read:
// the counts of every part kept and one part being read. The refusal when
// that is more than the memory limit, naming the sizes and the limit; or
// nothing.
std::optional<std::string> MergeMemoryRefusal(const std::vector<std::string>& paths);

// The counts of --resume's file to go on from, as this study and shard:
// refused, naming the file, when it cannot be read, is of another study
// ("its seed 7, not 1"), of another shard or none where one is counted, or
// written by another version.
std::variant<StudyResult, std::string> ResumedCounts(const std::string& path, const Study& study,
                                                     const Shard& shard);

}  // namespace veldran
