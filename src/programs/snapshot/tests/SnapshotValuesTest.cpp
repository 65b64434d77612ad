// The JSON the tool writes holds every value of the run, exactly.
#include <bit>
#include <cmath>
#include <cstdint>
#include <set>
#include <string>

#include "common/Real.h"
#include "snapshot/tests/ReferenceRun.h"
#include "snapshot/tests/SnapshotFixture.h"

namespace veldran::snapshot_test {
namespace {

using nlohmann::json;

// Frame 1 has no frame before it to be compared with, so its carriers lack the comparison fields.
// Both key sets are checked for equality: a field too many fails like a missing one.
const std::set<std::string> FirstFrameCarrierKeys = {"h", "k", "SpecRe", "SpecIm", "Amplitude"};
const std::set<std::string> ComparedCarrierKeys = {
    "h",      "k",      "SpecRe",    "SpecIm",    "Amplitude",  "DotQ",     "CrossQ",
    "PlaneX", "PlaneY", "AlignedRe", "AlignedIm", "AlignedMag", "ErrorFlag"};

// Returns a sorted set, so the order in which the fields are written does not matter.
std::set<std::string> KeysOf(const json& object) {
  std::set<std::string> keys;
  for (const auto& [key, value] : object.items()) {
    keys.insert(key);
  }
  return keys;
}

// The number as read back from the text, compared to the last bit (so -0.0
// and 0.0 differ).
void ExpectSameBits(const json& number, Real expected, const std::string& where) {
  // Leaves only this function: the caller goes on to the next value, and one bad entry does not
  // hide the others.
  ASSERT_TRUE(number.is_number()) << where;
  const Real read = number.get<Real>();
  // bit_cast compiles only while Real is 64 bits wide.
  EXPECT_EQ(std::bit_cast<std::uint64_t>(read), std::bit_cast<std::uint64_t>(expected))
      << where << ": read " << read << ", run has " << expected;
}

// N comes from the run's own array, so the expected length of the JSON table follows the program
// and is written nowhere here.
template <std::size_t N>
void ExpectSameTable(const json& numbers, const std::array<Real, N>& expected,
                     const std::string& where) {
  ASSERT_TRUE(numbers.is_array()) << where;
  // Must come before the loop: indexing a const JSON array past its end is undefined.
  ASSERT_EQ(numbers.size(), N) << where;
  for (std::size_t i = 0; i < N; ++i) {
    ExpectSameBits(numbers[i], expected[i], where + "[" + std::to_string(i) + "]");
  }
}

// Both f and h count from 1, as in the JSON; the caller subtracts 1 to index. For h = 1 the
// expected k is 7, for h = 12 it is 29.
void ExpectSameCarrier(const json& carrier, const CarrierValues& expected, int f, int h,
                       const std::string& where) {
  EXPECT_EQ(carrier.at("h"), h) << where;
  EXPECT_EQ(carrier.at("k"), 2 * h + 5) << where;
  ExpectSameBits(carrier.at("SpecRe"), expected.SpecRe, where + " SpecRe");
  ExpectSameBits(carrier.at("SpecIm"), expected.SpecIm, where + " SpecIm");
  ExpectSameBits(carrier.at("Amplitude"), expected.Amplitude, where + " Amplitude");
  // Returns before the lookups below, since at() throws on a key that frame 1 does not have.
  if (f == 1) {
    EXPECT_EQ(KeysOf(carrier), FirstFrameCarrierKeys) << where;
    return;
  }
  EXPECT_EQ(KeysOf(carrier), ComparedCarrierKeys) << where;
  // The quantised values and the flag are compared as plain JSON values; only the Real ones need
  // the comparison by bits.
  EXPECT_EQ(carrier.at("DotQ"), expected.DotQ) << where;
  EXPECT_EQ(carrier.at("CrossQ"), expected.CrossQ) << where;
  EXPECT_EQ(carrier.at("PlaneX"), expected.PlaneX) << where;
  EXPECT_EQ(carrier.at("PlaneY"), expected.PlaneY) << where;
  ExpectSameBits(carrier.at("AlignedRe"), expected.AlignedRe, where + " AlignedRe");
  ExpectSameBits(carrier.at("AlignedIm"), expected.AlignedIm, where + " AlignedIm");
  ExpectSameBits(carrier.at("AlignedMag"), expected.AlignedMag, where + " AlignedMag");
  EXPECT_EQ(carrier.at("ErrorFlag"), expected.ErrorFlag) << where;
}

// Compared as a whole object, so the document must hold exactly these seven settings under these
// names.
json SettingsObject(const Settings& s) {
  return {{"PhaseMode", s.PhaseMode},       {"Modulate", s.Modulate},
          {"PskOrder", s.PskOrder},         {"RandomSymbols", s.RandomSymbols},
          {"SoloHarmonic", s.SoloHarmonic}, {"NoiseLevel", s.NoiseLevel},
          {"WindowStart", s.WindowStart}};
}

struct ValuesCase {
  const char* name;
  Settings settings;
  std::uint64_t seed;
};

void PrintTo(const ValuesCase& c, std::ostream* os) {
  *os << c.name;
}

// Shared by the table below and by the test that counts its errors, so that both speak of the same
// run.
Settings NoisyEightStates() {
  Settings s = SampleSettings();
  s.PhaseMode = 3;
  s.PskOrder = 8;
  s.NoiseLevel = 99;
  s.WindowStart = 33;  // a short window: decisions in error appear
  return s;
}

const ValuesCase ValuesCases[] = {
    {"Sample", SampleSettings(), 20240601},
    {"NoisyEightStatesShortWindow", NoisyEightStates(), 0xFFFFFFFFFFFFFFFFu},
};

class SnapshotValuesTest : public SnapshotTest, public testing::WithParamInterface<ValuesCase> {};

// Runs the tool on a settings file, repeats the run in this process with the same settings and
// seed, and walks both side by side: tables first, then the carriers of each frame. The where text
// grows on the way down, so a failure names its frame, carrier and field.
TEST_P(SnapshotValuesTest, EveryValueReadsBackAsTheRunComputedIt) {
  const ValuesCase& c = GetParam();
  WriteSettings(c.settings);
  ASSERT_NO_FATAL_FAILURE(
      RunExpectingSuccess({"--seed", std::to_string(c.seed), "--json", "a.json"}));
  const json document = ReadJson("a.json");
  const ReferenceRun reference = RunInProcess(c.settings, c.seed);

  // The seed is held as text: 2^64 - 1 is far beyond 2^53, from where a double no longer holds
  // every integer.
  EXPECT_EQ(document.at("seed"), std::to_string(c.seed));
  EXPECT_EQ(document.at("settings"), SettingsObject(c.settings));
  const json& frames = document.at("frames");
  // Fatal, because the loop indexes four frames without asking again.
  ASSERT_EQ(frames.size(), 4u);
  for (int f = 1; f <= 4; ++f) {
    const json& frame = frames[f - 1];
    const FrameValues& expected = reference.frames[f - 1];
    const std::string where = "frame " + std::to_string(f);
    EXPECT_EQ(frame.at("frame"), f);
    ExpectSameTable(frame.at("CarrierPhase"), expected.CarrierPhase, where + " CarrierPhase");
    ExpectSameTable(frame.at("SymbolStep"), expected.SymbolStep, where + " SymbolStep");
    ExpectSameTable(frame.at("Samples"), expected.Samples, where + " Samples");
    const json& carriers = frame.at("carriers");
    ASSERT_EQ(carriers.size(), 12u) << where;
    for (int h = 1; h <= 12; ++h) {
      ExpectSameCarrier(carriers[h - 1], expected.carriers[h - 1], f, h,
                        where + " carrier " + std::to_string(h));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, SnapshotValuesTest, testing::ValuesIn(ValuesCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The noisy short-window case above is only worth its name when it has
// decisions in error; without noise and over a full window there are none.
TEST(SnapshotValuesCaseTest, NoisyShortWindowCaseDecidesSomeSymbolsInError) {
  // Settings and seed must stay those of the table's noisy case, or this says nothing about it.
  const ReferenceRun reference = RunInProcess(NoisyEightStates(), 0xFFFFFFFFFFFFFFFFu);
  int errors = 0;
  // Starts at frame 2, the first whose carriers have a decision to be wrong.
  for (int f = 2; f <= 4; ++f) {
    for (const CarrierValues& carrier : reference.frames[f - 1].carriers) {
      errors += carrier.ErrorFlag ? 1 : 0;
    }
  }
  EXPECT_GT(errors, 0);
}

// Unmodulated carriers all at phase 0, no noise, full window: the values
// are known without the code.
TEST_F(SnapshotTest, QuietRunHoldsTheKnownValues) {
  WriteSettings(QuietSettings());
  ASSERT_NO_FATAL_FAILURE(RunExpectingSuccess({"--seed", "1", "--json", "a.json"}));
  const json frames = ReadJson("a.json").at("frames");
  ASSERT_EQ(frames.size(), 4u);

  // Twelve unit cosines in phase at t = 0, over 84.
  EXPECT_NEAR(frames[0].at("Samples")[0].get<Real>(), 1.0 / 7.0, 1e-15);
  for (int f = 1; f <= 4; ++f) {
    const json& frame = frames[f - 1];
    for (int h = 0; h < 12; ++h) {
      // Exact: phase 0 without modulation involves no rounding to allow for. The amplitude below
      // comes out of a computation and gets a tolerance.
      EXPECT_EQ(frame.at("CarrierPhase")[h].get<Real>(), 0.0);
      EXPECT_EQ(frame.at("SymbolStep")[h].get<Real>(), 0.0);
      const json& carrier = frame.at("carriers")[h];
      const std::string where = "frame " + std::to_string(f) + " carrier " + std::to_string(h + 1);
      // The amplitude is 25 in every frame, which makes the dot of two successive frames 25 * 25 =
      // 625, the figure used below.
      EXPECT_NEAR(carrier.at("Amplitude").get<Real>(), 25.0, 1e-9) << where;
      if (f == 1) {
        EXPECT_FALSE(carrier.contains("DotQ")) << where;
        EXPECT_FALSE(carrier.contains("ErrorFlag")) << where;
        // Frame 1 ends here; at() would throw on the fields it lacks.
        continue;
      }
      // An unchanged phase: dot 625, quantised 12 (12.5 truncated).
      EXPECT_EQ(carrier.at("DotQ"), 12) << where;
      EXPECT_EQ(carrier.at("CrossQ"), 0) << where;
      EXPECT_EQ(carrier.at("PlaneX"), 24) << where;
      EXPECT_EQ(carrier.at("PlaneY"), 0) << where;
      EXPECT_EQ(carrier.at("ErrorFlag"), false) << where;
    }
  }
}

TEST_F(SnapshotTest, SoloCarrierShowsOnlyOnItsOwnHarmonic) {
  Settings solo = QuietSettings();
  // Names the carrier by its k, not its h: 21 = 2 * 8 + 5, so it is the eighth of the twelve.
  solo.SoloHarmonic = 21;
  WriteSettings(solo);
  ASSERT_NO_FATAL_FAILURE(RunExpectingSuccess({"--seed", "1", "--json", "a.json"}));
  const json frames = ReadJson("a.json").at("frames");
  ASSERT_EQ(frames.size(), 4u);

  // One cosine instead of twelve, still over 84: the divisor does not follow the number of
  // carriers sent.
  EXPECT_NEAR(frames[0].at("Samples")[0].get<Real>(), 1.0 / 84.0, 1e-15);
  for (int f = 1; f <= 4; ++f) {
    for (const json& carrier : frames[f - 1].at("carriers")) {
      const bool sent = carrier.at("k") == 21;
      const std::string where = "frame " + std::to_string(f) + " k " + carrier.at("k").dump();
      EXPECT_NEAR(carrier.at("SpecRe").get<Real>(), 0.0, 1e-9) << where;
      // The one carrier sent shows wholly in the imaginary part, with nothing in the real part;
      // the other eleven must be zero in both.
      EXPECT_NEAR(carrier.at("SpecIm").get<Real>(), sent ? 0.25 : 0.0, 1e-9) << where;
      if (f > 1) {
        // Frame 1 has no DotQ. The carrier sent gives the same 12 as in the quiet run, so its
        // level does not depend on the others being there.
        EXPECT_EQ(carrier.at("DotQ"), sent ? 12 : 0) << where;
      }
    }
  }
}

}  // namespace
}  // namespace veldran::snapshot_test
