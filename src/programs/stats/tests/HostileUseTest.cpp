// The programs used carelessly or with hostile intent, from a shell as a user
// types them: outputs that name one file twice or the file read, the
// process's own descriptors, a standard output closed at start, option values
// that are option names or empty, endless settings, settings from the command
// line alone. Each case asserts the exit status, what standard error says,
// the files that must stay byte for byte and the files that must appear.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "StatsProcess.h"

namespace veldran::stats_test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

struct ShellCase {
  std::string name;
  // Run by bash -o pipefail in a folder that holds the sample VELDRAN.txt;
  // $S is veldran-snapshot, $T veldran-stats, $SUBMIT the Slurm example's
  // submit.sh, and sbatch on the PATH a stand-in that notes each call in
  // sbatch.log and answers job id 7.
  std::string script;
  int exitCode;
  std::string errHolds;                                          // empty: anything
  std::vector<std::pair<std::string, std::string>> before = {};  // files made first
  std::vector<std::string> kept = {};                            // files left byte for byte
  std::vector<std::pair<std::string, std::string>> appear = {};  // files and how they begin
  std::vector<std::string> absent = {};                          // files that must not be there
  bool withoutSettingsFile = false;                              // VELDRAN.txt removed first
  // Run as a user who is not root (nobody, when the tests run as root), the
  // folder given to that user: for what a permission decides.
  bool asNobody = false;
};

void PrintTo(const ShellCase& c, std::ostream* os) {
  *os << c.name;
}

const std::string Settings = "VELDRAN.txt";
// Every setting given on the command line.
const std::string SevenSets =
    " --set PhaseMode=1 --set Modulate=1 --set PskOrder=4 --set RandomSymbols=1"
    " --set SoloHarmonic=0 --set NoiseLevel=20 --set WindowStart=10";

Outcome RunShell(const std::string& script, const fs::path& directory, bool asNobody = false) {
  const std::string fakeSbatch =
      "mkdir -p .bin && printf '#!/bin/sh\\necho \"$*\" >> sbatch.log\\necho 7\\n' > .bin/sbatch"
      " && chmod +x .bin/sbatch && PATH=\"$PWD/.bin:$PATH\" && ";
  Launch launch = StatsLaunch("/bin/bash", {"-o", "pipefail", "-c", fakeSbatch + script}, directory,
                              {std::string("S=") + SNAPSHOT_EXE, std::string("T=") + STATS_EXE,
                               std::string("SUBMIT=") + SUBMIT_SCRIPT});
  if (asNobody) {
    GiveToNobody(directory);
    launch = AsUnprivileged(launch);
  }
  return RunToEnd(launch, std::chrono::seconds(60));
}

class ShellUse : public ::testing::TestWithParam<ShellCase> {};

TEST_P(ShellUse, EndsAsItShould) {
  const ShellCase& c = GetParam();
  if (c.asNobody && !UnprivilegedUnavailable().empty()) {
    GTEST_SKIP() << UnprivilegedUnavailable();
  }
  StatsDirectory dir;
  for (const auto& [name, bytes] : c.before) {
    if (bytes.rfind("->", 0) == 0) {
      fs::create_symlink(bytes.substr(2), dir / name);
    } else {
      WriteWholeFile(dir / name, bytes);
    }
  }
  if (c.withoutSettingsFile) {
    fs::remove(dir / Settings);
  }
  const std::string settingsBefore = c.withoutSettingsFile ? "" : ReadWholeFile(dir / Settings);
  const Outcome outcome = RunShell(c.script, dir.Path(), c.asNobody);

  EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.err;
  EXPECT_THAT(outcome.err, HasSubstr(c.errHolds));
  EXPECT_THAT(outcome.err, ::testing::Not(HasSubstr("press any key")));
  if (c.withoutSettingsFile) {
    EXPECT_FALSE(fs::exists(dir / Settings));
  } else {
    EXPECT_EQ(ReadWholeFile(dir / Settings), settingsBefore);
  }
  for (const std::string& name : c.kept) {
    const auto made = std::find_if(c.before.begin(), c.before.end(),
                                   [&](const auto& file) { return file.first == name; });
    ASSERT_NE(made, c.before.end()) << name;
    EXPECT_EQ(ReadWholeFile(dir / name), made->second) << name;
  }
  for (const auto& [name, start] : c.appear) {
    ASSERT_TRUE(fs::exists(dir / name)) << name;
    EXPECT_THAT(ReadWholeFile(dir / name), StartsWith(start)) << name;
  }
  for (const std::string& name : c.absent) {
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / name))) << name;
  }
}

