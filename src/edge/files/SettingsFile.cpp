#include "files/SettingsFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace veldran {

namespace {

// Owns a file descriptor for the time of one read.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) {
      close(fd_);
    }
  }
  int Get() const { return fd_; }

 private:
  int fd_;
};

// Opens for reading without waiting: a named pipe with nobody writing to it
// reads as an empty file instead of blocking the program.
int OpenForReading(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    return -1;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    close(fd);
    return -1;
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) {
    fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  }
  return fd;
}

}  // namespace

std::optional<SettingsVerdict> ReadSettingsFile(const std::string& path) {
  const FileDescriptor file(OpenForReading(path));
  if (file.Get() < 0) {
    return std::nullopt;
  }
  SettingsReader reader;
  std::array<char, 64 * 1024> buffer;
  while (true) {
    const ssize_t count = read(file.Get(), buffer.data(), buffer.size());
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count < 0 && errno == EAGAIN) {
      break;  // a pipe whose writer has nothing more for us
    }
    if (count < 0) {
      return std::nullopt;
    }
    if (count == 0 ||
        reader.Feed(std::string_view(buffer.data(), static_cast<std::size_t>(count)))) {
      break;
    }
  }
  return reader.Finish();
}

}  // namespace veldran
