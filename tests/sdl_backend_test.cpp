// The SDL backend beyond what every backend shares (backend_contract_test.cpp):
// its window and icon, its one display mode, fonts, the text cache and the
// event pump. Runs on SDL's off-screen video driver.
#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "icon/window_icon.h"
#include "platform/errors.h"
#include "platform/sdl/font_lookup.h"
#include "platform/sdl/sdl_runtime.h"
#include "platform/sdl/sdl_session.h"
#include "platform/sdl/surface.h"
#include "platform/sdl/wayland/wayland_window_size.h"
#include "support/caught_failure.h"
#include "support/display_setup.h"
#include "support/scoped_variable.h"

namespace sparkvale::sdl {
namespace {

// Counts the window's events; a handler may be told to throw.
class CountingForm : public FormEvents {
 public:
  void OnLoad() override { ++loads; }
  void OnClick() override {
    // The click is counted before the throw, so a test can still see that the handler ran when it
    // ended the program.
    ++clicks;
    if (endOnClick) throw ProgramEnd{0};
  }
  void OnPaint() override { ++paints; }
  void OnCloseRequest() override { ++unloads; }

  // DrainQueue zeroes clicks, paints and unloads between steps but leaves loads alone, since
  // loading belongs to SetUp and not to the event queue.
  int loads = 0, clicks = 0, paints = 0, unloads = 0;
  bool endOnClick = false;
};

// Gives each test a loaded but still hidden window and a DirectDraw object that has neither a
// cooperative level nor a display mode yet. Tests that draw call TakeFullScreen first; tests of
// the pump queue SDL events with Push, run them with PumpMessages and read the counts in form.
class SdlBackendTest : public testing::Test {
 protected:
  void SetUp() override {
    runtime.Load(form);
    display = runtime.NewDirectX7()->DirectDrawCreate("");
  }

  // The order matters: SetDisplayMode fails with kNoExclusiveMode until the full-screen exclusive
  // level is held, and the level is asked for with the handle of a window already shown.
  void TakeFullScreen() {
    runtime.Show();
    display->SetCooperativeLevel(runtime.WindowHandle(), kFullScreenExclusive);
    display->SetDisplayMode(640, 480, 16, 0, DDSDM_DEFAULT);
  }

  std::shared_ptr<DirectDrawSurface7> MakeChain() {
    DDSURFACEDESC2 desc = FlipChainDescription();
    return display->CreateSurface(desc);
  }

  std::shared_ptr<DirectDrawSurface7> MakePlain(Long width, Long height) {
    DDSURFACEDESC2 desc = OffScreenDescription(width, height);
    return display->CreateSurface(desc);
  }

  // SDL_PushEvent copies the event into its queue, so a temporary may be passed; the const_cast is
  // there only because its parameter is not const. It returns 1 when the event was queued, 0 when
  // a filter dropped it and a negative number on an error, so 1 alone is accepted.
  void Push(const SDL_Event& event) { ASSERT_EQ(SDL_PushEvent(const_cast<SDL_Event*>(&event)), 1) << SDL_GetError(); }
  // The window is a parameter so that a test can also make clicks that belong to some other
  // window. Fields not set here stay zero, so the press lies at 0, 0.
  SDL_Event Button(Uint32 type, Long window, Uint8 button = SDL_BUTTON_LEFT) {
    SDL_Event event{};
    event.type = type;
    event.button.windowID = static_cast<Uint32>(window);
    event.button.button = button;
    return event;
  }
  SDL_Event WindowEvent(SDL_WindowEventID id) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = static_cast<Uint32>(runtime.WindowHandle());
    event.window.event = static_cast<Uint8>(id);
    return event;
  }
  SDL_Event OfType(Uint32 type) {
    SDL_Event event{};
    event.type = type;
    return event;
  }
  // Throws away whatever is queued without passing it to the runtime, and zeroes the counts.
  // Making and showing a window can queue events of its own, which would otherwise be added to a
  // test's counts. What the pump remembers of a pressed button is not touched.
  void DrainQueue() {
    form.clicks = form.paints = form.unloads = 0;
    SDL_Event event;
    while (SDL_PollEvent(&event) == 1) {
    }
  }