// A shard's part of two blocks, for the merge cases.
const std::string TwoParts =
    "\"$T\" --runs 2048 --shard 1/2 --json p1.json >/dev/null && "
    "\"$T\" --runs 2048 --shard 2/2 --json p2.json >/dev/null && ";

const ShellCase OutputTargetCases[] = {
    // Two outputs on one file, however it is reached.
    {"StatsSameFileTwice",
     "\"$T\" --runs 10 --json same.out --csv same.out",
     2,
     "--csv same.out and --json same.out are the same file",
     {},
     {},
     {},
     {"same.out"}},
    {"SnapshotSameFileByTwoPaths",
     "\"$S\" --seed 1 --png x --json ./x",
     2,
     "--png x and --json ./x are the same file",
     {},
     {},
     {},
     {"x"}},
    {"SnapshotLinkAndItsTarget",
     "\"$S\" --seed 1 --png link --json old.json",
     2,
     "are the same file",
     {{"old.json", "old"}, {"link", "->old.json"}},
     {"old.json"}},
    {"StatsBothPlotsOnOneFile",
     "\"$T\" --sweep NoiseLevel=0,10 --runs 10 --plot a.png --plot-carriers a.png",
     2,
     "--plot a.png and --plot-carriers a.png are the same file",
     {},
     {},
     {},
     {"a.png"}},
    // No output replaces a file read.
    {"StatsJsonIsTheSettingsFile", "\"$T\" --runs 10 --json VELDRAN.txt", 2,
     "--json VELDRAN.txt is VELDRAN.txt, the settings file read"},
    {"SnapshotLinkToTheSettingsFile",
     "\"$S\" --seed 1 --png link",
     2,
     "the settings file read",
     {{"link", "->VELDRAN.txt"}}},
    {"MergeOutputIsAPart",
     TwoParts + "\"$T\" merge p1.json p2.json --json p1.json",
     2,
     "--json p1.json is p1.json, a part merged",
     {},
     {},
     {{"p1.json", "{"}}},
    // The process's own descriptors are written where they stand.
    {"DevStdoutAppendsToTheLog",
     "\"$S\" --seed 1 --json /dev/stdout >> log.txt",
     0,
     "seed 1\n",
     {{"log.txt", "log\n"}},
     {},
     {{"log.txt", "log\n{\n  \"format\": 2,\n  \"seed\": \"1\","}}},
    {"SameFileAsStandardOutputAppends",
     "\"$S\" --seed 1 --json log.txt >> log.txt",
     0,
     "seed 1\n",
     {{"log.txt", "log\n"}},
     {},
     {{"log.txt", "log\n{\n  \"format\": 2,\n  \"seed\": \"1\","}}},
    {"DevStdoutIntoAPipe",
     "\"$S\" --seed 1 --json /dev/stdout | cat > got.json",
     0,
     "seed 1\n",
     {},
     {},
     {{"got.json", "{\n  \"format\": 2,\n  \"seed\": \"1\","}}},
    {"ProcSelfFdAppends",
     "\"$S\" --seed 1 --json /proc/self/fd/3 3>> log.txt",
     0,
     "",
     {{"log.txt", "log\n"}},
     {},
     {{"log.txt", "log\n{\n  \"format\": 2,\n  \"seed\": \"1\","}}},
    {"DevFdIntoAPipe",
     "\"$S\" --seed 1 --json /dev/fd/3 3>&1 >/dev/null | cat > got.json",
     0,
     "",
     {},
     {},
     {{"got.json", "{\n  \"format\": 2,\n  \"seed\": \"1\","}}},
    {"LinkToDevStdout",
     "\"$T\" --runs 10 --csv link | cat > got.csv",
     0,
     "seed 1: 1 points",
     {{"link", "->/dev/stdout"}},
     {},
     {{"got.csv", "PhaseMode,"}}},
    {"DashAndDevStdout", "\"$S\" --seed 1 --png - --json /dev/stdout", 2,
     "only one of the files can go to standard output (-): --png - and --json /dev/stdout"},
    // Devices take any number of outputs.
    {"DevNullTwice", "\"$T\" --runs 10 --json /dev/null --csv /dev/null", 0, ""},
    // Standard output closed at start: "-" cannot be written.
    {"SnapshotDashWithStandardOutputClosed", "\"$S\" --seed 1 --png - >&-", 1,
     "veldran-snapshot: cannot write -: Bad file descriptor"},
    // veldran-stats finds out before it counts.
    {"StatsDashWithStandardOutputClosed", "\"$T\" --runs 10 --csv - >&-", 2,
     "veldran-stats: cannot write -: Bad file descriptor"},
};

