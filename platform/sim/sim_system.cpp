/*
 * Runs the scripted side of the simulation: it logs calls as text lines, counts them by operation
 * and raises the failures a test asked for. Enter is the common path: it appends the line, numbers
 * the call and then looks for a failure under that number. NextTick and NextCooperativeLevel
 * complete the last line with their result, so the call must be logged just before them.
 * PumpMessages gathers the events scripted for its number and delivers them to the form given to
 * Load, or changes the full-screen state. Surfaces are tracked weakly, so that the program's own
 * references decide when one dies.
 */
#include "platform/sim/sim_system.h"

#include <algorithm>

#include "platform/errors.h"
#include "platform/sim/sim_display.h"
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
  // Reached only by a value that is none of the enumerators.
  return "?";
}

// A font that records how the program sets it.
class SimFont : public StdFont {
 public:
  explicit SimFont(SimSystem& system) : system_(system) {}
  void SetSize(Integer points) override {
    // Recorded before the size is set, so a scripted failure leaves the font with its old size.
    // SetName keeps the same order.
    system_.Enter("Font.Size", "Font.Size = " + std::to_string(points));
    StdFont::SetSize(points);
  }
  void SetName(const std::string& name) override {
    system_.Enter("Font.Name", "Font.Name = \"" + name + "\"");
    StdFont::SetName(name);
  }

 private:
  SimSystem& system_;
};

}  // namespace

std::string RectText(const RECT& area) {
  return "[" + std::to_string(area.Left) + " " + std::to_string(area.Top) + " " + std::to_string(area.Right) + " " +
         std::to_string(area.Bottom) + "]";
}

SimSystem::SimSystem() = default;
SimSystem::~SimSystem() = default;

void SimSystem::FailCall(const std::string& operation, int nth, Long code) {
  if (operation == "SetLockedPixel") {
    pixelFailures_[nth] = code;
    // The map is sorted, so its first key is the next write to fail. With failures at 5 and 3 this
    // is 3, and the fast path has a single number to compare.
    nextPixelFailure_ = pixelFailures_.begin()->first;
  } else {
    failures_[{operation, nth}] = code;
  }
}

void SimSystem::ScriptTicks(std::vector<Long> ticks) {
  ticks_ = std::move(ticks);
  // The last tick is left alone, so an empty script goes on from the tick reported before.
  nextTickIndex_ = 0;
}

void SimSystem::ScriptCooperativeLevel(std::vector<Long> results) {
  levels_ = std::move(results);
  nextLevelIndex_ = 0;
}

void SimSystem::OnPump(int nth, std::vector<Event> events) {
  auto& queue = pumpEvents_[nth];
  // Appends, so two calls for the same pump deliver both lists, in the order they were given.
  queue.insert(queue.end(), events.begin(), events.end());
}

std::vector<std::string> SimSystem::CallsContaining(const std::string& fragment) const {
  std::vector<std::string> found;
  std::copy_if(calls_.begin(), calls_.end(), std::back_inserter(found),
               [&](const std::string& call) { return call.find(fragment) != std::string::npos; });
  return found;
}

int SimSystem::CountOf(const std::string& operation) const {
  if (operation == "SetLockedPixel") return static_cast<int>(pixelWrites_);
  const auto found = counts_.find(operation);
  return found == counts_.end() ? 0 : found->second;
}

std::shared_ptr<SimSurface> SimSystem::Surface(int id) const {
  for (const auto& weak : surfaces_) {
    // A released surface no longer locks and is passed over, so its id gives null just as an
    // unknown one does.
    if (auto surface = weak.lock(); surface && surface->Id() == id) return surface;
  }
  return nullptr;
}

std::shared_ptr<SimSurface> SimSystem::LastSurface() const {
  for (auto it = surfaces_.rbegin(); it != surfaces_.rend(); ++it) {
    if (auto surface = it->lock()) return surface;
  }
  return nullptr;
}

std::vector<std::shared_ptr<SimSurface>> SimSystem::Surfaces() const {
  std::vector<std::shared_ptr<SimSurface>> live;
  for (const auto& weak : surfaces_) {
    if (auto surface = weak.lock()) live.push_back(surface);
  }
  return live;
}

void SimSystem::Enter(const std::string& operation, const std::string& text) {
  calls_.push_back(text);
  // Counts from 1 and goes up even when the call fails, so a scripted failure strikes once:
  // failing call 2 of an operation lets calls 1 and 3 through.
  const int nth = ++counts_[operation];
  if (const auto failure = failures_.find({operation, nth}); failure != failures_.end()) {
    calls_.back() += " -> fails";
    RaiseDisplayFailure(operation.c_str(), failure->second, "scripted failure");
  }
}

