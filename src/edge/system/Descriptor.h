#pragma once

#include <string>
#include <utility>

namespace veldran {

// The system's words for an error number, for a message "...: REASON".
std::string ErrorReason(int error);

// Owns one open file descriptor and closes it when it goes.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      Close();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { Close(); }

  int get() const { return fd_; }
  bool IsOpen() const { return fd_ >= 0; }
  // Closes it now. Returns 0, or the errno of a close that failed: for a
  // file just written, the last word on whether its bytes arrived.
  int Close();

 private:
  int fd_ = -1;
};

}  // namespace veldran
