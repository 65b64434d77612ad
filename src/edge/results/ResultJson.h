#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "results/ResultColumns.h"
#include "results/TextPieces.h"
#include "study/StudyResult.h"

namespace veldran {

// The result of a whole study as JSON: the version, the arguments that
// decide it, the base point and the sweep, and per point its seven
// settings, its counts, rate and interval, per carrier (with its frames)
// and per frame, and the first runs with an error mark with their seeds
// and the command that pictures each. Nothing in it depends on the threads,
// the shards or the clock, so the same study gives the same bytes.
//
// Written to `sink` a piece at a time, each point made and printed in turn:
// the memory is one point's, however many points there are. ResultJson
// gathers the same bytes in a string.
void WriteResultJson(const StudyResult& result, std::string_view version,
                     const ResultColumns& columns, const TextSink& sink);
std::string ResultJson(const StudyResult& result, std::string_view version,
                       const ResultColumns& columns = {});

// A shard's share as JSON: the same description of the study and, per
// point, every block it counted, for merging with the other shards; one
// line, written a block at a time.
void WriteShardJson(const StudyResult& result, std::string_view version, const TextSink& sink);
std::string ShardJson(const StudyResult& result, std::string_view version);

// A shard's share read back from ShardJson's text, every field checked (an
// object that gives a key twice is refused); or what is wrong with it.
std::variant<StudyResult, std::string> ReadShardJson(std::string_view text,
                                                     std::string_view version);

// The counts a file of veldran-stats holds, read back to go on from them or
// to write their outputs again: a shard's share (as ReadShardJson reads
// it), or a whole result, complete or partial, every point the sum of its
// blocks counted in order. A whole result is refused unless it is byte for
// byte what ResultJson writes for its counts. Or what is wrong with it.
std::variant<StudyResult, std::string> ReadCountsJson(std::string_view text,
                                                      std::string_view version);

// The command that pictures run `seed` of a point of the model's variant.
std::string ReplayCommand(std::uint64_t seed, const Settings& settings,
                          const ModelVariant& variant = {});

}  // namespace veldran
