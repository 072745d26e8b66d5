// Font matching and opening; see font_lookup.h.
#include "platform/sdl/font_lookup.h"

#include <fontconfig/fontconfig.h>
#include <strings.h>

#include <mutex>

#include "platform/errors.h"
#include "platform/threads.h"

namespace sparkvale::sdl {

namespace {

// The head start's thread; whoever began it joins it.
std::mutex headStartLock;
Thread headStart;

void AwaitHeadStart() {
  const std::lock_guard<std::mutex> hold(headStartLock);
  headStart.Join();
}

}  // namespace

void FontLookupHeadStart::Begin() {
  const std::lock_guard<std::mutex> hold(headStartLock);
  if (headStart.Joinable()) return;
  // No thread to be had: the first match reads the configuration.
  headStart.Start([] { FcInit(); }, kThreadStackBytes);
}

void FontLookupHeadStart::Await() { AwaitHeadStart(); }

FontMatch MatchFont(const std::string& name, Integer points) {
  AwaitHeadStart();
  FontMatch found;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(name.c_str()));
  if (pattern == nullptr) return found;
  FcPatternAddDouble(pattern, FC_SIZE, points);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  // Substitutions first, then defaults: the match is wrong in any other order.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult outcome = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &outcome);
  FcPatternDestroy(pattern);
  if (match == nullptr) return found;

  FcChar8* file = nullptr;
  if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
    found.file = reinterpret_cast<const char*>(file);  // copied: it lives in `match`
  }
  // A face may carry several family names (localised ones); any of them
  // being the one asked for makes it the real font rather than a stand-in.
  FcChar8* family = nullptr;
  for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &family) == FcResultMatch; ++i) {
    if (i == 0) found.family = reinterpret_cast<const char*>(family);
    if (strcasecmp(reinterpret_cast<const char*>(family), name.c_str()) == 0) found.exact = true;
  }
  FcPatternDestroy(match);
  return found;
}

const OpenFont& FontLibrary::Open(const std::string& name, Integer points, const char* operation) {
  const auto key = std::make_pair(name, points);
  if (const auto it = fonts_.find(key); it != fonts_.end()) return *it->second;
  if (points <= 0) {
    RaiseDisplayFailure(operation, result::kFontUnavailable, "font size " + std::to_string(points) + " pt");
  }

  auto opened = std::make_unique<OpenFont>();
  opened->requestedName = name;
  opened->points = points;
  std::string tried;
  for (const std::string& candidate : {name, std::string(kLastResort)}) {
    FontMatch match = MatchFont(candidate, points);
    if (match.file.empty()) {
      tried += (tried.empty() ? "" : "; ") + candidate + ": no match";
      continue;
    }
    TTF_Font* font = TTF_OpenFontDPI(match.file.c_str(), points, kDotsPerInch, kDotsPerInch);
    if (font != nullptr) {
      opened->font = font;
      opened->match = std::move(match);
      break;
    }
    tried += (tried.empty() ? "" : "; ") + candidate + ": " + match.file + ": " + TTF_GetError();
  }
  if (opened->font == nullptr) {
    RaiseDisplayFailure(
        operation, result::kFontUnavailable,
        "no font can be opened for \"" + name + "\" at " + std::to_string(points) + " pt (" + tried + ")");
  }
  return *fonts_.emplace(key, std::move(opened)).first->second;
}

void FontLibrary::CloseAll() {
  for (auto& [key, font] : fonts_) TTF_CloseFont(font->font);
  fonts_.clear();
}

}  // namespace sparkvale::sdl
