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

// SplitMix64's step: the counter advances by the golden ratio constant.
inline constexpr std::uint64_t GoldenGamma = 0x9E3779B97F4A7C15u;

// SplitMix64's output mixer: xor-shift, multiply, xor-shift, multiply,
// xor-shift, with these shifts and factors.
inline constexpr int MixShifts[3] = {30, 27, 31};
inline constexpr std::uint64_t MixFactors[2] = {0xBF58476D1CE4E5B9u, 0x94D049BB133111EBu};

// The mixer applied in place to a word, or to every lane of a vector of
// words (the operations are the same, lane by lane; taken by reference, so
// that no vector wider than the baseline's registers is passed by value).
template <typename Word>
constexpr void MixBits(Word& z) {
  z = (z ^ (z >> MixShifts[0])) * MixFactors[0];
  z = (z ^ (z >> MixShifts[1])) * MixFactors[1];
  z = z ^ (z >> MixShifts[2]);
}

constexpr std::uint64_t SplitMixOutput(std::uint64_t z) {
  MixBits(z);
  return z;
}

// The run's generator: SplitMix64, a 64-bit counter advanced by
// GoldenGamma and passed through the output mixer. Every 64-bit seed gives
// its own stream; the same seed gives the same stream on every machine.
class SplitMix64 {
 public:
  explicit constexpr SplitMix64(std::uint64_t seed) : state_(seed) {}

  constexpr std::uint64_t Next() {
    state_ += GoldenGamma;
    return SplitMixOutput(state_);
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