  // The order of these members matters: they are destroyed from the last to the first, so display
  // goes before runtime, and form, which runtime was given in Load, outlives it.
  CountingForm form;
  SdlRuntime runtime;
  std::shared_ptr<DirectDraw7> display;
};

TEST_F(SdlBackendTest, WindowIsMadeHiddenWithItsCaptionPlaceAndSize) {
  ASSERT_NE(runtime.GetWindow(), nullptr);
  SDL_Window* window = runtime.GetWindow()->Get();
  // SetUp has already called Load, so the one load counted here is the one it caused.
  EXPECT_EQ(form.loads, 1);
  EXPECT_EQ(runtime.WindowHandle(), static_cast<Long>(SDL_GetWindowID(window)));
  EXPECT_STREQ(SDL_GetWindowTitle(window), "Sparkvale");
  const Uint32 flags = SDL_GetWindowFlags(window);
  EXPECT_NE(flags & SDL_WINDOW_HIDDEN, 0u);
  EXPECT_NE(flags & SDL_WINDOW_BORDERLESS, 0u);
  int x = 0, y = 0, w = 0, h = 0;
  SDL_GetWindowPosition(window, &x, &y);
  SDL_GetWindowSize(window, &w, &h);
  EXPECT_EQ(x, 157);
  EXPECT_EQ(y, 108);
  EXPECT_EQ(w, 471);
  EXPECT_EQ(h, 375);
  runtime.Show();
  EXPECT_EQ(SDL_GetWindowFlags(window) & SDL_WINDOW_HIDDEN, 0u);
}

TEST_F(SdlBackendTest, IconHasTwoSixteenColourImages) {
  const SDL_Surface* large = runtime.GetWindow()->LargeIcon();
  const SDL_Surface* small = runtime.GetWindow()->SmallIcon();
  ASSERT_NE(large, nullptr);
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(large->w, 32);
  EXPECT_EQ(large->h, 32);
  EXPECT_EQ(small->w, 16);
  EXPECT_EQ(small->h, 16);
  for (int size : {32, 16}) {
    const IconImage image = DrawIcon(size);
    ASSERT_EQ(image.indices.size(), static_cast<std::size_t>(size * size));
    // The set is sorted, so its last element is the highest colour index used; below 16 means that
    // the picture fits a palette of sixteen.
    const std::set<std::uint8_t> used(image.indices.begin(), image.indices.end());
    EXPECT_LT(*used.rbegin(), 16) << size;
    EXPECT_GE(used.size(), 3u) << "a picture, not a blank, at " << size;
    EXPECT_EQ(image.indices.front(), kIconTransparent) << "corner at " << size;
    // Row size / 2, column size / 2 is the middle of the picture: index 16 * 32 + 16 = 528 for the
    // large icon and 8 * 16 + 8 = 136 for the small one. With the transparent corner this shows a
    // shape on a clear ground.
    EXPECT_NE(image.indices[static_cast<std::size_t>(size / 2 * size + size / 2)], kIconTransparent);
  }
  // A size other than the two that the window uses is refused, not scaled.
  EXPECT_THROW(DrawIcon(24), std::invalid_argument);
}

TEST_F(SdlBackendTest, CooperativeLevelSwitchesDesktopFullScreen) {
  runtime.Show();
  SDL_Window* window = runtime.GetWindow()->Get();
  display->SetCooperativeLevel(runtime.WindowHandle(), kFullScreenExclusive);
  // SDL_WINDOW_FULLSCREEN_DESKTOP is made of more than one bit and contains SDL_WINDOW_FULLSCREEN.
  // The masked value is therefore compared with the whole constant: a test for non-zero would also
  // pass for a full screen that changes the monitor's mode.
  EXPECT_EQ(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP, SDL_WINDOW_FULLSCREEN_DESKTOP);
  EXPECT_EQ(display->TestCooperativeLevel(), DD_OK);
  display->SetCooperativeLevel(runtime.WindowHandle(), DDSCL_NORMAL);
  // Here the one shared bit is enough, as it is set in both kinds of full screen.
  EXPECT_EQ(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN, 0u);
  EXPECT_EQ(display->TestCooperativeLevel(), result::kNoExclusiveMode);

  // Two requests that must be refused: a handle that is not the window's, and the full-screen flag
  // without the rest of kFullScreenExclusive.
  EXPECT_EQ(FailureOf([&] { display->SetCooperativeLevel(runtime.WindowHandle() + 1, kFullScreenExclusive); }).code,
            result::kInvalidArgument);
  EXPECT_EQ(FailureOf([&] { display->SetCooperativeLevel(runtime.WindowHandle(), DDSCL_FULLSCREEN); }).code,
            result::kInvalidArgument);
}

TEST_F(SdlBackendTest, OnlyTheProgramsModeIsOffered) {
  EXPECT_EQ(FailureOf([&] { display->SetDisplayMode(640, 480, 16, 0, 0); }).code, result::kNoExclusiveMode)
      << "before the full-screen level";
  TakeFullScreen();
  struct Mode {
    Long width, height, bits, refresh;
    const char* named;
  };
  // The accepted mode is 640 x 480 x 16 with refresh 0. Each row departs from it in one way:
  // another size, the sides swapped, another depth, or a refresh rate asked for by number.
  for (const Mode& m : {Mode{800, 600, 16, 0, "800 x 600 x 16 bits"}, Mode{480, 640, 16, 0, "480 x 640 x 16 bits"},
                        Mode{640, 480, 32, 0, "640 x 480 x 32 bits"}, Mode{640, 480, 16, 60, "at 60 Hz"}}) {
    // The message has to carry both the result's name and the mode that was asked for, so that a
    // report tells which request failed.
    const std::string text = FailureOf([&] { display->SetDisplayMode(m.width, m.height, m.bits, m.refresh, 0); }).text;
    EXPECT_NE(text.find(ResultName(result::kUnsupportedMode)), std::string::npos) << text;
    EXPECT_NE(text.find(m.named), std::string::npos) << text;
  }
}

TEST(FontLookup, VerdanaFallsBackToDejaVuSansAtSixteenPixels) {
  const FontMatch verdana = MatchFont("Verdana", 12);
  ASSERT_FALSE(verdana.file.empty());
  // Whether Verdana is installed depends on the machine, so the family is checked only when the
  // match was a substitute.
  if (!verdana.exact) {
    EXPECT_EQ(verdana.family, "DejaVu Sans");
  }
  EXPECT_TRUE(MatchFont("DejaVu Sans", 12).exact);

  SdlSession session;  // SDL_ttf
  FontLibrary fonts;
  // The addresses are compared to see whether the library handed out the same entry. The reference
  // is used again after size 8 has been opened, so an entry must stay where it is while others are
  // added.
  const OpenFont& opened = fonts.Open("Verdana", 12, "SetFont");
  EXPECT_EQ(&fonts.Open("Verdana", 12, "SetFont"), &opened) << "opened once";
  EXPECT_NE(&fonts.Open("Verdana", 8, "SetFont"), &opened);
  // DejaVu Sans is 1.164 em tall: 19 px at 16 px an em, 14 px at 12.
  EXPECT_GE(TTF_FontHeight(opened.font), 17);
  // The range 17 to 21 takes in the 19 pixels expected of 12 points, with room for another font's
  // height, and leaves out the 14 that would result if 12 were taken as pixels.
  EXPECT_LE(TTF_FontHeight(opened.font), 21);
  EXPECT_NE(fonts.Open("No Such Family Anywhere", 12, "SetFont").font, nullptr) << "falls back";
  // An unknown family gets a substitute, but a size of 0 has none and is reported as a failure.
  EXPECT_EQ(FailureOf([&] { fonts.Open("Verdana", 0, "SetFont"); }).code, result::kFontUnavailable);
}

// The font library's head start may still run when its owner goes, and the
// next session (tests make several) begins it again: each is waited for, a
// second Begin while one runs makes no second thread (assigning to a thread
// still running ends the process), and a match meanwhile waits for it.
TEST(FontLookup, HeadStartIsWaitedForAndCanBeBegunAgain) {
  for (int round = 0; round < 3; ++round) {
    FontLookupHeadStart headStart;
    headStart.Begin();
    headStart.Begin();
  }
  FontLookupHeadStart running;
  running.Begin();
  EXPECT_TRUE(MatchFont("DejaVu Sans", 12).exact);
}

// The cache is watched through its render count, not through timing: text and font decide whether
// glyphs are rendered, while colours and repeated frames must not raise the count.
TEST_F(SdlBackendTest, UnchangedTextIsNotRenderedAgain) {
  TakeFullScreen();
  auto back = MakeChain()->GetAttachedSurface(DDSCAPS2{DDSCAPS_BACKBUFFER});
  StdFont font;
  font.SetName("Verdana");
  font.SetSize(12);
  back->SetFont(font);
  // This is kept as a reference and read again after later draws, so it has to show the surface's
  // current pixels.
  const auto& pixels = dynamic_cast<SdlSurface&>(*back).Pixels();
  const auto renders = [&] { return runtime.State().text.RenderCount(); };

  back->DrawText(10, 10, "Current: 1", Boolean::False);
  back->DrawText(10, 30, "Maximum: 2", Boolean::False);
  const long long first = renders();
  EXPECT_EQ(first, 2);
  // A copy, because the loop below draws over the same pixels and the result is compared with this
  // first frame.
  const std::vector<std::uint16_t> frame(pixels.Pixels().begin(), pixels.Pixels().end());
  // Three frames of two lines make six more draws, and the count must still be 2 after them.
  for (int frameNumber = 0; frameNumber < 3; ++frameNumber) {
    back->DrawText(10, 10, "Current: 1", Boolean::False);
    back->DrawText(10, 30, "Maximum: 2", Boolean::False);
  }
  EXPECT_EQ(renders(), first);
  EXPECT_TRUE(std::equal(frame.begin(), frame.end(), pixels.Pixels().begin())) << "a cached line draws the same";

  back->SetFontBackColor(ComposeColour(0, 0, 255));
  back->DrawText(10, 10, "Current: 1", Boolean::False);
  EXPECT_EQ(renders(), first) << "new colours, same glyphs";
  // Pixel 10, 10 is the corner of the text's box, where the ground shows. In 16-bit colour with 5,
  // 6 and 5 bits, full blue is the lowest five bits, 0x001F.
  EXPECT_EQ(pixels.At(10, 10), 0x001F);
  // One changed character makes a new text, so exactly one more rendering is due: 3 in all.
  back->DrawText(10, 10, "Current: 3", Boolean::False);
  EXPECT_EQ(renders(), first + 1);
}

TEST_F(SdlBackendTest, TextIsClippedAtTheSurfaceEdges) {
  TakeFullScreen();
  auto plain = MakePlain(7, 5);
  plain->SetFontBackColor(ComposeColour(255, 0, 0));
  // On a surface of 7 x 5 these boxes cross the top left corner, cross the bottom right one, start
  // just past the last pixel (6, 4), lie far to the left, and start 647 short of the largest
  // signed 32-bit number, where adding to the position comes near overflow. Drawing must succeed
  // for each, even where nothing is visible.
  for (const RECT& at : {RECT{-3, -4}, RECT{4, 2}, RECT{7, 5}, RECT{-5000, 0}, RECT{2147483000, 2147483000}}) {
    EXPECT_EQ(FailureOf([&] { plain->DrawText(at.Left, at.Top, "Wide text", Boolean::False); }).code, result::kOk);
  }
  // Full red is the top five bits, 0xF800. The boxes after the one at 4, 2 lie outside the surface
  // or far to its left, so they leave this pixel as it was.
  EXPECT_EQ(dynamic_cast<SdlSurface&>(*plain).Pixels().At(4, 2), 0xF800) << "the last box's ground";
}

TEST_F(SdlBackendTest, PumpTurnsEventsIntoTheWindowsEvents) {
  DrainQueue();
  const Long window = runtime.WindowHandle();
  struct Script {
    const char* name;
    std::vector<SDL_Event> events;
    // The counts expected after one call of PumpMessages. They are not running totals, as
    // DrainQueue zeroes the form's counts after each script.
    int clicks, paints, unloads;
  };
  const std::vector<Script> scripts = {
      {"click", {Button(SDL_MOUSEBUTTONDOWN, window), Button(SDL_MOUSEBUTTONUP, window)}, 1, 0, 0},
      {"press only", {Button(SDL_MOUSEBUTTONDOWN, window)}, 0, 0, 0},
      {"release only", {Button(SDL_MOUSEBUTTONUP, window)}, 0, 0, 0},
      {"other window", {Button(SDL_MOUSEBUTTONDOWN, window + 7), Button(SDL_MOUSEBUTTONUP, window + 7)}, 0, 0, 0},
      {"different buttons",
       {Button(SDL_MOUSEBUTTONDOWN, window, SDL_BUTTON_RIGHT), Button(SDL_MOUSEBUTTONUP, window, SDL_BUTTON_LEFT)},
       0,
       0,
       0},
      {"expose", {WindowEvent(SDL_WINDOWEVENT_EXPOSED)}, 0, 1, 0},
      {"quit", {OfType(SDL_QUIT)}, 0, 0, 1},
  };
  for (const Script& script : scripts) {
    for (const SDL_Event& event : script.events) Push(event);
    runtime.PumpMessages();
    EXPECT_EQ(form.clicks, script.clicks) << script.name;
    EXPECT_EQ(form.paints, script.paints) << script.name;
    EXPECT_EQ(form.unloads, script.unloads) << script.name;
    DrainQueue();
    // Forget a half-made click before the next script.
    for (Uint8 button : {Uint8{SDL_BUTTON_LEFT}, Uint8{SDL_BUTTON_RIGHT}}) {
      // The pump remembers a press between calls, and draining SDL's queue does not clear that.
      // Without these releases the press of "press only" would pair with the lone release of the
      // next script and count as a click. Both buttons are released because "different buttons"
      // leaves the right one down.
      runtime.Pump().Dispatch(Button(SDL_MOUSEBUTTONUP, window, button), nullptr);
    }
  }
}

TEST_F(SdlBackendTest, HandlerThatEndsTheProgramLeavesTheRestQueued) {
  DrainQueue();
  form.endOnClick = true;
  const Long window = runtime.WindowHandle();
  Push(Button(SDL_MOUSEBUTTONDOWN, window));
  Push(Button(SDL_MOUSEBUTTONUP, window));
  Push(WindowEvent(SDL_WINDOWEVENT_EXPOSED));
  // The release completes the click, the handler throws, and the exception must come out through
  // PumpMessages. The expose event behind it has not been taken from the queue yet, hence no paint
  // so far.
  EXPECT_THROW(runtime.PumpMessages(), ProgramEnd);
  EXPECT_EQ(form.paints, 0);
  // A second call carries on with the expose event. The count of clicks stays at 1, so the release
  // that threw is not delivered again.
  runtime.PumpMessages();
  EXPECT_EQ(form.clicks, 1);
  EXPECT_EQ(form.paints, 1);
}

TEST_F(SdlBackendTest, RenderResetLosesSurfacesButNotTheFullScreen) {
  TakeFullScreen();
  auto primary = MakeChain();
  for (Uint32 type : {SDL_RENDER_TARGETS_RESET, SDL_RENDER_DEVICE_RESET}) {
    // This flip must work before the reset is sent; in the second round it also shows that the
    // first round's restoring left the chain usable.
    primary->Flip(nullptr, DDFLIP_WAIT);
    Push(OfType(type));
    runtime.PumpMessages();
    // A reset concerns the renderer's textures only, so the level is still held while the surfaces
    // are lost. Flipping reports that loss until RestoreAllSurfaces is called.
    EXPECT_EQ(display->TestCooperativeLevel(), DD_OK) << type;
    EXPECT_EQ(FailureOf([&] { primary->Flip(nullptr, DDFLIP_WAIT); }).code, result::kSurfaceLost) << type;
    display->RestoreAllSurfaces();
    EXPECT_EQ(FailureOf([&] { primary->Flip(nullptr, DDFLIP_WAIT); }).code, result::kOk) << "texture made again";
  }
}

TEST_F(SdlBackendTest, RestoringWithoutTheFullScreenKeepsSurfacesLost) {
  TakeFullScreen();
  auto primary = MakeChain();
  Push(WindowEvent(SDL_WINDOWEVENT_MINIMIZED));
  runtime.PumpMessages();
  // Minimising gives up the full screen, so restoring fails with the same result as flipping does,
  // and the attempt must not mark the surfaces as usable.
  EXPECT_EQ(FailureOf([&] { display->RestoreAllSurfaces(); }).code, result::kSurfaceLost);
  EXPECT_EQ(FailureOf([&] { primary->Flip(nullptr, DDFLIP_WAIT); }).code, result::kSurfaceLost);
  Push(WindowEvent(SDL_WINDOWEVENT_RESTORED));
  runtime.PumpMessages();
  // The full screen has to be back before this call; the same call failed above while the window
  // was minimised.
  display->RestoreAllSurfaces();
  EXPECT_EQ(FailureOf([&] { primary->Flip(nullptr, DDFLIP_WAIT); }).code, result::kOk);
}

// SDL inhibits the screen saver from its start unless told not to; here it
// is off exactly while the full screen is held, through every way of losing
// and getting it back.
TEST_F(SdlBackendTest, ScreenSaverIsKeptOffOnlyWhileTheFullScreenIsHeld) {
  DrainQueue();
  runtime.PumpMessages();
  EXPECT_TRUE(SDL_IsScreenSaverEnabled()) << "runs before anything is shown";
  TakeFullScreen();
  // Each reading of the screen saver's state in this test comes after a pump, as the runtime may
  // bring it up to date there and not in the call that changed the level.
  runtime.PumpMessages();
  EXPECT_FALSE(SDL_IsScreenSaverEnabled()) << "kept off while the picture is shown";
  struct Step {
    const char* name;
    SDL_WindowEventID event;
    bool held;
  };
  // The steps come in pairs, a loss and then its return, so each loss starts from a held full
  // screen. Their order must be kept.
  const Step steps[] = {
      {"minimised", SDL_WINDOWEVENT_MINIMIZED, false},   {"restored", SDL_WINDOWEVENT_RESTORED, true},
      {"focus lost", SDL_WINDOWEVENT_FOCUS_LOST, false}, {"focus gained", SDL_WINDOWEVENT_FOCUS_GAINED, true},
      {"hidden", SDL_WINDOWEVENT_HIDDEN, false},         {"shown", SDL_WINDOWEVENT_SHOWN, true},
  };
  for (const Step& step : steps) {
    Push(WindowEvent(step.event));
    runtime.PumpMessages();
    EXPECT_EQ(display->TestCooperativeLevel() == DD_OK, step.held) << step.name;
    // SDL's answer tells whether the saver may run, so it is the reverse of held.
    EXPECT_EQ(SDL_IsScreenSaverEnabled(), step.held ? SDL_FALSE : SDL_TRUE) << step.name;
  }
  display->SetCooperativeLevel(runtime.WindowHandle(), DDSCL_NORMAL);
  runtime.PumpMessages();
  EXPECT_TRUE(SDL_IsScreenSaverEnabled()) << "runs again once the full screen is given back";
}

TEST_F(SdlBackendTest, SurfacesOutlivingTheRuntimeFailCleanly) {
  std::shared_ptr<DirectDrawSurface7> plain;
  std::shared_ptr<DirectDraw7> orphan;
  {
    // The form is declared before the runtime, so at the closing brace the runtime goes first and
    // never holds a form that is already destroyed. The two shared pointers outside the block then
    // keep the surface and the DirectDraw object alive without it.
    CountingForm other;
    SdlRuntime shortLived;
    shortLived.Load(other);
    orphan = shortLived.NewDirectX7()->DirectDrawCreate("");
    shortLived.Show();
    orphan->SetCooperativeLevel(shortLived.WindowHandle(), kFullScreenExclusive);
    DDSURFACEDESC2 desc = OffScreenDescription(7, 5);
    plain = orphan->CreateSurface(desc);
  }
  DDSURFACEDESC2 desc;
  // The calls must report kDeviceFailure, an error that the program can handle, instead of
  // reaching into the destroyed runtime.
  EXPECT_EQ(FailureOf([&] { plain->Lock(RECT{0, 0, 7, 5}, desc, 0, 0); }).code, result::kDeviceFailure);
  EXPECT_EQ(FailureOf([&] { plain->DrawText(0, 0, "x", Boolean::False); }).code, result::kDeviceFailure);
  EXPECT_EQ(FailureOf([&] { orphan->SetCooperativeLevel(1, DDSCL_NORMAL); }).code, result::kDeviceFailure);
  EXPECT_NE(orphan->TestCooperativeLevel(), DD_OK);
}

// sdl2-compat turns SDL 3's display scaling on within SDL_Init, over any
// value set before at the normal priority; the session keeps it off, so that
// SDL's window sizes on Wayland are in the compositor's units, unless the
// environment names a value of its own. (SDL 2 keeps the hint without using
// it: the same answers.)
TEST(SdlSessionHints, SdlThreesDisplayScalingIsOffUnlessTheEnvironmentSaysOtherwise) {
  struct Row {
    const char* what;
    const char* environment;
    bool on;
  };
  const Row rows[] = {
      {"nothing in the environment", nullptr, false},
      {"the environment turns it on", "1", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The variable has to be in place before the session starts SDL, and it is declared first so
    // that it also lasts until the session has ended.
    const ScopedVariable variable(wayland::kScaleToDisplayHint, row.environment);
    SdlSession session;
    // The second argument is the answer for a hint that is not set, so an unset hint counts as off
    // as well.
    EXPECT_EQ(SDL_GetHintBoolean(wayland::kScaleToDisplayHint, SDL_FALSE) == SDL_TRUE, row.on);
  }
}

TEST(NoDisplay, IsReportedBeforeSdlGuessesADriver) {
  struct Row {
    const char* driver;
    const char* display;
    const char* wayland;
    bool missing;
  };
  // An empty variable counts as one that is not set. Any one of the three is enough: with a driver
  // named, SDL is left to try it even without a display.
  for (const Row& row :
       {Row{nullptr, nullptr, nullptr, true}, Row{"", "", "", true}, Row{nullptr, ":0", nullptr, false},
        Row{nullptr, nullptr, "wayland-0", false}, Row{"x11", nullptr, nullptr, false}}) {
    const std::string reason = MissingDisplayReason(row.driver, row.display, row.wayland);
    EXPECT_EQ(!reason.empty(), row.missing);
    if (row.missing) {
      EXPECT_NE(reason.find("DISPLAY"), std::string::npos) << reason;
    }
  }
}

// SDL's own reason is what the user needs ("kmsdrm not available", "No
// available displays"), with where SDL went.
TEST(NoDisplay, SdlsOwnReasonIsKeptWithWhereItWent) {
  const struct {
    const char* driver;
    const char* display;
    const char* sdlError;
    // A limit of 4 adds the remark about ulimit to the message, while 1024 and -1 add nothing.
    long openFileLimit;
    const char* expected;
  } cases[] = {
      {"kmsdrm", ":7", "kmsdrm not available", 1024,
       "no display: SDL could not start video with SDL_VIDEODRIVER=kmsdrm: kmsdrm not available"},
      {nullptr, ":7", "No available displays", -1,
       "no display: SDL could not start video on DISPLAY=:7: No available displays"},
      {"x11", nullptr, "x11 not available", 1024,
       "no display: SDL could not start video with SDL_VIDEODRIVER=x11: x11 not available (neither DISPLAY nor "
       "WAYLAND_DISPLAY is set)"},
      {nullptr, ":7", "x11 not available", 4,
       "no display: SDL could not start video on DISPLAY=:7: x11 not available (at most 4 files may be open at once: "
       "ulimit -n)"},
  };
  for (const auto& c : cases) {
    DisplayEnvironment environment;
    // A named driver is what the message reports, even when DISPLAY is set too, as in the kmsdrm
    // case. The Wayland display is left at its default, so the x11 case, with no DISPLAY either,
    // gets the remark that neither is set.
    environment.videoDriver = c.driver;
    environment.display = c.display;
    EXPECT_EQ(VideoStartFailureReason(environment, c.sdlError, c.openFileLimit), c.expected);
  }
}

}  // namespace
}  // namespace sparkvale::sdl
