#include "files/OutputTarget.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <system_error>
#include <utility>

namespace veldran {

namespace {

namespace fs = std::filesystem;

// As many links as Linux follows in one path before it gives up with ELOOP.
constexpr int MostLinksFollowed = 40;

// The descriptor number after one of the folders that list ours, if the
// path is exactly FOLDER/N.
std::optional<int> NumberAfter(std::string_view path, std::string_view folder) {
  if (path.substr(0, folder.size()) != folder) {
    return std::nullopt;
  }
  const std::string_view digits = path.substr(folder.size());
  int number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
      digits.front() == '+' || number < 0) {
    return std::nullopt;
  }
  return number;
}

// The descriptor a path names by its text, seen from the current folder.
std::optional<int> DescriptorNamed(const std::string& path) {
  std::error_code error;
  const fs::path absolute = fs::absolute(path, error);
  if (error) {
    return std::nullopt;
  }
  const std::string normal = absolute.lexically_normal().string();
  const std::pair<std::string_view, int> streams[] = {
      {"/dev/stdin", STDIN_FILENO}, {"/dev/stdout", STDOUT_FILENO}, {"/dev/stderr", STDERR_FILENO}};
  for (const auto& [name, fd] : streams) {
    if (normal == name) {
      return fd;
    }
  }
  const std::string ownFolder = "/proc/" + std::to_string(getpid()) + "/fd/";
  for (const std::string_view folder :
       {std::string_view("/dev/fd/"), std::string_view("/proc/self/fd/"),
        std::string_view("/proc/thread-self/fd/"), std::string_view(ownFolder)}) {
    if (auto fd = NumberAfter(normal, folder)) {
      return fd;
    }
  }
  return std::nullopt;
}

OutputTarget IntoDescriptor(int fd) {
  OutputTarget target;
  target.descriptor = fd;
  struct stat found {};
  if (fstat(fd, &found) == 0) {
    target.found = found;
  }
  return target;
}

bool SameNode(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Standard output or error when they are open on this very file, pipe or
// socket. Devices are left out: a closed stream is given /dev/null, and a
// terminal is as well written through its own path.
std::optional<int> StandardStreamOn(const struct stat& found) {
  if (S_ISCHR(found.st_mode) || S_ISBLK(found.st_mode) || S_ISDIR(found.st_mode)) {
    return std::nullopt;
  }
  for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
    struct stat stream {};
    if (fstat(fd, &stream) == 0 && SameNode(stream, found)) {
      return fd;
    }
  }
  return std::nullopt;
}

OutputTarget FollowLinks(const std::string& path) {
  std::string current = path;
  for (int followed = 0;; ++followed) {
    if (const auto fd = DescriptorNamed(current)) {
      return IntoDescriptor(*fd);
    }
    struct stat found {};
    if (lstat(current.c_str(), &found) != 0) {
      return errno == ENOENT ? OutputTarget{std::nullopt, current, std::nullopt}
                             : OutputTarget{std::nullopt, current, std::nullopt, errno};
    }
    if (!S_ISLNK(found.st_mode)) {
      if (const auto fd = StandardStreamOn(found)) {
        return IntoDescriptor(*fd);
      }
      return {std::nullopt, current, found};
    }
    if (followed == MostLinksFollowed) {
      return {std::nullopt, current, std::nullopt, ELOOP};
    }
    std::error_code error;
    const fs::path linkText = fs::read_symlink(current, error);
    if (error) {
      return {std::nullopt, current, std::nullopt, error.value()};
    }
    // A relative link names a path from the folder that holds the link.
    current = (fs::path(current).parent_path() / linkText).string();
  }
}

// What two targets have in common when they are one: the same descriptor of
// ours, the same node, or the same path where nothing is yet. Empty for a
// target any number of outputs may share (a device) or that cannot be
// reached at all (its write fails and says why).
std::string SharingKey(const OutputTarget& target) {
  if (target.descriptor &&
      (*target.descriptor <= STDERR_FILENO || !target.found || S_ISCHR(target.found->st_mode))) {
    return "descriptor " + std::to_string(*target.descriptor);
  }
  if (target.found) {
    if (S_ISCHR(target.found->st_mode)) {
      return {};
    }
    return "node " + std::to_string(target.found->st_dev) + ":" +
           std::to_string(target.found->st_ino);
  }
  if (target.error != 0) {
    return {};
  }
  std::error_code error;
  const fs::path absolute = fs::absolute(target.path, error);
  const fs::path whole = fs::weakly_canonical(absolute, error);
  return "new " + (error ? absolute.lexically_normal() : whole).string();
}

const std::string StandardOutputKey = "descriptor " + std::to_string(STDOUT_FILENO);

// The file, pipe or socket standard input is open on, as an output would
// reach it; none for a device, which any number may share.
std::string StandardInputKey() {
  struct stat found {};
  if (fstat(STDIN_FILENO, &found) != 0 || S_ISCHR(found.st_mode)) {
    return {};
  }
  return "node " + std::to_string(found.st_dev) + ":" + std::to_string(found.st_ino);
}

}  // namespace

OutputTarget FindOutputTarget(const std::string& path) {
  if (path == StandardOutputPath) {
    return IntoDescriptor(STDOUT_FILENO);
  }
  return FollowLinks(path);
}

bool NamesStandardOutput(const std::string& path) {
  const OutputTarget target = FindOutputTarget(path);
  return target.descriptor == STDOUT_FILENO;
}

std::optional<std::string> SharedTargetRefusal(const std::vector<WrittenFile>& outputs,
                                               const std::vector<ReadFile>& inputs) {
  struct Taken {
    std::string key;
    std::string named;        // how the command line names it
    const std::string* role;  // an input's, or none for an output
  };
  std::vector<Taken> taken;
  for (const ReadFile& input : inputs) {
    // An input called "-" is a file of that name, not standard output,
    // unless it is read from standard input: then what that is open on.
    std::string key =
        input.standardInput
            ? StandardInputKey()
            : SharingKey(FollowLinks(input.path == StandardOutputPath ? "./-" : input.path));
    if (!key.empty()) {
      taken.push_back({std::move(key), input.path, &input.role});
    }
  }
  for (const WrittenFile& output : outputs) {
    std::string key = SharingKey(FindOutputTarget(output.path));
    if (key.empty()) {
      continue;
    }
    const std::string named = output.option + " " + output.path;
    for (const Taken& other : taken) {
      if (other.key != key) {
        continue;
      }
      if (other.role != nullptr) {
        return named + " is " + other.named + ", " + *other.role +
               ": an output never replaces what the program reads";
      }
      if (key == StandardOutputKey) {
        return "only one of the files can go to standard output (-): " + other.named + " and " +
               named + " both do";
      }
      return other.named + " and " + named + " are the same file: two outputs cannot share one";
    }
    taken.push_back({std::move(key), named, nullptr});
  }
  return std::nullopt;
}

}  // namespace veldran
