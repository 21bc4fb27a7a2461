/*
 * Opens an SDL window and shows pictures of 32-bit pixels in it, with text panels laid on top. The
 * constructor picks one of two ways to draw for the window's whole life: a renderer with a
 * streaming texture or, where the processor would do the rendering, the window's own surface,
 * which a null renderer_ marks. A caller asks PictureSize, draws that many pixels and passes them
 * to Show, which takes the matching path.
 */
#include "play/play_window.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/error.h"
#include "common/limits.h"
#include "screen_text.h"

namespace kelvane::program {
namespace {

// Drivers that draw where nobody sees it; SDL takes them when there is no display.
bool DrawsOffScreen() {
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  // A driver the user asked for by name is accepted, even 'dummy'; only one SDL fell back to
  // counts as no display.
  if (driver == nullptr || (asked != nullptr && *asked != '\0')) return false;
  return std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0;
}

// Whether the renderer is OpenGL drawn by the processor: it then costs
// several times what the window's own surface does.
bool DrawnByProcessor(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0 || info.name == nullptr) return false;
  if (std::strcmp(info.name, "software") == 0) return true;
  if (std::strncmp(info.name, "opengl", 6) != 0) return false;
  using GetString = const unsigned char* (*)(unsigned);
  constexpr unsigned kGlRenderer = 0x1F01;
  const auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  // glGetString answers for the context current on this thread, so the check belongs right after
  // the renderer is made; no answer counts as not drawn by the processor.
  const unsigned char* name = get != nullptr ? get(kGlRenderer) : nullptr;
  if (name == nullptr) return false;
  const char* text = reinterpret_cast<const char*>(name);
  return std::strstr(text, "llvmpipe") != nullptr || std::strstr(text, "softpipe") != nullptr ||
         std::strstr(text, "Software Rasterizer") != nullptr;
}

// Where each panel of the overlay goes in a window of width x height.
struct Placed {
  SDL_Surface* panel;
  SDL_Rect at;
};

// Later panels are drawn over earlier ones, and a null panel is left out.
std::vector<Placed> PlacePanels(ScreenText& text, const Overlay& overlay, int width, int height) {
  std::vector<Placed> placed;
  // Scales with the window, 1080 / 60 = 18 pixels, but never drops under 4.
  const int margin = std::max(4, height / 60);
  if (SDL_Surface* info = text.Panel(overlay.info, height, 0))
    placed.push_back({info, {margin, margin, info->w, info->h}});
  if (SDL_Surface* help = text.Panel(overlay.help, height, 1))
    placed.push_back({help, {(width - help->w) / 2, (height - help->h) / 2, help->w, help->h}});
  std::vector<std::string> status;
  if (!overlay.status.empty()) status.push_back(overlay.status);
  if (SDL_Surface* line = text.Panel(status, height, 2))
    placed.push_back({line, {margin, height - margin - line->h, line->w, line->h}});
  return placed;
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
      // A constructor that throws runs no destructor, so the hold on the video taken above is
      // given back here.
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      throw Error(kNoDisplay);
    }
  }
  ~SdlVideo() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
  SdlVideo(const SdlVideo&) = delete;
  SdlVideo& operator=(const SdlVideo&) = delete;
};

// SDL counts the holds on its video, so a Display and a PlayWindow can overlap and the video goes
// down with the last.
Display::Display() : video_(std::make_unique<SdlVideo>()) {}

Display::~Display() = default;

PlayWindow::PlayWindow(const std::string& title, int width, int height, bool fullscreen)
    : video_(std::make_unique<SdlVideo>()) {
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
  if (window_ == nullptr) throw Error(std::string("cannot open a window: ") + SDL_GetError());
  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_PRESENTVSYNC);
  if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (renderer_ == nullptr) {
    // window_ is a plain pointer and the destructor does not run after a throw, so it is destroyed
    // by hand; video_ releases itself.
    SDL_DestroyWindow(window_);
    throw Error(std::string("cannot draw in the window: ") + SDL_GetError());
  }
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(renderer_, &info);
  // Read back from the renderer that was made, since the request may not have been granted.
  synced_ = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
  maxTexture_ = std::min(info.max_texture_width > 0 ? info.max_texture_width : kMaxSide,
                         info.max_texture_height > 0 ? info.max_texture_height : kMaxSide);
  maxTexture_ = std::min(maxTexture_, kMaxSide);
  // True also for the software renderer made as a fallback above. The renderer has to go first, as
  // SDL does not allow a window's surface beside one.
  if (DrawnByProcessor(renderer_)) {
    SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
    synced_ = false;
    maxTexture_ = kMaxSide;
    // The display's own surface (shared memory on X11), not a texture of
    // the same renderer behind it.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_GetWindowSurface(window_) == nullptr) {
      SDL_DestroyWindow(window_);
      throw Error(std::string("cannot draw in the window: ") + SDL_GetError());
    }
  }
  text_ = std::make_unique<ScreenText>();
}

