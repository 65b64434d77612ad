#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "common/Random.h"

namespace veldran {

// A generator for tests: hands out the queued values in order (then a fixed
// value once the queue is used up) and records the bound n of every draw, so
// a test can check how many draws a stage made and in which order.
class ScriptedRandom : public RandomSource {
 public:
  explicit ScriptedRandom(std::vector<std::int16_t> values = {}, std::int16_t whenEmpty = 0)
      : values_(std::move(values)), whenEmpty_(whenEmpty) {}

  std::int16_t Random(std::int16_t n) override {
    bounds_.push_back(n);
    const std::int16_t value = next_ < values_.size() ? values_[next_++] : whenEmpty_;
    EXPECT_GE(value, 0) << "scripted draw " << bounds_.size();
    EXPECT_LT(value, n) << "scripted draw " << bounds_.size() << " exceeds its bound";
    return value;
  }

  const std::vector<std::int16_t>& Bounds() const { return bounds_; }

 private:
  std::vector<std::int16_t> values_;
  std::int16_t whenEmpty_;
  std::size_t next_ = 0;
  std::vector<std::int16_t> bounds_;
};

}  // namespace veldran
