#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace veldran {

// Where a writer hands its text, piece by piece in order: a file being
// written, or a string being gathered.
using TextSink = std::function<void(std::string_view)>;

// Text gathered in a buffer and handed to a sink whenever the buffer holds
// PieceBytes or more, and at the end: a writer's memory is one piece,
// however long its output.
class PieceBuffer {
 public:
  static constexpr std::size_t PieceBytes = 64 * 1024;

  explicit PieceBuffer(const TextSink& sink) : sink_(sink) {}
  PieceBuffer(const PieceBuffer&) = delete;
  PieceBuffer& operator=(const PieceBuffer&) = delete;
  ~PieceBuffer() { Flush(); }

  // The buffer to append to; call Ready() after a line or a record.
  std::string& Text() { return text_; }
  void Ready() {
    if (text_.size() >= PieceBytes) {
      Flush();
    }
  }
  void Flush() {
    if (!text_.empty()) {
      sink_(text_);
      text_.clear();
    }
  }

 private:
  const TextSink& sink_;
  std::string text_;
};

// The whole text a writer gives, as one string.
inline std::string Gathered(const std::function<void(const TextSink&)>& write) {
  std::string text;
  write([&text](std::string_view piece) { text.append(piece); });
  return text;
}

}  // namespace veldran
