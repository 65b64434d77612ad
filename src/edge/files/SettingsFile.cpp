#include "files/SettingsFile.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "system/Descriptor.h"

namespace veldran {

namespace {

// Opens for reading without waiting: a named pipe with nobody writing to it
// reads as an empty file instead of blocking the program. A folder is
// refused with EISDIR.
Descriptor OpenForReading(const std::string& path, int& error) {
  Descriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!file.IsOpen()) {
    error = errno;
    return file;
  }
  struct stat info {};
  if (fstat(file.get(), &info) != 0 || S_ISDIR(info.st_mode)) {
    error = S_ISDIR(info.st_mode) ? EISDIR : errno;
    return Descriptor();
  }
  const int flags = fcntl(file.get(), F_GETFL);
  if (flags >= 0) {
    fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK);
  }
  return file;
}

// A regular file has an end; anything else may be a stream without one.
SettingsSource SourceOf(int fd) {
  struct stat info {};
  return fstat(fd, &info) == 0 && S_ISREG(info.st_mode) ? SettingsSource::Ending
                                                        : SettingsSource::Stream;
}

SettingsReading ReadFrom(int fd) {
  SettingsReader reader(SourceOf(fd));
  std::array<char, 64 * 1024> buffer;
  while (true) {
    const ssize_t count = read(fd, buffer.data(), buffer.size());
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count < 0 && errno == EAGAIN) {
      // A descriptor someone else made non-blocking: wait for the text.
      pollfd text{fd, POLLIN, 0};
      poll(&text, 1, -1);
      continue;
    }
    if (count < 0) {
      return {std::nullopt, errno};
    }
    if (count == 0 ||
        reader.Feed(std::string_view(buffer.data(), static_cast<std::size_t>(count)))) {
      break;
    }
  }
  return {reader.Finish(), 0};
}

}  // namespace

SettingsReading ReadSettingsAt(const std::string& path) {
  int error = 0;
  const Descriptor file = OpenForReading(path, error);
  if (!file.IsOpen()) {
    return {std::nullopt, error};
  }
  return ReadFrom(file.get());
}

SettingsReading ReadSettingsFromStandardInput() {
  struct stat info {};
  if (fstat(STDIN_FILENO, &info) != 0) {
    return {std::nullopt, errno};
  }
  if (S_ISDIR(info.st_mode)) {
    return {std::nullopt, EISDIR};
  }
  return ReadFrom(STDIN_FILENO);
}

std::optional<SettingsVerdict> ReadSettingsFile(const std::string& path) {
  return ReadSettingsAt(path).verdict;
}

}  // namespace veldran
