#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veldran {

// The path that names standard output.
inline constexpr std::string_view StandardOutputPath = "-";

// Where an output path leads, as things stand now.
//
// The process's own open descriptors are written into, never replaced: "-"
// is standard output; /dev/stdin, /dev/stdout, /dev/stderr, /dev/fd/N and
// /proc/self/fd/N (also /proc/PID/fd/N with our PID, and a link to any of
// them) name descriptor N; and a path that leads to the very file, pipe or
// socket standard output or error is open on (`>> log.txt` and
// `--json log.txt`) names that descriptor too. A terminal or other device
// that standard output shows is opened again by its own path instead.
struct OutputTarget {
  std::optional<int> descriptor;     // the bytes go into this descriptor
  std::string path;                  // else to this path, every link followed
  std::optional<struct stat> found;  // what is there (a descriptor: what it is open on)
  int error = 0;                     // the path cannot be followed
};

OutputTarget FindOutputTarget(const std::string& path);

// True when the path's bytes would land on standard output, where nothing
// else may then be printed.
bool NamesStandardOutput(const std::string& path);

// An output of the program as the command line named it, for messages.
struct WrittenFile {
  std::string option;  // "--json"
  std::string path;
};

// An input of the program, for the check that no output replaces it.
struct ReadFile {
  std::string path;
  std::string role;            // "the settings file read", "a part merged"
  bool standardInput = false;  // read from standard input, named as path ("-")
};

// Refuses outputs that would share one target: two of them on the same file
// (the same device and inode, or one new path reached two ways), both on
// standard output, or one on a file that the program reads. Devices such as
// /dev/null take any number of outputs. Nothing when the outputs are apart.
std::optional<std::string> SharedTargetRefusal(const std::vector<WrittenFile>& outputs,
                                               const std::vector<ReadFile>& inputs);

}  // namespace veldran
