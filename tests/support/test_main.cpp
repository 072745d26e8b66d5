// The test program's entry. The SDL backend's tests need a video driver that
// works without a screen; the program picks its own unless SDL_VIDEODRIVER
// is already set, so that running it directly works as it does under ctest.
#include <gtest/gtest.h>

#include <cstdlib>

#ifndef SPARKVALE_TEST_VIDEO_DRIVER
#define SPARKVALE_TEST_VIDEO_DRIVER "offscreen"
#endif

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", SPARKVALE_TEST_VIDEO_DRIVER, 0);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
