#include "console/Terminal.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>

#include "console/StandardStreams.h"

namespace veldran {

namespace {

// The mode to give back. A signal handler needs it, so it lives here and is
// written once, before the handlers are installed.
struct termios savedMode;
volatile std::sig_atomic_t haveSavedMode = 0;

constexpr int HandledSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void RestoreSavedMode() {
  if (haveSavedMode) {
    tcsetattr(STDIN_FILENO, TCSANOW, &savedMode);
  }
}

// Only async-signal-safe calls: give the terminal back, then end the process
// by the same signal with its default action.
extern "C" void RestoreAndReraise(int signal) {
  RestoreSavedMode();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

void WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      return;  // a closed or broken output: the text cannot be shown anywhere
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

// Waits until fd has data, has ended, or is not open at all.
void WaitForInput(int fd) {
  pollfd watch{fd, POLLIN, 0};
  while (poll(&watch, 1, -1) < 0 && errno == EINTR) {
  }
}

}  // namespace

Terminal::Terminal() {
  FillClosedStandardStreams();
  if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &savedMode) == 0) {
    haveSavedMode = 1;
  }
  for (const int signal : HandledSignals) {
    struct sigaction action {};
    action.sa_handler = RestoreAndReraise;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
  }
}

Terminal::~Terminal() {
  RestoreSavedMode();
  for (const int signal : HandledSignals) {
    std::signal(signal, SIG_DFL);
  }
}

void Terminal::Clear() {
  if (isatty(STDOUT_FILENO)) {
    WriteAll(STDOUT_FILENO, "\x1b[H\x1b[2J");
  }
}

void Terminal::WriteLine(std::string_view line) {
  std::string text(line);
  text += '\n';
  WriteAll(STDOUT_FILENO, text);
}

void Terminal::WaitForKey() {
  struct termios lineMode {};
  if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &lineMode) != 0) {
    WaitForInput(STDIN_FILENO);
    return;
  }
  // Character mode makes a single key readable; TCSANOW keeps what has been
  // typed ahead. Echo is off so the key shows once, when it is finally read.
  struct termios keyMode = lineMode;
  keyMode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  keyMode.c_cc[VMIN] = 1;
  keyMode.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &keyMode);
  WaitForInput(STDIN_FILENO);
  tcsetattr(STDIN_FILENO, TCSANOW, &lineMode);
}

bool Terminal::LineEntered() {
  while (!inputEnded_) {
    pollfd watch{STDIN_FILENO, POLLIN, 0};
    const int ready = poll(&watch, 1, 0);
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (ready <= 0) {
      return false;
    }
    if ((watch.revents & POLLNVAL) != 0) {
      inputEnded_ = true;
      return false;
    }
    char text[4096];
    const ssize_t count = read(STDIN_FILENO, text, sizeof text);
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) {
      continue;
    }
    if (count <= 0) {
      inputEnded_ = true;
      return false;
    }
    if (std::string_view(text, static_cast<std::size_t>(count)).find('\n') !=
        std::string_view::npos) {
      return true;
    }
  }
  return false;
}

void Terminal::RestoreMode() {
  RestoreSavedMode();
}

}  // namespace veldran
