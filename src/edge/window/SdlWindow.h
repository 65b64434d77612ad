#pragma once

#include <string>

#include "raster/Framebuffer.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace veldran {

// Shows the framebuffer in a window: 640 x 480 picture pixels scaled by the
// largest whole factor that fits the desktop, without smoothing, resizable
// with the picture's aspect ratio kept.
class SdlWindow {
 public:
  // The statuses of Open other than 0.
  // The video system could not start, or reaches no display: SDL's
  // drivers that draw into memory only count when SDL_VIDEODRIVER names them.
  static constexpr int NoDisplay = -1;
  static constexpr int NoWindow = -2;    // the window could not be created
  static constexpr int NoRenderer = -3;  // nothing to draw into the window with
  static constexpr int NoTexture = -4;   // no room for the picture on the renderer

  // What the user did while the program waited: Enter, closing the window,
  // or one of the letter keys N, R and S (without Ctrl, Alt or the system
  // key, and not the repeats of a key held down). Other keys are no event.
  enum class Event { None, Enter, Closed, KeyN, KeyR, KeyS };

  SdlWindow() = default;
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;
  ~SdlWindow() { Close(); }

  // Opens the window; 0 on success, else one of the statuses above.
  int Open(const std::string& title);
  bool IsOpen() const { return window_ != nullptr; }

  // The text of the window's title bar.
  void SetTitle(const std::string& title);
  std::string Title() const;

  // Shows the picture as the framebuffer holds it now; shown again by
  // WaitForEvent whenever the window system asks for it.
  void Present(const Framebuffer& screen);

  // Has the window been closed? Looks at the queued events without taking
  // any key away from a later wait.
  bool CloseRequested();

  // Waits up to timeoutMs for Enter (Return or keypad Enter), a letter key
  // above or the window being closed, redrawing the picture when the window
  // is exposed or resized. Events after the one returned stay queued.
  Event WaitForEvent(int timeoutMs);

  // Closes the window and shuts the video system down.
  void Close();

 private:
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  const Framebuffer* shown_ = nullptr;
  bool videoStarted_ = false;
};

}  // namespace veldran