INSTANTIATE_TEST_SUITE_P(OutputTargets, ShellUse, ::testing::ValuesIn(OutputTargetCases),
                         [](const auto& info) { return info.param.name; });

const ShellCase CommandLineCases[] = {
    // An option's value that is an option name, and an empty file name.
    {"SnapshotOptionNameAsPng",
     "\"$S\" --seed 1 --png --json",
     2,
     "--png: needs a file name, not the option --json (a file of that name is ./--json)",
     {},
     {},
     {},
     {"--json"}},
    {"StatsOptionNameAsCsv",
     "\"$T\" --runs 10 --csv --plot",
     2,
     "--csv: needs a file name, not the option --plot",
     {},
     {},
     {},
     {"--plot"}},
    {"AFileNamedLikeAnOption", "\"$S\" --seed 1 --json ./--png", 0, "", {}, {}, {{"--png", "{"}}},
    {"StatsEmptyJson", "\"$T\" --runs 10 --json ''", 2, "--json: needs a file name"},
    {"SnapshotEmptySettings", "\"$S\" --seed 1 --settings ''", 2, "--settings: needs a file name"},
    // The batch programs give the reader's reason alone.
    {"StatsEndlessSettings", "\"$T\" --runs 10 --settings /dev/zero", 2,
     "veldran-stats: Error in file /dev/zero line number 20: the stream passed 1 MiB before "
     "line 61\n"},
    {"StatsMissingSettings", "\"$T\" --runs 10 --settings gone.txt", 2,
     "veldran-stats: file gone.txt not found\n"},
    // Every setting on the command line: no file is read.
    {"SnapshotSettingsFromTheCommandLine",
     "\"$S\" --seed 1" + SevenSets + " --json v.json",
     0,
     "",
     {},
     {},
     {{"v.json", "{\n  \"format\": 2,\n  \"seed\": \"1\","}},
     {},
     true},
    {"StatsSettingsFromTheCommandLine",
     "\"$T\" --runs 10" + SevenSets + " --json r.json",
     0,
     "",
     {},
     {},
     {{"r.json", "{"}},
     {},
     true},
    {"SettingsNamedAreReadEvenWithSevenSets",
     "\"$S\" --seed 1 --settings gone.txt" + SevenSets + " --json v.json",
     2,
     "veldran-snapshot: file gone.txt not found\n",
     {},
     {},
     {},
     {"v.json"}},
};

INSTANTIATE_TEST_SUITE_P(CommandLines, ShellUse, ::testing::ValuesIn(CommandLineCases),
                         [](const auto& info) { return info.param.name; });

// Standard output whose reader has gone before the program starts.
const std::string ReaderGone = "exec 4> >(exec true); wait $!; ";
// Two shards of a long count, each stopped by Ctrl-C after a second.
const std::string InterruptedParts =
    "timeout --foreground -s INT 1 \"$T\" --runs 100000000 --min-errors 0 --shard 1/2 --json "
    "p1.json "
    ">/dev/null; timeout --foreground -s INT 1 \"$T\" --runs 100000000 --min-errors 0 --shard 2/2 "
    "--json p2.json >/dev/null; ";

// A gnuplot on the PATH that reads its script and prints this instead of a
// picture.
std::string GnuplotPrinting(const std::string& text) {
  return "printf '#!/bin/sh\\ncat >/dev/null\\nprintf \"" + text +
         "\"\\n' > .bin/gnuplot && chmod +x .bin/gnuplot && ";
}

