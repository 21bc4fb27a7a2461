// The window of `kelvane play`, through SDL: resizable, full screen on
// demand, showing pictures of 0x00RRGGBB words at its own pixel size.
#pragma once

#include <cstdint>
#include <string>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace kelvane::program {

class PlayWindow {
 public:
  // Opens the window; throws Error. SDL's video must be initialised.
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
  // Shows a picture of width x height with packed rows, scaled to the window.
  void Show(const std::uint32_t* pixels, int width, int height);
  // Whether presenting waits for the display, so the loop needs no pacing.
  bool synced() const { return synced_; }

 private:
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  int textureWidth_ = 0, textureHeight_ = 0;
  int maxTexture_ = 0;
  bool synced_ = false;
};

}  // namespace kelvane::program
