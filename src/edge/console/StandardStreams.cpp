/*
 * Fills missing standard descriptors and prints the first line of a refusal.
 */
#include "console/StandardStreams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <initializer_list>

namespace veldran {

void FillClosedStandardStreams() {
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      const int opened = open("/dev/null", O_RDONLY);
      // open gives the lowest free descriptor, so going up from 0 it normally lands on fd itself;
      // only a different number needs copying and closing.
      if (opened >= 0 && opened != fd) {
        dup2(opened, fd);
        close(opened);
      }
    }
  }
}

void PrintRefusalReason(std::string_view program, const std::vector<std::string>& lines) {
  if (!lines.empty()) {
    std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(program.size()), program.data(),
                 lines.front().c_str());
  }
}

}  // namespace veldran
