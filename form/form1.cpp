// The start-up sequence with the main loop, the orderly end, and the window's
// event handlers.
#include "form/form1.h"

#include "form/display_mode.h"

namespace sparkvale {

namespace {
constexpr Integer kOverlayFontPoints = 12;
constexpr const char* kOverlayFontName = "Verdana";
}  // namespace

// Both factories and runtime_ hold the runtime by reference, so it must outlive the form.
Form1::Form1(Runtime& runtime)
    : Dx([&runtime] { return runtime.NewDirectX7(); }),
      TextFont([&runtime] { return runtime.NewStdFont(); }),
      runtime_(runtime) {}

void Form1::Init() {
  DDraw = Dx->DirectDrawCreate("");
  runtime_.Show();
  DDraw->SetCooperativeLevel(runtime_.WindowHandle(), kFullScreenExclusive);
  DDraw->SetDisplayMode(kModeWidth, kModeHeight, kModeBitsPerPixel, 0, DDSDM_DEFAULT);

  PrimaryDesc.lFlags = DDSD_CAPS + DDSD_BACKBUFFERCOUNT;
  PrimaryDesc.ddsCaps.lCaps = DDSCAPS_PRIMARYSURFACE + DDSCAPS_FLIP + DDSCAPS_COMPLEX;
  PrimaryDesc.lBackBufferCount = 1;
  Primary = DDraw->CreateSurface(PrimaryDesc);

  DDSCAPS2 backBufferCaps;
  backBufferCaps.lCaps = DDSCAPS_BACKBUFFER;
  BackBuffer = Primary->GetAttachedSurface(backBufferCaps);
  // BackDesc must be filled before InitSurfaces, which sizes the work surface from it; DrawFrame
  // takes its copy rectangle from it too.
  BackBuffer->GetSurfaceDesc(BackDesc);

  // The benchmark writes only pixel value 0, so it may run before the colour
  // factors exist.
  InitSurfaces();

  Primary->GetPixelFormat(PixelFormat);
  // A red mask of 0xF800 has shift 11 and width 5, giving RedDiv 8 and RedMul 2048, so CreateRGB
  // turns red 255 into 31 * 2048 = 63488.
  MaskFactors(PixelFormat.lRBitMask, RedDiv, RedMul);
  MaskFactors(PixelFormat.lGBitMask, GreenDiv, GreenMul);
  MaskFactors(PixelFormat.lBBitMask, BlueDiv, BlueMul);

  TextFont->SetSize(kOverlayFontPoints);
  TextFont->SetName(kOverlayFontName);
  BackBuffer->SetFont(TextFont.Get());
  BackBuffer->SetForeColor(ComposeColour(255, 255, 255));
  BackBuffer->SetFontTransparency(Boolean::False);
  BackBuffer->SetFontBackColor(ComposeColour(0, 0, 0));

  // Until this is set blt returns at once, so an earlier Paint cannot draw with surfaces or
  // factors that are not ready.
  Initialised = Boolean::True;
  Running = Boolean::True;
  // A click handled in a pump ends the program from inside this loop, since EndIt does not return.
  while (IsTrue(Running)) {
    blt();
    runtime_.PumpMessages();
  }
  EndIt();
}

void Form1::EndIt() {
  DDraw->RestoreDisplayMode();
  DDraw->SetCooperativeLevel(runtime_.WindowHandle(), DDSCL_NORMAL);
  runtime_.End();
}

void Form1::OnClick() { EndIt(); }
void Form1::OnLoad() { Init(); }
void Form1::OnPaint() { blt(); }
void Form1::OnCloseRequest() { EndIt(); }

}  // namespace sparkvale
