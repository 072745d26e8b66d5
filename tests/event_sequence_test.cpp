// Seeded random runs: the message pumps deliver repaints, losses and returns
// of the full screen at random points, so frames nest inside frames and
// inside each other's waits, until a click after a few hundred frames. After
// each run the invariants of the whole run are checked.
//
// A failing run names its seed. To replay one:
//   SPARKVALE_EVENT_SEED=<seed> build/tests/sparkvale_tests --gtest_filter='EventSequence*'
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/benchmark_windows.h"
#include "support/form_fixture.h"
#include "support/known_calls.h"

namespace sparkvale {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;

constexpr unsigned kFirstSeed = 1;
constexpr unsigned kSeedCount = 50;

std::vector<unsigned> SeedsToRun() {
  if (const char* seed = std::getenv("SPARKVALE_EVENT_SEED"); seed && *seed) {
    return {static_cast<unsigned>(std::strtoul(seed, nullptr, 10))};
  }
  std::vector<unsigned> seeds;
  for (unsigned i = 0; i < kSeedCount; ++i) seeds.push_back(kFirstSeed + i);
  return seeds;
}

// Sees every re-seed of the random source: the star plotter makes four per
// call, one before each star, and nothing else makes any.
class ObservedSystem : public sim::SimRuntime {
 public:
  std::function<void()> onReseed;
  double SystemTimer() override {
    if (onReseed) onReseed();
    return SimRuntime::SystemTimer();
  }
};

// Knows how deep in nested repaints the program is.
class ObservedForm : public Form1 {
 public:
  using Form1::Form1;
  int depth = 0;
  int deepest = 0;
  void OnPaint() override {
    deepest = std::max(deepest, ++depth);
    Form1::OnPaint();
    --depth;
  }
};

class RandomRun : public testing::TestWithParam<unsigned> {
 protected:
  static constexpr int kMaxDepth = 6;
  static constexpr int kPumpLimit = 10000;

  // Notes a broken invariant at call `at` of the log (by default, the call
  // being made now).
  void Violation(const std::string& what, std::size_t at = static_cast<std::size_t>(-1)) {
    if (violations_.empty()) firstViolationAt_ = std::min(at, sim_.Records().size());
    if (violations_.size() < 10) violations_.push_back(what);
  }

  // What the pumps deliver: a random mix of events, and the click once the
  // run has drawn its frames.
  std::vector<sim::Event> PumpEvents(int pump) {
    std::vector<sim::Event> events;
    if (!sim_.FullScreenLost()) {
      if (Chance(0.04)) {
        events.push_back(sim::Event::LoseFullScreen);
        // Sometimes the full screen is back before any mode test can see it
        // gone: only the surfaces know.
        if (Chance(0.2)) events.push_back(sim::Event::RegainFullScreen);
      }
    } else if (Chance(0.3)) {
      events.push_back(sim::Event::RegainFullScreen);
    }
    if (form_.depth < kMaxDepth && Chance(0.12)) {
      const auto at = std::uniform_int_distribution<std::size_t>(0, events.size())(random_);
      events.insert(events.begin() + static_cast<std::ptrdiff_t>(at), sim::Event::Paint);
    }
    if (sim_.CountOf("Flip") >= targetFrames_ || pump >= kPumpLimit) events.push_back(sim::Event::Click);
    return events;
  }

  bool Chance(double p) { return std::bernoulli_distribution(p)(random_); }

  // Between frames and inside their waits, wherever messages are pumped.
  void AtPump(int pump) {
    for (const auto& surface : sim_.Surfaces()) {
      if (surface->Pixels().IsLocked()) Violation("pump " + std::to_string(pump) + ": " + surface->Name() + " locked");
    }
    if (!IsTrue(form_.Initialised) || !IsTrue(form_.Running)) {
      Violation("pump " + std::to_string(pump) + ": Initialised or Running went back");
    }
    // A Paint in a nested frame's pump waits for that frame to return.
    deepestFrames_ = std::max(deepestFrames_, form_.FramesUnderWay);
    if (form_.FramesUnderWay > 2) {
      Violation("pump " + std::to_string(pump) + ": " + std::to_string(form_.FramesUnderWay) + " frames on the stack");
    }
  }

  // At the first star of every plotter call, and once more at the end: the
  // pixels plotted are in PixelCount or in a published window.
  void CheckPixelAccount(const char* where) {
    if (form_.LastTick != lastTick_) {  // the last call closed a window
      lastTick_ = form_.LastTick;
      published_ += form_.PixelsPerSecond;
    }
    const long long completedCalls = reseeds_ / 4;
    if (form_.PixelCount + published_ != kStarPixelsPerFrame * completedCalls) {
      Violation(std::string(where) + ": " + std::to_string(completedCalls) + " plotter calls, PixelCount " +
                std::to_string(form_.PixelCount) + " + published " + std::to_string(published_));
    }
  }

