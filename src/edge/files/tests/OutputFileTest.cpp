// What an output path names decides how it is written: a file is replaced
// whole, a link is followed, a device or pipe is written into, anything
// else is refused with its reason; a reader gone from a pipe is an EPIPE,
// never a SIGPIPE.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "files/InputFile.h"
#include "files/OutputFile.h"
#include "testing/TempFolder.h"

namespace veldran {
namespace {

namespace fs = std::filesystem;

const std::string Bytes = "the new bytes\n";

mode_t ModeOf(const fs::path& path) {
  struct stat found {};
  EXPECT_EQ(lstat(path.c_str(), &found), 0) << path;
  return found.st_mode;
}

TEST(WriteOutputFile, ReplacesAFileWholeKeepingItsBitsAndLeavesNoTemporary) {
  const TempFolder folder;
  const fs::path path = folder / "out.txt";
  WriteWholeFile(path, "the old bytes, longer than the new ones\n");
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  EXPECT_EQ(WriteOutputFile(path, Bytes), "");
  EXPECT_EQ(ReadWholeFile(path), Bytes);
  EXPECT_EQ(ModeOf(path) & 0777, 0640u);
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"out.txt"});
}

// Each case: the links made (name -> what it names) and the file that must
// hold the bytes afterwards; every link stays a link.
TEST(WriteOutputFile, FollowsLinksToTheFileTheyNameAndKeepsThem) {
  const struct {
    const char* what;
    std::vector<std::pair<std::string, std::string>> links;
    std::string written;
  } cases[] = {
      {"a link to a file", {{"out", "file"}}, "file"},
      {"a chain of two links", {{"out", "middle"}, {"middle", "file"}}, "file"},
      {"a relative link in a folder", {{"out", "sub/link"}, {"sub/link", "file"}}, "sub/file"},
      {"a dangling link", {{"out", "new"}}, "new"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TempFolder folder;
    fs::create_directory(folder / "sub");
    WriteWholeFile(folder / "file", "old");
    WriteWholeFile(folder / "sub" / "file", "old");
    for (const auto& [name, target] : c.links) {
      fs::create_symlink(target, folder / name);
    }
    EXPECT_EQ(WriteOutputFile(folder / "out", Bytes), "");
    EXPECT_EQ(ReadWholeFile(folder / c.written), Bytes);
    for (const auto& link : c.links) {
      EXPECT_TRUE(S_ISLNK(ModeOf(folder / link.first))) << link.first;
    }
  }
}

TEST(WriteOutputFile, RefusesWhatItDoesNotReplaceAndSaysWhy) {
  const TempFolder folder;
  fs::create_directory(folder / "folder");
  fs::create_symlink("loop", folder / "loop");
  ASSERT_EQ(mkfifo((folder / "pipe").c_str(), 0600), 0);
  const struct {
    std::string name;
    std::string reason;
  } cases[] = {
      {"folder", "Is a directory"},
      {"loop", "Too many levels of symbolic links"},
      {"pipe", "No reader on the named pipe"},
      {"missing/out", "no temporary file can be made in " + (folder / "missing").string() +
                          ": No such file or directory"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WriteOutputFile(folder / c.name, Bytes), c.reason) << c.name;
  }
  EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"folder", "loop", "pipe"}));
}

