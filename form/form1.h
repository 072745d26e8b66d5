// The program's one window object. All of the program's state lives in its
// fields, which start at zero; every procedure of the program is one of its
// methods. The methods are defined where their subsystem lives:
//   form/          Init, EndIt and the event handlers
//   form/display/  InitSurfaces, blt, ExModeActive
//   form/pixels/   MaskFactors, CreateRGB, ProcessMemory, ThroughputTest
#pragma once

#include <memory>
#include <string>

#include "platform/created_on_first_use.h"
#include "platform/display.h"
#include "platform/records.h"
#include "platform/runtime.h"
#include "platform/types.h"

namespace sparkvale {

class Form1 : public FormEvents {
 public:
  explicit Form1(Runtime& runtime);

  // --- Form state record ---
  Boolean Initialised = Boolean::False;
  CreatedOnFirstUse<DirectX7> Dx;
  std::shared_ptr<DirectDraw7> DDraw;
  std::shared_ptr<DirectDrawSurface7> WorkSurface;
  std::shared_ptr<DirectDrawSurface7> Primary;
  std::shared_ptr<DirectDrawSurface7> BackBuffer;
  DDSURFACEDESC2 PrimaryDesc;
  DDSURFACEDESC2 WorkDesc;
  DDSURFACEDESC2 BackDesc;
  Boolean Running = Boolean::False;
  Boolean ModeLost = Boolean::False;
  CreatedOnFirstUse<StdFont> TextFont;  // handed on as its font interface
  DDPIXELFORMAT PixelFormat;
  Long RedMul = 0;
  Long RedDiv = 0;
  Long GreenMul = 0;
  Long GreenDiv = 0;
  Long BlueMul = 0;
  Long BlueDiv = 0;
  Long PixelCount = 0;
  Long PixelsPerSecond = 0;
  Long LastTick = 0;
  Single MaxThroughput = 0.0f;
  // Frames on the stack now (a Paint in a frame's pump runs one inside it),
  // and whether a Paint came in the pump of the inner one of two.
  Long FramesUnderWay = 0;
  Boolean PaintOwed = Boolean::False;

  // --- Procedures ---
  // A colour in the screen's pixel format, from 8-bit channels.
  Long CreateRGB(const Long& Red, const Long& Green, const Long& Blue);
  // The start-up: the full screen and its surfaces, the colour factors, the
  // font, then the main loop.
  void Init();
  // A new black work surface, and the fill-rate benchmark on it.
  void InitSurfaces();
  // One frame: the wait for the full screen, the stars, the copy, the
  // figures, the flip.
  void blt();
  // The orderly end: the display given back.
  [[noreturn]] void EndIt();
  // Plots this frame's four stars into the work surface, and keeps the
  // pixels-per-second figure.
  void ProcessMemory();
  // Measures the fill rate into MaxThroughput.
  void ThroughputTest();
  // Whether the full screen is held now.
  Boolean ExModeActive();

  // --- Event handlers: each makes one call ---
  void OnClick() override;
  void OnLoad() override;
  void OnPaint() override;
  void OnCloseRequest() override;

 private:
  friend class FormTestAccess;  // lets the tests reach MaskFactors

  void MaskFactors(Long mask, Long& divisor, Long& multiplier);
  // One frame of blt's, with no regard to nesting.
  void DrawFrame();

  Runtime& runtime_;
  // blt builds its two lines of figures here, kept from frame to frame: once
  // they have grown to a line's length, a frame allocates nothing for them.
  std::string firstLine_;
  std::string secondLine_;
};

}  // namespace sparkvale
