// The merge of the shards' files: the whole study again, and its refusals,
// each naming the part.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <nlohmann/json.hpp>

#include "pool/StudyPool.h"
#include "results/ResultJson.h"
#include "results/ShardFiles.h"
#include "study/tests/SmallStudy.h"

namespace veldran {
namespace {

using ::testing::HasSubstr;

// Shards of the small study as the program writes them.
class Merge : public ::testing::Test {
 protected:
  // Counts one shard to its end and gives its file text. `running` is the stop flag: RunStudy is
  // told to stop when it reads true, as the interrupted shard's test below does, so it must stay
  // false here.
  static std::string Part(const Study& study, Shard shard) {
    StudyListener quiet;
    const std::atomic<bool> running{false};
    return ShardJson(RunStudy(study, shard, 2, running, quiet).result, Version);
  }

  // MergeShards gives either a StudyResult or a message. A success is turned into the word
  // "merged", so that one table can hold refusals beside a merge that has to succeed.
  static std::string Refusal(const std::vector<ShardFile>& files) {
    auto merged = MergeShards(files, Version);
    return std::holds_alternative<std::string>(merged) ? std::get<std::string>(merged) : "merged";
  }

  // Static because the static Part reads it while the fixture's members are still being
  // initialised. Its length of five characters is counted on where a test overwrites it in a
  // part's text.
  static constexpr const char* Version = "9.9.9";
  // Must stay declared before the two parts: members are initialised in declaration order, and
  // both Part calls read it. GoogleTest builds a new fixture for each test, so the parts are
  // counted afresh every time.
  const Study study_ = SmallStudy();
  const ShardFile first_{"a.json", Part(study_, {1, 2})};
  const ShardFile second_{"b.json", Part(study_, {2, 2})};
};

TEST_F(Merge, OfTheShardsIsTheWholeStudy) {
  StudyListener quiet;
  const std::atomic<bool> running{false};
  const StudyRun whole = RunStudy(study_, Shard{}, 3, running, quiet);
  // The parts are handed over in reverse, so the merge has to order them by their shard, not by
  // their place in the list.
  auto merged = MergeShards({second_, first_}, Version);
  ASSERT_TRUE(std::holds_alternative<StudyResult>(merged)) << std::get<std::string>(merged);
  EXPECT_EQ(ResultJson(std::get<StudyResult>(merged), Version), ResultJson(whole.result, Version));
  // The runs' sums of squares merge like the counts.
  const StudyResult& result = std::get<StudyResult>(merged);
  for (std::size_t p = 0; p < result.points.size(); ++p) {
    EXPECT_EQ(result.points[p].tally.ErrorSquares(), whole.result.points[p].tally.ErrorSquares());
    // A run with e errors adds e to one sum and e*e to the other, so the squares cannot be the
    // smaller. Runs with 1 and 3 errors give 4 errors and 10 squares.
    EXPECT_GE(result.points[p].tally.ErrorSquares(), result.points[p].tally.Errors()) << p;
  }
}

TEST_F(Merge, RefusesPartsThatDoNotBelongTogetherNamingThePart) {
  // Counts shard 2/2 of a copy of the study with one change. It would fit beside first_ otherwise,
  // so the changed field alone can cause the refusal.
  const auto other = [this](auto change) {
    Study changed = study_;
    change(changed);
    return ShardFile{"c.json", Part(changed, {2, 2})};
  };
  // The file given first sets what the later ones are compared with, which is why messages about
  // c.json quote the values of a.json.
  const struct {
    std::vector<ShardFile> files;
    std::string message;
  } cases[] = {
      {{first_, other([](Study& s) { s.seed = 4; })}, "c.json: its seed 4, not 3 as in a.json"},
      {{first_, other([](Study& s) { s.runs = 4000; })}, "c.json: its runs 4000, not 3000"},
      {{first_, other([](Study& s) { s.minErrors = 0; })}, "c.json: its min-errors 0, not 40"},
      {{first_, other([](Study& s) {
          s.sweeps[1] = SweepOf("PskOrder", {2, 4});
        })},
       "c.json: its sweep NoiseLevel=0,30 PskOrder=2,4, not NoiseLevel=0,30 PskOrder=2,8"},
      {{first_, other([](Study& s) { s.base.WindowStart = 11; })},
       "c.json: its base point PhaseMode=1 Modulate=1 PskOrder=4 RandomSymbols=1 SoloHarmonic=0 "
       "NoiseLevel=20 WindowStart=11, not"},
      {{first_, {"c.json", Part(study_, {2, 3})}},
       "c.json: it is a shard of 3, not of 2 as a.json"},
      {{first_, first_}, "a.json: shard 1/2 is given twice (also a.json)"},
      {{first_}, "shard 2/2 is missing"},
      {{first_, {"c.json", ResultJson(StudyResult{study_, {}, {}}, Version)}},
       "c.json: not a shard's result of veldran-stats"},
      {{first_, {"c.json", "{\"program\": "}}, "c.json: not JSON"},
      {{{"c.json", Part(study_, {2, 2})}, first_}, "merged"},
  };
  // The last row is the control: an unchanged shard 2/2 under the name c.json merges, even when
  // given first, so neither that name nor the order explains the refusals above it.
  for (const auto& refused : cases) {
    EXPECT_THAT(Refusal(refused.files), HasSubstr(refused.message));
  }
  // A part of another version of the program.
  std::string older = first_.text;
  // Overwrites the five characters of "9.9.9" at their first place in the text.
  older.replace(older.find(Version), 5, "1.0.0");
  EXPECT_THAT(Refusal({{"old.json", older}, second_}),
              HasSubstr("old.json: written by veldran-stats 1.0.0, not 9.9.9"));
  // A part of another format, or of the first, which had no format field.
  std::string otherFormat = first_.text;
  // The pattern is 10 characters long and has no blank after the colon, because a shard's part is
  // written compactly; a whole result has one there.
  otherFormat.replace(otherFormat.find("\"format\":2"), 10, "\"format\":3");
  EXPECT_THAT(Refusal({{"f3.json", otherFormat}, second_}),
              HasSubstr("f3.json: written in format 3, not 2"));
  std::string firstFormat = first_.text;
  // Takes the comma as well, 11 characters, so that what remains is still valid JSON and the
  // missing field is what gets refused.
  firstFormat.replace(firstFormat.find("\"format\":2,"), 11, "");
  EXPECT_THAT(Refusal({{"f1.json", firstFormat}, second_}),
              HasSubstr("f1.json: written in format 1 (no 'format' field), not 2"));
}

TEST_F(Merge, OfAShardInterruptedBeforeItsFirstBlockIsPartial) {
  StudyListener quiet;
  // Set before the run starts, so the shard ends with no block counted and still writes a readable
  // part. Unlike an absent shard, which is refused, such a part merges.
  const std::atomic<bool> stopped{true};
  const ShardFile interrupted{
      "b.json", ShardJson(RunStudy(study_, {2, 2}, 2, stopped, quiet).result, Version)};
  auto merged = MergeShards({first_, interrupted}, Version);
  ASSERT_TRUE(std::holds_alternative<StudyResult>(merged)) << std::get<std::string>(merged);
  const StudyResult& result = std::get<StudyResult>(merged);
  EXPECT_TRUE(result.Partial());
  // Block 0 of every point is the first shard's, block 1 the missing one.
  for (const PointResult& point : result.points) {
    // Blocks are folded in order, so the count stops at the gap block 1 leaves, even if the first
    // shard holds a later block.
    EXPECT_EQ(point.tally.BlocksFolded(), 1u);
  }
}

TEST_F(Merge, RefusesAPartWithImpossibleCounts) {
  std::string forged = second_.text;
  const std::size_t decided = forged.find("\"decided\":[[");
  ASSERT_NE(decided, std::string::npos);
  // Puts a 9 in front of the first count, so that 1000 would become 91000, more than the block has
  // runs. The replaced pattern is 12 characters long.
  forged.replace(decided, 12, "\"decided\":[[9");
  EXPECT_THAT(Refusal({first_, {"forged.json", forged}}),
              HasSubstr("forged.json: block 1 has impossible counts"));
}

// A part as the program wrote it with one thing changed, as a hand or a
// fault might have changed it.
std::string Forged(const std::string& text, const std::function<void(nlohmann::json&)>& change) {
  // This json type sorts its keys, so a forged part may list its fields in another order than the
  // writer does; the reader has to find them by name.
  nlohmann::json json = nlohmann::json::parse(text);
  change(json);
  return json.dump();
}

TEST_F(Merge, RefusesEveryCraftedPartNamingWhatIsWrong) {
  using nlohmann::json;
  // The first block of the part that holds a run with an error mark.
  const auto block = [](json& part) -> json& {
    // Returns a reference into the part's own tree, so that a case's assignment changes the part.
    // The block needs an error run because cases overwrite the first entry of 'errorRuns'.
    for (json& point : part["points"]) {
      if (!point["blocks"].empty() && !point["blocks"][0]["errorRuns"].empty()) {
        return point["blocks"][0];
      }
    }
    throw std::logic_error("no block with an error run");
  };
  const struct {
    const char* what;
    std::string text;
    std::string message;
  } cases[] = {
      {"a count no double holds", "{\"runs\": 1e400}", "b.json: not JSON"},
      {"a count wrapped around to look possible",
       Forged(second_.text,
              [&](json& part) {
                // The two counts add up to 2^64 + runs, which wraps to exactly runs in 64 bits.
                // With 1000 runs, 2^64 - 1 and 1001 sum to 1000, so a check of the plain sum would
                // accept them.
                block(part)["decided"][0][0] = std::numeric_limits<std::uint64_t>::max();
                block(part)["unplaced"][0][0] = block(part)["runs"].get<std::uint64_t>() + 1;
              }),
       "b.json: block 1 has impossible counts"},
      {"an error run outside its block",
       Forged(second_.text, [&](json& part) { block(part)["errorRuns"][0][0] = 0; }),
       "b.json: block 1: 'errorRuns' names run 0, not one of the block's in order"},
      {"more marks than a run has decisions",
       Forged(second_.text, [&](json& part) { block(part)["errorRuns"][0][1] = 37; }),
       "marks, not 1 to 36"},
      {"error runs that do not add up to the errors",
       Forged(second_.text,
              [&](json& part) {
                // Run 1030 lies in block 1 and one mark is within 1 to 36, so the entry passes the
                // checks of the cases before it and fails on the total.
                block(part)["errorRuns"] = json::array({json::array({1030, 1})});
              }),
       "'errorRuns' does not agree with the block's errors"},
      {"a --set text against the base point",
       Forged(second_.text, [](json& part) { part["arguments"]["set"] = {"NoiseLevel=5"}; }),
       "b.json: its --set 'NoiseLevel=5' contradicts its base point"},
      {"a --set text that is none",
       Forged(second_.text, [](json& part) { part["arguments"]["set"] = {"Noise=5"}; }),
       "b.json: its --set: 'Noise=5': no setting is called 'Noise'"},
      {"a sweep list against its texts",
       Forged(second_.text,
              [](json& part) {
                part["sweep"][0]["values"] = {0, 31};
              }),
       "b.json: its sweeps do not agree with its sweep texts"},
      {"more shards than can be",
       Forged(second_.text, [](json& part) { part["shard"]["count"] = 1u << 20; }),
       "b.json: its --shard: '2/1048576' is not I/N with 1 <= I <= N <= 65536"},
      {"runs the counts cannot hold",
       Forged(second_.text,
              [](json& part) {
                // The limit in the message is the largest count that can be multiplied by a run's
                // 36 decisions within 64 bits: 512409557603043100 * 36 = 18446744073709551600,
                // just below 2^64.
                part["arguments"]["runs"] = std::numeric_limits<std::uint64_t>::max();
              }),
       "b.json: its --runs: must be at most 512409557603043100: 18446744073709551615"},
      {"a count of the wrong kind",
       Forged(second_.text, [&](json& part) { block(part)["runs"] = "x"; }),
       "b.json: 'runs' is not a count"},
  };
  for (const auto& c : cases) {
    EXPECT_THAT(Refusal({first_, {"b.json", c.text}}), HasSubstr(c.message)) << c.what;
  }
}

// A job array of one: its one part, 1/1, merges into the whole study.
TEST_F(Merge, OfTheOneShardOfOneIsTheWholeStudy) {
  StudyListener quiet;
  const std::atomic<bool> running{false};
  const StudyRun whole = RunStudy(study_, Shard{}, 2, running, quiet);
  auto merged = MergeShards({{"one.json", Part(study_, Shard{1, 1, true})}}, Version);
  ASSERT_TRUE(std::holds_alternative<StudyResult>(merged)) << std::get<std::string>(merged);
  // Equal text also means that the merged result keeps no trace of having come from a shard.
  EXPECT_EQ(ResultJson(std::get<StudyResult>(merged), Version), ResultJson(whole.result, Version));
}

// The fold indexes the blocks the parts hold, not every block a point could
// have: 10^13 runs a point, stopped in their first blocks, merge at once.
TEST_F(Merge, OfAHugeStudyStoppedEarlyCostsWhatItsPartsHold) {
  Study huge = study_;
  huge.runs = 10'000'000'000'000;
  // One error is enough to finish the point, so each Part call returns early instead of counting
  // its share of 10^13 runs.
  huge.minErrors = 1;
  // One sweep of one value leaves a single point, the points[0] looked at below.
  huge.sweeps = {SweepOf("NoiseLevel", {30})};
  auto merged = MergeShards(
      {{"a.json", Part(huge, {1, 2, true})}, {"b.json", Part(huge, {2, 2, true})}}, Version);
  ASSERT_TRUE(std::holds_alternative<StudyResult>(merged)) << std::get<std::string>(merged);
  // The stopping rule has to be met again while folding the merged blocks; the point is finished,
  // not partial, though most of its runs were never counted.
  EXPECT_EQ(std::get<StudyResult>(merged).points[0].tally.State(), PointState::MinErrorsReached);
}

}  // namespace
}  // namespace veldran
