// Build-time tool: writes the icon drawn in code (icon/window_icon.h),
// anti-aliased, as an RGBA PNG file, for the installed hicolor theme images.
// Usage: sparkvale_icon_png SIZE FILE   (SIZE from 16 to 256)
#include <cstdio>
#include <exception>
#include <fstream>
#include <string>
#include <vector>

#include "icon/window_icon.h"
#include "packaging/png_writer.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: sparkvale_icon_png SIZE FILE\n");
    return 2;
  }
  try {
    const sparkvale::SmoothIconImage image = sparkvale::DrawSmoothIcon(std::stoi(argv[1]));
    std::vector<sparkvale::packaging::PngColour> pixels;
    pixels.reserve(image.pixels.size());
    for (const sparkvale::IconPixel& p : image.pixels) pixels.push_back({p.red, p.green, p.blue, p.alpha});
    const std::vector<std::uint8_t> png = sparkvale::packaging::EncodeRgbaPng(image.size, image.size, pixels);
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    out.close();
    if (!out) {
      std::fprintf(stderr, "sparkvale_icon_png: cannot write %s\n", argv[2]);
      return 1;
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "sparkvale_icon_png: %s\n", error.what());
    return 1;
  }
  return 0;
}
