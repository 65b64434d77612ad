// The normal value of a noise draw's word, alone and in lanes of 2, 4 and 8
// (plain vectors, built for the baseline) and of 4 built for AVX2, beside
// the drawn noise's value of the same word (a table of ten), per word.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "common/NormalDraw.h"
#include "common/Random.h"
#include "common/tests/X86Lanes.h"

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

#if VELDRAN_X86_TEST_LANES
void BM_NormalOfWordInAvx2Lanes(benchmark::State& state) {
  if (!__builtin_cpu_supports("avx2")) {
    state.SkipWithError("this processor has no AVX2");
    return;
  }
  const WordsAndResidues& draws = Draws();
  std::vector<double> normals(Words);
  for (auto _ : state) {
    test::avx2::NormalsOfWords(draws.words.data(), draws.residues.data(), Words, normals.data());
    benchmark::DoNotOptimize(normals.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * Words));
}
BENCHMARK(BM_NormalOfWordInAvx2Lanes);
#endif

}  // namespace
}  // namespace veldran
