// Lines of text as panels to lay over a picture, through SDL_ttf with a
// font that fontconfig finds (DejaVu Sans Mono, of fonts-dejavu-core, whose
// even letters keep the key help in columns): white on a translucent dark
// box, at a size that suits the window.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <map>
#include <string>
#include <vector>

namespace kelvane::program {

class ScreenText {
 public:
  // Without a font, or without SDL_ttf, panels are null, said once.
  ScreenText();
  ~ScreenText();
  ScreenText(const ScreenText&) = delete;
  ScreenText& operator=(const ScreenText&) = delete;

  // The panel of lines for a window `height` pixels high, ARGB, owned
  // here: the same lines give the same surface until they change.
  SDL_Surface* Panel(const std::vector<std::string>& lines, int height, int slot);

 private:
  TTF_Font* Font(int points);

  bool ttf_ = false;
  std::string path_;
  std::map<int, TTF_Font*> fonts_;  // by point size
  struct Cached {
    std::vector<std::string> lines;
    int height = 0;
    SDL_Surface* surface = nullptr;
  };
  std::map<int, Cached> panels_;  // by slot: one for each place on the screen
};

}  // namespace kelvane::program
