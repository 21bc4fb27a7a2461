// Draws through the installed toolkit and checks what landed; exits 0 when
// every pixel is as drawn.
#include <cstdint>
#include <cstdio>

#include "raster/raster.h"

int main() {
  std::uint32_t pixels[16 * 8] = {};
  const kelvane::Surface surface{pixels, 16, 8, 16};
  kelvane::FillSurface(&surface, 0x00000000);
  kelvane::DrawLine(0, 0, 4, 0, 0x00FF0000, 0x000000FF, &surface);  // colour of the end first
  kelvane::DrawDigits("7", 8, 1, 1, 0x00FFFFFF, &surface);
  const bool ok = pixels[0] == 0xFF0000FF && pixels[2] == 0xFF7F007F && pixels[4] == 0xFFFF0000 &&
                  pixels[16 + 8] == 0x00FFFFFF && pixels[16 * 5 + 9] == 0x00FFFFFF &&
                  pixels[16 * 7 + 15] == 0xFF000000;
  std::puts(ok ? "consumer: drawn as expected" : "consumer: wrong pixels");
  return ok ? 0 : 1;
}
