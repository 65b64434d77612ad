#include "files/OutputFile.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>

#include "system/BrokenPipe.h"
#include "system/Descriptor.h"

namespace veldran {

namespace {

namespace fs = std::filesystem;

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

// The same into a pipe, socket or device whose reader may have gone: its
// EPIPE is reported, not its SIGPIPE.
int WriteAllHoldingBrokenPipe(int fd, std::string_view bytes) {
  BrokenPipeHeldBack heldBack;
  const int error = WriteAll(fd, bytes);
  if (error == EPIPE) {
    heldBack.NoteBrokenPipe();
  }
  return error;
}

// A name beside the target that no other writer uses.
std::string TemporaryNameFor(const std::string& path, int attempt) {
  return path + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(attempt);
}

// After a rename the folder's entry is what must survive a crash. A folder
// that cannot be synced is no reason to call the written file unwritten.
void SyncFolderOf(const std::string& path) {
  const fs::path folder = fs::path(path).parent_path();
  const Descriptor folderFile(
      open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folderFile.IsOpen()) {
    fsync(folderFile.get());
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
  Descriptor file;
  for (int attempt = 0; !file.IsOpen() && attempt < 100; ++attempt) {
    temporary = TemporaryNameFor(path, attempt);
    file =
        Descriptor(open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, creationMode));
    if (!file.IsOpen() && errno != EEXIST) {
      return ErrorReason(errno);
    }
  }
  if (!file.IsOpen()) {
    return ErrorReason(EEXIST);
  }
  if (keptMode) {
    // Where the file system keeps no permission bits, the file has its own.
    fchmod(file.get(), *keptMode);
  }
  int error = WriteAll(file.get(), bytes);
  if (error == 0 && fsync(file.get()) != 0) {
    error = errno;
  }
  if (const int closed = file.Close(); closed != 0 && error == 0) {
    error = closed;
  }
  if (error == 0 && std::rename(temporary.c_str(), path.c_str()) != 0) {
    error = errno;
  }
  if (error != 0) {
    unlink(temporary.c_str());
    return ErrorReason(error);
  }
  SyncFolderOf(path);
  return {};
}

// A character device or a named pipe: opened as it is, without creating or
// truncating anything, and written into.
std::string WriteIntoDevice(const OutputTarget& target, std::string_view bytes) {
  // Without a reader a pipe would block the open for ever; non-blocking, it
  // fails at once with ENXIO instead.
  Descriptor device(open(target.path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!device.IsOpen()) {
    return errno == ENXIO && S_ISFIFO(target.found->st_mode) ? "No reader on the named pipe"
                                                             : ErrorReason(errno);
  }
  struct stat opened {};
  if (fstat(device.get(), &opened) != 0 || opened.st_dev != target.found->st_dev ||
      opened.st_ino != target.found->st_ino) {
    return "Replaced by another file while being opened";
  }
  const int flags = fcntl(device.get(), F_GETFL);
  fcntl(device.get(), F_SETFL, flags & ~O_NONBLOCK);
  int error = WriteAllHoldingBrokenPipe(device.get(), bytes);
  if (const int closed = device.Close(); closed != 0 && error == 0) {
    error = closed;
  }
  return error == 0 ? std::string() : ErrorReason(error);
}

// A socket in the file system: connected to as a stream and written into.
std::string WriteIntoSocket(const std::string& path, std::string_view bytes) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) {
    return ErrorReason(ENAMETOOLONG);
  }
  path.copy(address.sun_path, path.size());
  Descriptor connection(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!connection.IsOpen()) {
    return ErrorReason(errno);
  }
  int error = 0;
  if (connect(connection.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    error = errno;
  } else {
    error = WriteAllHoldingBrokenPipe(connection.get(), bytes);
  }
  if (const int closed = connection.Close(); closed != 0 && error == 0) {
    error = closed;
  }
  return error == 0 ? std::string() : ErrorReason(error);
}

// One of the process's own descriptors: written where it stands, so that a
// descriptor opened for appending appends and one read-only (a standard
// stream the program was started without) fails with EBADF.
std::string WriteIntoDescriptor(int fd, std::string_view bytes) {
  // Whatever went through stdio to the same stream comes first.
  std::fflush(fd == STDERR_FILENO ? stderr : stdout);
  if (fcntl(fd, F_GETFD) == -1) {
    return ErrorReason(errno);
  }
  const int error = WriteAllHoldingBrokenPipe(fd, bytes);
  return error == 0 ? std::string() : ErrorReason(error);
}

}  // namespace

std::string WriteOutputFile(const std::string& path, std::string_view bytes) {
  const OutputTarget target = FindOutputTarget(path);
  if (target.error != 0) {
    return ErrorReason(target.error);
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
      return ErrorReason(EISDIR);
    case S_IFBLK:
      return "Is a block device, not written by this program";
    default:
      return "Is neither a file nor a device, pipe or socket";
  }
}

bool WriteOutputOrSay(std::string_view program, const std::string& path, std::string_view bytes) {
  const std::string failure = WriteOutputFile(path, bytes);
  if (!failure.empty()) {
    std::fprintf(stderr, "%.*s: cannot write %s: %s\n", static_cast<int>(program.size()),
                 program.data(), path.c_str(), failure.c_str());
    return false;
  }
  return true;
}

}  // namespace veldran
