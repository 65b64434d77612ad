#include "files/SettingsFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "system/Descriptor.h"

namespace veldran {

namespace {

// Opens for reading without waiting: a named pipe with nobody writing to it
// reads as an empty file instead of blocking the program.
Descriptor OpenForReading(const std::string& path) {
  Descriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!file.IsOpen()) {
    return file;
  }
  struct stat info {};
  if (fstat(file.get(), &info) != 0 || S_ISDIR(info.st_mode)) {
    return Descriptor();
  }
  const int flags = fcntl(file.get(), F_GETFL);
  if (flags >= 0) {
    fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK);
  }
  return file;
}

}  // namespace

std::optional<SettingsVerdict> ReadSettingsFile(const std::string& path) {
  const Descriptor file = OpenForReading(path);
  if (!file.IsOpen()) {
    return std::nullopt;
  }
  SettingsReader reader;
  std::array<char, 64 * 1024> buffer;
  while (true) {
    const ssize_t count = read(file.get(), buffer.data(), buffer.size());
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
