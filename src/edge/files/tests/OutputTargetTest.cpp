// Where an output path leads: the process's own descriptors by every name
// they go by, and which outputs would share one target.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "files/OutputTarget.h"
#include "testing/TempFolder.h"

namespace veldran {
namespace {

namespace fs = std::filesystem;

TEST(FindOutputTarget, NamesTheProcesssOwnDescriptorsByEveryName) {
  const TempFolder folder;
  // The lookup goes by text at every step. The link's own path matches no descriptor name, so it
  // is read once, and the text it holds, /dev/stderr, then matches before that path is itself
  // looked up on disk.
  fs::create_symlink("/dev/stderr", folder / "to-stderr");
  const std::string ownFolder = "/proc/" + std::to_string(getpid()) + "/fd/";
  const struct {
    std::string path;
    int descriptor;
  } named[] = {
      {"-", STDOUT_FILENO},
      {"/dev/stdout", STDOUT_FILENO},
      {"/dev/stderr", STDERR_FILENO},
      {"/dev/stdin", STDIN_FILENO},
      {"/dev/fd/7", 7},
      {"/proc/self/fd/1", STDOUT_FILENO},
      {"/proc/thread-self/fd/2", STDERR_FILENO},
      {ownFolder + "12", 12},
      {"/dev/./fd/../stdout", STDOUT_FILENO},
      {(folder / "to-stderr").string(), STDERR_FILENO},
  };
  for (const auto& c : named) {
    // Descriptors 7 and 12 need not be open here: the number comes from the path alone, and a
    // failed fstat only leaves `found` empty.
    EXPECT_EQ(FindOutputTarget(c.path).descriptor, c.descriptor) << c.path;
  }
  // Near misses that must stay ordinary paths: no digits, digits with something after them, a
  // negative number, another process's folder, and a plain new file.
  for (const std::string& path :
       std::vector<std::string>{"/dev/fd/", "/dev/fd/1x", "/dev/fd/-1", "/proc/1/fd/1x",
                                (folder / "new.json").string()}) {
    EXPECT_FALSE(FindOutputTarget(path).descriptor.has_value()) << path;
  }
}

TEST(SharedTargetRefusal, FindsOneTargetReachedTwice) {
  const TempFolder folder;
  // Never created, so its three spellings meet through the "new" key, built from the resolved
  // path. The settings file does exist and is matched by device and inode instead.
  const std::string a = (folder / "a.json").string();
  const std::string settings = (folder / "VELDRAN.txt").string();
  WriteWholeFile(folder / "VELDRAN.txt", "settings");
  fs::create_symlink("a.json", folder / "link");
  fs::create_directory(folder / "d");
  const std::vector<ReadFile> inputs = {{settings, "the settings file read"}};
  const struct {
    std::vector<WrittenFile> outputs;
    std::string refusal;  // empty: apart
  } cases[] = {
      {{{"--csv", a}, {"--json", (folder / "b.json").string()}}, ""},
      {{{"--csv", a}, {"--json", (folder / "d/../a.json").string()}}, "are the same file"},
      {{{"--csv", a}, {"--json", (folder / "link").string()}}, "are the same file"},
      {{{"--csv", "-"}, {"--json", "/dev/stdout"}}, "only one of the files can go to standard"},
      {{{"--json", settings}}, "the settings file read: an output never replaces"},
      {{{"--csv", "/dev/null"}, {"--json", "/dev/null"}}, ""},
  };
  for (const auto& c : cases) {
    const auto refusal = SharedTargetRefusal(c.outputs, inputs);
    if (c.refusal.empty()) {
      // The message after << is evaluated only when the expectation fails, which is when `refusal`
      // holds a value to dereference.
      EXPECT_FALSE(refusal.has_value()) << *refusal;
    } else {
      // An ASSERT, since the next line dereferences `refusal`; a failure here ends the test and
      // leaves the later cases unrun.
      ASSERT_TRUE(refusal.has_value()) << c.outputs.back().path;
      EXPECT_NE(refusal->find(c.refusal), std::string::npos) << *refusal;
    }
  }
}

}  // namespace
}  // namespace veldran
