// Finds and opens the installed font that best fits a font name and point
// size: fontconfig picks the file, SDL_ttf opens it at 96 DPI (12 pt = 16 px).
// Does: the fontconfig match in its documented order, family check, DejaVu
//       Sans as the last resort, one open font per name and size.
// Does not: draw text (text_renderer.h does).
#pragma once

#include <SDL_ttf.h>

#include <map>
#include <memory>
#include <string>
#include <utility>

#include "platform/types.h"

namespace sparkvale::sdl {

struct FontMatch {
  std::string file;    // empty if fontconfig found nothing
  std::string family;  // the family of the matched face
  bool exact = false;  // the family is the one asked for
};

// The best installed match for `name` at `points`, scalable faces preferred.
// Waits for a head start (below) still under way.
FontMatch MatchFont(const std::string& name, Integer points);

// The font library reads its configuration and its caches the first time it
// is asked (about 6 ms, as long as the rest of the start-up after the first
// map of the window). Begin has that done on a thread of its own, while the
// display connection is made; Await, the first match and the destructor wait
// for it. Where no thread can be had, the first match reads them itself.
class FontLookupHeadStart {
 public:
  FontLookupHeadStart() = default;
  ~FontLookupHeadStart() { Await(); }
  FontLookupHeadStart(const FontLookupHeadStart&) = delete;
  FontLookupHeadStart& operator=(const FontLookupHeadStart&) = delete;

  void Begin();
  void Await();
};

struct OpenFont {
  TTF_Font* font = nullptr;
  FontMatch match;
  std::string requestedName;
  Integer points = 0;
};

class FontLibrary {
 public:
  static constexpr int kDotsPerInch = 96;
  static constexpr const char* kLastResort = "DejaVu Sans";

  FontLibrary() = default;
  ~FontLibrary() { CloseAll(); }
  FontLibrary(const FontLibrary&) = delete;
  FontLibrary& operator=(const FontLibrary&) = delete;

  // The open font for this name and size, opened on first request. Reports
  // kFontUnavailable (as `operation`) if no face can be opened. The pointer
  // stays valid until CloseAll.
  const OpenFont& Open(const std::string& name, Integer points, const char* operation);
  void CloseAll();

 private:
  std::map<std::pair<std::string, Integer>, std::unique_ptr<OpenFont>> fonts_;
};

}  // namespace sparkvale::sdl
