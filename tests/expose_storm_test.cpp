// A storm of exposes on the real backend: a compositor or an X server that
// sends them faster than frames end. Each expose is a Paint, and a Paint in a
// frame's pump draws a frame inside it; without a bound the frames nested
// one in the other until the stack ran out.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "app/run_program.h"
#include "form/form1.h"
#include "support/watched_runtime.h"

namespace sparkvale {
namespace {

TEST(ExposeStorm, OnTheSdlBackendNestsAtMostOneFrameDeepAndTheRunEndsOnItsClick) {
  constexpr int kExposesAPump = 50;
  constexpr int kClickPump = 150;
  Form1* program = nullptr;
  int pumps = 0;
  Long deepest = 0;
  int pushed = 0;
  WatchedRuntime runtime([&] {
    Form1& form = *program;
    deepest = std::max(deepest, form.FramesUnderWay);
    if (++pumps == kClickPump) form.OnClick();
    SDL_Event expose{};
    expose.type = SDL_WINDOWEVENT;
    expose.window.windowID = static_cast<Uint32>(runtime.WindowHandle());
    expose.window.event = SDL_WINDOWEVENT_EXPOSED;
    for (int i = 0; i < kExposesAPump; ++i) pushed += SDL_PushEvent(&expose) == 1 ? 1 : 0;
  });
  Form1 form(runtime);
  program = &form;
  std::ostringstream errors;

  ASSERT_EQ(RunForm(form, runtime, errors), 0) << errors.str();

  EXPECT_EQ(pumps, kClickPump);
  EXPECT_GT(pushed, kClickPump * kExposesAPump / 2);
  EXPECT_EQ(deepest, 2) << "frames on the stack at a pump";
  EXPECT_EQ(form.FramesUnderWay, 0);
}

}  // namespace
}  // namespace sparkvale
