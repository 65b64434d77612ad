/*
 * Compares ParseSize with sizes it must read and texts it must refuse, then drives FindMemoryLimit
 * through the process environment in three steps that share one variable: a valid size, a bad one
 * that overwrites it, and none.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include "host/MemoryLimit.h"

namespace veldran {
namespace {

TEST(ParseSize, ReadsBytesAndBinaryUnits) {
  EXPECT_EQ(ParseSize("0"), 0u);
  EXPECT_EQ(ParseSize("4096"), 4096u);
  EXPECT_EQ(ParseSize("3K"), 3u << 10);
  EXPECT_EQ(ParseSize("5M"), 5u << 20);
  EXPECT_EQ(ParseSize("2G"), std::uint64_t{2} << 30);
  EXPECT_EQ(ParseSize("1T"), std::uint64_t{1} << 40);
  // The largest case is about range: 16777216T is 2^24 times 2^40, so 2^64 bytes, one more than 64
  // bits hold. The suffix is case-sensitive, hence 1g.
  for (const char* refused : {"", "K", "-1", "1.5G", "1g", "1 G", "16777216T", "x"}) {
    EXPECT_EQ(ParseSize(refused), std::nullopt) << refused;
  }
}

TEST(FindMemoryLimit, TheVariableWinsAndIsChecked) {
  const std::string name(MemoryLimitVariable);
  setenv(name.c_str(), "64M", 1);
  const MemoryLimitFound set = FindMemoryLimit();
  ASSERT_TRUE(set.limit.has_value());
  EXPECT_EQ(set.limit->bytes, 64u << 20);
  EXPECT_EQ(set.limit->source, name);
  setenv(name.c_str(), "lots", 1);
  const MemoryLimitFound bad = FindMemoryLimit();
  EXPECT_FALSE(bad.limit.has_value());
  EXPECT_EQ(bad.refusal,
            name + "=lots is not a size (bytes, or a number with K, M, G or T after it)");
  unsetenv(name.c_str());
  // Without it, a Linux machine says what it has available.
  const MemoryLimitFound machine = FindMemoryLimit();
  ASSERT_TRUE(machine.limit.has_value());
  EXPECT_GT(machine.limit->bytes, 0u);
}

}  // namespace
}  // namespace veldran