const ShellCase ResultCases[] = {
    // Whatever gnuplot printed is no picture unless it is one: the old plot
    // stays.
    {"GnuplotGarbageKeepsTheOldPng",
     GnuplotPrinting("garbage") + "\"$T\" --sweep PskOrder=2,4 --runs 10 --plot old.png",
     1,
     "veldran-stats: cannot draw old.png: gnuplot's output is not a PNG picture",
     {{"old.png", "a good old picture"}},
     {"old.png"}},
    {"GnuplotGarbageKeepsTheOldSvg",
     GnuplotPrinting("<html>no</html>") + "\"$T\" --sweep PskOrder=2,4 --runs 10 --plot old.svg",
     1,
     "gnuplot's output is not an SVG picture",
     {{"old.svg", "<svg></svg>"}},
     {"old.svg"}},
    // A table nobody reads: the files are written and the exit status says
    // the table was lost.
    {"TableReaderGone",
     ReaderGone + "\"$T\" --sweep PskOrder=2,4 --runs 2048 --json r.json >&4",
     1,
     "veldran-stats: cannot write the table to standard output: Broken pipe",
     {},
     {},
     {{"r.json", "{"}}},
    {"MergeTableReaderGone",
     TwoParts + ReaderGone + "\"$T\" merge p1.json p2.json --csv m.csv >&4",
     1,
     "cannot write the table to standard output: Broken pipe",
     {},
     {},
     {{"m.csv", "PhaseMode,"}}},
    {"SeedLineReaderGone",
     ReaderGone + "\"$S\" --seed 1 --json v.json >&4",
     1,
     "veldran-snapshot: cannot write the seed line: Broken pipe",
     {},
     {},
     {{"v.json", "{\n  \"format\": 2,\n  \"seed\": \"1\","}}},
    // A merge of interrupted shards is partial: its files are written, exit
    // 3; a file not written says more (1).
    {"PartialMergeExitsThree",
     InterruptedParts + "\"$T\" merge p1.json p2.json --json m.json",
     3,
     "",
     {},
     {},
     {{"m.json", "{"}}},
    {"PartialMergeWithAFileNotWritten",
     InterruptedParts +
         "trap '' XFSZ; ulimit -f 4; \"$T\" merge p1.json p2.json --json m.json --csv m.csv",
     1,
     "cannot write m.json: File too large",
     {},
     {},
     {{"m.csv", "PhaseMode,"}},
     {"m.json"}},
    // Why a part cannot be read.
    {"MergeOfAFolder", "mkdir parts && \"$T\" merge parts", 2,
     "veldran-stats: cannot read parts: Is a directory"},
    {"MergeOfNothingThere", "\"$T\" merge gone.json", 2,
     "veldran-stats: cannot read gone.json: No such file or directory"},
    // The bound a count broke.
    {"ThreadsBeyondTheirBound", "\"$T\" --threads 1025", 2,
     "veldran-stats: --threads: must be at most 1024: 1025"},
    {"ThreadsBelowTheirBound", "\"$T\" --threads 0", 2, "--threads: must be at least 1: 0"},
};

INSTANTIATE_TEST_SUITE_P(Results, ShellUse, ::testing::ValuesIn(ResultCases),
                         [](const auto& info) { return info.param.name; });

const ShellCase LimitCases[] = {
    // A grid too large for the memory is refused before anything is counted.
    {"GridBeyondTheMemoryLimit",
     "VELDRAN_MEMORY_LIMIT=10M \"$T\" --sweep NoiseLevel=0:99:1 --sweep WindowStart=0:35:1 "
     "--runs 1 --json r.json",
     2,
     "veldran-stats: the grid of 3600 points needs about 13.9 MiB to count and write (2.2 KiB "
     "a point), more than the 10.0 MiB this process may take (VELDRAN_MEMORY_LIMIT)",
     {},
     {},
     {},
     {"r.json"}},
    {"GridWithinTheMemoryLimit",
     "VELDRAN_MEMORY_LIMIT=20M \"$T\" --sweep NoiseLevel=0:99:1 --sweep WindowStart=0:35:1 "
     "--runs 1 --check",
     0, ""},
    {"MemoryLimitThatIsNoSize", "VELDRAN_MEMORY_LIMIT=lots \"$T\" --runs 1", 2,
     "VELDRAN_MEMORY_LIMIT=lots is not a size"},
    // Runs and shards the counts cannot hold.
    {"RunsBeyondTheCounts", "\"$T\" --runs 18446744073709551615", 2,
     "--runs: must be at most 512409557603043100: 18446744073709551615"},
    {"ShardsBeyondTheirBound",
     "\"$T\" --shard 1/18446744073709551615 --json p.json",
     2,
     "'1/18446744073709551615' is not I/N with 1 <= I <= N <= 65536",
     {},
     {},
     {},
     {"p.json"}},
    // A huge share is sized up at once, and its parts merge at once.
    {"HugeRunsCountAndMergeAtOnce",
     "timeout 20 \"$T\" --runs 10000000000000 --min-errors 10 --shard 1/2 --json a.json "
     ">/dev/null && timeout 20 \"$T\" --runs 10000000000000 --min-errors 10 --shard 2/2 "
     "--json b.json >/dev/null && timeout 20 \"$T\" merge a.json b.json --json m.json",
     0,
     "",
     {},
     {},
     {{"m.json", "{"}}},
    // The largest share there can be is set up at once, and the first Ctrl-C
    // stops it at once.
    {"CtrlCAtOnceOnTheLargestShare",
     "timeout --foreground -s INT 1 \"$T\" --runs 512409557603043100 --min-errors 1000000000 "
     "--shard 3/7 --json p.json >/dev/null; grep -q '\"result\":\"shard\"' p.json",
     0,
     "",
     {},
     {},
     {{"p.json", "{"}}},
    // A job array of one: its part merges.
    {"ShardOfOneMerges",
     "\"$T\" --runs 2048 --shard 1/1 --json one.json >/dev/null && \"$T\" merge one.json "
     "--json m.json",
     0,
     "",
     {},
     {},
     {{"one.json", "{\"program\":\"veldran-stats\",\"version\""}, {"m.json", "{"}}},
    // Parts that are not: refused at once, by their first bytes or their size.
    {"MergeOfAnEndlessStream", "\"$T\" merge /dev/zero", 2,
     "veldran-stats: cannot read /dev/zero: not JSON of a shard: it does not begin with {"},
    {"MergeOfAnArray", "printf '[1,1,1]' > a.json && \"$T\" merge a.json", 2,
     "cannot read a.json: not JSON of a shard"},
    {"MergeOfAPartBeyondTheLimit",
     "head -c 2000000 /dev/zero | tr '\\0' ' ' | sed 's/^/{/' > big.json && "
     "cat big.json | VELDRAN_MEMORY_LIMIT=4M \"$T\" merge /dev/stdin",
     2, "cannot read /dev/stdin: larger than 1048576 bytes, more than a part can be here"},
    // The parts' sizes together, known before any is read.
    {"MergeOfPartsBeyondTheLimit",
     "head -c 1000000 /dev/zero | tr '\\0' ' ' | sed 's/^/{/' > a.json && cp a.json b.json && "
     "VELDRAN_MEMORY_LIMIT=10M \"$T\" merge a.json b.json",
     2,
     "veldran-stats: the merge of 2 parts (1.9 MiB, the largest 976.6 KiB) needs about 11.4 MiB: "
     "the counts it keeps take about 4 times the parts' size, and reading a part about 4 times "
     "its own; more than the 10.0 MiB this process may take (VELDRAN_MEMORY_LIMIT)"},
    {"MergeOfANumberNoDoubleHolds",
     "\"$T\" --runs 2048 --shard 1/1 --json one.json >/dev/null && "
     "sed -i 's/\"runs\":2048/\"runs\":1e400/' one.json && \"$T\" merge one.json",
     2, "veldran-stats: merge refused: one.json: not JSON"},
};

