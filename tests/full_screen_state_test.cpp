// The full-screen state of the SDL backend, fed the event orders that
// desktops actually send (several send only part of the set).
#include "platform/sdl/full_screen_state.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace sparkvale::sdl {
namespace {

// Replays window events against a FullScreenState and checks two separate answers: whether the
// full screen is held, and whether a surface, known by the generation read when it was made, is
// lost. The table of sequences drives the state through Apply, one call a step. The later tests
// call it directly, as they need window sizes, coverage or a generation read midway. Each case
// starts on its own state, and those about losses make the window active, ask for the full screen
// and only then read a generation.
enum class Step { FullScreen, Normal, Focus, Blur, Minimise, Restore, Show, Hide, Expose, Reset, RestoreAll };

// There is no default case, so a new Step without its own case would pass through here and change
// nothing; a compiler that checks switches over enums can point it out.
void Apply(FullScreenState& mode, Step step) {
  switch (step) {
    case Step::FullScreen:
      mode.SetFullScreen(true);
      break;
    case Step::Normal:
      mode.SetFullScreen(false);
      break;
    case Step::Focus:
      mode.OnFocusGained();
      break;
    case Step::Blur:
      mode.OnFocusLost();
      break;
    case Step::Minimise:
      mode.OnMinimised();
      break;
    case Step::Restore:
      mode.OnRestored();
      break;
    case Step::Show:
      mode.OnShown();
      break;
    case Step::Hide:
      mode.OnHidden();
      break;
    case Step::Expose:
      mode.OnExposed();
      break;
    case Step::Reset:
      mode.OnRenderReset();
      break;
    case Step::RestoreAll:
      mode.RestoreAll();
      break;
  }
}

// Both expectations are checked once, after the last step, so a state that is only passed through
// needs a shorter row of its own, as FocusBackNotRestored is to FocusBackRestored.
struct Sequence {
  // Becomes the end of the test's name, so it must be unique in the table and hold only letters,
  // digits and underscores.
  const char* name;
  std::vector<Step> steps;  // after: shown, focused, full screen, one surface made
  bool held;
  bool surfaceLost;
};

class ExclusiveModeSequence : public testing::TestWithParam<Sequence> {};

TEST_P(ExclusiveModeSequence, EndsInTheExpectedState) {
  FullScreenState mode;
  mode.SetWindowState(true, false, false);
  mode.SetFullScreen(true);
  // Read before the steps run, so it stands for a surface that was there when the events arrived.
  const auto surface = mode.CurrentGeneration();
  for (Step step : GetParam().steps) Apply(mode, step);
  EXPECT_EQ(mode.Held(), GetParam().held);
  EXPECT_EQ(mode.IsLost(surface), GetParam().surfaceLost);
}

using S = Step;
// Holding and losing move apart. With Blur, Focus, RestoreAll, the blur ends the hold and loses
// the surface, the focus brings back the hold alone, and RestoreAll clears the loss: held, not
// lost. Reset loses the surface without ending the hold. Focus also undoes Minimise, and Expose
// undoes Hide, but after Minimise and Blur a Restore lifts only one of the two.
INSTANTIATE_TEST_SUITE_P(
    Events, ExclusiveModeSequence,
    testing::Values(Sequence{"Untouched", {}, true, false}, Sequence{"FocusLost", {S::Blur}, false, true},
                    Sequence{"FocusBackNotRestored", {S::Blur, S::Focus}, true, true},
                    Sequence{"FocusBackRestored", {S::Blur, S::Focus, S::RestoreAll}, true, false},
                    Sequence{"RestoredWhileAwayLosesNothingNew", {S::Blur, S::RestoreAll, S::Focus}, true, false},
                    Sequence{"MinimisedWithoutHidden", {S::Minimise}, false, true},
                    Sequence{"MinimisedThenFocusWithoutRestored", {S::Minimise, S::Focus}, true, true},
                    Sequence{"HiddenThenExposedWithoutShown", {S::Hide, S::Expose}, true, true},
                    Sequence{"HiddenThenShownAndFocused", {S::Hide, S::Blur, S::Show, S::Focus}, true, true},
                    Sequence{"MinimisedAndBlurredNeedsBoth", {S::Minimise, S::Blur, S::Restore}, false, true},
                    Sequence{"ResetWhileHeld", {S::Reset}, true, true},
                    Sequence{"ResetWhileAwayThenRestored", {S::Blur, S::Reset, S::Focus, S::RestoreAll}, true, false},
                    Sequence{"SecondLossAfterRestore", {S::Blur, S::Focus, S::RestoreAll, S::Minimise}, false, true},
                    Sequence{"LeavingFullScreenOnRequestIsNoLoss", {S::Normal}, false, false},
                    Sequence{"FocusLostInANormalWindowIsNoLoss", {S::Normal, S::Blur, S::FullScreen}, false, false}),
    [](const testing::TestParamInfo<Sequence>& param) { return std::string(param.param.name); });

TEST(FullScreenState, SurfaceMadeAfterALossIsNotLost) {
  FullScreenState mode;
  mode.SetWindowState(true, false, false);
  mode.SetFullScreen(true);
  const auto old = mode.CurrentGeneration();
  mode.OnFocusLost();
  // Read while the focus is still away: a surface made then counts as good until the next loss.
  const auto fresh = mode.CurrentGeneration();
  EXPECT_TRUE(mode.IsLost(old));
  EXPECT_FALSE(mode.IsLost(fresh));
  // The hold has to come back first, so that the focus lost next ends a held full screen again.
  mode.OnFocusGained();
  mode.OnFocusLost();
  EXPECT_TRUE(mode.IsLost(fresh));
}

// A new size while held is a screen whose mode changed under the window:
// the surfaces are lost, but nothing waits (the window still covers).
TEST(FullScreenState, ANewSizeWhileHeldLosesTheSurfacesOnce) {
  const struct {
    const char* name;
    std::vector<std::pair<int, int>> sizes;  // reported in turn while held
    bool lost;
  } cases[] = {
      {"the first size is no change", {{1280, 1024}}, false},
      {"the same size again", {{1280, 1024}, {1280, 1024}}, false},
      {"smaller", {{1280, 1024}, {1024, 768}}, true},
      {"larger", {{1024, 768}, {1280, 1024}}, true},
      {"only the width", {{1280, 1024}, {2560, 1024}}, true},
  };
  for (const auto& c : cases) {
    FullScreenState mode;
    mode.SetWindowState(true, false, false);
    mode.SetFullScreen(true);
    const auto surface = mode.CurrentGeneration();
    // The first size only sets what later ones are compared with: 1280x1024 then 1024x768 loses
    // the surface at the second report, while 1280x1024 twice loses nothing.
    for (const auto& [width, height] : c.sizes) mode.OnWindowSize(width, height);
    EXPECT_EQ(mode.IsLost(surface), c.lost) << c.name;
    EXPECT_TRUE(mode.Held()) << c.name;
    mode.RestoreAll();
    // The generation from before the loss is good again after RestoreAll, so a restored surface
    // needs no new one.
    EXPECT_FALSE(mode.IsLost(surface)) << c.name;
  }
}

TEST(FullScreenState, ANewSizeWhileNotHeldIsNoSecondLoss) {
  FullScreenState mode;
  mode.SetWindowState(true, false, false);
  mode.SetFullScreen(true);
  mode.OnWindowSize(1280, 1024);
  mode.OnCoverage(false);  // the window manager took the full screen away
  // Read after the loss, so the equality below fails if either size or the returning cover counts
  // as another.
  const auto afterLoss = mode.CurrentGeneration();
  mode.OnWindowSize(471, 375);
  mode.OnWindowSize(1280, 1024);  // given back: the size comes before the cover
  mode.OnCoverage(true);
  EXPECT_EQ(mode.CurrentGeneration(), afterLoss);
  mode.RestoreAll();
  const auto restored = mode.CurrentGeneration();
  // Would be a loss if 471x375 were still the size compared with, so sizes reported while not held
  // must be remembered too.
  mode.OnWindowSize(1280, 1024);
  EXPECT_FALSE(mode.IsLost(restored)) << "the size it was given back at is the one drawn at";
}

TEST(FullScreenState, WindowActiveIgnoresTheFullScreenRequest) {
  FullScreenState mode;
  EXPECT_FALSE(mode.WindowActive()) << "a window starts hidden";
  mode.SetWindowState(true, false, false);
  EXPECT_TRUE(mode.WindowActive());
  EXPECT_FALSE(mode.Held()) << "not asked for the full screen";
  // Full screen was never asked for here, so minimising acts on the window's own state, not only
  // on a hold.
  mode.OnMinimised();
  EXPECT_FALSE(mode.WindowActive());
}

}  // namespace
}  // namespace sparkvale::sdl
