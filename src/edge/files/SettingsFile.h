#pragma once

#include <optional>
#include <string>

#include "settings/SettingsReader.h"

namespace veldran {

// What came of reading a settings file: the reader's verdict, or the error
// number of the open or read that failed (ENOENT: nothing there, EISDIR: a
// folder, ELOOP: links in a loop, EACCES: not readable).
struct SettingsReading {
  std::optional<SettingsVerdict> verdict;
  int error = 0;
};

// Reads a settings file through the settings reader, in pieces, so a file of
// any size costs the same small memory and reading stops as soon as the
// verdict is known. A regular file is read to its end, whatever the length
// of its lines; a pipe or a device is a stream that may never end, bounded
// as the reader bounds it. A named pipe with nobody writing to it reads as
// an empty text instead of blocking. The path is a file's, even "-".
SettingsReading ReadSettingsAt(const std::string& path);

// The same with standard input as the settings text ("--settings -").
SettingsReading ReadSettingsFromStandardInput();

// ReadSettingsAt's verdict alone: none when the file could not be read.
std::optional<SettingsVerdict> ReadSettingsFile(const std::string& path);

}  // namespace veldran
