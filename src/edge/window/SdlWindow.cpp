#include "window/SdlWindow.h"

#include <SDL.h>

#include <algorithm>
#include <string_view>
#include <vector>

namespace veldran {

namespace {

// The largest whole scale at which the picture fits the usable desktop.
int WholeScaleThatFits() {
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) {
    return 1;
  }
  return std::max(1, std::min(usable.w / Framebuffer::Width, usable.h / Framebuffer::Height));
}

// SDL's drivers that draw into memory only: a window there is seen by no one.
// (evdev is the dummy driver that also reads the input devices.)
bool DrawsIntoMemoryOnly(std::string_view driver) {
  return driver == "offscreen" || driver == "dummy" || driver == "evdev";
}

// Does SDL_VIDEODRIVER (a comma-separated list, case ignored, as SDL reads
// it) name this driver?
bool NamedByTheUser(std::string_view driver) {
  const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  std::string_view names = asked != nullptr ? asked : "";
  while (!names.empty()) {
    const std::size_t comma = names.find(',');
    const std::string_view name = names.substr(0, comma);
    if (name.size() == driver.size() &&
        SDL_strncasecmp(name.data(), driver.data(), driver.size()) == 0) {
      return true;
    }
    names = comma == std::string_view::npos ? std::string_view() : names.substr(comma + 1);
  }
  return false;
}

// With no display to reach, SDL 2.26 does not fail: after X11, Wayland and
// KMS/DRM it falls back to its offscreen driver, and the program would wait
// for an Enter in a window nobody can see. Such a driver counts only when
// the user has asked for it by name.
bool ReachesADisplay() {
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver != nullptr && (!DrawsIntoMemoryOnly(driver) || NamedByTheUser(driver));
}

bool IsEnterKey(const SDL_Event& event) {
  return event.type == SDL_KEYDOWN &&
         (event.key.keysym.sym == SDLK_RETURN || event.key.keysym.sym == SDLK_KP_ENTER);
}

// The letter keys the waiting program answers; a held key repeats no action
// and a key with Ctrl, Alt or the system key is a shortcut of something else.
SdlWindow::Event LetterKeyEvent(const SDL_Event& event) {
  if (event.type != SDL_KEYDOWN || event.key.repeat != 0 ||
      (event.key.keysym.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) != 0) {
    return SdlWindow::Event::None;
  }
  switch (event.key.keysym.sym) {
    case SDLK_n:
      return SdlWindow::Event::KeyN;
    case SDLK_r:
      return SdlWindow::Event::KeyR;
    case SDLK_s:
      return SdlWindow::Event::KeyS;
    default:
      return SdlWindow::Event::None;
  }
}

bool IsCloseEvent(const SDL_Event& event) {
  return event.type == SDL_QUIT ||
         (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE);
}

bool AsksForRedraw(const SDL_Event& event) {
  return event.type == SDL_WINDOWEVENT && (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                                           event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED);
}

}  // namespace

int SdlWindow::Open(const std::string& title) {
  // The program restores the terminal and ends itself on SIGINT and SIGTERM;
  // the video system must not turn them into a quit event instead.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  if (SDL_Init(SDL_INIT_VIDEO) != 0 || !ReachesADisplay()) {
    SDL_Quit();
    return NoDisplay;
  }
  videoStarted_ = true;
  const int scale = WholeScaleThatFits();
  window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             Framebuffer::Width * scale, Framebuffer::Height * scale,
                             SDL_WINDOW_RESIZABLE);
  if (window_ == nullptr) {
    Close();
    return NoWindow;
  }
  renderer_ = SDL_CreateRenderer(window_, -1, 0);
  if (renderer_ == nullptr) {
    Close();
    return NoRenderer;
  }
  // A logical size keeps the aspect ratio on any window size, with bars.
  SDL_RenderSetLogicalSize(renderer_, Framebuffer::Width, Framebuffer::Height);
  texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                               Framebuffer::Width, Framebuffer::Height);
  if (texture_ == nullptr) {
    Close();
    return NoTexture;
  }
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderPresent(renderer_);
  return 0;
}

void SdlWindow::SetTitle(const std::string& title) {
  if (window_ != nullptr) {
    SDL_SetWindowTitle(window_, title.c_str());
  }
}

std::string SdlWindow::Title() const {
  return window_ != nullptr ? SDL_GetWindowTitle(window_) : "";
}

void SdlWindow::Present(const Framebuffer& screen) {
  shown_ = &screen;
  if (texture_ == nullptr) {
    return;
  }
  const auto palette = screen.ShownPalette();
  std::vector<Uint32> argb(screen.Pixels().size());
  std::transform(screen.Pixels().begin(), screen.Pixels().end(), argb.begin(),
                 [&palette](std::uint8_t index) {
                   const Rgb c = palette[index & 0x0F];
                   return 0xFF000000u | (Uint32{c.r} << 16) | (Uint32{c.g} << 8) | Uint32{c.b};
                 });
  SDL_UpdateTexture(texture_, nullptr, argb.data(), Framebuffer::Width * sizeof(Uint32));
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
  SDL_RenderPresent(renderer_);
}

bool SdlWindow::CloseRequested() {
  if (window_ == nullptr) {
    return false;
  }
  SDL_PumpEvents();
  if (SDL_HasEvent(SDL_QUIT)) {
    return true;
  }
  // Window events other than a close are of no use before the final wait.
  SDL_Event event;
  while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT) == 1) {
    if (IsCloseEvent(event)) {
      return true;
    }
  }
  return false;
}

SdlWindow::Event SdlWindow::WaitForEvent(int timeoutMs) {
  SDL_Event event;
  if (window_ == nullptr || SDL_WaitEventTimeout(&event, timeoutMs) == 0) {
    return Event::None;
  }
  do {
    if (IsCloseEvent(event)) {
      return Event::Closed;
    }
    if (IsEnterKey(event)) {
      return Event::Enter;
    }
    if (const Event key = LetterKeyEvent(event); key != Event::None) {
      return key;
    }
    if (AsksForRedraw(event) && shown_ != nullptr) {
      Present(*shown_);
    }
  } while (SDL_PollEvent(&event) == 1);
  return Event::None;
}

void SdlWindow::Close() {
  if (texture_ != nullptr) {
    SDL_DestroyTexture(texture_);
    texture_ = nullptr;
  }
  if (renderer_ != nullptr) {
    SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
  }
  if (window_ != nullptr) {
    SDL_DestroyWindow(window_);
    window_ = nullptr;
  }
  if (videoStarted_) {
    SDL_Quit();
    videoStarted_ = false;
  }
}

}  // namespace veldran
