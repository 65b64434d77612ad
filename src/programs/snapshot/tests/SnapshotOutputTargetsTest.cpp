// Output paths that name something other than a plain file: standard output,
// a device, a named pipe, a socket, a symbolic link. Afterwards each target
// is still what it was, the bytes arrived where they should, byte for byte
// those the tool writes into a new file, and no temporary file is left.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "snapshot/tests/PngDecoding.h"
#include "snapshot/tests/SnapshotFixture.h"

namespace veldran::snapshot_test {
namespace {

namespace fs = std::filesystem;

mode_t TypeOf(const fs::path& path) {
  struct stat found {};
  if (lstat(path.c_str(), &found) != 0) {
    return 0;
  }
  return found.st_mode & S_IFMT;
}

mode_t PermissionsOf(const fs::path& path) {
  struct stat found {};
  if (stat(path.c_str(), &found) != 0) {
    return 0;
  }
  return found.st_mode & 07777;
}

// Everything a descriptor holds now, without waiting for more.
std::string ReadWhatIsThere(int fd) {
  std::string bytes;
  char buffer[4096];
  ssize_t count;
  while ((count = read(fd, buffer, sizeof buffer)) > 0) {
    bytes.append(buffer, static_cast<std::size_t>(count));
  }
  return bytes;
}

// The run with seed 4 on the sample settings, as the tool writes it into new
// regular files: what every other target must receive.
class OutputTargetTest : public SnapshotTest {
 protected:
  void SetUp() override {
    WriteSettings(SampleSettings());
    fs::create_directory(dir_ / "reference");
    ASSERT_NO_FATAL_FAILURE(RunExpectingSuccess(
        {"--seed", "4", "--png", "reference/p.png", "--json", "reference/v.json"}));
    png_ = ReadWholeFile(dir_ / "reference/p.png");
    json_ = ReadWholeFile(dir_ / "reference/v.json");
    fs::remove_all(dir_ / "reference");
    ASSERT_TRUE(DecodePng(png_).has_value());
  }

  Outcome RunInto(const std::string& path, Launch launch = {}) {
    return Run({"--seed", "4", "--png", path}, launch);
  }

  std::string png_;
  std::string json_;
};

// "-" is standard output: the bytes there are the file alone, and the seed
// line moves to standard error. The other file still goes where it is told.
TEST_F(OutputTargetTest, DashWritesThePictureOrTheValuesToStandardOutput) {
  const Outcome png = Run({"--seed", "4", "--png", "-", "--json", "v.json"});
  EXPECT_EQ(png.exitCode, 0) << png.err;
  EXPECT_TRUE(png.out == png_) << png.out.size() << " bytes on standard output";
  EXPECT_EQ(png.err, "seed 4\n");
  EXPECT_TRUE(ReadWholeFile(dir_ / "v.json") == json_);

  const Outcome json = Run({"--seed", "4", "--json", "-"});
  EXPECT_EQ(json.exitCode, 0) << json.err;
  EXPECT_TRUE(json.out == json_) << json.out.size() << " bytes on standard output";
  EXPECT_EQ(json.err, "seed 4\n");
  EXPECT_EQ(dir_.Entries(), (std::vector<std::string>{"VELDRAN.txt", "v.json"}));
}

TEST_F(OutputTargetTest, StandardOutputWithoutReaderIsReportedNotASignal) {
  Launch launch;
  launch.stdoutReaderGone = true;
  const Outcome outcome = RunInto("-", launch);
  EXPECT_EQ(outcome.signal, 0) << strsignal(outcome.signal);
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_EQ(outcome.err, "seed 4\nveldran-snapshot: cannot write -: Broken pipe\n");
}

TEST_F(OutputTargetTest, NamedPipeWithAReaderGetsThePictureAndStaysAPipe) {
  ASSERT_EQ(mkfifo((dir_ / "pipe").c_str(), 0644), 0) << std::strerror(errno);
  // The reader is this test: the picture fits into the pipe's buffer, so
  // the tool can write it all and end before anything is read.
  const int reader = open((dir_ / "pipe").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0) << std::strerror(errno);
  ASSERT_GE(fcntl(reader, F_SETPIPE_SZ, 1 << 20), static_cast<int>(png_.size()));

  const Outcome outcome = RunInto("pipe");
  const std::string received = ReadWhatIsThere(reader);
  close(reader);
  EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
  EXPECT_TRUE(received == png_) << received.size() << " bytes came through the pipe";
  EXPECT_EQ(TypeOf(dir_ / "pipe"), S_IFIFO);
  EXPECT_EQ(dir_.Entries(), (std::vector<std::string>{"VELDRAN.txt", "pipe"}));
}

// Opening a pipe nobody reads would wait for ever; the tool says so at once.
TEST_F(OutputTargetTest, NamedPipeWithoutReaderIsRefusedAtOnce) {
  ASSERT_EQ(mkfifo((dir_ / "pipe").c_str(), 0644), 0) << std::strerror(errno);
  Launch launch;
  launch.timeout = std::chrono::seconds(5);
  const Outcome outcome = RunInto("pipe", launch);
  ASSERT_FALSE(outcome.timedOut) << "the tool waited for a reader";
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_EQ(outcome.err, "veldran-snapshot: cannot write pipe: No reader on the named pipe\n");
  EXPECT_EQ(TypeOf(dir_ / "pipe"), S_IFIFO);
  EXPECT_EQ(dir_.Entries(), (std::vector<std::string>{"VELDRAN.txt", "pipe"}));
}

TEST_F(OutputTargetTest, SocketGetsThePictureAndStaysASocket) {
  const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0) << std::strerror(errno);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = (dir_ / "socket").string();
  ASSERT_LT(path.size(), sizeof address.sun_path);
  path.copy(address.sun_path, path.size());
  ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  // Takes one connection and reads it to its end; gives up after a while.
  auto received = std::async(std::launch::async, [listener] {
    pollfd caller{listener, POLLIN, 0};
    if (poll(&caller, 1, 10000) != 1) {
      return std::string("(nobody connected)");
    }
    const int connection = accept(listener, nullptr, nullptr);
    std::string bytes;
    char buffer[4096];
    ssize_t count;
    while ((count = read(connection, buffer, sizeof buffer)) > 0) {
      bytes.append(buffer, static_cast<std::size_t>(count));
    }
    close(connection);
    return bytes;
  });

