#include "play/play_window.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "common/error.h"
#include "common/limits.h"

namespace kelvane::program {
namespace {

// Drivers that draw where nobody sees it; SDL takes them when there is no display.
bool DrawsOffScreen() {
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  if (driver == nullptr || (asked != nullptr && *asked != '\0')) return false;
  return std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0;
}

const char kNoDisplay[] = "cannot open a window: there is no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";

}  // namespace

// SDL's video, held up while a window is open.
class SdlVideo {
 public:
  SdlVideo() {
    // Ctrl-C stays this program's, to stop as every command does.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) throw Error(std::string("cannot open a window: ") + SDL_GetError());
    if (DrawsOffScreen()) {
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      throw Error(kNoDisplay);
    }
  }
  ~SdlVideo() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
  SdlVideo(const SdlVideo&) = delete;
  SdlVideo& operator=(const SdlVideo&) = delete;
};

void RequireDisplay() { const SdlVideo video; }

PlayWindow::PlayWindow(const std::string& title, int width, int height, bool fullscreen)
    : video_(std::make_unique<SdlVideo>()) {
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
  if (window_ == nullptr) throw Error(std::string("cannot open a window: ") + SDL_GetError());
  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_PRESENTVSYNC);
  if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (renderer_ == nullptr) {
    SDL_DestroyWindow(window_);
    throw Error(std::string("cannot draw in the window: ") + SDL_GetError());
  }
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(renderer_, &info);
  synced_ = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
  maxTexture_ = std::min(info.max_texture_width > 0 ? info.max_texture_width : kMaxSide,
                         info.max_texture_height > 0 ? info.max_texture_height : kMaxSide);
  maxTexture_ = std::min(maxTexture_, kMaxSide);
}

PlayWindow::~PlayWindow() {
  if (texture_ != nullptr) SDL_DestroyTexture(texture_);
  SDL_DestroyRenderer(renderer_);
  SDL_DestroyWindow(window_);
}

void PlayWindow::SetTitle(const std::string& title) { SDL_SetWindowTitle(window_, title.c_str()); }

bool PlayWindow::fullscreen() const {
  return (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
}

void PlayWindow::ToggleFullscreen() {
  SDL_SetWindowFullscreen(window_, fullscreen() ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void PlayWindow::PictureSize(int* width, int* height) const {
  int w = 0, h = 0;
  if ((SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED) == 0 && SDL_GetRendererOutputSize(renderer_, &w, &h) != 0)
    w = h = 0;
  *width = std::clamp(w, 0, maxTexture_);
  *height = std::clamp(h, 0, maxTexture_);
}

void PlayWindow::Show(const std::uint32_t* pixels, int width, int height) {
  if (texture_ == nullptr || width != textureWidth_ || height != textureHeight_) {
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    // RGB888 is SDL's name for 32-bit words laid out 0x00RRGGBB, the module's own.
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, width, height);
    if (texture_ == nullptr) throw Error(std::string("cannot draw in the window: ") + SDL_GetError());
    textureWidth_ = width;
    textureHeight_ = height;
  }
  SDL_UpdateTexture(texture_, nullptr, pixels, width * 4);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
  SDL_RenderPresent(renderer_);
}

}  // namespace kelvane::program
