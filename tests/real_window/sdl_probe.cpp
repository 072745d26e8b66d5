// A small program on the SDL backend alone, for the real-window tests: it
// takes the full screen, shows a known picture and reports on stdout what it
// sees of the full screen, until a click or a close request ends it.
//
// The picture (640 x 480): green, with a red band over columns 0-63 and a
// blue band over columns 576-639, and a line of text.
// Output lines: "ready", "cooperative level N" on each change, "restored".
#include <iostream>

#include "platform/errors.h"
#include "platform/runtime.h"
#include "platform/sdl/sdl_runtime.h"
#include "platform/signals.h"
#include "support/display_setup.h"

namespace {

using namespace sparkvale;

constexpr Long kWidth = 640;
constexpr Long kHeight = 480;

Long PictureAt(Long x) {
  if (x < 64) return 0xF800;
  if (x >= kWidth - 64) return 0x001F;
  return 0x07E0;
}

class Probe : public FormEvents {
 public:
  explicit Probe(Runtime& runtime) : runtime_(runtime) {}

  void OnLoad() override {
    display_ = runtime_.NewDirectX7()->DirectDrawCreate("");
    runtime_.Show();
    display_->SetCooperativeLevel(runtime_.WindowHandle(), kFullScreenExclusive);
    display_->SetDisplayMode(kWidth, kHeight, 16, 0, DDSDM_DEFAULT);
    DDSURFACEDESC2 desc = FlipChainDescription();
    primary_ = display_->CreateSurface(desc);
    back_ = primary_->GetAttachedSurface(BackBufferCaps());
    Draw();
    std::cout << "ready" << std::endl;

    Long reported = -1;
    bool owed = false;  // a restore after a loss
    for (;;) {
      runtime_.PumpMessages();
      const Long level = display_->TestCooperativeLevel();
      if (level != reported) {
        std::cout << "cooperative level " << level << std::endl;
        reported = level;
      }
      if (level != DD_OK) {
        owed = true;
        continue;
      }
      if (owed) {
        try {
          display_->RestoreAllSurfaces();
          Draw();
          owed = false;
          std::cout << "restored" << std::endl;
        } catch (const Error& error) {
          if (!error.IsSurfaceLost()) throw;
        }
      }
    }
  }
  void OnClick() override { End(); }
  void OnPaint() override {
    if (!back_ || display_->TestCooperativeLevel() != DD_OK) return;
    try {
      Draw();
    } catch (const Error& error) {
      if (!error.IsSurfaceLost()) throw;
    }
  }
  void OnCloseRequest() override { End(); }

 private:
  void Draw() {
    const RECT all{0, 0, kWidth, kHeight};
    DDSURFACEDESC2 desc;
    back_->Lock(all, desc, DDLOCK_WAIT, 0);
    for (Long y = 0; y < kHeight; ++y) {
      for (Long x = 0; x < kWidth; ++x) back_->SetLockedPixel(x, y, PictureAt(x));
    }
    back_->Unlock(all);
    back_->SetForeColor(ComposeColour(255, 255, 255));
    back_->SetFontBackColor(ComposeColour(0, 0, 0));
    back_->SetFontTransparency(Boolean::False);
    back_->DrawText(200, 200, "Sparkvale probe", Boolean::False);
    primary_->Flip(nullptr, DDFLIP_WAIT);
  }

  [[noreturn]] void End() {
    display_->RestoreDisplayMode();
    display_->SetCooperativeLevel(runtime_.WindowHandle(), DDSCL_NORMAL);
    std::cout << "ending" << std::endl;
    runtime_.End();
  }

  Runtime& runtime_;
  std::shared_ptr<DirectDraw7> display_;
  std::shared_ptr<DirectDrawSurface7> primary_;
  std::shared_ptr<DirectDrawSurface7> back_;
};

}  // namespace

int main() {
  // As the program does: SIGTERM and SIGINT reach the backend only this way
  // (SDL's own handlers are off).
  TakeProcessSignals();
  try {
    sdl::SdlRuntime runtime;
    Probe probe(runtime);
    runtime.Load(probe);
  } catch (const ProgramEnd& end) {
    return end.status;
  } catch (const std::exception& error) {
    std::cerr << "sdl_probe: " << error.what() << '\n';
    return 1;
  }
  return 0;
}