// Asked before the work, each kind gives the answer its write would give,
// and nothing is left or taken: no file made, a pipe not opened (an open
// would wait for a reader, or refuse the pipe that has none yet).
TEST(OutputFileRefusal, AnswersAsTheWriteWouldWithoutWriting) {
  const TempFolder folder;
  fs::create_directory(folder / "folder");
  fs::create_symlink("loop", folder / "loop");
  WriteWholeFile(folder / "old", "old");
  ASSERT_EQ(mkfifo((folder / "pipe").c_str(), 0600), 0);
  const int reader = open((folder / "pipe").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  ASSERT_EQ(mkfifo((folder / "unread").c_str(), 0600), 0);
  const struct {
    std::string path;
    std::string reason;
  } cases[] = {
      {(folder / "new").string(), ""},
      {(folder / "old").string(), ""},
      {"/dev/null", ""},
      {(folder / "pipe").string(), ""},
      // Not opened: whether it has a reader is a matter for the write.
      {(folder / "unread").string(), ""},
      {(folder / "folder").string(), "Is a directory"},
      {(folder / "loop").string(), "Too many levels of symbolic links"},
      {(folder / "missing" / "out").string(), "no temporary file can be made in " +
                                                  (folder / "missing").string() +
                                                  ": No such file or directory"},
      {"/proc/version", "no temporary file can be made in /proc: No such file or directory"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(OutputFileRefusal(c.path), c.reason) << c.path;
  }
  EXPECT_EQ(folder.Entries(),
            (std::vector<std::string>{"folder", "loop", "old", "pipe", "unread"}));
  EXPECT_EQ(ReadWholeFile(folder / "old"), "old");
  close(reader);
}

TEST(WriteOutputFile, WritesIntoADeviceAndAPipeAsTheyAre) {
  EXPECT_EQ(WriteOutputFile("/dev/null", Bytes), "");
  EXPECT_TRUE(S_ISCHR(ModeOf("/dev/null")));

  const TempFolder folder;
  const fs::path pipe = folder / "pipe";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(WriteOutputFile(pipe, Bytes), "");
  std::string got(Bytes.size() + 1, '\0');
  EXPECT_EQ(read(reader, got.data(), got.size()), static_cast<ssize_t>(Bytes.size()));
  close(reader);
  EXPECT_EQ(got.substr(0, Bytes.size()), Bytes);
  EXPECT_TRUE(S_ISFIFO(ModeOf(pipe)));
}

// A file made piece by piece is the pieces in order, replacing the old file
// in one step; a piece that cannot be written ends the writing with its
// reason.
TEST(WriteOutputFile, WritesAFileMadePieceByPiece) {
  const TempFolder folder;
  const fs::path path = folder / "out.txt";
  WriteWholeFile(path, "the old bytes\n");
  const BytePieces pieces = [](const PieceSink& sink) {
    for (const char* piece : {"one ", "two ", "", "three\n"}) {
      sink(piece);
    }
  };
  EXPECT_EQ(WriteOutputFile(path, pieces), "");
  EXPECT_EQ(ReadWholeFile(path), "one two three\n");
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"out.txt"});
  EXPECT_EQ(WriteOutputFile("/dev/full", pieces), "No space left on device");
}

// Standard output on a pipe whose reader has gone: the write fails with
// EPIPE, the process lives on (SIGPIPE is at its default here), and no
// SIGPIPE is left pending.
TEST(WriteOutputFile, AReaderGoneFromStandardOutputIsABrokenPipeNotASignal) {
  std::fflush(stdout);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  close(ends[0]);
  const int kept = dup(STDOUT_FILENO);
  ASSERT_GE(kept, 0);
  dup2(ends[1], STDOUT_FILENO);
  close(ends[1]);
  const std::string reason = WriteOutputFile(std::string(StandardOutputPath), Bytes);
  dup2(kept, STDOUT_FILENO);
  close(kept);
  EXPECT_EQ(reason, "Broken pipe");
  sigset_t pending;
  sigemptyset(&pending);
  sigpending(&pending);
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
}

TEST(WriteOutputOrSay, NamesTheProgramThePathAndTheReason) {
  const TempFolder folder;
  const std::string path = (folder / "missing" / "out.png").string();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(WriteOutputOrSay("veldran-test", path, Bytes));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "veldran-test: cannot write " + path + ": no temporary file can be made in " +
                (folder / "missing").string() + ": No such file or directory\n");
  EXPECT_TRUE(WriteOutputOrSay("veldran-test", (folder / "out.png").string(), Bytes));
}

std::string Reason(const std::variant<std::string, InputFailure>& read) {
  return std::holds_alternative<InputFailure>(read) ? std::get<InputFailure>(read).reason : "read";
}

TEST(ReadInputFile, GivesTheBytesOrWhyNot) {
  const TempFolder folder;
  const std::string bytes("a\0b\r\n", 5);
  WriteWholeFile(folder / "in", bytes);
  EXPECT_EQ(std::get<std::string>(ReadInputFile((folder / "in").string())), bytes);
  EXPECT_EQ(Reason(ReadInputFile((folder / "missing").string())), "No such file or directory");
  EXPECT_EQ(Reason(ReadInputFile(folder.Path().string())), "Is a directory");
  // A limit on the size, and a look at the first bytes before the rest.
  InputRules rules;
  rules.mostBytes = 4;
  rules.whyMostBytes = "the most there is room for";
  EXPECT_EQ(Reason(ReadInputFile((folder / "in").string(), rules)),
            "larger than 4 bytes, the most there is room for");
  rules.mostBytes = 1 << 20;
  rules.refuseStart = [](std::string_view start) -> std::optional<std::string> {
    return start.substr(0, 1) == "{" ? std::nullopt : std::optional<std::string>("no {");
  };
  EXPECT_EQ(Reason(ReadInputFile("/dev/zero", rules)), "no {");
  WriteWholeFile(folder / "object", "{}");
  EXPECT_EQ(std::get<std::string>(ReadInputFile((folder / "object").string(), rules)), "{}");
}

}  // namespace
}  // namespace veldran
