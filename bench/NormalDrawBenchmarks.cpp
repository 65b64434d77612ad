// The normal value of a noise draw's word, alone and in lanes of 2, 4 and 8
// (plain vectors, built for the baseline) and of 4 built for AVX2, beside
// the drawn noise's value of the same word (a table of ten), per word.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "common/NormalDraw.h"
#include "common/Random.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace veldran {
namespace {

constexpr std::size_t Words = 4096;

// Accepted words and their residues, as a lane kernel has them.
struct WordsAndResidues {
  std::vector<std::uint64_t> words;
  std::vector<std::uint64_t> residues;
};

const WordsAndResidues& Draws() {
  static const WordsAndResidues draws = [] {
    WordsAndResidues made;
    SplitMix64 generator(0xbe7c4u);
    while (made.words.size() < Words) {
      const std::uint64_t word = generator.Next();
      if (word >= normal_draw::RejectedWords) {
        made.words.push_back(word);
        made.residues.push_back(word % 10);
      }
    }
    return made;
  }();
  return draws;
}

void BM_DrawnNoiseValue(benchmark::State& state) {
  const WordsAndResidues& draws = Draws();
  double values[10];
  for (int r = 0; r < 10; ++r) {
    values[r] = static_cast<std::uint16_t>(r - 5) / 5.0;
  }
  for (auto _ : state) {
    double sum = 0.0;
    for (std::size_t i = 0; i < Words; ++i) {
      sum += values[draws.residues[i]];
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * Words));
}
BENCHMARK(BM_DrawnNoiseValue);

void BM_NormalOfWord(benchmark::State& state) {
  const WordsAndResidues& draws = Draws();
  for (auto _ : state) {
    double sum = 0.0;
    for (std::size_t i = 0; i < Words; ++i) {
      sum += NormalOfAcceptedWord<double>(draws.words[i], draws.residues[i]);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * Words));
}
BENCHMARK(BM_NormalOfWord);

template <int L>
struct VectorsOf {
  typedef double D __attribute__((vector_size(8 * L)));
};

template <int L>
void BM_NormalOfWordInLanes(benchmark::State& state) {
  using D = typename VectorsOf<L>::D;
  using W = lanewise::Words<D>;
  const WordsAndResidues& draws = Draws();
  for (auto _ : state) {
    D sum{};
    for (std::size_t i = 0; i < Words; i += L) {
      W word;
      W residue;
      __builtin_memcpy(&word, &draws.words[i], sizeof word);
      __builtin_memcpy(&residue, &draws.residues[i], sizeof residue);
      sum += NormalOfAcceptedWord<D>(word, residue);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * Words));
}
BENCHMARK(BM_NormalOfWordInLanes<2>);
BENCHMARK(BM_NormalOfWordInLanes<4>);
BENCHMARK(BM_NormalOfWordInLanes<8>);

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#pragma GCC push_options
#pragma GCC target("avx2")
struct Avx2Lanes {
  typedef double D __attribute__((vector_size(32)));
  typedef std::uint64_t W __attribute__((vector_size(32)));
  static D Sqrt(D x) { return _mm256_sqrt_pd(x); }
  template <typename M>
  static bool AnyLane(M mask) {
    return _mm256_movemask_pd((__m256d)mask) != 0;
  }
};
void SumInAvx2Lanes(const WordsAndResidues& draws, double* out) {
  Avx2Lanes::D sum{};
  for (std::size_t i = 0; i < Words; i += 4) {
    Avx2Lanes::W word;
    Avx2Lanes::W residue;
    __builtin_memcpy(&word, &draws.words[i], sizeof word);
    __builtin_memcpy(&residue, &draws.residues[i], sizeof residue);
    sum += NormalOfAcceptedWord<Avx2Lanes::D, Avx2Lanes>(word, residue);
  }
  __builtin_memcpy(out, &sum, sizeof sum);
}
#pragma GCC pop_options

void BM_NormalOfWordInAvx2Lanes(benchmark::State& state) {
  if (!__builtin_cpu_supports("avx2")) {
    state.SkipWithError("this processor has no AVX2");
    return;
  }
  const WordsAndResidues& draws = Draws();
  double sums[4];
  for (auto _ : state) {
    SumInAvx2Lanes(draws, sums);
    benchmark::DoNotOptimize(sums);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * Words));
}
BENCHMARK(BM_NormalOfWordInAvx2Lanes);
#endif

}  // namespace
}  // namespace veldran
