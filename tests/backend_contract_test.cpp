// What every backend of the display interface must do, as one table of
// behaviours run against the simulated backend and the SDL one (on SDL's
// off-screen video driver, which the test program selects). A call one
// backend refuses and the other accepts fails here.
#include <SDL.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/records.h"
#include "platform/runtime.h"
#include "platform/sdl/sdl_runtime.h"
#include "platform/sdl/surface.h"
#include "platform/sim/sim_runtime.h"
#include "platform/sim/sim_surface.h"
#include "support/caught_failure.h"
#include "support/display_setup.h"

namespace sparkvale {
namespace {

// The literals in the blit rows follow from this size: 640 - 7 = 633 and 480 - 5 = 475 are the
// last position where a whole copy fits on the screen. Change either constant and those rows must
// change too.
constexpr Long kWorkWidth = 7;
constexpr Long kWorkHeight = 5;

// A runtime needs a form to load. With empty handlers, whatever event it raises draws nothing, so
// the surfaces hold only what a check itself has put there.
class NoHandlers : public FormEvents {
 public:
  void OnLoad() override {}
  void OnClick() override {}
  void OnPaint() override {}
  void OnCloseRequest() override {}
};

// The few things a test needs that the interface does not offer.
class Backend {
 public:
  virtual ~Backend() = default;
  virtual Runtime& runtime() = 0;
  // Reads the stored pixel without going through the interface, so a check can look at a surface
  // without locking it, even while a lock is held. The caller keeps x and y inside the surface.
  virtual std::uint16_t Pixel(DirectDrawSurface7& surface, Long x, Long y) = 0;
  // Both go through the backend's message pump.
  virtual void LoseFullScreen() = 0;
  // Gives back the full screen only. The surfaces stay lost until RestoreAllSurfaces is called on
  // the display.
  virtual void RegainFullScreen() = 0;
  // When false, DrawText must still be accepted or refused by the same rules, but it changes no
  // pixel. The text checks choose what they expect by this.
  virtual bool DrawsGlyphs() const = 0;
};

class SimBackend : public Backend {
 public:
  Runtime& runtime() override { return sim_; }
  std::uint16_t Pixel(DirectDrawSurface7& surface, Long x, Long y) override {
    // The cast is to a reference, so a surface of the other backend throws std::bad_cast and fails
    // the test instead of being read as the wrong type.
    return dynamic_cast<sim::SimSurface&>(surface).Pixels().At(x, y);
  }
  void LoseFullScreen() override { PumpWith(sim::Event::LoseFullScreen); }
  void RegainFullScreen() override { PumpWith(sim::Event::RegainFullScreen); }
  bool DrawsGlyphs() const override { return false; }

 private:
  void PumpWith(sim::Event event) {
    // The event is set for the pump that the next line runs: after three pumps it is booked for
    // the fourth. It has therefore been delivered by the time this returns.
    sim_.OnPump(sim_.PumpCount() + 1, {event});
    sim_.PumpMessages();
  }
  sim::SimRuntime sim_;
};

class SdlBackend : public Backend {
 public:
  Runtime& runtime() override { return sdl_; }
  std::uint16_t Pixel(DirectDrawSurface7& surface, Long x, Long y) override {
    return dynamic_cast<sdl::SdlSurface&>(surface).Pixels().At(x, y);
  }
  void LoseFullScreen() override { PumpWith(SDL_WINDOWEVENT_FOCUS_LOST); }
  void RegainFullScreen() override { PumpWith(SDL_WINDOWEVENT_FOCUS_GAINED); }
  bool DrawsGlyphs() const override { return true; }

