#pragma once

#include <cstdint>
#include <span>

namespace veldran {

// Where the run's random numbers come from: the initial phases, the symbols
// and the noise. The run draws through this interface only, so tests can
// script the draws and count them.
class RandomSource {
 public:
  virtual ~RandomSource() = default;

  // A uniform integer 0 ... n - 1; n is at least 1.
  virtual std::int16_t Random(std::int16_t n) = 0;

  // As many draws of Random(n) as out has room for, in order: the same
  // values as one call after another.
  virtual void Draw(std::int16_t n, std::span<std::int16_t> out) {
    for (std::int16_t& value : out) {
      value = Random(n);
    }
  }
};

// The run's generator: SplitMix64, a 64-bit counter advanced by the golden
// ratio constant 0x9E3779B97F4A7C15 and passed through a fixed bit mixer
// (xor-shift 30, multiply 0xBF58476D1CE4E5B9, xor-shift 27, multiply
// 0x94D049BB133111EB, xor-shift 31). Every 64-bit seed gives its own stream;
// the same seed gives the same stream on every machine.
class SplitMix64 {
 public:
  explicit constexpr SplitMix64(std::uint64_t seed) : state_(seed) {}

  constexpr std::uint64_t Next() {
    state_ += 0x9E3779B97F4A7C15u;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
  }

 private:
  std::uint64_t state_;
};

// Random(n) over SplitMix64, without the bias of a plain "x mod n": words
// below 2^64 mod n are drawn again, so that every residue is reached by the
// same number of the remaining words.
class SeededRandom : public RandomSource {
 public:
  explicit SeededRandom(std::uint64_t seed) : generator_(seed) {}

  std::int16_t Random(std::int16_t n) override;
  void Draw(std::int16_t n, std::span<std::int16_t> out) override;

 private:
  SplitMix64 generator_;
};

}  // namespace veldran
