#include "files/InputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace veldran {

namespace {

InputFailure SystemFailure(int error) {
  return {std::strerror(error)};
}

class OpenedFile {
 public:
  explicit OpenedFile(int fd) : fd_(fd) {}
  OpenedFile(const OpenedFile&) = delete;
  OpenedFile& operator=(const OpenedFile&) = delete;
  ~OpenedFile() {
    if (fd_ >= 0) {
      close(fd_);
    }
  }
  int Get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

std::variant<std::string, InputFailure> ReadInputFile(const std::string& path,
                                                      const InputRules& rules) {
  const OpenedFile file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (file.Get() < 0) {
    return SystemFailure(errno);
  }
  struct stat found {};
  if (fstat(file.Get(), &found) != 0) {
    return SystemFailure(errno);
  }
  if (S_ISDIR(found.st_mode)) {
    return SystemFailure(EISDIR);
  }
  std::string text;
  std::array<char, 64 * 1024> buffer;
  bool startSeen = false;
  for (;;) {
    const ssize_t count = read(file.Get(), buffer.data(), buffer.size());
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count < 0) {
      return SystemFailure(errno);
    }
    if (count == 0) {
      return text;
    }
    if (text.size() + static_cast<std::size_t>(count) > rules.mostBytes) {
      return InputFailure{"larger than " + std::to_string(rules.mostBytes) +
                          " bytes, the most an input can be here"};
    }
    text.append(buffer.data(), static_cast<std::size_t>(count));
    if (!startSeen && rules.refuseStart) {
      startSeen = true;
      if (auto refusal = rules.refuseStart(text)) {
        return InputFailure{std::move(*refusal)};
      }
    }
  }
}

}  // namespace veldran
