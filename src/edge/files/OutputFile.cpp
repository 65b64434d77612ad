#include "files/OutputFile.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

namespace veldran {

namespace {

namespace fs = std::filesystem;

std::string Reason(int error) {
  return std::strerror(error);
}

// Holds SIGPIPE back in this thread while it lives, and takes away the one
// that a write into a pipe without a reader raised, so that the write's
// EPIPE can be reported instead of the program being ended by the signal.
class BrokenPipeHeldBack {
 public:
  BrokenPipeHeldBack() {
    sigemptyset(&brokenPipe_);
    sigaddset(&brokenPipe_, SIGPIPE);
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    pendingBefore_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &brokenPipe_, &maskBefore_);
  }
  BrokenPipeHeldBack(const BrokenPipeHeldBack&) = delete;
  BrokenPipeHeldBack& operator=(const BrokenPipeHeldBack&) = delete;
  ~BrokenPipeHeldBack() {
    if (!pendingBefore_) {
      const timespec noWait{};
      while (sigtimedwait(&brokenPipe_, nullptr, &noWait) == SIGPIPE) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &maskBefore_, nullptr);
  }

 private:
  sigset_t brokenPipe_{};
  sigset_t maskBefore_{};
  bool pendingBefore_ = false;
};

// 0, or the errno of the write that failed.
int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written < 0 && errno == EAGAIN) {
      // A descriptor someone else made non-blocking (standard output): wait
      // for room instead of giving up.
      pollfd room{fd, POLLOUT, 0};
      poll(&room, 1, -1);
      continue;
    }
    if (written < 0) {
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

// A name beside the target that no other writer uses.
std::string TemporaryNameFor(const std::string& path, int attempt) {
  return path + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(attempt);
}

// After a rename the folder's entry is what must survive a crash. A folder
// that cannot be synced is no reason to call the written file unwritten.
void SyncFolderOf(const std::string& path) {
  const fs::path folder = fs::path(path).parent_path();
  const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
}

// The bytes go to a new file beside the target, which then replaces the
// target in one rename. keptMode: the permission bits of the file replaced.
std::string ReplaceWhole(const std::string& path, std::string_view bytes,
                         std::optional<mode_t> keptMode) {
  // The new file is private until it has the old one's bits, so it never
  // shows the bytes to more readers than the old file did.
  const mode_t creationMode = keptMode ? 0600 : 0666;
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temporary = TemporaryNameFor(path, attempt);
    fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, creationMode);
    if (fd < 0 && errno != EEXIST) {
      return Reason(errno);
    }
  }
  if (fd < 0) {
    return Reason(EEXIST);
  }
  if (keptMode) {
    // Where the file system keeps no permission bits, the file has its own.
    fchmod(fd, *keptMode);
  }
  int error = WriteAll(fd, bytes);
  if (error == 0 && fsync(fd) != 0) {
    error = errno;
  }
  if (close(fd) != 0 && error == 0) {
    error = errno;
  }
  if (error == 0 && std::rename(temporary.c_str(), path.c_str()) != 0) {
    error = errno;
  }
  if (error != 0) {
    unlink(temporary.c_str());
    return Reason(error);
  }
  SyncFolderOf(path);
  return {};
}

// A character device or a named pipe: opened as it is, without creating or
// truncating anything, and written into.
std::string WriteIntoDevice(const OutputTarget& target, std::string_view bytes) {
  // Without a reader a pipe would block the open for ever; non-blocking, it
  // fails at once with ENXIO instead.
  const int fd = open(target.path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    return errno == ENXIO && S_ISFIFO(target.found->st_mode) ? "No reader on the named pipe"
                                                             : Reason(errno);
  }
  struct stat opened {};
  if (fstat(fd, &opened) != 0 || opened.st_dev != target.found->st_dev ||
      opened.st_ino != target.found->st_ino) {
    close(fd);
    return "Replaced by another file while being opened";
  }
  const int flags = fcntl(fd, F_GETFL);
  fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  BrokenPipeHeldBack heldBack;
  int error = WriteAll(fd, bytes);
  if (close(fd) != 0 && error == 0) {
    error = errno;
  }
  return error == 0 ? std::string() : Reason(error);
}

// A socket in the file system: connected to as a stream and written into.
std::string WriteIntoSocket(const std::string& path, std::string_view bytes) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) {
    return Reason(ENAMETOOLONG);
  }
  path.copy(address.sun_path, path.size());
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    return Reason(errno);
  }
  int error = 0;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    error = errno;
  } else {
    BrokenPipeHeldBack heldBack;
    error = WriteAll(fd, bytes);
  }
  if (close(fd) != 0 && error == 0) {
    error = errno;
  }
  return error == 0 ? std::string() : Reason(error);
}

// One of the process's own descriptors: written where it stands, so that a
// descriptor opened for appending appends and one read-only (a standard
// stream the program was started without) fails with EBADF.
std::string WriteIntoDescriptor(int fd, std::string_view bytes) {
  // Whatever went through stdio to the same stream comes first.
  std::fflush(fd == STDERR_FILENO ? stderr : stdout);
  if (fcntl(fd, F_GETFD) == -1) {
    return Reason(errno);
  }
  BrokenPipeHeldBack heldBack;
  const int error = WriteAll(fd, bytes);
  return error == 0 ? std::string() : Reason(error);
}

}  // namespace

std::string WriteOutputFile(const std::string& path, std::string_view bytes) {
  const OutputTarget target = FindOutputTarget(path);
  if (target.error != 0) {
    return Reason(target.error);
  }
  if (target.descriptor) {
    return WriteIntoDescriptor(*target.descriptor, bytes);
  }
  if (!target.found) {
    return ReplaceWhole(target.path, bytes, std::nullopt);
  }
  const mode_t type = target.found->st_mode & S_IFMT;
  switch (type) {
    case S_IFREG:
      return ReplaceWhole(target.path, bytes, target.found->st_mode & 0777);
    case S_IFCHR:
    case S_IFIFO:
      return WriteIntoDevice(target, bytes);
    case S_IFSOCK:
      return WriteIntoSocket(target.path, bytes);
    case S_IFDIR:
      return Reason(EISDIR);
    case S_IFBLK:
      return "Is a block device, not written by this program";
    default:
      return "Is neither a file nor a device, pipe or socket";
  }
}

}  // namespace veldran
