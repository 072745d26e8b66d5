// One frame: wait for the full screen, recover after losing it, plot the
// stars, copy the work surface to the back buffer, write the figures, flip.
#include <string>

#include "form/form1.h"
#include "platform/text.h"

namespace sparkvale {

namespace {
// Builds one line of figures in `buffer`, one of the form's two.
const std::string& Line(std::string& buffer, const char* before, const std::string& figure, const char* after) {
  buffer.assign(before);
  buffer += figure;
  buffer += after;
  return buffer;
}
}  // namespace

Boolean Form1::ExModeActive() { return ToBoolean(DDraw->TestCooperativeLevel() == DD_OK); }

// Frames nest at most one deep. A Paint in a frame's pump draws a frame
// inside it, as it always has: that nested frame is what runs the recovery
// when the full screen came back during the outer one's wait. A Paint in
// the nested frame's own pump is only remembered, and drawn once that frame
// has returned (one frame for any number of them), so that exposes that
// come faster than frames end cannot grow the stack.
void Form1::blt() {
  if (!IsTrue(Initialised)) return;
  if (FramesUnderWay >= 2) {
    PaintOwed = Boolean::True;
    return;
  }
  struct Under {
    Long& frames;
    explicit Under(Long& count) : frames(count) { ++frames; }
    ~Under() { --frames; }
    Under(const Under&) = delete;
    Under& operator=(const Under&) = delete;
  } under(FramesUnderWay);
  for (;;) {
    DrawFrame();
    if (FramesUnderWay < 2 || !IsTrue(PaintOwed)) break;
    PaintOwed = Boolean::False;
  }
}

void Form1::DrawFrame() {
  // ModeLost is true on entry only when a recovery is still owed: by the
  // frame this one interrupts, or by a frame that lost its surfaces part way.
  // It is kept, so that no frame draws before that recovery has run.
  while (!IsTrue(ExModeActive())) {
    // Noted before the pump: the mode can come back during the pump, and a
    // frame that a Paint nests in it must then run the recovery before it
    // draws. That nested recovery clears the flag and counts for this frame
    // too, so it is not set again after the pump: a second recovery would
    // only run the fill-rate benchmark once more.
    ModeLost = Boolean::True;
    runtime_.PumpMessages();
  }
  runtime_.PumpMessages();

  try {
    if (IsTrue(ModeLost)) {
      ModeLost = Boolean::False;
      DDraw->RestoreAllSurfaces();
      InitSurfaces();
    }

    RECT BackRect;
    BackRect.Right = BackDesc.lWidth;
    BackRect.Bottom = BackDesc.lHeight;

    ProcessMemory();
    BackBuffer->BltFast(0, 0, *WorkSurface, BackRect, DDBLTFAST_WAIT);
    BackBuffer->DrawText(
        10, 10, Line(firstLine_, "Current Pixel throughput: ", text::FromLong(PixelsPerSecond), " pixels/second"),
        Boolean::False);
    BackBuffer->DrawText(
        10, 30,
        Line(secondLine_, "Maximum possible throughput: ", text::FromSingle(MaxThroughput), " MegaPixels/second"),
        Boolean::False);
    Primary->Flip(nullptr, DDFLIP_WAIT);
  } catch (const Error& error) {
    // The mode is tested only at the start of a frame. When the full screen
    // goes away later in the frame, the surfaces report themselves lost:
    // that ends this frame, and the next one waits and recovers.
    if (!error.IsSurfaceLost()) throw;
    ModeLost = Boolean::True;
  }
}

}  // namespace sparkvale
