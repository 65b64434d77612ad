/*
 * Closes a descriptor at most once: Close stores -1 before calling close, even if that fails.
 */
#include "system/Descriptor.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace veldran {

std::string ErrorReason(int error) {
  return std::strerror(error);
}

int Descriptor::Close() {
  if (fd_ < 0) {
    return 0;
  }
  const int closed = close(std::exchange(fd_, -1));
  return closed == 0 ? 0 : errno;
}

}  // namespace veldran
