/*
 * Holds the state behind the simulated backend: the call log, the scripted failures, ticks, levels
 * and events, and the surfaces handed out. Calls come in through Enter, which logs and counts them
 * and raises a failure scripted for that count; pixel writes take their own path through
 * SlowPixelWrite. PumpMessages drives the program by delivering the events scripted for that pump
 * to the form given to Load. Losing the full screen marks the live surfaces lost, and they stay so
 * until RestoreSurfaces.
 */
#include "platform/sim/sim_runtime.h"

#include <algorithm>

#include "platform/errors.h"
#include "platform/sim/sim_direct_draw.h"
#include "platform/sim/sim_surface.h"

namespace sparkvale::sim {

namespace {

const char* EventName(Event event) {
  switch (event) {
    case Event::Click:
      return "Click";
    case Event::Paint:
      return "Paint";
    case Event::LoseFullScreen:
      return "LoseFullScreen";
    case Event::RegainFullScreen:
      return "RegainFullScreen";
    case Event::Close:
      return "Close";
  }
  return "?";
}

const char* RoleName(rules::SurfaceRole role) {
  switch (role) {
    case rules::SurfaceRole::Primary:
      return "primary";
    case rules::SurfaceRole::BackBuffer:
      return "back";
    case rules::SurfaceRole::OffScreen:
      return "offscreen";
  }
  return "?";
}

// A font that records how the program sets it.
class SimFont : public StdFont {
 public:
  explicit SimFont(SimRuntime& runtime) : runtime_(runtime) {}
  void SetSize(Integer points) override {
    // Recorded first, so a failure scripted for "Font.Size" leaves the font's size unchanged.
    runtime_.Enter({.kind = CallRecord::Kind::Property,
                    .operation = "Font.Size",
                    .arguments = std::to_string(points),
                    .values = {points}});
    StdFont::SetSize(points);
  }
  void SetName(const std::string& name) override {
    runtime_.Enter({.kind = CallRecord::Kind::Property, .operation = "Font.Name", .arguments = "\"" + name + "\""});
    StdFont::SetName(name);
  }

