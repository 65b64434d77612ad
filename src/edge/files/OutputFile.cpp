#include "files/OutputFile.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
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

// 0, or the errno of the first write that failed: each piece in turn, none
// after a failure.
int WritePieces(int fd, const BytePieces& bytes) {
  int error = 0;
  bytes([fd, &error](std::string_view piece) {
    if (error == 0) {
      error = WriteAll(fd, piece);
    }
  });
  return error;
}

// The same into a pipe, socket or device whose reader may have gone: its
// EPIPE is reported, not its SIGPIPE.
int WriteAllHoldingBrokenPipe(int fd, const BytePieces& bytes) {
  BrokenPipeHeldBack heldBack;
  const int error = WritePieces(fd, bytes);
  if (error == EPIPE) {
    heldBack.NoteBrokenPipe();
  }
  return error;
}

// A name beside the target that no other writer uses.
std::string TemporaryNameFor(const std::string& path, int attempt) {
  return path + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(attempt);
}

// The temporary files of this process that exist now, or may: a signal
// handler that ends the process removes them, so that none survives it.
// Process-wide by nature (a handler reaches nothing else), written only by
// TemporaryName below, read only by RemoveTemporaryOutputFiles.
struct TemporarySlot {
  std::atomic<bool> taken{false};
  std::atomic<bool> named{false};
  std::array<char, 4096> path{};
};
static_assert(std::atomic<bool>::is_always_lock_free);
std::array<TemporarySlot, 8> temporaries;

// A temporary file's name, noted for the handlers while it lives. A name
// too long to note, or more files at once than there are slots, go unnoted.
class TemporaryName {
 public:
  explicit TemporaryName(std::string name) : name_(std::move(name)) {
    if (name_.size() >= TemporarySlot{}.path.size()) {
      return;
    }
    for (TemporarySlot& slot : temporaries) {
      bool free = false;
      if (slot.taken.compare_exchange_strong(free, true)) {
        std::memcpy(slot.path.data(), name_.c_str(), name_.size() + 1);
        slot.named = true;
        slot_ = &slot;
        return;
      }
    }
  }
  TemporaryName(const TemporaryName&) = delete;
  TemporaryName& operator=(const TemporaryName&) = delete;
  ~TemporaryName() {
    if (slot_ != nullptr) {
      slot_->named = false;
      slot_->taken = false;
    }
  }
  const std::string& get() const { return name_; }

 private:
  std::string name_;
  TemporarySlot* slot_ = nullptr;
};

// The folder a file is made in, as a message names it.
std::string FolderOf(const std::string& path) {
  const std::string folder = fs::path(path).parent_path().string();
  return folder.empty() ? "." : folder;
}

std::string TemporaryRefusal(const std::string& path, int error) {
  return "no temporary file can be made in " + FolderOf(path) + ": " + ErrorReason(error);
}

// A new file beside the target, under a name no other writer uses, noted
// for the handlers; or the reason it cannot be made.
struct Temporary {
  std::optional<TemporaryName> name;
  Descriptor file;
  std::string refusal;
};

void MakeTemporary(const std::string& path, mode_t mode, Temporary& made) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    made.name.emplace(TemporaryNameFor(path, attempt));
    made.file =
        Descriptor(open(made.name->get().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (made.file.IsOpen()) {
      return;
    }
    if (errno != EEXIST) {
      made.refusal = TemporaryRefusal(path, errno);
      return;
    }
  }
  made.refusal = TemporaryRefusal(path, EEXIST);
}