  // After every loss, RestoreAllSurfaces and then a new work surface come
  // before the next copy that is made. A frame that tested the mode before
  // the loss, or while a loss and a return went unseen between two tests,
  // still tries its copy; the surfaces are lost, so the copy is refused. Once
  // a mode test has reported the loss or a copy has been refused, the program
  // knows, in whatever frame it is nested: its next try must come after a
  // recovery.
  void CheckRecoveryBeforeEveryCopy() {
    enum class Owed { Nothing, AfterLoss, AfterRefusal };
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    const sim::CallLog& calls = sim_.Records();
    const auto& copies = sim_.Copies();
    Owed owed = Owed::Nothing;
    std::size_t since = kNone;     // the loss or refused copy that owes a recovery
    std::size_t restored = kNone;  // the RestoreAllSurfaces after it
    std::set<std::string> seen;    // work surfaces used so far
    std::string newest;            // the latest of them
    std::size_t copy = 0;
    bool seenLost = false;
    auto fail = [&](std::size_t i, const std::string& what) {
      Violation(
          "call " + std::to_string(i) + " (" + calls[i].Text() + "): " + what + " since call " + std::to_string(since),
          i);
    };
    for (std::size_t i = 0; i < calls.size(); ++i) {
      const sim::CallRecord& call = calls[i];
      if (call.IsEvent("LoseFullScreen")) {
        if (owed != Owed::AfterRefusal) {
          owed = Owed::AfterLoss;
          since = i;
          seenLost = false;
        }
        restored = kNone;
      } else if (call.operation == "TestCooperativeLevel" && call.returned != DD_OK) {
        if (owed == Owed::AfterLoss) seenLost = true;
      } else if (call.operation == "RestoreAllSurfaces") {
        if (owed != Owed::Nothing) restored = i;
      } else if (call.surface.starts_with("offscreen")) {
        const std::string& surface = call.surface;
        if (seen.insert(surface).second) {
          newest = surface;
          if (restored != kNone) {
            owed = Owed::Nothing;
            since = restored = kNone;
          }
        }
      } else if (call.operation == "BltFast") {
        const bool made = copy < copies.size() && copies[copy].call == i;
        if (made) {
          if (owed != Owed::Nothing) fail(i, "copy made without a recovery");
          if (copies[copy].source != newest) fail(i, "copy from " + copies[copy].source + ", not " + newest);
          ++copy;
        } else {
          if (owed == Owed::Nothing) fail(i, "copy refused with nothing lost");
          if (owed == Owed::AfterRefusal) fail(i, "copy tried again without a recovery");
          if (owed == Owed::AfterLoss && seenLost) fail(i, "copy tried after a mode test saw the loss");
          owed = Owed::AfterRefusal;
          since = i;
          restored = kNone;
        }
      }
    }
  }

  long EventCount(const char* name) const {
    const sim::CallLog& calls = sim_.Records();
    return std::count_if(calls.begin(), calls.end(), [&](const sim::CallRecord& r) { return r.IsEvent(name); });
  }

  // The calls that led up to the first broken invariant.
  std::string CallsBefore(std::size_t at, std::size_t count) const {
    const sim::CallLog& calls = sim_.Records();
    std::ostringstream out;
    for (std::size_t i = at > count ? at - count : 0; i < std::min(at + 3, calls.size()); ++i) {
      out << "  " << i << ": " << calls[i].Text() << '\n';
    }
    return out.str();
  }

  ObservedSystem sim_;
  ObservedForm form_{sim_};
  std::mt19937 random_;
  int targetFrames_ = 0;
  std::vector<std::string> violations_;
  std::size_t firstViolationAt_ = 0;
  Long deepestFrames_ = 0;  // frames on the stack at a pump, at most
  long long reseeds_ = 0;
  Long lastTick_ = 0;
  long long published_ = 0;
};

TEST_P(RandomRun, KeepsTheInvariantsThroughRandomRepaintsLossesAndReturns) {
  const unsigned seed = GetParam();
  SCOPED_TRACE("seed " + std::to_string(seed) + ", replay with SPARKVALE_EVENT_SEED=" + std::to_string(seed));
  random_.seed(seed);
  targetFrames_ = std::uniform_int_distribution<int>(200, 400)(random_);
  sim_.SetPumpScript([this](int pump) {
    AtPump(pump);
    return PumpEvents(pump);
  });
  sim_.onReseed = [this] {
    if (reseeds_ % 4 == 0) CheckPixelAccount("plotter call");
    ++reseeds_;
  };
  std::ostringstream errors;

  const int status = RunForm(form_, sim_, errors);

  CheckPixelAccount("end");
  CheckRecoveryBeforeEveryCopy();
  EXPECT_THAT(violations_, IsEmpty()) << "calls up to the first:\n" << CallsBefore(firstViolationAt_, 40);
  EXPECT_EQ(reseeds_ % 4, 0) << "a plotter call stopped part way";

  // The run ended through EndIt, after the click, with the display given back.
  EXPECT_EQ(status, 0);
  EXPECT_THAT(errors.str(), IsEmpty());
  EXPECT_THAT(Last(sim_.Lines(), 3), ElementsAreArray(Joined({"event Click"}, kGiveBack)));
  EXPECT_TRUE(sim_.DisplayGivenBack());
  EXPECT_GE(sim_.CountOf("Flip"), targetFrames_) << "the run ended before it drew its frames";

  // What the run went through, for the record.
  std::cout << "[ seed " << seed << " ] frames " << sim_.CountOf("Flip") << ", losses " << EventCount("LoseFullScreen")
            << ", recoveries " << sim_.CountOf("RestoreAllSurfaces") << ", paints " << EventCount("Paint")
            << ", deepest nesting " << form_.deepest << " (frames on the stack " << deepestFrames_
            << "), refused copies " << sim_.CountOf("BltFast") - static_cast<int>(sim_.Copies().size()) << '\n';
}

INSTANTIATE_TEST_SUITE_P(EventSequence, RandomRun, testing::ValuesIn(SeedsToRun()),
                         [](const testing::TestParamInfo<unsigned>& run) {
                           return "seed" + std::to_string(run.param);
                         });

}  // namespace
}  // namespace sparkvale
