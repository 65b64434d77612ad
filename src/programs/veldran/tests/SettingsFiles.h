#pragma once

// Settings files for the process tests, and the console text the program
// answers them with when its output is not a terminal.

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace veldran {

inline constexpr char SettingsName[] = "VELDRAN.txt";

// The 61 lines of an accepted file: the values on lines 20, 26, 33, 43, 52,
// 56 and 61, a line of free text everywhere else. Index 0 is line 1.
inline std::vector<std::string> AcceptedLines() {
  std::vector<std::string> lines;
  for (int number = 1; number <= 61; ++number) {
    lines.push_back("free text on line " + std::to_string(number));
  }
  lines[20 - 1] = "1  PhaseMode";
  lines[26 - 1] = "1  Modulate";
  lines[33 - 1] = "4  PskOrder";
  lines[43 - 1] = "1  RandomSymbols";
  lines[52 - 1] = "0  SoloHarmonic";
  lines[56 - 1] = "20 NoiseLevel";
  lines[61 - 1] = "10 WindowStart";
  return lines;
}

// The lines with `end` after each.
inline std::string Joined(const std::vector<std::string>& lines, std::string_view end = "\n") {
  std::string text;
  for (const auto& line : lines) {
    text += line;
    text += end;
  }
  return text;
}

inline std::string AcceptedText() {
  return Joined(AcceptedLines());
}

// An accepted file with one line replaced.
inline std::string TextWithLine(int number, std::string_view line) {
  auto lines = AcceptedLines();
  lines[static_cast<std::size_t>(number - 1)] = line;
  return Joined(lines);
}

inline void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The reader's two lines; a reason, when given, after the first line's
// words.
inline std::string NotFoundOutput(const std::string& reason = "") {
  return "file VELDRAN.txt not found" + (reason.empty() ? "" : ": " + reason) +
         "\nfor exit press any key\n";
}

inline std::string RefusedOutput(int lineNumber, const std::string& reason = "") {
  return "Error in file VELDRAN.txt line number " + std::to_string(lineNumber) +
         (reason.empty() ? "" : ": " + reason) + "\n  Press any key for exit\n";
}

// Accepted settings and no display to show the window on (or a video
// driver that does not exist): the program gets as far as opening the
// window and no further.
inline std::string NoDisplayOutput() {
  return "init error -1\n";
}

// The same text as a terminal shows it, every line end a CR LF.
inline std::string AsOnTerminal(std::string_view text) {
  std::string shown;
  for (const char c : text) {
    if (c == '\n') {
      shown += '\r';
    }
    shown += c;
  }
  return shown;
}

}  // namespace veldran
