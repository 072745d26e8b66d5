// A simulated display and window system that tests drive call by call.
//
// Implemented: every call of the display interface and of the run-time
// services, recorded in order as structured records (pixel writes only
// counted, unless LogPixelWrites or LogPixelWriteRuns is on); surfaces with
// real pixel storage; the same rules for what the interface accepts as the
// real backend (platform/display_rules.h, platform/pixel_buffer.h); scripted
// tick counts, cooperative-level results, failures of the n-th call of any
// operation, the events each message pump delivers, the display modes that
// exist and the pixel format.
// Not implemented: glyphs (DrawText records its text and draws nothing) and
// presenting (Flip swaps the chain's pixels; nothing is shown).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/display.h"
#include "platform/display_rules.h"
#include "platform/runtime.h"
#include "platform/sim/call_record.h"

namespace sparkvale::sim {

class SimSurface;

enum class Event { Click, Paint, LoseFullScreen, RegainFullScreen, Close };

struct DisplayMode {
  Long width;
  Long height;
  Long bitsPerPixel;
  auto operator<=>(const DisplayMode&) const = default;
};

class SimRuntime : public Runtime {
 public:
  static constexpr Long kWindowHandle = 4660;

  SimRuntime();
  ~SimRuntime() override;

  // --- Script ---
  // The n-th call (counting from 1) of `operation` reports `code`.
  void FailCall(const std::string& operation, int nth, Long code = result::kGenericFailure);
  // TickCount returns these in order; afterwards it goes on from the last one
  // in steps of `TickStep` (100 by default).
  void ScriptTicks(std::vector<Long> ticks);
  void SetTickStep(Long step) { tickStep_ = step; }
  // TestCooperativeLevel returns these in order; afterwards it reports the
  // simulated state (DD_OK while full screen and exclusive).
  void ScriptCooperativeLevel(std::vector<Long> results);
  // The n-th message pump (counting from 1) delivers these events in order.
  void OnPump(int nth, std::vector<Event> events);
  // Consulted by every pump after OnPump's list, with the pump's number.
  void SetPumpScript(std::function<std::vector<Event>(int pump)> script) { pumpScript_ = std::move(script); }
  void SetAvailableModes(std::vector<DisplayMode> modes) { modes_ = std::move(modes); }
  void SetPixelFormat(const DDPIXELFORMAT& format) { pixelFormat_ = format; }
  void SetSystemTimer(double seconds) { timer_ = seconds; }
  // Pixel writes are only counted unless one of these is on: each write its
  // own record, or each run of writes on one surface (no other record
  // between) one record of kind PixelRun. Either way they are numbered as
  // one call each, for CountOf and FailCall, and a failing write has a
  // record of its own.
  void LogPixelWrites(bool on) { logPixelWrites_ = on; }
  void LogPixelWriteRuns(bool on) { logPixelWriteRuns_ = on; }

  // --- Observation ---
  const CallLog& Records() const { return records_; }
  // The records as the lines a person reads, to compare with expected lines.
  std::vector<std::string> Lines() const;
  // How many times `operation` was called (pixel writes included).
  int CountOf(const std::string& operation) const;
  int PumpCount() const { return pumps_; }
  // Copies that BltFast made (a refused BltFast is in Records() but not
  // here): the index of its record and the name of the source surface.
  struct Copy {
    std::size_t call;
    std::string source;
  };
  const std::vector<Copy>& Copies() const { return copies_; }
  // Live surfaces (not yet released).
  std::vector<std::shared_ptr<SimSurface>> Surfaces() const;
  bool ModeSet() const { return currentMode_.has_value(); }
  Long CooperativeLevel() const { return cooperativeLevel_; }
  bool FullScreenLost() const { return fullScreenLost_; }
  // The full screen is held: the exclusive level taken and not lost.
  bool FullScreenHeld() const { return cooperativeLevel_ == kFullScreenExclusive && !fullScreenLost_; }
  // The display mode was restored and the normal level taken back since the
  // last time it was taken.
  bool DisplayGivenBack() const { return !currentMode_ && cooperativeLevel_ == DDSCL_NORMAL; }

  // --- Runtime ---
  void Load(FormEvents& form) override;
  void Show() override;
  Long WindowHandle() override { return kWindowHandle; }
  void PumpMessages() override;
  std::shared_ptr<StdFont> NewStdFont() override;
  double SystemTimer() override { return timer_; }
  std::shared_ptr<DirectX7> NewDirectX7() override;

  // --- Used by the simulated objects ---
  // Records a call and reports a scripted failure of it.
  void Enter(CallRecord call);
  // Records what is no call of the interface (a release, an event).
  void Record(CallRecord note) { records_.push_back(std::move(note)); }
  // Sets the value that the call just recorded returns.
  void NoteReturned(Long value) { records_.back().returned = value; }
  // Counts one pixel write; reports a scripted failure of it.
  void EnterPixelWrite(const SimSurface& surface, Long x, Long y, Long value) {
    ++pixelWrites_;
    if (pixelWrites_ == nextPixelFailure_ || logPixelWrites_ || logPixelWriteRuns_) [[unlikely]] {
      SlowPixelWrite(surface, x, y, value);
    }
  }
  Long NextTick();
  Long NextCooperativeLevel();
  const DDPIXELFORMAT& PixelFormat() const { return pixelFormat_; }
  std::shared_ptr<SimSurface> NewSurface(rules::SurfaceRole role, Long width, Long height);
  bool Offers(const DisplayMode& mode) const;
  void SetMode(const DisplayMode& mode) { currentMode_ = mode; }
  void ClearMode() { currentMode_.reset(); }
  void SetCooperativeLevelState(Long flags) { cooperativeLevel_ = flags; }
  void RestoreSurfaces();
  // Notes that the BltFast just recorded copied from `source`.
  void NoteCopy(const std::string& source) { copies_.push_back({records_.size() - 1, source}); }

 private:
  void SlowPixelWrite(const SimSurface& surface, Long x, Long y, Long value);
  void Deliver(Event event);
  void LoseFullScreen();

  CallLog records_;
  std::vector<Copy> copies_;
  std::map<std::string, int> counts_;
  std::map<std::tuple<std::string, int>, Long> failures_;
  long long pixelWrites_ = 0;
  long long nextPixelFailure_ = -1;
  std::map<long long, Long> pixelFailures_;
  bool logPixelWrites_ = false;
  bool logPixelWriteRuns_ = false;

  std::vector<Long> ticks_;
  std::size_t nextTickIndex_ = 0;
  Long lastTick_ = 0;
  Long tickStep_ = 100;
  std::vector<Long> levels_;
  std::size_t nextLevelIndex_ = 0;

  std::map<int, std::vector<Event>> pumpEvents_;
  std::function<std::vector<Event>(int)> pumpScript_;
  int pumps_ = 0;

  std::vector<DisplayMode> modes_{{640, 480, 16}};
  std::optional<DisplayMode> currentMode_;
  Long cooperativeLevel_ = 0;
  bool fullScreenLost_ = false;
  DDPIXELFORMAT pixelFormat_{0xF800, 0x07E0, 0x001F};
  double timer_ = 0.0;

  FormEvents* form_ = nullptr;
  int nextSurfaceId_ = 1;
  std::vector<std::weak_ptr<SimSurface>> surfaces_;
};

}  // namespace sparkvale::sim