 private:
  void PumpWith(SDL_WindowEventID id) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    // SDL window events name their window by id, and the event queue is shared by the whole
    // process, so the id ties the event to this runtime's window.
    event.window.windowID = static_cast<Uint32>(sdl_.WindowHandle());
    event.window.event = static_cast<Uint8>(id);
    // SDL_PushEvent returns 1 when the event was queued, 0 when a filter dropped it and a negative
    // number on error, so comparing with 1 catches both failures. The assertion leaves only this
    // function; the check that called it goes on.
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    sdl_.PumpMessages();
  }
  sdl::SdlRuntime sdl_;
};

// Declared ahead because the constructors of Rig and Stranger call it, while its definition needs
// both backend classes.
std::unique_ptr<Backend> MakeBackend(const std::string& name);

// The state every case starts from: full screen at 640 x 480 with the flip
// chain and a 7 x 5 off-screen surface.
struct Rig {
  // The order of the calls is part of the contract: a display mode is refused without the
  // exclusive level, and a flip chain is refused without a mode. A failure thrown in here reaches
  // the test body, and GoogleTest reports it as that test's failure.
  explicit Rig(const std::string& backendName) : name(backendName), backend(MakeBackend(backendName)) {
    Runtime& runtime = backend->runtime();
    runtime.Load(form);
    display = runtime.NewDirectX7()->DirectDrawCreate("");
    runtime.Show();
    display->SetCooperativeLevel(runtime.WindowHandle(), kFullScreenExclusive);
    display->SetDisplayMode(640, 480, 16, 0, DDSDM_DEFAULT);

    DDSURFACEDESC2 chain = FlipChainDescription();
    primary = display->CreateSurface(chain);
    // The back buffer is not created on its own but fetched from the chain. The pointer stays good
    // across flips: after one, it names whichever buffer is then at the back.
    back = primary->GetAttachedSurface(BackBufferCaps());
    DDSURFACEDESC2 plain = OffScreenDescription(kWorkWidth, kWorkHeight);
    work = display->CreateSurface(plain);
  }

  // Fills `area` of `surface` with `value(x, y)` through the interface.
  void Paint(DirectDrawSurface7& surface, const RECT& area, const std::function<Long(Long, Long)>& value) {
    DDSURFACEDESC2 desc;
    surface.Lock(area, desc, DDLOCK_WAIT, 0);
    // Right and Bottom are exclusive, and x and y are positions on the surface, not offsets into
    // the area. For kInner the loops write x 1 to 5 and y 1 to 3, 15 pixels in all.
    for (Long y = area.Top; y < area.Bottom; ++y) {
      for (Long x = area.Left; x < area.Right; ++x) surface.SetLockedPixel(x, y, value(x, y));
    }
    surface.Unlock(area);
  }
  // Gives each of the 35 pixels of the work surface its own value, from 0x1000 to 0x1046, so a
  // shifted copy shows. On the full screen values repeat, as (16, 0) and (0, 1) both give 0x1010,
  // but the largest is 0x306F, which still fits 16 bits. No value equals the fills 0x0001 and
  // kGreen.
  static Long Pattern(Long x, Long y) { return 0x1000 + y * 16 + x; }

