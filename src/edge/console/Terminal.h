#pragma once

#include <string_view>

namespace veldran {

// The text console the program borrows: standard input and output, which
// may be a terminal, a pipe, a file or closed.
//
// A Terminal saves the terminal's mode when it is created and gives it back
// on every way out: when it is destroyed, and on SIGINT, SIGTERM, SIGHUP and
// SIGQUIT, after which the signal ends the process with its usual status.
class Terminal {
 public:
  Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;
  ~Terminal();

  // Clears the text screen; only a terminal is sent the clear sequence.
  void Clear();
  void WriteLine(std::string_view line);

  // Waits until a key has been pressed, without taking it: the key stays
  // pending for whoever reads the input next. On a terminal the wait switches
  // to character mode and back without discarding typed-ahead input. Input
  // that is not a terminal ends the wait as soon as it has data or has ended,
  // since a closed input will never deliver a key.
  void WaitForKey();

  // Has a whole line been entered (Enter pressed) since the last look? Does
  // not wait; the text of the line is taken and discarded.
  bool LineEntered();
  // The input has ended or is closed: no line can come any more.
  bool InputEnded() const { return inputEnded_; }

  // Puts the terminal back into the mode it had when the program started.
  void RestoreMode();

 private:
  bool inputEnded_ = false;
};

}  // namespace veldran
