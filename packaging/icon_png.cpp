// Build-time tool: writes the icon drawn in code (icon/window_icon.h)
// as a PNG file, its palette's first colour transparent, for the installed
// hicolor theme images.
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
    const sparkvale::IconImage image = sparkvale::DrawIconAtSize(std::stoi(argv[1]));
    std::vector<sparkvale::packaging::PngColour> palette;
    for (std::size_t i = 0; i < sparkvale::kIconPalette.size(); ++i) {
      const auto& c = sparkvale::kIconPalette[i];
      const auto alpha = static_cast<std::uint8_t>(i == sparkvale::kIconTransparent ? 0 : 255);
      palette.push_back({c.red, c.green, c.blue, alpha});
    }
    const std::vector<std::uint8_t> png =
        sparkvale::packaging::EncodePalettePng(image.size, image.size, palette, image.indices);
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
