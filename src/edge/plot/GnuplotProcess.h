#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace veldran {

struct GnuplotResult {
  bool ok = false;
  // The picture as gnuplot wrote it to its standard output.
  std::string image;
  // Why there is no picture: gnuplot missing, failing (with its first
  // messages), too slow or too talkative. Empty when ok.
  std::string error;
};

// How gnuplot is started. The defaults are the real thing; tests put another
// program in its place.
struct GnuplotInvocation {
  // Looked up on the PATH; --default-settings keeps a user's ~/.gnuplot out
  // of the picture.
  std::vector<std::string> arguments = {"gnuplot", "--default-settings"};
  std::chrono::milliseconds timeLimit = std::chrono::seconds(60);
  std::size_t imageLimit = std::size_t{64} << 20;
};

// Whether gnuplot can be started, looked up on the PATH as its start will
// look: empty when it is there, else why it is not, in the words RunGnuplot
// would give. For a program that finds out before it works long.
std::string GnuplotMissing(const GnuplotInvocation& invocation = {});

// Runs gnuplot as a child process (RunPipedProcess) with the script on its
// standard input, and returns what it wrote to its standard output, or why
// there is none, in gnuplot's words where it gave any.
GnuplotResult RunGnuplot(std::string_view script);
GnuplotResult RunGnuplot(std::string_view script, const GnuplotInvocation& invocation);

}  // namespace veldran