// Order matters: the texture belongs to the renderer and the renderer to the window, and video_ is
// released only after this body has run.
PlayWindow::~PlayWindow() {
  text_.reset();
  if (texture_ != nullptr) SDL_DestroyTexture(texture_);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  SDL_DestroyWindow(window_);
}

double PlayWindow::refreshRate() const {
  SDL_DisplayMode mode{};
  const int display = SDL_GetWindowDisplayIndex(window_);
  if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0 || mode.refresh_rate <= 0) return 60.0;
  return mode.refresh_rate;
}

void PlayWindow::SetTitle(const std::string& title) { SDL_SetWindowTitle(window_, title.c_str()); }

bool PlayWindow::fullscreen() const {
  // The flag holds more than one bit, one of them shared with plain fullscreen, so all of them
  // must match.
  return (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
}

void PlayWindow::ToggleFullscreen() {
  SDL_SetWindowFullscreen(window_, fullscreen() ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

// Gives pixels, which on a high-density display can outnumber the window's own units. 0 x 0 means
// there is nothing to draw on, as when minimised. Each side is capped at maxTexture_, so that a
// texture can hold the picture.
void PlayWindow::PictureSize(int* width, int* height) const {
  int w = 0, h = 0;
  if ((SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED) != 0)
    w = h = 0;
  else if (renderer_ == nullptr)
    SDL_GetWindowSizeInPixels(window_, &w, &h);
  else if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0)
    w = h = 0;
  *width = std::clamp(w, 0, maxTexture_);
  *height = std::clamp(h, 0, maxTexture_);
}

void PlayWindow::Show(const std::uint32_t* pixels, int width, int height, const Overlay& overlay) {
  if (renderer_ == nullptr)
    ShowOnSurface(pixels, width, height, overlay);
  else
    ShowRendered(pixels, width, height, overlay);
}

void PlayWindow::ShowOnSurface(const std::uint32_t* pixels, int width, int height, const Overlay& overlay) {
  // The surface follows the window's size; a picture drawn just before a
  // resize is laid on its corner, and the next one fits.
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr) throw Error(std::string("cannot draw in the window: ") + SDL_GetError());
  // Wraps the caller's pixels without a copy, a row being width * 4 bytes (640 pixels, 2560
  // bytes). The surface is only read from, hence the const_cast, and freeing it leaves the pixels
  // alone.
  SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(pixels), width, height, 32,
                                                           width * 4, SDL_PIXELFORMAT_RGB888);
  if (picture == nullptr) throw Error(std::string("cannot draw in the window: ") + SDL_GetError());
  SDL_SetSurfaceBlendMode(picture, SDL_BLENDMODE_NONE);
  // A picture of another size may leave part of the surface uncovered, which would keep showing
  // old content.
  if (surface->w != width || surface->h != height) SDL_FillRect(surface, nullptr, 0);
  SDL_BlitSurface(picture, nullptr, surface, nullptr);
  SDL_FreeSurface(picture);
  for (Placed& placed : PlacePanels(*text_, overlay, surface->w, surface->h))
    SDL_BlitSurface(placed.panel, nullptr, surface, &placed.at);
  SDL_UpdateWindowSurface(window_);
}

void PlayWindow::ShowRendered(const std::uint32_t* pixels, int width, int height, const Overlay& overlay) {
  // The texture is kept from picture to picture and remade only when the size changes or a failed
  // attempt left it null.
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
  // Stretched over the whole output, so a picture drawn just before a resize, or capped by
  // maxTexture_, still fills the window.
  SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
  int outWidth = width, outHeight = height;
  SDL_GetRendererOutputSize(renderer_, &outWidth, &outHeight);
  for (Placed& placed : PlacePanels(*text_, overlay, outWidth, outHeight)) {
    // Few and small: made afresh each time is cheap beside the picture.
    SDL_Texture* panel = SDL_CreateTextureFromSurface(renderer_, placed.panel);
    if (panel == nullptr) continue;
    SDL_SetTextureBlendMode(panel, SDL_BLENDMODE_BLEND);
    SDL_RenderCopy(renderer_, panel, nullptr, &placed.at);
    SDL_DestroyTexture(panel);
  }
  // Waits for the display when synced_ is true, which paces the loop that calls Show.
  SDL_RenderPresent(renderer_);
}

}  // namespace kelvane::program
