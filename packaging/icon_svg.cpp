// Build-time tool: writes the icon drawn in code (icon/window_icon.h)
// as a scalable SVG image for the hicolor theme. The same shapes in the same
// order: the discs are circles, and each star's side, sqrt|x| + sqrt|y| = r,
// is exactly a quadratic Bezier curve from one point to the next with its
// control point at the centre.
// Usage: sparkvale_icon_svg FILE
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "icon/window_icon.h"

namespace {

using sparkvale::kIconPalette;

std::string Colour(std::uint8_t index) {
  const auto& c = kIconPalette[index];
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", c.red, c.green, c.blue);
  return text;
}

// A star whose points lie `reach` from the centre, in the icon's units
// (-1 to 1 across): sqrt|x| + sqrt|y| <= sqrt(reach).
std::string Star(double reach, std::uint8_t colour) {
  std::ostringstream path;
  path << "  <path fill=\"" << Colour(colour) << "\" d=\"M " << reach << " 0 Q 0 0 0 " << reach << " Q 0 0 " << -reach
       << " 0 Q 0 0 0 " << -reach << " Q 0 0 " << reach << " 0 Z\"/>\n";
  return path.str();
}

std::string Disc(double radius, std::uint8_t colour) {
  std::ostringstream circle;
  circle << "  <circle fill=\"" << Colour(colour) << "\" cx=\"0\" cy=\"0\" r=\"" << radius << "\"/>\n";
  return circle.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: sparkvale_icon_svg FILE\n");
    return 2;
  }
  namespace icon = sparkvale;
  std::ofstream out(argv[1], std::ios::trunc);
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"-1 -1 2 2\">\n"
      << "  <title>Sparkvale</title>\n"
      << Disc(icon::kIconDiscRadius, icon::kIconNavy) << Star(1.0, icon::kIconOlive)
      << Star(icon::kIconInnerStar * icon::kIconInnerStar, icon::kIconYellow)
      << Disc(icon::kIconCoreRadius, icon::kIconWhite) << "</svg>\n";
  out.close();
  if (!out) {
    std::fprintf(stderr, "sparkvale_icon_svg: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