 private:
  SimRuntime& runtime_;
};

CallRecord CallOf(const char* operation) { return {.operation = operation}; }

}  // namespace

SimRuntime::SimRuntime() = default;
SimRuntime::~SimRuntime() = default;

void SimRuntime::FailCall(const std::string& operation, int nth, Long code) {
  // Pixel writes have their own table, because they do not pass through Enter. For other
  // operations `nth` counts from 1 over the runtime's whole life: FailCall("Show", 1, code) has no
  // effect once Show has been called.
  if (operation == "SetLockedPixel") {
    pixelFailures_[nth] = code;
    nextPixelFailure_ = pixelFailures_.begin()->first;
  } else {
    failures_[{operation, nth}] = code;
  }
}

void SimRuntime::ScriptTicks(std::vector<Long> ticks) {
  ticks_ = std::move(ticks);
  nextTickIndex_ = 0;
}

void SimRuntime::ScriptCooperativeLevel(std::vector<Long> results) {
  levels_ = std::move(results);
  nextLevelIndex_ = 0;
}

void SimRuntime::OnPump(int nth, std::vector<Event> events) {
  auto& queue = pumpEvents_[nth];
  // Appended, so repeated calls for one pump add up in the order they were made.
  queue.insert(queue.end(), events.begin(), events.end());
}

std::vector<std::string> SimRuntime::Lines() const { return LinesOf(records_); }

int SimRuntime::CountOf(const std::string& operation) const {
  if (operation == "SetLockedPixel") return static_cast<int>(pixelWrites_);
  const auto found = counts_.find(operation);
  return found == counts_.end() ? 0 : found->second;
}

std::vector<std::shared_ptr<SimSurface>> SimRuntime::Surfaces() const {
  std::vector<std::shared_ptr<SimSurface>> live;
  for (const auto& weak : surfaces_) {
    // The list holds weak references and keeps no surface alive; those the program has released
    // are skipped.
    if (auto surface = weak.lock()) live.push_back(surface);
  }
  return live;
}

void SimRuntime::Enter(CallRecord call) {
  records_.push_back(std::move(call));
  // Read from the stored record because `call` has been moved from. Logging comes before the
  // failure check, so the failing call is in the log and can be marked there.
  const std::string& operation = records_.back().operation;
  const int nth = ++counts_[operation];
  if (const auto failure = failures_.find({operation, nth}); failure != failures_.end()) {
    records_.back().failed = true;
    RaiseDisplayFailure(operation.c_str(), failure->second, "scripted failure");
  }
}

void SimRuntime::SlowPixelWrite(const SimSurface& surface, Long x, Long y, Long value) {
  // The write is not counted here: pixelWrites_ must already hold its number.
  const auto failure = pixelFailures_.find(pixelWrites_);
  const bool fails = failure != pixelFailures_.end();
  // A failing write never joins a run, since `failed` applies to a whole record. It gets a record
  // of its own, and the next write starts a new run, as does a write to another surface or one
  // after any other record.
  if (logPixelWriteRuns_ && !fails) {
    if (records_.empty() || records_.back().kind != CallRecord::Kind::PixelRun ||
        records_.back().surface != surface.Name()) {
      records_.push_back(
          {.kind = CallRecord::Kind::PixelRun, .operation = "SetLockedPixel", .surface = surface.Name()});
    }
    records_.back().values.insert(records_.back().values.end(), {x, y, value});
    return;
  }
  if (logPixelWrites_ || fails) records_.push_back(PixelWriteRecord(surface.Name(), x, y, value));
  if (fails) {
    // Copied out first, because erasing the entry makes `failure` invalid. With no failure left,
    // nextPixelFailure_ is -1.
    const Long code = failure->second;
    pixelFailures_.erase(failure);
    nextPixelFailure_ = pixelFailures_.empty() ? -1 : pixelFailures_.begin()->first;
    records_.back().failed = true;
    RaiseDisplayFailure("SetLockedPixel", code, "scripted failure");
  }
}

Long SimRuntime::NextTick() {
  // Once the script is used up, time goes on from the last tick: {100, 105} with a step of 10
  // gives 100, 105, 115, 125. The sum is unsigned so that it wraps, where signed overflow would be
  // undefined.
  lastTick_ = nextTickIndex_ < ticks_.size()
                  ? ticks_[nextTickIndex_++]
                  : static_cast<Long>(static_cast<std::uint32_t>(lastTick_) + static_cast<std::uint32_t>(tickStep_));
  NoteReturned(lastTick_);
  return lastTick_;
}

Long SimRuntime::NextCooperativeLevel() {
  Long level = 0;
  if (nextLevelIndex_ < levels_.size()) {
    level = levels_[nextLevelIndex_++];
  } else {
    // Without a scripted result the answer follows the simulated state, so it changes when the
    // full screen is lost or regained.
    level = FullScreenHeld() ? DD_OK : result::kNoExclusiveMode;
  }
  NoteReturned(level);
  return level;
}

std::shared_ptr<SimSurface> SimRuntime::NewSurface(rules::SurfaceRole role, Long width, Long height) {
  const int id = nextSurfaceId_++;
  // The number runs across all roles, so no two surfaces share a name and a run of pixel writes
  // can be told by name alone.
  auto surface = std::make_shared<SimSurface>(*this, role, RoleName(role) + std::to_string(id), width, height);
  surfaces_.push_back(surface);
  return surface;
}

bool SimRuntime::Offers(const DisplayMode& mode) const {
  return std::find(modes_.begin(), modes_.end(), mode) != modes_.end();
}

void SimRuntime::RestoreSurfaces() {
  // Checked before the loop, so a refusal leaves every surface as it was.
  rules::CheckRestore(FullScreenHeld());
  for (auto& surface : Surfaces()) surface->SetLost(false);
}

void SimRuntime::LoseFullScreen() {
  fullScreenLost_ = true;
  for (auto& surface : Surfaces()) surface->SetLost(true);
}

void SimRuntime::Load(FormEvents& form) {
  Record({.kind = CallRecord::Kind::Note, .operation = "Load"});
  // Set before OnLoad, so that events delivered while the form is still loading reach it. It is a
  // plain pointer: the form must live as long as events may be delivered.
  form_ = &form;
  form.OnLoad();
}

void SimRuntime::Show() { Enter(CallOf("Show")); }

std::shared_ptr<StdFont> SimRuntime::NewStdFont() {
  Enter(CallOf("NewStdFont"));
  return std::make_shared<SimFont>(*this);
}

std::shared_ptr<DirectX7> SimRuntime::NewDirectX7() {
  Enter(CallOf("NewDirectX7"));
  return std::make_shared<SimDirectX7>(*this);
}

void SimRuntime::PumpMessages() {
  Enter(CallOf("PumpMessages"));
  // Counted after Enter, so a pump that fails by script uses up no number: if the first call
  // fails, the second is pump 1 and delivers its events.
  const int pump = ++pumps_;
  std::vector<Event> events;
  // Copied, so a handler that pumps again or scripts more events cannot disturb the loop below.
  // Events of such an inner pump are delivered before the rest of this one's.
  if (auto listed = pumpEvents_.find(pump); listed != pumpEvents_.end()) events = listed->second;
  if (pumpScript_) {
    auto more = pumpScript_(pump);
    events.insert(events.end(), more.begin(), more.end());
  }
  for (Event event : events) Deliver(event);
}

void SimRuntime::Deliver(Event event) {
  Record({.kind = CallRecord::Kind::Note, .operation = "event", .arguments = EventName(event)});
  switch (event) {
    case Event::LoseFullScreen:
      LoseFullScreen();
      return;
    case Event::RegainFullScreen:
      // Clears the flag only; the surfaces remain lost until the program has them restored.
      fullScreenLost_ = false;
      return;
    case Event::Click:
      if (form_) form_->OnClick();
      return;
    case Event::Paint:
      if (form_) form_->OnPaint();
      return;
    case Event::Close:
      if (form_) form_->OnCloseRequest();
      return;
  }
}

}  // namespace sparkvale::sim
