// The result's files written a piece at a time: the same bytes as the
// whole document printed from one tree, and never more than about a piece
// handed on at once, however many points.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <nlohmann/json.hpp>
#include <numeric>

#include "pool/StudyPool.h"
#include "results/ResultJson.h"
#include "results/ResultTable.h"
#include "results/tests/StoppedCount.h"
#include "study/tests/SmallStudy.h"

namespace veldran {
namespace {

using Tree = nlohmann::ordered_json;

constexpr const char* Version = "9.9.9";

// The layout of a whole result, printed from the document as one tree:
// two spaces a level, every list of plain values on one line.
void PrintTree(const Tree& json, int depth, std::string& out) {
  const std::string inner(static_cast<std::size_t>(2 * depth + 2), ' ');
  const std::string outer(static_cast<std::size_t>(2 * depth), ' ');
  const bool flatList =
      json.is_array() &&
      std::none_of(json.begin(), json.end(), [](const Tree& item) { return item.is_structured(); });
  if (json.is_object() && !json.empty()) {
    out += "{\n";
    std::size_t i = 0;
    for (const auto& [key, value] : json.items()) {
      out += (i++ == 0 ? "" : ",\n") + inner + Tree(key).dump() + ": ";
      PrintTree(value, depth + 1, out);
    }
    out += "\n" + outer + "}";
  } else if (json.is_array() && !flatList) {
    out += "[\n";
    for (std::size_t i = 0; i < json.size(); ++i) {
      out += (i == 0 ? "" : ",\n") + inner;
      PrintTree(json[i], depth + 1, out);
    }
    out += "\n" + outer + "]";
  } else if (json.is_array()) {
    out += "[";
    for (std::size_t i = 0; i < json.size(); ++i) {
      out += (i == 0 ? "" : ", ") + json[i].dump();
    }
    out += "]";
  } else {
    out += json.dump();
  }
}

std::string TreePrinted(const std::string& text) {
  std::string out;
  PrintTree(Tree::parse(text), 0, out);
  return out + "\n";
}

// The pieces a writer hands on, kept in order.
struct Pieces {
  std::vector<std::string> pieces;
  TextSink Sink() {
    return [this](std::string_view piece) { pieces.emplace_back(piece); };
  }
  std::string Joined() const {
    std::string text;
    for (const std::string& piece : pieces) {
      text += piece;
    }
    return text;
  }
  std::size_t Largest() const {
    std::size_t most = 0;
    for (const std::string& piece : pieces) {
      most = std::max(most, piece.size());
    }
    return most;
  }
};

// Studies that give every field: the spec's model and a variant, the chain
// with its losses along NoiseLevel, runs with error marks, points left
// unfinished by a stop.
struct Case {
  const char* what;
  Study study;
  bool stopEarly;
};

std::vector<Case> Cases() {
  Study variant = SmallStudy();
  variant.variant = {NoiseModel::Gaussian, DetectorModel::ExactSectors};
  Study explained = SmallStudy();
  explained.sweeps = {SweepOf("NoiseLevel", {10, 20, 30, 40}), SweepOf("PskOrder", {2, 8})};
  explained.explain = true;
  explained.minErrors = 0;
  return {{"spec", SmallStudy(), false},
          {"spec, stopped", SmallStudy(), true},
          {"variant", variant, false},
          {"explained", explained, false},
          {"explained, stopped", explained, true}};
}

TEST(StreamedOutputs, JsonIsTheTreesBytesForEveryField) {
  for (const Case& c : Cases()) {
    for (const bool reference : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.what << (reference ? ", reference" : ""));
      const StudyResult result = CountedWholeOrStopped(c.study, Shard{}, c.stopEarly);
      ASSERT_EQ(result.Partial(), c.stopEarly);
      const std::string text = ResultJson(result, Version, ResultColumns{reference});
      EXPECT_EQ(text, TreePrinted(text));
      const Tree tree = Tree::parse(text);
      EXPECT_EQ(tree.contains("reference"), reference);
      EXPECT_EQ(tree.contains("modelNote"), !c.study.variant.IsSpec());
      EXPECT_EQ(tree["points"].back().contains("explain"), c.study.explain);
      EXPECT_TRUE(std::any_of(tree["points"].begin(), tree["points"].end(),
                              [](const Tree& point) { return !point["errorRuns"].empty(); }));
      Pieces pieces;
      WriteResultJson(result, Version, ResultColumns{reference}, pieces.Sink());
      EXPECT_EQ(pieces.Joined(), text);
    }
  }
}

TEST(StreamedOutputs, ShardPartIsTheTreesCompactDump) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.what);
    const StudyResult part = CountedWholeOrStopped(c.study, Shard{2, 3, true}, c.stopEarly);
    const std::string text = ShardJson(part, Version);
    EXPECT_EQ(text, Tree::parse(text).dump() + "\n");
    Pieces pieces;
    WriteShardJson(part, Version, pieces.Sink());
    EXPECT_EQ(pieces.Joined(), text);
    const auto read = ReadShardJson(text, Version);
    ASSERT_TRUE(std::holds_alternative<StudyResult>(read)) << std::get<std::string>(read);
    EXPECT_EQ(ShardJson(std::get<StudyResult>(read), Version), text);
  }
}

// A grid of many points: every file comes in many pieces, none much larger
// than a piece, and the pieces are the gathered text.
TEST(StreamedOutputs, AGridsFilesComeInBoundedPieces) {
  Study study = SmallStudy();
  std::vector<std::int16_t> levels(60);
  std::iota(levels.begin(), levels.end(), std::int16_t{0});
  study.sweeps = {SweepOf("NoiseLevel", levels), SweepOf("PskOrder", {2, 8})};
  study.runs = 64;
  study.minErrors = 0;
  study.explain = true;
  const StudyResult result = CountedWholeOrStopped(study, Shard{}, false);
  const StudyResult part = CountedWholeOrStopped(study, Shard{1, 2, true}, false);
  const ResultColumns columns{true};
  const struct {
    const char* what;
    std::function<void(const TextSink&)> write;
    std::string whole;
  } files[] = {
      {"json", [&](const TextSink& sink) { WriteResultJson(result, Version, columns, sink); },
       ResultJson(result, Version, columns)},
      {"part", [&](const TextSink& sink) { WriteShardJson(part, Version, sink); },
       ShardJson(part, Version)},
      {"csv", [&](const TextSink& sink) { WriteResultCsv(result, columns, sink); },
       ResultCsv(result, columns)},
      {"long csv", [&](const TextSink& sink) { WriteResultCsvLong(result, sink); },
       ResultCsvLong(result)},
  };
  for (const auto& file : files) {
    SCOPED_TRACE(file.what);
    Pieces pieces;
    file.write(pieces.Sink());
    EXPECT_EQ(pieces.Joined(), file.whole);
    EXPECT_GE(pieces.pieces.size(), file.whole.size() / (PieceBuffer::PieceBytes + 16 * 1024));
    EXPECT_GE(pieces.pieces.size(), 2u);
    // A piece is cut after the record that reaches PieceBytes: a point's
    // JSON, a block, a line or a point's lines.
    EXPECT_LT(pieces.Largest(), PieceBuffer::PieceBytes + 16 * 1024);
  }
}

}  // namespace
}  // namespace veldran
