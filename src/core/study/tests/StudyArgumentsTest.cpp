// A study built from its arguments as a front end gives them: every bound,
// the memory refusal and the one wording of each refusal.
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "settings/SampleSettings.h"
#include "study/StudyArguments.h"

namespace veldran {
namespace {

StudyArguments SampleArguments() {
  StudyArguments arguments;
  arguments.base = SampleSettings();
  return arguments;
}

TEST(BuildStudy, TakesEachArgumentAndTheDefaultsOfThoseLeftOut) {
  StudyArguments arguments = SampleArguments();
  arguments.sets = {"NoiseLevel=07", "PskOrder=8", "NoiseLevel=30"};
  arguments.sweeps = {"WindowStart=0:20:10", "PskOrder=2,4"};
  arguments.runs = "2048";
  arguments.seed = "18446744073709551615";
  arguments.shard = "2/3";
  arguments.threads = "1024";
  // Just enough for the six points with the one block a point each keeps.
  arguments.memoryLimit = MemoryLimit{
      static_cast<std::uint64_t>(MemoryOfTheProcess + 6 * (MemoryPerPoint + MemoryPerKeptBlock)),
      "a test"};
  const auto built = BuildStudy(arguments);
  ASSERT_TRUE(std::holds_alternative<StudyRequest>(built)) << std::get<std::string>(built);
  const StudyRequest& request = std::get<StudyRequest>(built);
  const Study& study = request.study;
  EXPECT_EQ(study.base.NoiseLevel, 30);
  EXPECT_EQ(study.base.PskOrder, 8);
  EXPECT_EQ(study.base.WindowStart, SampleSettings().WindowStart);
  // The --set as a command line's would be recorded, whoever gave them.
  EXPECT_EQ(study.setTexts,
            (std::vector<std::string>{"NoiseLevel=7", "PskOrder=8", "NoiseLevel=30"}));
  ASSERT_EQ(study.PointCount(), 6u);
  EXPECT_EQ(study.sweeps[0].text, "WindowStart=0:20:10");
  EXPECT_EQ(study.runs, 2048u);
  EXPECT_EQ(study.minErrors, DefaultMinErrors);
  EXPECT_EQ(study.seed, 18446744073709551615u);
  EXPECT_EQ(request.shard, (Shard{2, 3, true}));
  EXPECT_EQ(request.threads, 1024u);

  const StudyRequest defaults = std::get<StudyRequest>(BuildStudy(SampleArguments()));
  EXPECT_EQ(defaults.study.runs, DefaultRuns);
  EXPECT_EQ(defaults.study.seed, DefaultSeed);
  EXPECT_TRUE(defaults.shard.Whole());
  EXPECT_EQ(defaults.threads, 0u);
}

// Without a base point the seven --set must give every setting.
TEST(BuildStudy, TakesTheSevenSetsAlone) {
  StudyArguments arguments;
  arguments.sets = {"PhaseMode=1",    "Modulate=1",    "PskOrder=4",    "RandomSymbols=1",
                    "SoloHarmonic=0", "NoiseLevel=20", "WindowStart=10"};
  EXPECT_EQ(std::get<StudyRequest>(BuildStudy(arguments)).study.base, SampleSettings());
  arguments.sets.pop_back();
  EXPECT_EQ(std::get<std::string>(BuildStudy(arguments)),
            "--set: without a settings file all seven settings are needed, and WindowStart is "
            "not given");
}

// The bad studies every front end refuses, each with the one message the
// front ends give (a command line names --runs, Python runs).
TEST(BuildStudy, RefusesEachBadStudyWithItsMessage) {
  const struct {
    const char* what;
    void (*change)(StudyArguments&);
    const char* message;
  } cases[] = {
      {"no runs", [](StudyArguments& a) { a.runs = "0"; }, "--runs: must be at least 1: 0"},
      {"runs past the bound", [](StudyArguments& a) { a.runs = "512409557603043101"; },
       "--runs: must be at most 512409557603043100: 512409557603043101"},
      // Once wrapped around to no blocks at all, counting nothing.
      {"runs that would wrap", [](StudyArguments& a) { a.runs = "18446744073709551615"; },
       "--runs: must be at most 512409557603043100: 18446744073709551615"},
      {"runs past 64 bits", [](StudyArguments& a) { a.runs = "18446744073709551616"; },
       "--runs: not an unsigned 64-bit decimal number: 18446744073709551616 (--runs takes 1 to "
       "512409557603043100)"},
      {"negative min-errors", [](StudyArguments& a) { a.minErrors = "-1"; },
       "--min-errors: not an unsigned 64-bit decimal number: -1 (--min-errors takes 0 to "
       "18446744073709551615)"},
      {"a seed with a sign", [](StudyArguments& a) { a.seed = "+1"; },
       "--seed: not an unsigned 64-bit decimal number: +1 (--seed takes 0 to "
       "18446744073709551615)"},
      {"a grid past the memory limit",
       [](StudyArguments& a) {
         a.sweeps = {"NoiseLevel=0:99:1", "WindowStart=0:35:1"};
         a.memoryLimit = MemoryLimit{10 << 20, "a test"};
       },
       "the grid of 3600 points needs about 13.9 MiB to count and write (2.2 KiB a point), "
       "more than the 10.0 MiB this process may take (a test); VELDRAN_MEMORY_LIMIT=SIZE sets "
       "another limit"},
      {"an empty sweep", [](StudyArguments& a) { a.sweeps = {"NoiseLevel="}; },
       "--sweep: 'NoiseLevel=': empty sweep: give a value (10), a list (2,4,8) or a range "
       "(0:99:3)"},
      {"a sweep of an unknown setting", [](StudyArguments& a) { a.sweeps = {"Noise=1"}; },
       "--sweep: 'Noise=1': no setting is called 'Noise' (the settings are PhaseMode, Modulate, "
       "PskOrder, RandomSymbols, SoloHarmonic, NoiseLevel, WindowStart)"},
      {"a setting swept twice",
       [](StudyArguments& a) {
         a.sweeps = {"NoiseLevel=1", "PskOrder=2", "NoiseLevel=2"};
       },
       "--sweep: 'NoiseLevel=2': NoiseLevel is swept twice (also by 'NoiseLevel=1')"},
      {"a shard past its bound", [](StudyArguments& a) { a.shard = "1/65537"; },
       "--shard: '1/65537' is not I/N with 1 <= I <= N <= 65536 (shard I of N shards)"},
      {"threads past the bound", [](StudyArguments& a) { a.threads = "1025"; },
       "--threads: must be at most 1024: 1025"},
      {"no threads", [](StudyArguments& a) { a.threads = "0"; },
       "--threads: must be at least 1: 0"},
      {"a refused --set", [](StudyArguments& a) { a.sets = {"PskOrder=3"}; },
       "--set: 'PskOrder=3': PskOrder cannot be 3: it takes 2, 4 or 8"},
      {"an unknown noise", [](StudyArguments& a) { a.noise = "white"; },
       "--noise: must be spec, centred or gaussian: white"},
      {"an unknown detector", [](StudyArguments& a) { a.detector = "Ideal"; },
       "--detector: must be spec, exact-sectors or ideal: Ideal"},
      {"a variant explained",
       [](StudyArguments& a) {
         a.explain = true;
         a.detector = "ideal";
       },
       "--explain: counts its own five models, from the textbook to the modem's own: no "
       "--noise or --detector besides"},
      {"a rate of losses without them", [](StudyArguments& a) { a.explainAt = "0.01"; },
       "--explain-at: is the rate of --explain's losses: give --explain"},
  };
  for (const auto& c : cases) {
    StudyArguments arguments = SampleArguments();
    c.change(arguments);
    const auto built = BuildStudy(arguments);
    ASSERT_TRUE(std::holds_alternative<std::string>(built)) << c.what;
    EXPECT_EQ(std::get<std::string>(built), c.message) << c.what;
  }
}

// The model's arguments: a variant by its two names, the chain with the
// rate of its losses, and the modem's own by default or by name.
TEST(BuildStudy, TakesTheModelsArguments) {
  StudyArguments arguments = SampleArguments();
  arguments.noise = "gaussian";
  arguments.detector = "exact-sectors";
  const Study variant = std::get<StudyRequest>(BuildStudy(arguments)).study;
  EXPECT_EQ(variant.variant, (ModelVariant{NoiseModel::Gaussian, DetectorModel::ExactSectors}));
  EXPECT_FALSE(variant.explain);

  arguments = SampleArguments();
  arguments.noise = "spec";
  arguments.explain = true;
  const Study chain = std::get<StudyRequest>(BuildStudy(arguments)).study;
  EXPECT_TRUE(chain.explain);
  EXPECT_TRUE(chain.variant.IsSpec());
  EXPECT_EQ(chain.explainAt, DefaultExplainAt);
  for (const auto& [text, rate] : {std::pair{"0.05", 0.05}, {"1e-3", 1e-3}, {"2.5E-4", 2.5e-4}}) {
    arguments.explainAt = text;
    EXPECT_EQ(std::get<StudyRequest>(BuildStudy(arguments)).study.explainAt, rate) << text;
  }
  for (const char* text : {"0", "1", "1.5", "-0.01", "0.01x", "", "0x1p-7", "nan", " 0.01"}) {
    arguments.explainAt = text;
    EXPECT_EQ(
        std::get<std::string>(BuildStudy(arguments)),
        std::string("--explain-at: must be a rate between 0 and 1, such as 0.01 or 1e-3: ") + text)
        << text;
  }
  EXPECT_TRUE(std::get<StudyRequest>(BuildStudy(SampleArguments())).study.variant.IsSpec());
}

// Studies of other models differ in what decides their result.
TEST(StudyDifference, NamesTheModel) {
  Study plain;
  Study gaussian;
  gaussian.variant.noise = NoiseModel::Gaussian;
  EXPECT_EQ(StudyDifference(gaussian, plain), "its model noise gaussian, not the modem's own");
  Study explained;
  explained.explain = true;
  EXPECT_EQ(StudyDifference(explained, plain), "it explains its rates (--explain), not so");
  Study elsewhere = explained;
  elsewhere.explainAt = 0.001;
  EXPECT_EQ(StudyDifference(elsewhere, explained), "its --explain-at 0.001, not 0.01");
  EXPECT_EQ(StudyDifference(plain, Study{}), std::nullopt);
}

TEST(BuildStudy, NamesTheArgumentsAsTheFrontEndDoes) {
  StudyArguments arguments = SampleArguments();
  arguments.names.runs = "runs";
  arguments.runs = "0";
  EXPECT_EQ(std::get<std::string>(BuildStudy(arguments)), "runs: must be at least 1: 0");
  EXPECT_EQ(std::get<std::string>(ParseThreads("threads", "2000")),
            "threads: must be at most 1024: 2000");
  EXPECT_EQ(std::get<unsigned>(ParseThreads("threads", "7")), 7u);
}

// A shard that keeps every block needs memory for them: the refusal counts
// them, the whole study does not.
TEST(BuildStudy, SizesAPartWithTheBlocksItKeeps) {
  StudyArguments arguments = SampleArguments();
  arguments.runs = "1024000";
  arguments.minErrors = "0";
  arguments.memoryLimit = MemoryLimit{(6 << 20) + 200 * 1024, "a test"};
  EXPECT_TRUE(std::holds_alternative<StudyRequest>(BuildStudy(arguments)));
  arguments.shard = "1/1";
  EXPECT_TRUE(std::holds_alternative<std::string>(BuildStudy(arguments)));
}

TEST(SizeText, ReadsAsAPersonWould) {
  EXPECT_EQ(SizeText(512), "512 bytes");
  EXPECT_EQ(SizeText(1536), "1.5 KiB");
  EXPECT_EQ(SizeText(31.2 * (1 << 30)), "31.2 GiB");
}

}  // namespace
}  // namespace veldran
