// The normal value of a noise draw's word against MPFR: within a few ulp of
// the true quantile of the word's rank over the whole range, normal by a
// chi-square test and by its tails' counts over 10^7 generator words, in
// the order of the spec's noise values, rising within each tenth, the
// same bits in every lane of a vector as alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/BitCast.h"
#include "common/NormalDraw.h"
#include "common/Random.h"
#include "common/tests/MpfrNumbers.h"
#include "common/tests/SanitizerShare.h"
#include "common/tests/VariantLanes.h"

namespace veldran {
namespace {

using normal_draw::AcceptedWords;
using normal_draw::HalfOfTheWords;
using normal_draw::WordsPerTenth;
using test::Exact;

// The rank of an accepted word among all of them, the obvious way: its
// tenth k = (r + 5) mod 10 in the order of the noise values, then its place
// (word - 6) div 10 within the tenth.
std::uint64_t RankOf(std::uint64_t word) {
  const std::uint64_t tenth = (word % 10 + 5) % 10;
  return tenth * WordsPerTenth + (word - 6) / 10;
}

// The word of a rank: residue r = (k + 5) mod 10 and place q give
// word = 6 + 10 q + (r - 6) mod 10.
std::uint64_t WordOfRank(std::uint64_t rank) {
  const std::uint64_t residue = (rank / WordsPerTenth + 5) % 10;
  return 6 + 10 * (rank % WordsPerTenth) + (residue + 4) % 10;
}

// The true normal value of a rank: the quantile of (t + 1/2) / (2^64 - 6),
// taken on the side of the nearer tail, where the probability is exact.
void TrueNormalOfRank(std::uint64_t rank, double start, Exact& z) {
  const bool lower = rank < HalfOfTheWords;
  Exact tail;
  test::SetWord(tail.get(), lower ? rank : AcceptedWords - 1 - rank);
  mpfr_add_d(tail.get(), tail.get(), 0.5, MPFR_RNDN);
  Exact all;
  test::SetWord(all.get(), AcceptedWords);
  mpfr_div(tail.get(), tail.get(), all.get(), MPFR_RNDN);
  ASSERT_TRUE(test::NormalQuantile(z.get(), tail.get(), lower ? start : -start)) << rank;
  if (!lower) {
    mpfr_neg(z.get(), z.get(), MPFR_RNDN);
  }
}

// The ranks at which x = distance from the median over 2^64 and the tail's
// p reach a value.
std::uint64_t RankAtDistance(double x) {
  return HalfOfTheWords + static_cast<std::uint64_t>(std::ldexp(x, 64));
}
std::uint64_t RankAtTail(double p) {
  return static_cast<std::uint64_t>(std::ldexp(p, 64));
}

struct Region {
  const char* name;
  std::vector<std::uint64_t> ranks;
};

std::vector<Region> RanksOverTheRange() {
  std::mt19937_64 random(25);
  std::uniform_real_distribution<double> exponent(0.0, 62.0);
  Region central{"central", {}};
  Region nearTail{"near tail", {}};
  Region farTail{"far tail", {}};
  for (int i = 0; i < 1500; ++i) {
    // Uniform over the words, and nearer the median on a log scale.
    central.ranks.push_back(RankAtDistance(0.425) -
                            random() % (2 * RankAtDistance(0.425) - AcceptedWords));
    const auto near = static_cast<std::uint64_t>(std::exp2(exponent(random)));
    central.ranks.push_back(HalfOfTheWords + near);
    central.ranks.push_back(HalfOfTheWords - 1 - near);
  }
  for (int i = 0; i < 1000; ++i) {
    // Tail probabilities from e^-25 to 0.075, and below e^-25, log-uniform.
    const double p = std::exp(-2.59 - (25.0 - 2.59) * std::uniform_real_distribution<>()(random));
    nearTail.ranks.push_back(RankAtTail(p));
    nearTail.ranks.push_back(AcceptedWords - 1 - RankAtTail(p));
    const auto beyond =
        static_cast<std::uint64_t>(std::exp2(std::uniform_real_distribution<>(0.0, 36.0)(random)));
    farTail.ranks.push_back(beyond);
    farTail.ranks.push_back(AcceptedWords - 1 - beyond);
  }
  // The borders of the regions, from both sides, and the outermost words.
  for (std::uint64_t k = 0; k < 100; ++k) {
    central.ranks.push_back(RankAtDistance(0.425) - 1 - k * 512);
    nearTail.ranks.push_back(RankAtDistance(0.425) + k * 512);
    nearTail.ranks.push_back(RankAtTail(std::exp(-25.0)) + k * 16);
    farTail.ranks.push_back(RankAtTail(std::exp(-25.0)) - 1 - k * 16);
    farTail.ranks.push_back(k);
    farTail.ranks.push_back(AcceptedWords - 1 - k);
  }
  return {central, nearTail, farTail};
}

TEST(NormalDraw, IsWithinAFewUlpOfTheTrueQuantile) {
  for (const Region& region : RanksOverTheRange()) {
    double worst = 0.0;
    std::uint64_t worstRank = 0;
    for (const std::uint64_t rank : region.ranks) {
      const double z = NormalOfAcceptedWord(WordOfRank(rank));
      Exact truth;
      TrueNormalOfRank(rank, z, truth);
      const double ulps = test::UlpsFrom(z, truth.get());
      if (ulps > worst) {
        worst = ulps;
        worstRank = rank;
      }
    }
    EXPECT_LE(worst, 3.5) << region.name << ": rank " << worstRank;
    RecordProperty(std::string("WorstUlps ") + region.name, std::to_string(worst));
  }
}

// The outermost words lie 9.1553 standard deviations out, the two next to
// the median 2^-65 sqrt(2 pi) from 0, and ranks t and 2^64 - 7 - t are
// opposite to the last bit.
TEST(NormalDraw, OutermostAndInnermostWords) {
  const double lowest = NormalOfAcceptedWord(WordOfRank(0));
  EXPECT_EQ(lowest, -NormalOfAcceptedWord(WordOfRank(AcceptedWords - 1)));
  EXPECT_NEAR(lowest, -9.1553, 1e-4);
  const double belowMedian = NormalOfAcceptedWord(WordOfRank(HalfOfTheWords - 1));
  EXPECT_EQ(belowMedian, -NormalOfAcceptedWord(WordOfRank(HalfOfTheWords)));
  EXPECT_EQ(belowMedian, -0x1p-65 * normal_draw::CentralValue);
  std::mt19937_64 random(7);
  for (int i = 0; i < 10000; ++i) {
    const std::uint64_t rank = random() % AcceptedWords;
    EXPECT_EQ(NormalOfAcceptedWord(WordOfRank(rank)),
              -NormalOfAcceptedWord(WordOfRank(AcceptedWords - 1 - rank)))
        << rank;
  }
}

TEST(NormalDraw, RefusesTheWordsRandomTenDrawsAgain) {
  for (const std::uint64_t word : {0, 1, 5}) {
    EXPECT_THROW(NormalOfAcceptedWord(word), std::invalid_argument) << word;
  }
  EXPECT_NO_THROW(NormalOfAcceptedWord(6));
}

// ---------------------------------------------------------------------------
// Order: the tenths in the order of the noise values, the place rising.

// The quantiles k / 10 from MPFR.
std::array<double, 11> TenthBounds() {
  std::array<double, 11> bounds{-INFINITY};
  const double starts[] = {-1.28, -0.84, -0.52, -0.25, 0.0, 0.25, 0.52, 0.84, 1.28};
  for (int k = 1; k < 10; ++k) {
    Exact u(k / 10.0);
    mpfr_div_ui(u.get(), Exact(static_cast<double>(k)).get(), 10, MPFR_RNDN);
    Exact z;
    EXPECT_TRUE(test::NormalQuantile(z.get(), u.get(), starts[k - 1]));
    bounds[static_cast<std::size_t>(k)] = z.Double();
  }
  bounds[10] = INFINITY;
  return bounds;
}

double NoiseValueOf(std::uint64_t residue) {
  return static_cast<std::uint16_t>(residue - 5) / 5.0;
}

TEST(NormalDraw, EachResidueFillsItsTenthInTheOrderOfTheNoiseValues) {
  const std::array<double, 11> bounds = TenthBounds();
  // The residues by their noise values, lowest first: 5, 6, ..., 9, 0, ..., 4.
  std::array<std::uint64_t, 10> byValue{};
  for (std::uint64_t r = 0; r < 10; ++r) {
    byValue[r] = r;
  }
  std::sort(byValue.begin(), byValue.end(),
            [](std::uint64_t a, std::uint64_t b) { return NoiseValueOf(a) < NoiseValueOf(b); });
  std::mt19937_64 random(10);
  for (std::size_t k = 0; k < 10; ++k) {
    const std::uint64_t r = byValue[k];
    // The smallest and the largest accepted word of the residue, and others.
    std::vector<std::uint64_t> words{r < 6 ? r + 10 : r,
                                     UINT64_MAX - (UINT64_MAX % 10 + 10 - r) % 10};
    for (int i = 0; i < 1000; ++i) {
      const std::uint64_t word = random() / 10 * 10 + r;
      if (word >= 6) {
        words.push_back(word);
      }
    }
    for (const std::uint64_t word : words) {
      ASSERT_EQ(word % 10, r);
      const double z = NormalOfAcceptedWord(word);
      // Within the tenth, up to the rounding at its bounds.
      EXPECT_GE(z, bounds[k] - 4e-16 * std::fabs(bounds[k])) << word;
      EXPECT_LE(z, bounds[k + 1] + 4e-16 * std::fabs(bounds[k + 1])) << word;
    }
  }
}

// Words further apart than the rounding are strictly ordered by rank;
// consecutive places across the regions' borders never fall back by more
// than the rounding.
TEST(NormalDraw, RisesWithTheRank) {
  std::mt19937_64 random(11);
  std::vector<std::uint64_t> ranks;
  for (int i = 0; i < 100000; ++i) {
    ranks.push_back(random() % AcceptedWords);
  }
  std::sort(ranks.begin(), ranks.end());
  ranks.erase(std::unique(ranks.begin(), ranks.end()), ranks.end());
  for (std::size_t i = 1; i < ranks.size(); ++i) {
    ASSERT_LT(NormalOfAcceptedWord(WordOfRank(ranks[i - 1])),
              NormalOfAcceptedWord(WordOfRank(ranks[i])))
        << ranks[i - 1] << " " << ranks[i];
  }
  int fallbacks = 0;
  // Steps of about an eighth of an ulp of z across each border.
  const std::uint64_t borders[][2] = {{RankAtDistance(0.425), 128},
                                      {RankAtTail(std::exp(-25.0)), 1},
                                      {AcceptedWords - 1 - RankAtTail(std::exp(-25.0)), 1},
                                      {WordsPerTenth, 256},
                                      {HalfOfTheWords, 1}};
  for (const auto& border : borders) {
    double previous = -INFINITY;
    for (std::uint64_t k = 0; k < 20000; ++k) {
      const std::uint64_t rank = border[0] - 10000 * border[1] + k * border[1];
      const double z = NormalOfAcceptedWord(WordOfRank(rank));
      if (z < previous) {
        ++fallbacks;
        EXPECT_LE(previous - z, 4.0 * (std::nextafter(std::fabs(z), INFINITY) - std::fabs(z)))
            << rank;
      }
      previous = z;
    }
  }
  RecordProperty("FallbacksByAnUlpAtTheBorders", fallbacks);
}

// ---------------------------------------------------------------------------
// The distribution of the draws of real generator words.

struct Draws {
  std::vector<std::uint64_t> bins;        // counts between the quantiles k / B
  std::array<std::uint64_t, 6> beyond{};  // below -3, -4, -5 and above 3, 4, 5
};

constexpr int BinCount = 100;
constexpr std::uint64_t DrawCount = 10000000 / test::Share;

std::vector<double> BinEdges() {
  std::vector<double> edges;
  for (int k = 1; k < BinCount; ++k) {
    Exact u;
    mpfr_set_ui(u.get(), static_cast<unsigned long>(k), MPFR_RNDN);
    mpfr_div_ui(u.get(), u.get(), BinCount, MPFR_RNDN);
    Exact z;
    // Started from a rough quantile (Abramowitz and Stegun 26.2.23's
    // leading term), which Newton's method takes to the root.
    const double p = std::min(k, BinCount - k) / static_cast<double>(BinCount);
    const double t = std::sqrt(-2.0 * std::log(p));
    const double rough = t - (2.515517 + 0.802853 * t) / (1.0 + 1.432788 * t + 0.189269 * t * t);
    EXPECT_TRUE(test::NormalQuantile(z.get(), u.get(), 2 * k < BinCount ? -rough : rough));
    edges.push_back(z.Double());
  }
  return edges;
}

// Draws of Random(10)'s accepted words from SplitMix64 seeds, as a run
// takes them.
Draws DrawFromTheGenerator(const std::vector<double>& edges) {
  Draws draws;
  draws.bins.assign(BinCount, 0);
  SplitMix64 generator(0x5eed0001u);
  for (std::uint64_t i = 0; i < DrawCount; ++i) {
    std::uint64_t word = generator.Next();
    while (word < normal_draw::RejectedWords) {
      word = generator.Next();
    }
    const double z = NormalOfAcceptedWord(word);
    ++draws.bins[static_cast<std::size_t>(std::upper_bound(edges.begin(), edges.end(), z) -
                                          edges.begin())];
    for (int s = 0; s < 3; ++s) {
      draws.beyond[static_cast<std::size_t>(s)] += z < -3.0 - s ? 1 : 0;
      draws.beyond[static_cast<std::size_t>(s + 3)] += z > 3.0 + s ? 1 : 0;
    }
  }
  return draws;
}

// The probability of a chi-square value at least this high: the
// regularised upper incomplete gamma function Q(dof / 2, chi2 / 2).
double ChiSquareTail(double chiSquare, int freedom) {
  Exact a(freedom / 2.0);
  Exact x(chiSquare / 2.0);
  Exact upper;
  mpfr_gamma_inc(upper.get(), a.get(), x.get(), MPFR_RNDN);
  Exact whole;
  mpfr_gamma(whole.get(), a.get(), MPFR_RNDN);
  mpfr_div(upper.get(), upper.get(), whole.get(), MPFR_RNDN);
  return upper.Double();
}

// 10^7 draws (a tenth in unoptimised sanitizer builds) of real generator
// words, in 100 bins of equal probability: chi-square against the normal
// distribution, and beyond 3, 4 and 5 standard deviations on either side
// as many draws as Phi(-s) predicts, within 4 standard deviations of a
// Poisson count.
TEST(NormalDraw, DrawsOfGeneratorWordsAreNormal) {
  const Draws draws = DrawFromTheGenerator(BinEdges());
  const double expected = static_cast<double>(DrawCount) / BinCount;
  double chiSquare = 0.0;
  for (const std::uint64_t count : draws.bins) {
    const double difference = static_cast<double>(count) - expected;
    chiSquare += difference * difference / expected;
  }
  const double p = ChiSquareTail(chiSquare, BinCount - 1);
  EXPECT_GT(p, 1e-3) << "chi-square " << chiSquare;
  RecordProperty("ChiSquare", std::to_string(chiSquare));
  RecordProperty("ChiSquareP", std::to_string(p));
  for (int s = 0; s < 3; ++s) {
    Exact z(-3.0 - s);
    Exact tail;
    test::NormalCdf(tail.get(), z.get());
    const double beyond = tail.Double() * DrawCount;
    for (const std::size_t side : {std::size_t{0}, std::size_t{3}}) {
      const auto count = static_cast<double>(draws.beyond[side + static_cast<std::size_t>(s)]);
      EXPECT_LE(std::fabs(count - beyond), 4.0 * std::sqrt(beyond) + 1.0)
          << (side == 0 ? "below -" : "above ") << 3 + s << ": " << count << " for " << beyond;
      RecordProperty((side == 0 ? "Below-" : "Above") + std::to_string(3 + s),
                     std::to_string(count) + " for " + std::to_string(beyond));
    }
  }
}

// The tails to the outermost words, exactly: the first rank whose value
// reaches -s holds the share Phi(-s) of all words below it, up to the
// rounding of the values near -s.
TEST(NormalDraw, HoldsTheTailMassesToNineStandardDeviations) {
  for (const double s : {5.0, 6.0, 7.0, 8.0, 9.0}) {
    std::uint64_t low = 0;  // value below -s
    std::uint64_t high = HalfOfTheWords;
    while (high - low > 1) {
      const std::uint64_t middle = low + (high - low) / 2;
      (NormalOfAcceptedWord(WordOfRank(middle)) < -s ? low : high) = middle;
    }
    Exact z(-s);
    Exact share;
    test::NormalCdf(share.get(), z.get());
    Exact all;
    test::SetWord(all.get(), AcceptedWords);
    mpfr_mul(share.get(), share.get(), all.get(), MPFR_RNDN);  // words below -s, as a real
    const double words = share.Double();
    EXPECT_NEAR(static_cast<double>(high), words, 1e-13 * words + 2.0) << s;
  }
}

// ---------------------------------------------------------------------------
// The constants: Wichura's published coefficients, and what was expanded
// from them.

// AS 241's numerators, from the constant term up: A (central), C (tail to
// s = 5), E (beyond); the denominators B, D and F are in the header as
// published.
const char* const CentralNumeratorAsPublished[8] = {
    "3.3871328727963666080e0",  "1.3314166789178437745e+2", "1.9715909503065514427e+3",
    "1.3731693765509461125e+4", "4.5921953931549871457e+4", "6.7265770927008700853e+4",
    "3.3430575583588128105e+4", "2.5090809287301226727e+3"};
const char* const NearTailNumeratorAsPublished[8] = {
    "1.42343711074968357734e0",  "4.63033784615654529590e0", "5.76949722146069140550e0",
    "3.64784832476320460504e0",  "1.27045825245236838258e0", "2.41780725177450611770e-1",
    "2.27238449892691845833e-2", "7.74545014278341407640e-4"};
const char* const FarTailNumeratorAsPublished[8] = {
    "6.65790464350110377720e0",  "5.46378491116411436990e0",  "1.78482653991729133580e0",
    "2.96560571828504891230e-1", "2.65321895265761230930e-2", "1.24266094738807843860e-3",
    "2.71155556874348757815e-5", "2.01033439929228813265e-7"};

// p(x) at the reference precision.
void PolynomialAt(const std::vector<double>& c, mpfr_srcptr x, Exact& sum) {
  mpfr_set_d(sum.get(), c.back(), MPFR_RNDN);
  for (std::size_t k = c.size() - 1; k-- > 0;) {
    mpfr_mul(sum.get(), sum.get(), x, MPFR_RNDN);
    mpfr_add_d(sum.get(), sum.get(), c[k], MPFR_RNDN);
  }
}

std::vector<double> Published(const char* const (&text)[8]) {
  std::vector<double> values;
  for (const char* number : text) {
    values.push_back(std::strtod(number, nullptr));
  }
  return values;
}

// kappa = A(c) / B(c), and T from A(r) - kappa B(r) = (c - r) T(r) by
// synthetic division: with P = A - kappa B of degree 7, the quotient of
// P by (r - c) has q_6 = p_7 and q_(k-1) = p_k + c q_k; T = -q.
TEST(NormalDraw, CentralConstantsAreExpandedFromThePublishedOnes) {
  const std::vector<double> a = Published(CentralNumeratorAsPublished);
  const std::vector<double> b(std::begin(normal_draw::CentralDenominator),
                              std::end(normal_draw::CentralDenominator));
  Exact c(normal_draw::CentralOffset);
  Exact kappa;
  Exact below;
  PolynomialAt(a, c.get(), kappa);
  PolynomialAt(b, c.get(), below);
  mpfr_div(kappa.get(), kappa.get(), below.get(), MPFR_RNDN);
  EXPECT_EQ(kappa.Double(), normal_draw::CentralValue);
  Exact quotient;  // q_k, from k = 6 down
  Exact term;
  mpfr_set_zero(quotient.get(), 1);
  for (int k = 7; k >= 1; --k) {
    mpfr_mul(quotient.get(), quotient.get(), c.get(), MPFR_RNDN);
    mpfr_mul_d(term.get(), kappa.get(), b[static_cast<std::size_t>(k)], MPFR_RNDN);
    mpfr_d_sub(term.get(), a[static_cast<std::size_t>(k)], term.get(), MPFR_RNDN);
    mpfr_add(quotient.get(), quotient.get(), term.get(), MPFR_RNDN);
    EXPECT_EQ(-quotient.Double(), normal_draw::CentralNumerator[k - 1]) << k - 1;
  }
  // What is left over is 0: c is a root of A - kappa B.
  mpfr_mul(quotient.get(), quotient.get(), c.get(), MPFR_RNDN);
  mpfr_mul_d(term.get(), kappa.get(), b[0], MPFR_RNDN);
  mpfr_d_sub(term.get(), a[0], term.get(), MPFR_RNDN);
  mpfr_add(quotient.get(), quotient.get(), term.get(), MPFR_RNDN);
  EXPECT_LT(std::fabs(quotient.Double()), 1e-30);
}

// G(u) = sqrt(2) (u + centre) D(u) - C(u), coefficient by coefficient:
// g_k = sqrt(2) (centre d_k + d_(k-1)) - c_k.
void ExpectTailNumerator(const char* const (&published)[8], const double (&denominator)[8],
                         double centre, const double (&numerator)[9]) {
  const std::vector<double> c = Published(published);
  Exact root2;
  mpfr_sqrt_ui(root2.get(), 2, MPFR_RNDN);
  for (std::size_t k = 0; k < 9; ++k) {
    Exact g;
    Exact term;
    mpfr_set_zero(g.get(), 1);
    if (k < 8) {
      mpfr_set_d(term.get(), denominator[k], MPFR_RNDN);
      mpfr_mul_d(term.get(), term.get(), centre, MPFR_RNDN);
      mpfr_add(g.get(), g.get(), term.get(), MPFR_RNDN);
    }
    if (k > 0) {
      mpfr_add_d(g.get(), g.get(), denominator[k - 1], MPFR_RNDN);
    }
    mpfr_mul(g.get(), g.get(), root2.get(), MPFR_RNDN);
    if (k < 8) {
      mpfr_sub_d(g.get(), g.get(), c[k], MPFR_RNDN);
    }
    EXPECT_EQ(g.Double(), numerator[k]) << k;
  }
}

TEST(NormalDraw, TailConstantsAreExpandedFromThePublishedOnes) {
  ExpectTailNumerator(NearTailNumeratorAsPublished, normal_draw::NearTailDenominator,
                      normal_draw::NearTailCentre, normal_draw::NearTailNumerator);
  ExpectTailNumerator(FarTailNumeratorAsPublished, normal_draw::FarTailDenominator,
                      normal_draw::FarTailCentre, normal_draw::FarTailNumerator);
  Exact half;
  mpfr_set_d(half.get(), 0.5, MPFR_RNDN);
  mpfr_sqrt(half.get(), half.get(), MPFR_RNDN);
  EXPECT_EQ(half.Double(), normal_draw::InverseSqrt2);
}

// ---------------------------------------------------------------------------
// Lanes: every lane of a vector has the scalar's bits.

std::vector<std::uint64_t> WordsForTheLanes() {
  std::vector<std::uint64_t> words;
  for (const Region& region : RanksOverTheRange()) {
    for (const std::uint64_t rank : region.ranks) {
      words.push_back(WordOfRank(rank));
    }
  }
  SplitMix64 generator(3);
  for (int i = 0; i < 100000; ++i) {
    words.push_back(std::max<std::uint64_t>(generator.Next(), 6));
  }
  // Whole vectors of tail words, and of words from one region alone.
  for (std::uint64_t k = 0; k < 64; ++k) {
    words.push_back(WordOfRank(k));
  }
  for (std::uint64_t k = 0; k < 64; ++k) {
    words.push_back(WordOfRank(HalfOfTheWords + k));
  }
  words.resize(words.size() / 8 * 8, 6);
  return words;
}

std::vector<std::uint64_t> BitsAlone(const std::vector<std::uint64_t>& words) {
  std::vector<std::uint64_t> bits;
  for (const std::uint64_t word : words) {
    bits.push_back(BitCast<std::uint64_t>(NormalOfAcceptedWord(word)));
  }
  return bits;
}

using NormalsOfWordsInLanes = void (*)(const std::uint64_t*, const std::uint64_t*, std::size_t,
                                       double*);

std::vector<std::uint64_t> BitsInLanes(NormalsOfWordsInLanes normals,
                                       const std::vector<std::uint64_t>& words) {
  std::vector<std::uint64_t> residues;
  for (const std::uint64_t word : words) {
    residues.push_back(word % 10);
  }
  std::vector<double> z(words.size());
  normals(words.data(), residues.data(), words.size(), z.data());
  std::vector<std::uint64_t> bits;
  for (const double value : z) {
    bits.push_back(BitCast<std::uint64_t>(value));
  }
  return bits;
}

TEST(NormalDraw, EveryLaneOfAVectorHasTheScalarsBits) {
  const std::vector<std::uint64_t> words = WordsForTheLanes();
  const std::vector<std::uint64_t> alone = BitsAlone(words);
  EXPECT_EQ(BitsInLanes(test::portable2::NormalsOfWords, words), alone);
  EXPECT_EQ(BitsInLanes(test::portable4::NormalsOfWords, words), alone);
  EXPECT_EQ(BitsInLanes(test::portable8::NormalsOfWords, words), alone);
}

#if VELDRAN_X86_TEST_LANES
// Built for AVX2 and AVX-512, as a lane kernel builds them, with the
// vector units' own square root.
TEST(NormalDraw, LanesBuiltForWiderVectorUnitsHaveTheScalarsBits) {
  const std::vector<std::uint64_t> words = WordsForTheLanes();
  const std::vector<std::uint64_t> alone = BitsAlone(words);
  if (__builtin_cpu_supports("avx2")) {
    EXPECT_EQ(BitsInLanes(test::avx2::NormalsOfWords, words), alone);
  }
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq")) {
    EXPECT_EQ(BitsInLanes(test::avx512::NormalsOfWords, words), alone);
  }
}
#endif

// The place of a word from its residue, without a 64-bit division, as the
// obvious rank has it.
TEST(NormalDraw, PlacesWordsAsTheirRankDoes) {
  std::mt19937_64 random(12);
  std::vector<std::uint64_t> words{6, 7, 15, 16, UINT64_MAX, UINT64_MAX - 1, UINT64_MAX - 10};
  for (int i = 0; i < 100000; ++i) {
    words.push_back(std::max<std::uint64_t>(random(), 6));
  }
  for (const std::uint64_t word : words) {
    const std::uint64_t rank = RankOf(word);
    ASSERT_EQ(WordOfRank(rank), word);
    const test::portable2::lanemath::WordPlace place = test::portable2::lanemath::PlaceOf(
        test::portable2::U{} + word, test::portable2::U{} + word % 10);
    const bool above = rank >= HalfOfTheWords;
    ASSERT_EQ(place.above[1] != 0, above) << word;
    ASSERT_EQ(place.fromMedian[1], above ? rank - HalfOfTheWords : HalfOfTheWords - 1 - rank)
        << word;
    ASSERT_EQ(place.fromMedian[1] + place.beyondIt[1], HalfOfTheWords - 1) << word;
  }
}

}  // namespace
}  // namespace veldran
