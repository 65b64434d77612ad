/*
 * Reads an opened file in chunks into one string, applying the caller's size limit and start check
 * as the bytes arrive. A refusal by either, or a system error, ends the read with a reason and
 * drops what was gathered.
 */
#include "files/InputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "system/Descriptor.h"

namespace veldran {

namespace {

InputFailure SystemFailure(int error) {
  return {ErrorReason(error)};
}

std::optional<InputFailure> StartRefusal(const InputRules& rules, std::string_view text) {
  if (!rules.refuseStart) {
    return std::nullopt;
  }
  if (auto refusal = rules.refuseStart(text.substr(0, StartBytes))) {
    return InputFailure{std::move(*refusal)};
  }
  return std::nullopt;
}

}  // namespace

std::variant<std::string, InputFailure> ReadInputFile(const std::string& path,
                                                      const InputRules& rules) {
  const Descriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (file.get() < 0) {
    return SystemFailure(errno);
  }
  struct stat found {};
  if (fstat(file.get(), &found) != 0) {
    return SystemFailure(errno);
  }
  // A directory can be opened for reading, so it is turned away here by its type.
  if (S_ISDIR(found.st_mode)) {
    return SystemFailure(EISDIR);
  }
  std::string text;
  std::array<char, 64 * 1024> buffer;
  bool startSeen = false;
  for (;;) {
    const ssize_t count = read(file.get(), buffer.data(), buffer.size());
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count < 0) {
      return SystemFailure(errno);
    }
    if (count == 0) {
      break;
    }
    // Tested before appending, so text never outgrows the limit: with mostBytes 10 and 8 bytes
    // held, 2 more pass and 3 are refused.
    if (text.size() + static_cast<std::size_t>(count) > rules.mostBytes) {
      return InputFailure{"larger than " + std::to_string(rules.mostBytes) + " bytes" +
                          (rules.whyMostBytes.empty() ? "" : ", " + rules.whyMostBytes)};
    }
    text.append(buffer.data(), static_cast<std::size_t>(count));
    // A pipe may deliver fewer bytes per read, so the check waits until StartBytes have gathered.
    if (!startSeen && text.size() >= StartBytes) {
      startSeen = true;
      if (auto refusal = StartRefusal(rules, text)) {
        return *refusal;
      }
    }
  }
  // Input that ended before StartBytes is checked whole here; empty input is accepted without
  // asking refuseStart.
  if (!startSeen && !text.empty()) {
    if (auto refusal = StartRefusal(rules, text)) {
      return *refusal;
    }
  }
  return text;
}

}  // namespace veldran