// A file the user may not write is not replaced, as the shell's > would not.
std::string WriteAccessRefusal(const std::string& path) {
  return faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 ? std::string()
                                                                  : ErrorReason(errno);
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
std::string ReplaceWhole(const std::string& path, const BytePieces& bytes,
                         std::optional<mode_t> keptMode) {
  if (keptMode) {
    if (std::string refusal = WriteAccessRefusal(path); !refusal.empty()) {
      return refusal;
    }
  }
  // The new file is private until it has the old one's bits, so it never
  // shows the bytes to more readers than the old file did.
  Temporary temporary;
  MakeTemporary(path, keptMode ? 0600 : 0666, temporary);
  if (!temporary.file.IsOpen()) {
    return temporary.refusal;
  }
  Descriptor& file = temporary.file;
  const std::string& name = temporary.name->get();
  if (keptMode) {
    // Where the file system keeps no permission bits, the file has its own.
    fchmod(file.get(), *keptMode);
  }
  int error = WritePieces(file.get(), bytes);
  if (error == 0 && fsync(file.get()) != 0) {
    error = errno;
  }
  if (const int closed = file.Close(); closed != 0 && error == 0) {
    error = closed;
  }
  if (error == 0 && std::rename(name.c_str(), path.c_str()) != 0) {
    error = errno;
  }
  if (error != 0) {
    unlink(name.c_str());
    return ErrorReason(error);
  }
  SyncFolderOf(path);
  return {};
}

// What stands in the way of replacing the file at path (or making it): its
// write permission, and the temporary file beside it, made and removed.
std::string ReplaceRefusal(const std::string& path, bool exists) {
  if (exists) {
    if (std::string refusal = WriteAccessRefusal(path); !refusal.empty()) {
      return refusal;
    }
  }
  Temporary temporary;
  MakeTemporary(path, 0600, temporary);
  if (temporary.file.IsOpen()) {
    temporary.file.Close();
    unlink(temporary.name->get().c_str());
  }
  return temporary.refusal;
}

// A character device or a named pipe: opened as it is, without creating or
// truncating anything, and written into.
std::string WriteIntoDevice(const OutputTarget& target, const BytePieces& bytes) {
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
std::string WriteIntoSocket(const std::string& path, const BytePieces& bytes) {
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
std::string WriteIntoDescriptor(int fd, const BytePieces& bytes) {
  // Whatever went through stdio to the same stream comes first.
  std::fflush(fd == STDERR_FILENO ? stderr : stdout);
  if (fcntl(fd, F_GETFD) == -1) {
    return ErrorReason(errno);
  }
  const int error = WriteAllHoldingBrokenPipe(fd, bytes);
  return error == 0 ? std::string() : ErrorReason(error);
}

}  // namespace

namespace {

// A target of a kind no output is written to, with the reason; empty for a
// file, a device, a pipe or a socket.
std::string KindRefusal(mode_t type) {
  switch (type) {
    case S_IFREG:
    case S_IFCHR:
    case S_IFIFO:
    case S_IFSOCK:
      return {};
    case S_IFDIR:
      return ErrorReason(EISDIR);
    case S_IFBLK:
      return "Is a block device, not written by this program";
    default:
      return "Is neither a file nor a device, pipe or socket";
  }
}

// One of our descriptors can be written where it is open for writing.
std::string DescriptorRefusal(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0) {
    return ErrorReason(errno);
  }
  return (flags & O_ACCMODE) == O_RDONLY ? ErrorReason(EBADF) : std::string();
}

}  // namespace

std::string WriteOutputFile(const std::string& path, std::string_view bytes) {
  return WriteOutputFile(path, [bytes](const PieceSink& piece) { piece(bytes); });
}

std::string WriteOutputFile(const std::string& path, const BytePieces& bytes) {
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
  if (std::string refusal = KindRefusal(type); !refusal.empty()) {
    return refusal;
  }
  switch (type) {
    case S_IFREG:
      return ReplaceWhole(target.path, bytes, target.found->st_mode & 0777);
    case S_IFSOCK:
      return WriteIntoSocket(target.path, bytes);
    default:
      return WriteIntoDevice(target, bytes);
  }
}

std::string OutputFileRefusal(const std::string& path) {
  const OutputTarget target = FindOutputTarget(path);
  if (target.error != 0) {
    return ErrorReason(target.error);
  }
  if (target.descriptor) {
    return DescriptorRefusal(*target.descriptor);
  }
  if (!target.found) {
    return ReplaceRefusal(target.path, false);
  }
  const mode_t type = target.found->st_mode & S_IFMT;
  if (std::string refusal = KindRefusal(type); !refusal.empty()) {
    return refusal;
  }
  // A device, pipe or socket is not opened here: a named pipe's open would
  // wait for a reader, or take the one there is.
  return type == S_IFREG ? ReplaceRefusal(target.path, true) : WriteAccessRefusal(target.path);
}

void RemoveTemporaryOutputFiles() {
  for (TemporarySlot& slot : temporaries) {
    if (slot.named.load()) {
      unlink(slot.path.data());
    }
  }
}

bool WriteOutputOrSay(std::string_view program, const std::string& path, std::string_view bytes) {
  return WriteOutputOrSay(program, path, [bytes](const PieceSink& piece) { piece(bytes); });
}

bool WriteOutputOrSay(std::string_view program, const std::string& path, const BytePieces& bytes) {
  const std::string failure = WriteOutputFile(path, bytes);
  if (!failure.empty()) {
    std::fprintf(stderr, "%.*s: cannot write %s: %s\n", static_cast<int>(program.size()),
                 program.data(), path.c_str(), failure.c_str());
    return false;
  }
  return true;
}

}  // namespace veldran
