// The normal value of a noise draw's word, alone (the run's own function,
// out of line, with its check and residue) and in lanes of 2, 4 and 8
// (portable sets, built for the baseline) and of 4 built for AVX2 (from
// the words and their residues, as a lane kernel has them), beside the
// drawn noise's value of the same word (a table of ten), per word.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "common/NormalDraw.h"
#include "common/Random.h"
#include "common/tests/VariantLanes.h"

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
      sum += NormalOfAcceptedWord(draws.words[i]);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * Words));
}
BENCHMARK(BM_NormalOfWord);

using NormalsOfWordsInLanes = void (*)(const std::uint64_t*, const std::uint64_t*, std::size_t,
                                       double*);

void BM_NormalOfWordInLanes(benchmark::State& state, NormalsOfWordsInLanes normalsOfWords) {
  const WordsAndResidues& draws = Draws();
  std::vector<double> normals(Words);
  for (auto _ : state) {
    normalsOfWords(draws.words.data(), draws.residues.data(), Words, normals.data());
    benchmark::DoNotOptimize(normals.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * Words));
}
BENCHMARK_CAPTURE(BM_NormalOfWordInLanes, portable2, test::portable2::NormalsOfWords);
BENCHMARK_CAPTURE(BM_NormalOfWordInLanes, portable4, test::portable4::NormalsOfWords);
BENCHMARK_CAPTURE(BM_NormalOfWordInLanes, portable8, test::portable8::NormalsOfWords);

#if VELDRAN_X86_TEST_LANES
void BM_NormalOfWordInAvx2Lanes(benchmark::State& state) {
  if (!__builtin_cpu_supports("avx2")) {
    state.SkipWithError("this processor has no AVX2");
    return;
  }
  BM_NormalOfWordInLanes(state, test::avx2::NormalsOfWords);
}
BENCHMARK(BM_NormalOfWordInAvx2Lanes);
#endif

}  // namespace
}  // namespace veldran
