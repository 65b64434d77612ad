/*
 * Writes the bytes to a newly created temporary file, syncs and closes it, then renames it over
 * the target. A failure after the file is created removes it again and comes back as the system's
 * error text.
 */
#include "files/AtomicFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace veldran {

namespace {

std::string Reason(int error) {
  return std::strerror(error);
}

// A name beside the target that no other writer uses.
std::string TemporaryNameFor(const std::string& path, int attempt) {
  return path + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(attempt);
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written < 0) {
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

std::string WriteFileAtomically(const std::string& path, std::string_view bytes) {
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temporary = TemporaryNameFor(path, attempt);
    // O_EXCL refuses a name that already exists, so EEXIST moves on to the next suffix, 0 to 99;
    // other errors end the search.
    fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) {
      return Reason(errno);
    }
  }
  if (fd < 0) {
    return Reason(EEXIST);
  }
  // Synced before the rename, so a crash cannot leave the target's name on unwritten data.
  if (!WriteAll(fd, bytes) || fsync(fd) != 0) {
    // Saved first, since close and unlink may overwrite errno.
    const int error = errno;
    close(fd);
    unlink(temporary.c_str());
    return Reason(error);
  }
  if (close(fd) != 0 || std::rename(temporary.c_str(), path.c_str()) != 0) {
    const int error = errno;
    unlink(temporary.c_str());
    return Reason(error);
  }
  return {};
}

}  // namespace veldran