  std::string name;
  // Members are destroyed in reverse order, so the surfaces and the display go before the backend,
  // and the form loaded into the runtime outlives it. Keep this order when adding members.
  NoHandlers form;
  std::unique_ptr<Backend> backend;
  std::shared_ptr<DirectDraw7> display;
  std::shared_ptr<DirectDrawSurface7> primary;
  std::shared_ptr<DirectDrawSurface7> back;
  std::shared_ptr<DirectDrawSurface7> work;
};

// Passes only if the call fails with exactly this code; a code of kOk from FailureOf means the
// call went through. Neither branch stops the test, so a loop over several cases reports each one
// that is wrong.
void ExpectFailure(Long code, const std::string& what, const std::function<void()>& call) {
  const CaughtFailure failure = FailureOf(call);
  if (failure.code == result::kOk) {
    ADD_FAILURE() << what << ": no failure reported, expected " << ResultName(code);
  } else {
    EXPECT_EQ(failure.code, code) << what << ": " << failure.text;
  }
}

// The fields are left, top, right and bottom. This leaves a border one pixel wide on the 7 x 5
// surface (columns 0 and 6, rows 0 and 4), where a stray write can be seen.
const RECT kInner{1, 1, 6, 4};
const RECT kWholeWork{0, 0, kWorkWidth, kWorkHeight};
const RECT kWholeScreen{0, 0, 640, 480};
// Pixels have 16 bits: five red, six green, five blue. Each constant has all the bits of its
// colour set and no others, so ComposeColour(255, 0, 0) is expected to arrive as 0xF800.
constexpr std::uint16_t kGreen = 0x07E0;
constexpr std::uint16_t kRed = 0xF800;

std::string OtherBackendThan(const std::string& name) { return name == "Sim" ? "Sdl" : "Sim"; }

// An off-screen surface of a display that is not the rig's, on a backend of
// its own.
struct Stranger {
  // No Show, cooperative level or display mode here: an off-screen surface must be available
  // without them, unlike a flip chain.
  explicit Stranger(const std::string& backendName) : backend(MakeBackend(backendName)) {
    Runtime& runtime = backend->runtime();
    runtime.Load(form);
    display = runtime.NewDirectX7()->DirectDrawCreate("");
    DDSURFACEDESC2 plain = OffScreenDescription(kWorkWidth, kWorkHeight);
    surface = display->CreateSurface(plain);
  }
  NoHandlers form;
  std::unique_ptr<Backend> backend;
  std::shared_ptr<DirectDraw7> display;
  std::shared_ptr<DirectDrawSurface7> surface;
};

// The name becomes part of the GoogleTest name, so it must be unique in the table and made of
// letters and digits. The check gets a Rig of its own and may leave it in any state.
struct Behaviour {
  const char* name;
  std::function<void(Rig&)> check;
};

// Built once, on the first call, and the same table from then on. A Case holds an index into it,
// so that index means the same row when the tests are listed, named and run.
const std::vector<Behaviour>& Behaviours() {
  static const std::vector<Behaviour> table = {
      {"WritesInsideTheLockedAreaLand",
       [](Rig& s) {
         // The fill with 0x0001 comes first so that a pixel written outside the lock shows up as a
         // changed value in the border.
         s.Paint(*s.work, kWholeWork, [](Long, Long) { return 0x0001; });
         s.Paint(*s.work, kInner, Rig::Pattern);
         for (Long y = 0; y < kWorkHeight; ++y) {
           for (Long x = 0; x < kWorkWidth; ++x) {
             const bool inside = x >= 1 && x < 6 && y >= 1 && y < 4;
             EXPECT_EQ(s.backend->Pixel(*s.work, x, y), inside ? Rig::Pattern(x, y) : 0x0001) << x << "," << y;
           }
         }
       }},
      {"WritesOutsideTheLockedAreaAreRefused",
       [](Rig& s) {
         s.Paint(*s.work, kWholeWork, [](Long, Long) { return 0x0001; });
         DDSURFACEDESC2 desc;
         s.work->Lock(kInner, desc, DDLOCK_WAIT, 0);
         struct Point {
           Long x, y;
         };
         // The first four points lie just outside one edge of kInner but still on the surface; (6,
         // 1) and (1, 4) are refused because right and bottom are exclusive. The last two are off
         // the surface altogether.
         for (const Point p : {Point{0, 1}, Point{6, 1}, Point{1, 0}, Point{1, 4}, Point{-1, 2}, Point{7, 2}}) {
           ExpectFailure(result::kInvalidRect, "write at " + std::to_string(p.x) + "," + std::to_string(p.y),
                         [&] { s.work->SetLockedPixel(p.x, p.y, 0xFFFF); });
           // Columns -1 and 7 have no pixel to read back. The rows need no such test, as each y in
           // the list is between 0 and 4.
           if (p.x >= 0 && p.x < kWorkWidth) {
             EXPECT_EQ(s.backend->Pixel(*s.work, p.x, p.y), 0x0001);
           }
         }
         // This also shows that the refused writes left the lock in place, since an unlock without
         // a lock would fail.
         s.work->Unlock(kInner);
       }},
      {"WritesWhileUnlockedAreRefused",
       [](Rig& s) {
         ExpectFailure(result::kNotLocked, "write before any lock", [&] { s.work->SetLockedPixel(2, 2, 1); });
         s.Paint(*s.work, kInner, Rig::Pattern);
         ExpectFailure(result::kNotLocked, "write after unlock", [&] { s.work->SetLockedPixel(2, 2, 1); });
         EXPECT_EQ(s.backend->Pixel(*s.work, 2, 2), Rig::Pattern(2, 2));
       }},
      {"LockAndUnlockPairUp",
       [](Rig& s) {
         DDSURFACEDESC2 desc;
         // The benchmark's handler relies on this refusal where its lock failed.
         ExpectFailure(result::kNotLocked, "unlock before any lock", [&] { s.work->Unlock(kInner); });
         s.work->Lock(kInner, desc, DDLOCK_WAIT, 0);
         ExpectFailure(result::kAlreadyLocked, "second lock", [&] { s.work->Lock(kInner, desc, DDLOCK_WAIT, 0); });
         // Goes through because the refused second lock did not end the first one.
         s.work->Unlock(kInner);
         ExpectFailure(result::kNotLocked, "second unlock", [&] { s.work->Unlock(kInner); });
         // One column wider than the surface. The surface is unlocked at this point, so the
         // refusal can only be about the rectangle.
         const RECT wider{0, 0, 8, 5};
         ExpectFailure(result::kInvalidRect, "lock wider than the surface",
                       [&] { s.work->Lock(wider, desc, DDLOCK_WAIT, 0); });
       }},
      {"BlitThatFitsCopiesTheArea",
       [](Rig& s) {
         s.Paint(*s.work, kWholeWork, Rig::Pattern);
         // The tightest fit: 633 + 7 = 640 and 475 + 5 = 480, so the copy ends exactly at the
         // bottom right corner. Reading its four corners catches a copy that is shifted or cut
         // short.
         EXPECT_EQ(s.back->BltFast(633, 475, *s.work, kWholeWork, DDBLTFAST_WAIT), DD_OK);
         EXPECT_EQ(s.backend->Pixel(*s.back, 633, 475), Rig::Pattern(0, 0));
         EXPECT_EQ(s.backend->Pixel(*s.back, 639, 475), Rig::Pattern(6, 0));
         EXPECT_EQ(s.backend->Pixel(*s.back, 633, 479), Rig::Pattern(0, 4));
         EXPECT_EQ(s.backend->Pixel(*s.back, 639, 479), Rig::Pattern(6, 4));
       }},
      {"BlitThatDoesNotFitIsRefused",
       [](Rig& s) {
         struct Copy {
           const char* what;
           Long x, y;
           RECT from;
         };
         // Each row breaks one bound and keeps the rest. The destination at 634 would end at 641
         // and the one at 476 would end at 481. BltFast must refuse these, not clip them.
         const Copy copies[] = {
             {"source wider than the surface", 0, 0, RECT{0, 0, 8, 5}},
             {"source taller than the surface", 0, 0, RECT{0, 0, 7, 6}},
             {"source starting left of it", 0, 0, RECT{-1, 0, 3, 3}},
             {"destination past the right edge", 634, 0, kWholeWork},
             {"destination past the bottom", 0, 476, kWholeWork},
             {"destination above the top", 0, -1, kWholeWork},
         };
         for (const Copy& c : copies) {
           ExpectFailure(result::kInvalidRect, c.what,
                         [&] { s.back->BltFast(c.x, c.y, *s.work, c.from, DDBLTFAST_WAIT); });
         }
       }},
      {"FlipShowsWhatWasDrawnToTheBack",
       [](Rig& s) {
         // The two buffers start out different, so the check can tell an exchange from a copy:
         // after the flip the front has the pattern and the back has the old green.
         s.Paint(*s.primary, kWholeScreen, [](Long, Long) { return kGreen; });
         s.Paint(*s.back, kWholeScreen, Rig::Pattern);
         s.primary->Flip(nullptr, DDFLIP_WAIT);
         // Only Left and Top are given and used; the rectangles serve as points here.
         for (const RECT& corner : {RECT{0, 0}, RECT{639, 0}, RECT{0, 479}, RECT{639, 479}, RECT{320, 240}}) {
           EXPECT_EQ(s.backend->Pixel(*s.primary, corner.Left, corner.Top), Rig::Pattern(corner.Left, corner.Top));
         }
         EXPECT_EQ(s.backend->Pixel(*s.back, 639, 479), kGreen);
       }},
      {"OpaqueTextPaintsItsBackground",
       [](Rig& s) {
         s.Paint(*s.back, kWholeScreen, [](Long, Long) { return kGreen; });
         StdFont font;
         font.SetName("Verdana");
         font.SetSize(12);
         s.back->SetFont(font);
         s.back->SetForeColor(ComposeColour(255, 255, 255));
         s.back->SetFontBackColor(ComposeColour(255, 0, 0));
         s.back->SetFontTransparency(Boolean::False);
         s.back->DrawText(10, 30, "Sparkvale", Boolean::False);
         // The simulated backend must take the same calls, but it leaves the ground as it was.
         if (!s.backend->DrawsGlyphs()) {
           EXPECT_EQ(s.backend->Pixel(*s.back, 10, 30), kGreen);
           return;
         }
         // The box's top-left corner is ground; just outside it nothing changed.
         EXPECT_EQ(s.backend->Pixel(*s.back, 10, 30), kRed);
         EXPECT_EQ(s.backend->Pixel(*s.back, 9, 30), kGreen);
         EXPECT_EQ(s.backend->Pixel(*s.back, 10, 29), kGreen);
         int white = 0;
         // Looks at 50 x 16 pixels from the text's origin and counts only those in the full
         // foreground colour. The bound of 20 out of 800 is low, so the check does not hang on the
         // exact shape of the letters.
         for (Long y = 30; y < 46; ++y) {
           for (Long x = 10; x < 60; ++x) white += s.backend->Pixel(*s.back, x, y) == 0xFFFF;
         }
         EXPECT_GT(white, 20) << "glyph pixels in the foreground colour";
       }},
      {"TransparentTextLeavesTheGround",
       [](Rig& s) {
         s.Paint(*s.back, kWholeScreen, [](Long, Long) { return kGreen; });
         s.back->SetForeColor(ComposeColour(255, 255, 255));
         // A background colour is set although it must not be used: if transparency were ignored,
         // red pixels would give it away.
         s.back->SetFontBackColor(ComposeColour(255, 0, 0));
         s.back->SetFontTransparency(Boolean::True);
         s.back->DrawText(10, 30, "Sparkvale", Boolean::False);
         int red = 0;
         int changed = 0;
         for (Long y = 30; y < 46; ++y) {
           for (Long x = 10; x < 60; ++x) {
             red += s.backend->Pixel(*s.back, x, y) == kRed;
             changed += s.backend->Pixel(*s.back, x, y) != kGreen;
           }
         }
         EXPECT_EQ(red, 0);
         EXPECT_EQ(s.backend->Pixel(*s.back, 10, 30), kGreen);
         if (s.backend->DrawsGlyphs()) {
           EXPECT_GT(changed, 20) << "glyphs drawn";
         }
       }},
      {"LosingTheFullScreenLosesEverySurfaceUntilRestored",
       [](Rig& s) {
         EXPECT_EQ(s.display->TestCooperativeLevel(), DD_OK);
         DDSURFACEDESC2 desc;
         // Taken before the loss on purpose, so that the Unlock below tests a lock that outlives
         // it.
         s.work->Lock(kInner, desc, DDLOCK_WAIT, 0);
         s.backend->LoseFullScreen();
         EXPECT_NE(s.display->TestCooperativeLevel(), DD_OK);
         s.work->Unlock(kInner);  // a lock taken before the loss can still end

         // Runs the same calls in both states, away and back. Nothing is locked when it runs, so a
         // lock is refused for the loss and not for an earlier lock.
         const auto expectAllLost = [&](const std::string& when) {
           ExpectFailure(result::kSurfaceLost, when + ": Lock", [&] { s.work->Lock(kInner, desc, DDLOCK_WAIT, 0); });
           ExpectFailure(result::kSurfaceLost, when + ": Lock on the back buffer",
                         [&] { s.back->Lock(kWholeScreen, desc, DDLOCK_WAIT, 0); });
           ExpectFailure(result::kSurfaceLost, when + ": BltFast",
                         [&] { s.back->BltFast(0, 0, *s.work, kWholeWork, DDBLTFAST_WAIT); });
           ExpectFailure(result::kSurfaceLost, when + ": DrawText",
                         [&] { s.back->DrawText(10, 10, "x", Boolean::False); });
           ExpectFailure(result::kSurfaceLost, when + ": Flip", [&] { s.primary->Flip(nullptr, DDFLIP_WAIT); });
         };
         expectAllLost("while away");
         s.backend->RegainFullScreen();
         EXPECT_EQ(s.display->TestCooperativeLevel(), DD_OK);
         expectAllLost("back but not restored");

         s.display->RestoreAllSurfaces();
         // The work surface is painted again before it is copied, so the check relies on no pixels
         // surviving the loss. Pixel (6, 4) is the last one of the copy and is read after the
         // flip, from the front.
         s.Paint(*s.work, kWholeWork, Rig::Pattern);
         EXPECT_EQ(s.back->BltFast(0, 0, *s.work, kWholeWork, DDBLTFAST_WAIT), DD_OK);
         s.primary->Flip(nullptr, DDFLIP_WAIT);
         EXPECT_EQ(s.backend->Pixel(*s.primary, 6, 4), Rig::Pattern(6, 4));
       }},

      {"ModeNeedsTheExclusiveLevel",
       [](Rig& s) {
         const Long window = s.backend->runtime().WindowHandle();
         // The rig already has the exclusive level, so it has to be given up before the refusal
         // can be seen.
         s.display->SetCooperativeLevel(window, DDSCL_NORMAL);
         ExpectFailure(result::kNoExclusiveMode, "mode at the normal level",
                       [&] { s.display->SetDisplayMode(640, 480, 16, 0, DDSDM_DEFAULT); });
         s.display->SetCooperativeLevel(window, kFullScreenExclusive);
         s.display->SetDisplayMode(640, 480, 16, 0, DDSDM_DEFAULT);
         EXPECT_EQ(s.display->TestCooperativeLevel(), DD_OK);
       }},
      {"CooperativeLevelIsExclusiveFullScreenOrNormal",
       [](Rig& s) {
         const Long window = s.backend->runtime().WindowHandle();
         // Full screen plus exclusive alone is refused while kFullScreenExclusive is accepted, so
         // the latter must carry a further bit. -1 has all bits set, the required ones too, which
         // catches a backend that tests only for their presence.
         for (const Long flags : {0, DDSCL_FULLSCREEN, DDSCL_EXCLUSIVE, DDSCL_FULLSCREEN + DDSCL_EXCLUSIVE,
                                  kFullScreenExclusive + DDSCL_NORMAL, DDSCL_NORMAL + DDSCL_ALLOWMODEX, -1}) {
           ExpectFailure(result::kInvalidArgument, "flags " + std::to_string(flags),
                         [&] { s.display->SetCooperativeLevel(window, flags); });
         }
         EXPECT_EQ(s.display->TestCooperativeLevel(), DD_OK) << "a refused level changes nothing";
       }},
      {"PrimaryNeedsAFlippingChainOfOneBackBuffer",
       [](Rig& s) {
         struct Request {
           const char* what;
           Long flags, caps, backBuffers;
         };
         // The flags say which fields count. In the second row the field holds 1, but without
         // DDSD_BACKBUFFERCOUNT it must be taken as not given.
         const Request requests[] = {
             {"primary alone", DDSD_CAPS, DDSCAPS_PRIMARYSURFACE, 0},
             {"no back buffer count", DDSD_CAPS, DDSCAPS_PRIMARYSURFACE + DDSCAPS_FLIP + DDSCAPS_COMPLEX, 1},
             {"no back buffer", DDSD_CAPS + DDSD_BACKBUFFERCOUNT,
              DDSCAPS_PRIMARYSURFACE + DDSCAPS_FLIP + DDSCAPS_COMPLEX, 0},
             {"two back buffers", DDSD_CAPS + DDSD_BACKBUFFERCOUNT,
              DDSCAPS_PRIMARYSURFACE + DDSCAPS_FLIP + DDSCAPS_COMPLEX, 2},
             {"not complex", DDSD_CAPS + DDSD_BACKBUFFERCOUNT, DDSCAPS_PRIMARYSURFACE + DDSCAPS_FLIP, 1},
         };
         for (const Request& r : requests) {
           DDSURFACEDESC2 desc;
           desc.lFlags = r.flags;
           desc.ddsCaps.lCaps = r.caps;
           desc.lBackBufferCount = r.backBuffers;
           ExpectFailure(result::kInvalidArgument, r.what, [&] { s.display->CreateSurface(desc); });
         }
         // Without a mode even the well-formed chain is refused, and with a different code, which
         // keeps a wrong state apart from a wrong description.
         s.display->RestoreDisplayMode();
         DDSURFACEDESC2 chain = FlipChainDescription();
         ExpectFailure(result::kNoExclusiveMode, "chain without a mode", [&] { s.display->CreateSurface(chain); });
       }},
      {"OnlyThePrimaryHasABackBufferAndFlips",
       [](Rig& s) {
         for (DirectDrawSurface7* surface : {s.back.get(), s.work.get()}) {
           ExpectFailure(result::kInvalidArgument, "back buffer of a surface that heads no chain",
                         [&] { surface->GetAttachedSurface(BackBufferCaps()); });
           ExpectFailure(result::kInvalidArgument, "flip of a surface that heads no chain",
                         [&] { surface->Flip(nullptr, DDFLIP_WAIT); });
         }
         ExpectFailure(result::kInvalidArgument, "attached surface with other caps",
                       [&] { s.primary->GetAttachedSurface(DDSCAPS2{DDSCAPS_FLIP}); });
         struct Size {
           Long width, height;
         };
         // One side is bad in each row and the other is valid, so both width and height have to be
         // checked.
         for (const Size size : {Size{0, 5}, Size{7, 0}, Size{-1, 5}}) {
           DDSURFACEDESC2 plain = OffScreenDescription(size.width, size.height);
           ExpectFailure(result::kInvalidArgument,
                         "off-screen " + std::to_string(size.width) + " x " + std::to_string(size.height),
                         [&] { s.display->CreateSurface(plain); });
         }
       }},
      {"RestoringWhileTheFullScreenIsLostKeepsSurfacesLost",
       [](Rig& s) {
         s.backend->LoseFullScreen();
         ExpectFailure(result::kSurfaceLost, "restore while away", [&] { s.display->RestoreAllSurfaces(); });
         DDSURFACEDESC2 desc;
         // A refused restore must not bring back some of the surfaces. The same call succeeds once
         // the full screen has been regained.
         ExpectFailure(result::kSurfaceLost, "lock after the refused restore",
                       [&] { s.work->Lock(kInner, desc, DDLOCK_WAIT, 0); });
         s.backend->RegainFullScreen();
         s.display->RestoreAllSurfaces();
         s.Paint(*s.work, kInner, Rig::Pattern);
         EXPECT_EQ(s.backend->Pixel(*s.work, 1, 1), Rig::Pattern(1, 1));
       }},
      {"CopyFromASurfaceOfAnotherDisplayIsRefused",
       [](Rig& s) {
         s.Paint(*s.back, kWholeScreen, [](Long, Long) { return kGreen; });
         // The two strangers catch different mistakes: one on the same backend has the right
         // surface class but the wrong display, and one on the other backend has a class this
         // backend cannot use at all.
         for (const std::string& other : {s.name, OtherBackendThan(s.name)}) {
           Stranger stranger(other);
           ExpectFailure(result::kInvalidArgument, "source on another " + other + " display",
                         [&] { s.back->BltFast(0, 0, *stranger.surface, kWholeWork, DDBLTFAST_WAIT); });
         }
         EXPECT_EQ(s.backend->Pixel(*s.back, 0, 0), kGreen);
       }},
      {"TextOnALockedSurfaceIsRefused",
       [](Rig& s) {
         DDSURFACEDESC2 desc;
         s.back->Lock(kWholeScreen, desc, DDLOCK_WAIT, 0);
         ExpectFailure(result::kAlreadyLocked, "text while locked",
                       [&] { s.back->DrawText(10, 10, "x", Boolean::False); });
         s.back->Unlock(kWholeScreen);
         s.back->DrawText(10, 10, "x", Boolean::False);
       }},
      {"SurfacesDescribeTheirSizeAndCaps",
       [](Rig& s) {
         struct Row {
           const char* what;
           DirectDrawSurface7* surface;
           Long width, height, caps, backBuffers;
         };
         // The caps are sums of DirectDraw flags: 536 is primary 512 + flip 16 + complex 8, 28 is
         // flip 16 + complex 8 + back buffer 4, and 64 is off-screen plain. Only the primary
         // reports a back buffer.
         for (const Row& row :
              {Row{"primary", s.primary.get(), 640, 480, 536, 1}, Row{"back buffer", s.back.get(), 640, 480, 28, 0},
               Row{"off-screen", s.work.get(), kWorkWidth, kWorkHeight, 64, 0}}) {
           DDSURFACEDESC2 desc;
           row.surface->GetSurfaceDesc(desc);
           EXPECT_EQ(desc.lWidth, row.width) << row.what;
           EXPECT_EQ(desc.lHeight, row.height) << row.what;
           EXPECT_EQ(desc.ddsCaps.lCaps, row.caps) << row.what;
           EXPECT_EQ(desc.lBackBufferCount, row.backBuffers) << row.what;
           // Masked, because a backend may set further flags; these three have to be there.
           EXPECT_EQ(desc.lFlags & (DDSD_CAPS + DDSD_WIDTH + DDSD_HEIGHT), DDSD_CAPS + DDSD_WIDTH + DDSD_HEIGHT)
               << row.what;
           DDPIXELFORMAT format;
           row.surface->GetPixelFormat(format);
           EXPECT_EQ(format.lRBitMask, 0xF800) << row.what;
           EXPECT_EQ(format.lGBitMask, 0x07E0) << row.what;
           EXPECT_EQ(format.lBBitMask, 0x001F) << row.what;
         }
       }},
      {"LockDescribesTheWholeSurface",
       [](Rig& s) {
         DDSURFACEDESC2 desc;
         s.work->Lock(kInner, desc, DDLOCK_WAIT, 0);
         s.work->Unlock(kInner);
         // The size is the surface's 7 x 5, not the 5 x 3 of the locked area.
         EXPECT_EQ(desc.lWidth, kWorkWidth);
         EXPECT_EQ(desc.lHeight, kWorkHeight);
         EXPECT_EQ(desc.ddsCaps.lCaps, DDSCAPS_OFFSCREENPLAIN);
       }},
  };
  return table;
}

struct Case {
  const char* backend;
  std::size_t behaviour;
};

// GoogleTest finds this by its name and prints the case in words; otherwise it would show the
// bytes of the struct.
void PrintTo(const Case& c, std::ostream* out) { *out << c.backend << ' ' << Behaviours()[c.behaviour].name; }

// Any name other than "Sim" gives the SDL backend, so a misspelt name is not reported.
std::unique_ptr<Backend> MakeBackend(const std::string& name) {
  if (name == "Sim") return std::make_unique<SimBackend>();
  return std::make_unique<SdlBackend>();
}

class BackendContract : public testing::TestWithParam<Case> {};

TEST_P(BackendContract, Holds) {
  Rig rig(GetParam().backend);
  Behaviours()[GetParam().behaviour].check(rig);
}

// Pairs each backend with each row, so a row added to the table runs on both without a change
// here.
std::vector<Case> AllCases() {
  std::vector<Case> cases;
  for (const char* backend : {"Sim", "Sdl"}) {
    for (std::size_t i = 0; i < Behaviours().size(); ++i) cases.push_back({backend, i});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(BothBackends, BackendContract, testing::ValuesIn(AllCases()),
                         [](const testing::TestParamInfo<Case>& param) {
                           // Gives names such as Sim_LockAndUnlockPairUp, by which a single case
                           // can be picked with a test filter.
                           return std::string(param.param.backend) + "_" + Behaviours()[param.param.behaviour].name;
                         });

}  // namespace
}  // namespace sparkvale
