// The window of play and listen, through SDL: resizable, full screen on
// demand, showing pictures of 0x00RRGGBB words at its own pixel size with
// the overlay's panels laid over them. Where the only renderer is drawn by
// the processor (Mesa's llvmpipe), the pictures go straight to the
// window's surface, which costs a fraction of it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "play/overlay.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;

namespace kelvane::program {

class SdlVideo;
class ScreenText;

// SDL's video, up while it lives. Throws Error, in one line, when no
// window can be shown: SDL finds no display and would fall back to drawing
// off screen. An off-screen driver asked for by name (SDL_VIDEODRIVER) is
// taken as asked. Held from the check until the window has closed, the
// check and the window share one connection to the display, made once.
class Display {
 public:
  Display();
  ~Display();
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

 private:
  std::unique_ptr<SdlVideo> video_;
};

class PlayWindow {
 public:
  // Opens the window; throws Error as Display does, or when SDL
  // cannot open or draw in it.
  PlayWindow(const std::string& title, int width, int height, bool fullscreen);
  ~PlayWindow();
  PlayWindow(const PlayWindow&) = delete;
  PlayWindow& operator=(const PlayWindow&) = delete;

  void SetTitle(const std::string& title);
  void ToggleFullscreen();
  bool fullscreen() const;
  // The picture size that fills the window: its size in pixels, within what
  // the renderer can hold; 0 x 0 while minimised.
  void PictureSize(int* width, int* height) const;
  // Shows a picture of width x height with packed rows, scaled to the
  // window, and the overlay over it.
  void Show(const std::uint32_t* pixels, int width, int height, const Overlay& overlay);
  // Whether presenting waits for the display.
  bool synced() const { return synced_; }
  // The display's refresh rate, in pictures a second; 60 where it says none.
  double refreshRate() const;

 private:
  void ShowOnSurface(const std::uint32_t* pixels, int width, int height, const Overlay& overlay);
  void ShowRendered(const std::uint32_t* pixels, int width, int height, const Overlay& overlay);

  std::unique_ptr<SdlVideo> video_;  // first: up before the window opens, down after it closes
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;  // null: the window's surface takes the pictures
  std::unique_ptr<ScreenText> text_;
  SDL_Texture* texture_ = nullptr;
  int textureWidth_ = 0, textureHeight_ = 0;
  int maxTexture_ = 0;
  bool synced_ = false;
};

}  // namespace kelvane::program
