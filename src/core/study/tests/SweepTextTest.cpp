// A shard named on the command line.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "study/SweepText.h"

namespace veldran {
namespace {

// The index runs from 1 to the count, and the count stops at 65536. The last two refused counts
// are 2^64 - 1 and 2^64, so neither the largest 64-bit number nor one that would wrap to 0 gets
// through.
TEST(Shard, IsReadAsIOfN) {
  // A shard asked for is a part to be merged, even the one shard of one.
  EXPECT_EQ(std::get<Shard>(ParseShard("1/1")), (Shard{1, 1, true}));
  EXPECT_FALSE(std::get<Shard>(ParseShard("1/1")).Whole());
  EXPECT_EQ(std::get<Shard>(ParseShard("3/16")), (Shard{3, 16, true}));
  EXPECT_EQ(std::get<Shard>(ParseShard("65536/65536")), (Shard{65536, 65536, true}));
  for (const char* refused : {"0/3", "4/3", "1/0", "1", "/3", "1/", "-1/3", "1/3x", "a/b", "",
                              "1/65537", "1/18446744073709551615", "1/18446744073709551616"}) {
    EXPECT_TRUE(std::holds_alternative<std::string>(ParseShard(refused))) << refused;
  }
}

TEST(Sweep, IsReadAsNameEqualsListEachValueCheckedByItsSetting) {
  // A refusal would make std::get throw and fail the test here. The range includes its stop, since
  // three steps of 20 reach 60 exactly.
  const auto sweep = std::get<Sweep>(ParseSweep("NoiseLevel=0:60:20"));
  EXPECT_EQ(sweep.rule, FindSettingRule("NoiseLevel"));
  EXPECT_EQ(sweep.values, (std::vector<std::int16_t>{0, 20, 40, 60}));
  EXPECT_EQ(sweep.text, "NoiseLevel=0:60:20");
  const struct {
    const char* text;
    const char* message;
  } refused[] = {
      {"NoiseLevel", "'NoiseLevel' is not NAME=LIST"},
      {"Noise=1", "'Noise=1': no setting is called 'Noise' (the settings are "},
      {"PskOrder=2,3", "'PskOrder=2,3': "},
      {"NoiseLevel=5:1", "'NoiseLevel=5:1': bad range"},
  };
  for (const auto& c : refused) {
    const auto parsed = ParseSweep(c.text);
    // Has to stop the test on failure, because the std::get below throws when a sweep is held
    // instead.
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << c.text;
    // Searching backwards from position 0 can match only at the start, so this compares a prefix
    // and leaves the rest of the message free.
    EXPECT_EQ(std::get<std::string>(parsed).rfind(c.message, 0), 0u)
        << std::get<std::string>(parsed);
  }
}

}  // namespace
}  // namespace veldran