INSTANTIATE_TEST_SUITE_P(Limits, ShellUse, ::testing::ValuesIn(LimitCases),
                         [](const auto& info) { return info.param.name; });

// A count long enough that counting it first and failing after would show
// (some minutes on one thread), cut short by timeout if it ever starts.
const std::string LongCount =
    "timeout 20 \"$T\" --set NoiseLevel=20 --runs 20000000 --min-errors 0 --threads 1";

// Every output is checked by its kind before anything is counted, and the
// check refuses at once with exit 2.
const ShellCase OutputsFirstCases[] = {
    {"JsonIntoAMissingFolder",
     LongCount + " --json /nonexistent/dir/x.json --csv ok.csv",
     2,
     "veldran-stats: cannot write /nonexistent/dir/x.json: no temporary file can be made in "
     "/nonexistent/dir: No such file or directory\n",
     {},
     {},
     {},
     {"ok.csv"}},
    {"JsonOntoAFolder",
     "mkdir outdir && " + LongCount + " --csv ok.csv --json outdir",
     2,
     "veldran-stats: cannot write outdir: Is a directory\n",
     {},
     {},
     {},
     {"ok.csv"}},
    {"ShardPartIntoAMissingFolder", LongCount + " --shard 1/2 --json gone/part.json", 2,
     "veldran-stats: cannot write gone/part.json: no temporary file can be made in gone: No such "
     "file or directory\n"},
    // The file is there; what cannot be made is the temporary file beside it.
    {"JsonBesideWhichNoFileCanBeMade", LongCount + " --json /proc/version", 2,
     "veldran-stats: cannot write /proc/version: no temporary file can be made in /proc: No such "
     "file or directory\n"},
    {"CsvIntoAFolderNotWritable",
     "mkdir ro && chmod 555 ro && " + LongCount + " --csv ro/x.csv",
     2,
     "veldran-stats: cannot write ro/x.csv: no temporary file can be made in ro: Permission "
     "denied\n",
     {},
     {},
     {},
     {"ro/x.csv"},
     false,
     true},
    // As the shell's > would, a write-protected file is refused, not replaced.
    {"WriteProtectedCsv",
     "chmod 444 prot.csv && " + LongCount + " --csv prot.csv",
     2,
     "veldran-stats: cannot write prot.csv: Permission denied\n",
     {{"prot.csv", "old\n"}},
     {"prot.csv"},
     {},
     {},
     false,
     true},
    {"WriteProtectedJsonOfTheSnapshot",
     "chmod 444 prot.json && \"$S\" --seed 1 --json prot.json",
     1,
     "veldran-snapshot: cannot write prot.json: Permission denied\n",
     {{"prot.json", "old\n"}},
     {"prot.json"},
     {},
     {},
     false,
     true},
    // A named pipe is not opened by the check: it would take or wait for a
    // reader. Written, nobody reading it, it is refused at once.
    {"NamedPipeNotOpenedByTheCheck", "mkfifo f && \"$T\" --runs 10 --json f --check", 0, ""},
    {"NamedPipeWithoutReaderWhenWritten", "mkfifo f && \"$T\" --runs 10 --json f", 1,
     "veldran-stats: cannot write f: No reader on the named pipe\n"},
};

