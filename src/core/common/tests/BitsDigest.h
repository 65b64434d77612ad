#pragma once

#include <cstdint>

#include "common/BitCast.h"

namespace veldran::test {

// One FNV-1a hash of the bits of a sequence of doubles: equal digests mean
// equal bits, value by value, with overwhelming odds.
class BitsDigest {
 public:
  void Add(double value) {
    const auto bits = BitCast<std::uint64_t>(value);
    for (int byte = 0; byte < 8; ++byte) {
      hash_ = (hash_ ^ ((bits >> (8 * byte)) & 0xff)) * 0x100000001b3u;
    }
  }
  std::uint64_t Value() const { return hash_; }

 private:
  std::uint64_t hash_ = 0xcbf29ce484222325u;
};

}  // namespace veldran::test