  const Outcome outcome = RunInto("socket");
  const std::string bytes = received.get();
  close(listener);
  EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
  EXPECT_TRUE(bytes == png_) << bytes.size() << " bytes came through the socket";
  EXPECT_EQ(TypeOf(dir_ / "socket"), S_IFSOCK);
  EXPECT_EQ(dir_.Entries(), (std::vector<std::string>{"VELDRAN.txt", "socket"}));
}

// Device nodes of the test's own, made beside the settings; the system's
// /dev is never touched. Making them needs root.
struct DeviceCase {
  const char* name;
  mode_t type;
  unsigned major;
  unsigned minor;
  int exitCode;
  const char* err;
};

void PrintTo(const DeviceCase& c, std::ostream* os) {
  *os << c.name;
}

const DeviceCase DeviceCases[] = {
    {"FullDevice", S_IFCHR, 1, 7, 1,
     "veldran-snapshot: cannot write device: No space left on device\n"},
    {"NullDevice", S_IFCHR, 1, 3, 0, ""},
    {"BlockDevice", S_IFBLK, 7, 0, 1,
     "veldran-snapshot: cannot write device: Is a block device, not written by this program\n"},
};

class DeviceTargetTest : public OutputTargetTest, public testing::WithParamInterface<DeviceCase> {};

TEST_P(DeviceTargetTest, IsWrittenStraightIntoOrRefusedAndStaysTheDevice) {
  const DeviceCase& c = GetParam();
  if (geteuid() != 0) {
    GTEST_SKIP() << "making a device node needs root";
  }
  const fs::path device = dir_ / "device";
  if (mknod(device.c_str(), c.type | 0666, makedev(c.major, c.minor)) != 0) {
    GTEST_SKIP() << "mknod: " << std::strerror(errno);
  }
  if (c.type == S_IFCHR) {
    // A folder on a file system mounted nodev refuses to open the node.
    const int probe = open(device.c_str(), O_WRONLY | O_CLOEXEC);
    if (probe < 0) {
      GTEST_SKIP() << "a device node cannot be opened here: " << std::strerror(errno);
    }
    close(probe);
  }

  const Outcome outcome = RunInto("device");
  EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.err;
  EXPECT_EQ(outcome.out, "seed 4\n");
  EXPECT_EQ(outcome.err, c.err);
  struct stat after {};
  ASSERT_EQ(lstat(device.c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & S_IFMT, c.type);
  EXPECT_EQ(after.st_rdev, makedev(c.major, c.minor));
  EXPECT_EQ(dir_.Entries(), (std::vector<std::string>{"VELDRAN.txt", "device"}));
}

INSTANTIATE_TEST_SUITE_P(Nodes, DeviceTargetTest, testing::ValuesIn(DeviceCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Symbolic links under out/, into the folder elsewhere/, which holds
// real.png (an older picture, mode 0640). "{dir}" in a link's text stands for
// the test's folder, for links that name an absolute path.
struct LinkCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> links;  // path, text
  const char* written;  // the file that must hold the picture, or nullptr
  const char* err;
};

void PrintTo(const LinkCase& c, std::ostream* os) {
  *os << c.name;
}

const LinkCase LinkCases[] = {
    {"RelativeLinkIntoAnotherFolder",
     {{"out/p.png", "../elsewhere/real.png"}},
     "elsewhere/real.png",
     ""},
    {"ChainOfAbsoluteAndRelativeLinks",
     {{"out/p.png", "{dir}/out/q.png"}, {"out/q.png", "../elsewhere/real.png"}},
     "elsewhere/real.png",
     ""},
    {"DanglingLinkCreatesItsTarget",
     {{"out/p.png", "../elsewhere/new.png"}},
     "elsewhere/new.png",
     ""},
    {"DanglingLinkIntoAFolderThatDoesNotExist",
     {{"out/p.png", "../nowhere/new.png"}},
     nullptr,
     "veldran-snapshot: cannot write out/p.png: no temporary file can be made in out/../nowhere: "
     "No such file or directory\n"},
    {"LinkLoop",
     {{"out/p.png", "q.png"}, {"out/q.png", "p.png"}},
     nullptr,
     "veldran-snapshot: cannot write out/p.png: Too many levels of symbolic links\n"},
};

class LinkTargetTest : public OutputTargetTest, public testing::WithParamInterface<LinkCase> {};

TEST_P(LinkTargetTest, ReplacesTheFileLinkedToAndKeepsTheLinks) {
  const LinkCase& c = GetParam();
  fs::create_directory(dir_ / "out");
  fs::create_directory(dir_ / "elsewhere");
  WriteWholeFile(dir_ / "elsewhere/real.png", "an older picture");
  fs::permissions(dir_ / "elsewhere/real.png", static_cast<fs::perms>(0640));
  for (const auto& [link, text] : c.links) {
    std::string target = text;
    if (target.starts_with("{dir}")) {
      target.replace(0, 5, dir_.Path().string());
    }
    fs::create_symlink(target, dir_ / link);
  }
  std::vector<std::string> expectedEntries = dir_.Entries();
  if (c.written != nullptr && !fs::exists(dir_ / c.written)) {
    expectedEntries.push_back(c.written);
    std::sort(expectedEntries.begin(), expectedEntries.end());
  }
  std::vector<std::pair<std::string, fs::path>> linksBefore;
  for (const auto& [link, text] : c.links) {
    linksBefore.emplace_back(link, fs::read_symlink(dir_ / link));
  }

  const Outcome outcome = RunInto("out/p.png");
  EXPECT_EQ(outcome.exitCode, c.written != nullptr ? 0 : 1);
  EXPECT_EQ(outcome.err, c.err);
  for (const auto& [link, text] : linksBefore) {
    EXPECT_EQ(TypeOf(dir_ / link), S_IFLNK) << link;
    EXPECT_EQ(fs::read_symlink(dir_ / link), text) << link;
  }
  if (c.written != nullptr) {
    EXPECT_TRUE(ReadWholeFile(dir_ / c.written) == png_) << c.written;
  }
  if (c.written == nullptr || std::string(c.written) != "elsewhere/real.png") {
    EXPECT_EQ(ReadWholeFile(dir_ / "elsewhere/real.png"), "an older picture");
  }
  EXPECT_EQ(PermissionsOf(dir_ / "elsewhere/real.png"), 0640u);
  EXPECT_EQ(dir_.Entries(), expectedEntries);
}

INSTANTIATE_TEST_SUITE_P(Links, LinkTargetTest, testing::ValuesIn(LinkCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An existing file is replaced by a new one, which takes over its
// permission bits, even unusual ones.
TEST_F(OutputTargetTest, ReplacedFileKeepsItsPermissionBits) {
  WriteWholeFile(dir_ / "p.png", "an older picture");
  WriteWholeFile(dir_ / "v.json", "older values");
  fs::permissions(dir_ / "p.png", static_cast<fs::perms>(0604));
  fs::permissions(dir_ / "v.json", static_cast<fs::perms>(0460));

  const Outcome outcome = Run({"--seed", "4", "--png", "p.png", "--json", "v.json"});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
  EXPECT_TRUE(ReadWholeFile(dir_ / "p.png") == png_);
  EXPECT_TRUE(ReadWholeFile(dir_ / "v.json") == json_);
  EXPECT_EQ(PermissionsOf(dir_ / "p.png"), 0604u);
  EXPECT_EQ(PermissionsOf(dir_ / "v.json"), 0460u);
  EXPECT_EQ(dir_.Entries(), (std::vector<std::string>{"VELDRAN.txt", "p.png", "v.json"}));
}

}  // namespace
}  // namespace veldran::snapshot_test
