// The window toolkit and run-time services: the window with its events, the
// message pump, the random source, the standard font and the program end.
#pragma once

#include <memory>
#include <string>

#include "platform/display.h"
#include "platform/errors.h"
#include "platform/random_source.h"
#include "platform/types.h"

namespace sparkvale {

// The event handlers of the program's window.
class FormEvents {
 public:
  virtual ~FormEvents() = default;
  virtual void OnLoad() = 0;
  virtual void OnClick() = 0;
  virtual void OnPaint() = 0;
  // The desktop asked the window to close (window manager, Ctrl+C, SIGTERM).
  virtual void OnCloseRequest() = 0;
};

// The font interface through which a surface takes its font. Size is in
// points.
class IFont {
 public:
  virtual ~IFont() = default;
  virtual void SetSize(Integer points) = 0;
  virtual void SetName(const std::string& name) = 0;
  virtual Integer Size() const = 0;
  virtual std::string Name() const = 0;
};

// The standard font object: its two properties, set through the font
// interface. A backend may record or check their use.
class StdFont : public IFont {
 public:
  void SetSize(Integer points) override { size_ = points; }
  void SetName(const std::string& name) override { name_ = name; }
  Integer Size() const override { return size_; }
  std::string Name() const override { return name_; }

 private:
  Integer size_ = 8;
  std::string name_ = "sans-serif";
};

class Runtime {
 public:
  virtual ~Runtime() = default;

  // Creates the window (invisible) for `form`, then raises its Load event.
  // Returns only if Load returns.
  virtual void Load(FormEvents& form) = 0;
  // Makes the window visible at once, modeless and with no owner.
  virtual void Show() = 0;
  virtual Long WindowHandle() = 0;
  // Dispatches every pending window message, running the handlers inside
  // the call, then returns.
  virtual void PumpMessages() = 0;
  // A new standard font object.
  virtual std::shared_ptr<StdFont> NewStdFont() = 0;
  // The system timer in seconds; the random source is re-seeded from it.
  virtual double SystemTimer() = 0;
  // The root object of the display interface.
  virtual std::shared_ptr<DirectX7> NewDirectX7() = 0;

  void ReseedRandom() { random_.Reseed(SystemTimer()); }
  Single NextRandom() { return random_.Next(); }

  // Ends the program at once: unwinds to main, which exits with status 0.
  [[noreturn]] void End() { throw ProgramEnd{0}; }

 private:
  RandomSource random_;
};

// Composes a toolkit colour: red in the low byte, then green, then blue, and
// 0 in the top byte. It is not a pixel value of the display.
constexpr Long ComposeColour(Long red, Long green, Long blue) { return red + green * 256 + blue * 65536; }

}  // namespace sparkvale