void SimSystem::SlowPixelWrite(const SimSurface& surface, Long x, Long y, Long value) {
  if (logPixelWrites_) {
    calls_.push_back(surface.Name() + ".SetLockedPixel(" + std::to_string(x) + ", " + std::to_string(y) + ", " +
                     std::to_string(value) + ")");
  }
  if (const auto failure = pixelFailures_.find(pixelWrites_); failure != pixelFailures_.end()) {
    // Copied out first, because the erase ends the iterator's life.
    const Long code = failure->second;
    pixelFailures_.erase(failure);
    // Write numbers count from 1, so -1 matches none of them.
    nextPixelFailure_ = pixelFailures_.empty() ? -1 : pixelFailures_.begin()->first;
    calls_.push_back(surface.Name() + ".SetLockedPixel(" + std::to_string(x) + ", " + std::to_string(y) + ", " +
                     std::to_string(value) + ") -> fails");
    RaiseDisplayFailure("SetLockedPixel", code, "scripted failure");
  }
}

Long SimSystem::NextTick() {
  // With ticks 10 and 20 scripted and a step of 100, the calls return 10, 20, 120, 220. The sum is
  // unsigned so that it wraps without undefined behaviour: 2147483647 plus 100 gives -2147483549.
  lastTick_ = nextTickIndex_ < ticks_.size()
                  ? ticks_[nextTickIndex_++]
                  : static_cast<Long>(static_cast<std::uint32_t>(lastTick_) + static_cast<std::uint32_t>(tickStep_));
  calls_.back() += " = " + std::to_string(lastTick_);
  return lastTick_;
}

Long SimSystem::NextCooperativeLevel() {
  Long level = 0;
  // Scripted results come first, whatever the real state is; the simulated state answers once they
  // are used up.
  if (nextLevelIndex_ < levels_.size()) {
    level = levels_[nextLevelIndex_++];
  } else {
    const bool exclusive = (cooperativeLevel_ & DDSCL_EXCLUSIVE) != 0;
    level = exclusive && !fullScreenLost_ ? DD_OK : result::kNoExclusiveMode;
  }
  calls_.back() += " = " + std::to_string(level);
  return level;
}

std::shared_ptr<SimSurface> SimSystem::NewSurface(const std::string& role, Long width, Long height) {
  auto surface = std::make_shared<SimSurface>(*this, nextSurfaceId_++, role, width, height);
  surfaces_.push_back(surface);
  return surface;
}

void SimSystem::SetMode(const DisplayMode& mode) {
  // A mode that is not on offer raises before the assignment, so the current mode stays as it was.
  if (std::find(modes_.begin(), modes_.end(), mode) == modes_.end()) {
    RaiseDisplayFailure("SetDisplayMode", result::kUnsupportedMode,
                        std::to_string(mode.width) + " x " + std::to_string(mode.height) + " at " +
                            std::to_string(mode.bitsPerPixel) + " bits per pixel");
  }
  currentMode_ = mode;
}

void SimSystem::RestoreSurfaces() {
  for (auto& surface : Surfaces()) surface->SetLost(false);
}

void SimSystem::LoseFullScreen() {
  fullScreenLost_ = true;
  for (auto& surface : Surfaces()) surface->SetLost(true);
}

void SimSystem::Load(FormEvents& form) {
  Record("Load");
  // Set before OnLoad runs, so that messages pumped from inside the handler already reach the
  // form. Only the address is kept, so the form must live as long as messages are pumped.
  form_ = &form;
  form.OnLoad();
}

void SimSystem::Show() { Enter("Show", "Show()"); }

std::shared_ptr<IFont> SimSystem::NewStdFont() {
  Enter("NewStdFont", "NewStdFont()");
  return std::make_shared<SimFont>(*this);
}

std::shared_ptr<DirectX7> SimSystem::NewDirectX7() {
  Enter("NewDirectX7", "NewDirectX7()");
  return std::make_shared<SimDirectX>(*this);
}

void SimSystem::PumpMessages() {
  Enter("PumpMessages", "PumpMessages()");
  // Counted after Enter, so a pump that fails by script delivers nothing and leaves its number to
  // the next one that succeeds.
  const int pump = ++pumps_;
  std::vector<Event> events;
  // Copied, so that a handler which pumps again or scripts more events does not disturb the loop
  // below.
  if (auto listed = pumpEvents_.find(pump); listed != pumpEvents_.end()) events = listed->second;
  if (pumpScript_) {
    auto more = pumpScript_(pump);
    events.insert(events.end(), more.begin(), more.end());
  }
  for (Event event : events) Deliver(event);
}

void SimSystem::Deliver(Event event) {
  // Logged before the handler runs, so the calls the handler makes follow their event in the log.
  Record(std::string("event ") + EventName(event));
  switch (event) {
    case Event::LoseFullScreen:
      LoseFullScreen();
      return;
    case Event::RegainFullScreen:
      // Surfaces stay lost here; RestoreSurfaces is what clears their flags.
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