// --check applies exactly the same checks, and counts nothing: each
// refusal of veldran-stats again with --check.
std::vector<ShellCase> WithCheck(const ShellCase* begin, const ShellCase* end) {
  std::vector<ShellCase> cases(begin, end);
  for (const ShellCase* c = begin; c != end; ++c) {
    if (c->exitCode == 2 && c->script.find("\"$T\"") != std::string::npos) {
      ShellCase checked = *c;
      checked.name += "Checked";
      checked.script += " --check";
      cases.push_back(checked);
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(OutputsFirst, ShellUse,
                         ::testing::ValuesIn(WithCheck(std::begin(OutputsFirstCases),
                                                       std::end(OutputsFirstCases))),
                         [](const auto& info) { return info.param.name; });

// The settings: "-" is standard input, a file is read to its end whatever
// its lines, a stream is bounded and says so, a file that is there but
// cannot be read says why.
const std::string Long5 =
    "{ head -n 4 VELDRAN.txt; head -c 2097152 /dev/zero | tr '\\0' x; echo; "
    "tail -n +6 VELDRAN.txt; }";
const ShellCase SettingsCases[] = {
    {"SnapshotSettingsFromStandardInput",
     "\"$S\" --seed 1 --settings - --json v.json < VELDRAN.txt && \"$S\" --seed 1 --json w.json "
     "&& cmp v.json w.json",
     0,
     "",
     {},
     {},
     {{"v.json", "{"}}},
    {"StatsSettingsFromStandardInput",
     "cat VELDRAN.txt | \"$T\" --runs 10 --settings - --json r.json && \"$T\" --runs 10 --json "
     "s.json && cmp r.json s.json",
     0,
     "",
     {},
     {},
     {{"r.json", "{"}}},
    {"StandardInputIsThePng",
     "cp VELDRAN.txt x.png && \"$S\" --seed 1 --settings - --png x.png < x.png", 2,
     "veldran-snapshot: --png x.png is -, the settings file read"},
    {"StandardInputIsTheJson",
     "cp VELDRAN.txt x.json && \"$T\" --runs 10 --settings - --json x.json < x.json", 2,
     "veldran-stats: --json x.json is -, the settings file read"},
    {"TwoMebibyteFreeLineInAFile",
     Long5 + " > long5.txt && \"$S\" --seed 1 --settings long5.txt --json v.json && \"$S\" --seed "
             "1 --json w.json && cmp v.json w.json",
     0,
     "",
     {},
     {},
     {{"v.json", "{"}}},
    {"TwoMebibyteFreeLineInAStream", Long5 + " | \"$T\" --runs 10 --settings -", 2,
     "veldran-stats: Error in file - line number 20: the stream passed 1 MiB before line 61\n"},
    {"SettingsAFolder", "mkdir conf && \"$T\" --runs 10 --settings conf", 2,
     "veldran-stats: file conf not found: Is a directory\n"},
    {"SettingsALinkLoop",
     "\"$S\" --seed 1 --settings loop",
     2,
     "veldran-snapshot: file loop not found: Too many levels of symbolic links\n",
     {{"loop", "->loop"}}},
};

INSTANTIATE_TEST_SUITE_P(Settings, ShellUse, ::testing::ValuesIn(SettingsCases),
                         [](const auto& info) { return info.param.name; });

// A part and a result are read strictly, and only the study's own counts go
// on: another study's, another shard's, or a forged one are refused.
const std::string WholeAndPart =
    "\"$T\" --sweep PskOrder=2,8 --runs 4096 --json a.json --csv a.csv >/dev/null && "
    "\"$T\" --sweep PskOrder=2,8 --runs 4096 --shard 1/2 --json p.json >/dev/null && ";
const std::string SameStudy = "\"$T\" --sweep PskOrder=2,8 --runs 4096";
const ShellCase ResumeCases[] = {
    {"ResumeOfACompleteResultWritesItAgain",
     WholeAndPart + SameStudy +
         " --resume a.json --json b.json --csv b.csv && cmp a.json b.json && cmp a.csv b.csv",
     0, ""},
    {"ResumeOfACompletePartWritesItAgain",
     WholeAndPart + SameStudy + " --shard 1/2 --resume p.json --json q.json && cmp p.json q.json",
     0, ""},
    {"ResumeOfAnotherStudy", WholeAndPart + SameStudy + " --seed 7 --resume a.json --json b.json",
     2, "veldran-stats: --resume a.json: another study's counts: its seed 1, not 7\n"},
    {"ResumeOfAPartWithoutItsShard", WholeAndPart + SameStudy + " --resume p.json --json b.json", 2,
     "veldran-stats: --resume p.json: the part of shard 1/2: give --shard 1/2\n"},
    {"ResumeOfAnotherShardsPart",
     WholeAndPart + SameStudy + " --shard 2/2 --resume p.json --json q.json", 2,
     "veldran-stats: --resume p.json: the part of shard 1/2, not of 2/2\n"},
    {"ResumeOfAWholeResultAsAShard",
     WholeAndPart + SameStudy + " --shard 1/2 --resume a.json --json q.json", 2,
     "veldran-stats: --resume a.json: a whole study's result, not the part of shard 1/2\n"},
    {"ResumeIntoItsOwnFile", WholeAndPart + SameStudy + " --resume a.json --json a.json", 2,
     "veldran-stats: --json a.json is a.json, the part resumed"},
    {"ResumeOfAForgedResult",
     WholeAndPart + "sed -i '0,/\"rate\": /s/\"rate\": /\"rate\": 1/' a.json && " + SameStudy +
         " --resume a.json --json b.json",
     2, "is not what its counts give\n"},
    // The reader keeps the last of two equal keys: a part that gives one
    // twice is refused.
    {"MergeOfAPartWithAKeyTwice",
     "\"$T\" --runs 2048 --shard 1/1 --json one.json >/dev/null && "
     "sed -i 's/\"format\":3,/\"format\":1,\"format\":3,/' one.json && \"$T\" merge one.json",
     2, "veldran-stats: merge refused: one.json: 'format' is given twice in one object\n"},
    // The checkpoint is a file of its own beside --json, or where
    // --checkpoint-file says; never a device, nor an output's file.
    {"CheckpointWithoutJson", "\"$T\" --runs 10 --checkpoint 5 --csv x.csv", 2,
     "--checkpoint needs --json, beside which its file goes, or a --checkpoint-file"},
    {"CheckpointBesideStandardOutput", "\"$T\" --runs 10 --checkpoint 5 --json -", 2,
     "--checkpoint: --json - is no file to keep a checkpoint beside"},
    {"CheckpointOntoADevice",
     "\"$T\" --runs 10 --checkpoint 5 --checkpoint-file /dev/null --json a.json", 2,
     "--checkpoint-file /dev/null: a checkpoint is a file of its own"},
    {"CheckpointOntoAnOutput",
     "\"$T\" --runs 10 --checkpoint 5 --checkpoint-file a.csv --json a.json --csv a.csv", 2,
     "--csv a.csv and --checkpoint-file a.csv are the same file"},
    {"CheckpointInAMissingFolder",
     "\"$T\" --runs 10 --checkpoint 5 --checkpoint-file gone/c --json a.json", 2,
     "veldran-stats: cannot write the checkpoint gone/c: no temporary file can be made in gone"},
    {"CheckpointFileWithoutSeconds", "\"$T\" --runs 10 --checkpoint-file c --json a.json", 2,
     "--checkpoint-file needs --checkpoint SECONDS"},
    {"CheckpointInNoSeconds", "\"$T\" --runs 10 --checkpoint 1e3 --json a.json", 2,
     "--checkpoint: not a number of seconds (such as 600 or 0.5): 1e3"},
    // Once the study is complete and written, its checkpoint goes.
    {"CheckpointRemovedWhenComplete",
     "\"$T\" --runs 100000 --min-errors 0 --threads 1 --checkpoint 0.05 --json a.json",
     0,
     "",
     {},
     {},
     {{"a.json", "{"}},
     {"a.json.checkpoint"}},
};

INSTANTIATE_TEST_SUITE_P(Resume, ShellUse, ::testing::ValuesIn(ResumeCases),
                         [](const auto& info) { return info.param.name; });

// The Slurm example checks its arguments before it submits anything.
const ShellCase SubmitCases[] = {
    {"CheckCountsNothing",
     "\"$T\" --sweep PskOrder=2,4 --runs 4096 --json r.json --check",
     0,
     "",
     {},
     {},
     {},
     {"r.json"}},
    {"BadSweepSubmitsNothing",
     "\"$SUBMIT\" --program \"$T\" -- --sweep PskOrder=3",
     2,
     "PskOrder cannot be 3",
     {},
     {},
     {},
     {"sbatch.log", "veldran-stats-results"}},
    {"BadMergeOutputSubmitsNothing",
     "\"$SUBMIT\" --program \"$T\" -- --sweep PskOrder=2,4 -- --plot rate.pdf",
     2,
     "a plot is an .svg or a .png file",
     {},
     {},
     {},
     {"sbatch.log"}},
    {"SoundArgumentsAreSubmitted",
     "\"$SUBMIT\" --shards 3 --program \"$T\" -- --runs 10",
     0,
     "",
     {},
     {},
     {{"sbatch.log", "--parsable --array=1-3"}}},
};

INSTANTIATE_TEST_SUITE_P(Submit, ShellUse, ::testing::ValuesIn(SubmitCases),
                         [](const auto& info) { return info.param.name; });

// On a terminal 30 columns wide every progress line fits in 29: a wrapped
// line would leave rows behind when it is cleared.
TEST(StatsProgress, FitsTheTerminalsWidth) {
  StatsDirectory dir;
  const Outcome outcome = RunShell(
      "script -qec 'stty cols 30; \"$T\" --runs 100000 --min-errors 0 --threads 2 >/dev/null' "
      "typescript >/dev/null",
      dir.Path());
  ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
  const std::string shown = ReadWholeFile(dir / "typescript");
  const std::string clear = "\r\033[K";
  std::vector<std::string> lines;
  for (std::size_t at = shown.find(clear); at != std::string::npos;) {
    const std::size_t next = shown.find(clear, at + clear.size());
    if (next == std::string::npos) {
      break;
    }
    lines.push_back(shown.substr(at + clear.size(), next - at - clear.size()));
    at = next;
  }
  ASSERT_FALSE(lines.empty()) << shown;
  for (const std::string& line : lines) {
    EXPECT_LE(line.size(), 29u) << line;
    EXPECT_THAT(line, StartsWith("point 1 of 1"));
  }
}

}  // namespace
}  // namespace veldran::stats_test

namespace veldran::stats_test {
namespace {

// A pids control group of the test's own, made where the machine has one
// that may be made; removed again at the end. Empty path: none here.
class PidsGroup {
 public:
  explicit PidsGroup(int most) {
    const std::string name = "veldran-test-" + std::to_string(getpid());
    for (const char* parent : {"/sys/fs/cgroup/pids", "/sys/fs/cgroup"}) {
      const fs::path candidate = fs::path(parent) / name;
      std::error_code error;
      // Only a control group hierarchy has cgroup.procs at its root; a new
      // group in it has pids.max only where the pids controller runs.
      if (!fs::exists(fs::path(parent) / "cgroup.procs") ||
          !fs::create_directory(candidate, error)) {
        continue;
      }
      if (fs::exists(candidate / "pids.max") && std::ofstream(candidate / "pids.max") << most) {
        path_ = candidate;
        return;
      }
      fs::remove(candidate, error);
    }
  }
  PidsGroup(const PidsGroup&) = delete;
  PidsGroup& operator=(const PidsGroup&) = delete;
  ~PidsGroup() {
    std::error_code error;
    fs::remove(path_, error);
  }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

// A system that lets the program start only a few of its threads: it
// counts on those, says so, and gives the result of any number of threads.
TEST(StatsThreads, ThoseThatCannotStartAreSaidAndTheCountGoesOn) {
  PidsGroup group(8);
  if (group.Path().empty()) {
    GTEST_SKIP() << "no pids control group can be made here (not root, or none mounted)";
  }
  StatsDirectory dir;
  const std::string count = " --runs 30000 --min-errors 0 --json ";
  const Outcome limited = RunShell("echo $$ > " + (group.Path() / "cgroup.procs").string() +
                                       " && exec \"$T\" --threads 64" + count + "few.json",
                                   dir.Path());
  ASSERT_EQ(limited.exitCode, 0) << limited.err;
  EXPECT_THAT(limited.err, ::testing::MatchesRegex(
                               "veldran-stats: only [1-7] of 30 threads could be started "
                               "\\(Resource temporarily unavailable\\); counted on those\n"));
  const Outcome free = RunShell("\"$T\" --threads 3" + count + "many.json", dir.Path());
  ASSERT_EQ(free.exitCode, 0) << free.err;
  EXPECT_EQ(ReadWholeFile(dir / "few.json"), ReadWholeFile(dir / "many.json"));
}

}  // namespace
}  // namespace veldran::stats_test
