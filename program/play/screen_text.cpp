/*
 * Turns lines of text into ARGB surfaces and keeps the latest one for each slot. The constructor
 * settles a font path first and starts SDL_ttf only if there is one. Panel then compares its
 * arguments with what the slot holds, and only on a difference draws anew, with a font that Font
 * opens once per size. Surfaces and fonts live until the destructor, except that a change in a
 * slot frees its old surface.
 */
#include "screen_text.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "common/diagnostics.h"

namespace kelvane::program {
namespace {

// Where Debian's fonts-dejavu-core puts it, should fontconfig find nothing.
constexpr const char* kKnownFont = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

// Fontconfig answers with its nearest match, so the result may be another font than the one named.
// An empty string means that no file was found at all.
std::string FindFont() {
  std::string found;
  if (FcInit() == FcTrue) {
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("DejaVu Sans Mono:style=Book"));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
      FcChar8* file = nullptr;
      if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file != nullptr)
        found = reinterpret_cast<const char*>(file);
      FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
  }
  std::error_code error;
  // The match may name a file that is gone, hence the check on disk; passing error makes a failed
  // check count as false instead of throwing.
  if (found.empty() || !std::filesystem::is_regular_file(found, error)) found = kKnownFont;
  return std::filesystem::is_regular_file(found, error) ? found : "";
}

}  // namespace

ScreenText::ScreenText() : path_(FindFont()) {
  if (path_.empty()) {
    std::fprintf(UserMessages(), "kelvane: no font for the text over the picture (fonts-dejavu-core has one)\n");
    return;
  }
  ttf_ = TTF_Init() == 0;
  if (!ttf_) std::fprintf(UserMessages(), "kelvane: no text over the picture: %s\n", TTF_GetError());
}

ScreenText::~ScreenText() {
  for (auto& [slot, cached] : panels_) SDL_FreeSurface(cached.surface);
  // Fonts must be closed while SDL_ttf is still running, so this comes before TTF_Quit.
  for (auto& [points, font] : fonts_) TTF_CloseFont(font);
  if (ttf_) TTF_Quit();
}

TTF_Font* ScreenText::Font(int points) {
  auto found = fonts_.find(points);
  if (found != fonts_.end()) return found->second;
  TTF_Font* font = TTF_OpenFont(path_.c_str(), points);
  // A failed open is stored as null too, so a bad size is not tried again on every call.
  fonts_[points] = font;
  return font;
}

SDL_Surface* ScreenText::Panel(const std::vector<std::string>& lines, int height, int slot) {
  Cached& cached = panels_[slot];
  if (cached.surface != nullptr && cached.lines == lines && cached.height == height) return cached.surface;
  // A pointer returned earlier for this slot is invalid from here on, so callers should ask again
  // rather than keep it.
  SDL_FreeSurface(cached.surface);
  // Resetting the surface to null keeps the early returns below from leaving a freed pointer in
  // the slot.
  cached = {lines, height, nullptr};
  if (!ttf_ || lines.empty()) return nullptr;
  // About forty lines to the window's height, readable on a small one.
  TTF_Font* font = Font(std::clamp(height / 40, 11, 40));
  if (font == nullptr) return nullptr;
  const SDL_Color white{255, 255, 255, 255};
  std::vector<SDL_Surface*> rendered;
  int width = 0, total = 0;
  const int lineHeight = TTF_FontLineSkip(font), pad = lineHeight / 2;
  for (const std::string& line : lines) {
    // An empty line gets no surface but still takes up lineHeight, so blank lines work as spacing.
    SDL_Surface* text = line.empty() ? nullptr : TTF_RenderUTF8_Blended(font, line.c_str(), white);
    rendered.push_back(text);
    if (text != nullptr) width = std::max(width, text->w);
    total += lineHeight;
  }
  cached.surface = SDL_CreateRGBSurfaceWithFormat(0, width + 2 * pad, total + 2 * pad, 32, SDL_PIXELFORMAT_ARGB8888);
  if (cached.surface != nullptr) {
    SDL_FillRect(cached.surface, nullptr, SDL_MapRGBA(cached.surface->format, 0, 0, 0, 176));
    int y = pad;
    for (SDL_Surface* text : rendered) {
      if (text != nullptr) {
        SDL_SetSurfaceBlendMode(text, SDL_BLENDMODE_BLEND);
        SDL_Rect at{pad, y, text->w, text->h};
        SDL_BlitSurface(text, nullptr, cached.surface, &at);
      }
      y += lineHeight;
    }
    SDL_SetSurfaceBlendMode(cached.surface, SDL_BLENDMODE_BLEND);
  }
  // Runs even when the panel could not be created, as the rendered lines are owned here alone.
  for (SDL_Surface* text : rendered) SDL_FreeSurface(text);
  return cached.surface;
}

}  // namespace kelvane::program
