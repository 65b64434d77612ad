// Output files are written whole or not at all: a failed write names the
// path and the system's reason and leaves no file, not even a temporary one,
// and an existing file is replaced only by a complete one.
#include <filesystem>
#include <string>
#include <vector>

#include "snapshot/tests/PngDecoding.h"
#include "snapshot/tests/SnapshotFixture.h"

namespace veldran::snapshot_test {
namespace {

TEST_F(SnapshotTest, WritesExactlyTheFilesAskedForAndNoTemporaries) {
  WriteSettings(SampleSettings());
  // The folder has to be there first: the tool makes none, as the missing/ cases below show.
  std::filesystem::create_directory(dir_ / "out");
  ASSERT_NO_FATAL_FAILURE(
      RunExpectingSuccess({"--seed", "3", "--png", "out/p.png", "--json", "out/v.json"}));
  // The whole listing is compared, so a temporary file left in either folder would fail here.
  EXPECT_EQ(dir_.Entries(),
            (std::vector<std::string>{"VELDRAN.txt", "out", "out/p.png", "out/v.json"}));
  EXPECT_TRUE(DecodePng(ReadWholeFile(dir_ / "out/p.png")).has_value());
  EXPECT_NO_THROW(ReadJson("out/v.json"));
}

// One failing output: the option and path given to the tool, and the reason expected after "cannot
// write PATH: " on standard error.
struct UnwritableCase {
  const char* name;
  const char* option;
  const char* path;
  const char* reason;
};

void PrintTo(const UnwritableCase& c, std::ostream* os) {
  *os << c.name;
}

// Each failure is tried with both options, as the picture and the values are separate outputs. The
// path is relative to the test's directory; "taken" is a folder that the test creates before the
// run.
const UnwritableCase UnwritableCases[] = {
    {"PngInMissingDirectory", "--png", "missing/a.png",
     "no temporary file can be made in missing: No such file or directory"},
    {"JsonInMissingDirectory", "--json", "missing/a.json",
     "no temporary file can be made in missing: No such file or directory"},
    {"PngOntoDirectory", "--png", "taken", "Is a directory"},
    {"JsonOntoDirectory", "--json", "taken", "Is a directory"},
};

class SnapshotUnwritableTest : public SnapshotTest,
                               public testing::WithParamInterface<UnwritableCase> {};

TEST_P(SnapshotUnwritableTest, NamesPathAndReasonAndLeavesNoFile) {
  const UnwritableCase& c = GetParam();
  WriteSettings(SampleSettings());
  std::filesystem::create_directory(dir_ / "taken");
  // A file inside makes the folder non-empty, and its text shows afterwards that the contents were
  // left alone. The listing is taken only after this set-up, so it already includes both.
  WriteWholeFile(dir_ / "taken" / "kept.txt", "kept");
  const std::vector<std::string> before = dir_.Entries();

  const Outcome outcome = Run({"--seed", "1", c.option, c.path});
  // A failed write gives 1, unlike refused settings or usage errors, which give 2. The seed line
  // is still printed.
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_EQ(outcome.out, "seed 1\n");
  EXPECT_EQ(outcome.err,
            std::string("veldran-snapshot: cannot write ") + c.path + ": " + c.reason + "\n");
  EXPECT_EQ(dir_.Entries(), before);
  EXPECT_EQ(ReadWholeFile(dir_ / "taken" / "kept.txt"), "kept");
}

INSTANTIATE_TEST_SUITE_P(Paths, SnapshotUnwritableTest, testing::ValuesIn(UnwritableCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The picture fails and the values must still arrive complete, yet the exit code stays 1, so the
// success of one output does not hide the failure of the other.
TEST_F(SnapshotTest, OneFailedOutputDoesNotStopTheOther) {
  WriteSettings(SampleSettings());
  const Outcome outcome = Run({"--seed", "1", "--png", "missing/a.png", "--json", "a.json"});
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_EQ(outcome.err,
            "veldran-snapshot: cannot write missing/a.png: no temporary file can be made in "
            "missing: No such file or directory\n");
  EXPECT_EQ(dir_.Entries(), (std::vector<std::string>{"VELDRAN.txt", "a.json"}));
  EXPECT_NO_THROW(ReadJson("a.json"));
}

TEST_F(SnapshotTest, ExistingFilesAreReplacedWhenTheWriteSucceeds) {
  WriteSettings(SampleSettings());
  // The same seed gives identical bytes, so these new files serve as the expected contents for the
  // replaced ones. Equality also rules out any remains of the older text.
  ASSERT_NO_FATAL_FAILURE(
      RunExpectingSuccess({"--seed", "4", "--png", "fresh.png", "--json", "fresh.json"}));
  WriteWholeFile(dir_ / "a.png", "an older picture, longer than nothing");
  WriteWholeFile(dir_ / "a.json", "older values");

  ASSERT_NO_FATAL_FAILURE(
      RunExpectingSuccess({"--seed", "4", "--png", "a.png", "--json", "a.json"}));
  EXPECT_TRUE(ReadWholeFile(dir_ / "a.png") == ReadWholeFile(dir_ / "fresh.png"));
  EXPECT_TRUE(ReadWholeFile(dir_ / "a.json") == ReadWholeFile(dir_ / "fresh.json"));
}

// With the file size limited, both writes fail part-way as on a full disk.
TEST_F(SnapshotTest, ExistingFilesAreKeptWhenTheWriteFails) {
  WriteSettings(SampleSettings());
  WriteWholeFile(dir_ / "a.png", "the older picture");
  WriteWholeFile(dir_ / "a.json", "the older values");

  Launch launch;
  // The limit lets each write begin and then stops it at 1024 bytes, which the system reports as
  // "File too large". Both messages are expected, since the second output is tried even after the
  // first has failed.
  launch.fileSizeLimit = 1024;  // well below either file
  const Outcome outcome = Run({"--seed", "1", "--png", "a.png", "--json", "a.json"}, launch);
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_EQ(outcome.err,
            "veldran-snapshot: cannot write a.png: File too large\n"
            "veldran-snapshot: cannot write a.json: File too large\n");
  // Writing straight into the existing file would already have destroyed the older text by the
  // time the limit struck. The listing below also shows that no partly written temporary remains.
  EXPECT_EQ(ReadWholeFile(dir_ / "a.png"), "the older picture");
  EXPECT_EQ(ReadWholeFile(dir_ / "a.json"), "the older values");
  EXPECT_EQ(dir_.Entries(), (std::vector<std::string>{"VELDRAN.txt", "a.json", "a.png"}));
}

}  // namespace
}  // namespace veldran::snapshot_test
