// The start-up sequence, the orderly end, and the failures of the set-up.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "support/benchmark_windows.h"
#include "support/fatal_report.h"
#include "support/form_fixture.h"
#include "support/known_calls.h"

namespace sparkvale {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;

// Everything the program does from its load to its first message pump, in
// order. Each of the benchmark's windows is one pass of 1000 ms (0.31).
const std::vector<std::string> kStartUpCalls = {
    "Load",
    "NewDirectX7()",
    "DirectDrawCreate(\"\")",
    "Show()",
    "SetCooperativeLevel(4660, 81)",
    "SetDisplayMode(640, 480, 16, 0, 0)",
    "CreateSurface(flags 33, caps 536, back buffers 1, 0 x 0)",
    "primary1.GetAttachedSurface(4)",
    "back2.GetSurfaceDesc()",
    "CreateSurface(flags 7, caps 64, back buffers 0, 640 x 480)",
    // The benchmark's three windows.
    "offscreen3.Lock([0 0 640 480], 1, 0)",
    "TickCount() = 0",
    "TickCount() = 1000",
    "offscreen3.Unlock([0 0 640 480])",
    "TickCount() = 1000",
    "offscreen3.Lock([0 0 640 480], 1, 0)",
    "TickCount() = 1000",
    "TickCount() = 2000",
    "offscreen3.Unlock([0 0 640 480])",
    "TickCount() = 2000",
    "offscreen3.Lock([0 0 640 480], 1, 0)",
    "TickCount() = 2000",
    "TickCount() = 3000",
    "offscreen3.Unlock([0 0 640 480])",
    "TickCount() = 3000",
    "primary1.GetPixelFormat()",
    "NewStdFont()",
    "Font.Size = 12",
    "Font.Name = \"Verdana\"",
    "back2.SetFont(\"Verdana\", 12)",
    "back2.SetForeColor(16777215)",
    "back2.SetFontTransparency(0)",
    "back2.SetFontBackColor(0)",
    "TestCooperativeLevel() = 0",
    "PumpMessages()",
};

class StartUp : public FormFixture {};

// The whole set-up is checked against one list of calls, and the form's flags are read twice:
// inside the first pump, while the loop runs, and again after the run has ended.
TEST_F(StartUp, MakesTheSetUpCallsInOrderThenEntersTheLoop) {
  // Scripts nine readings, three a window: 0, 1000, 1000, then 1000, 2000, 2000, then 2000, 3000,
  // 3000. They are the TickCount lines of kStartUpCalls, so another start or length would need
  // that list changed too.
  sim.ScriptTicks(BenchmarkTicks(0, 1000));
  bool initialisedAtFirstPump = false;
  bool runningAtFirstPump = false;
  sim.SetPumpScript([&](int pump) -> std::vector<sim::Event> {
    // Pump 1 alone reads the flags and sends the click. The values are copied out here because
    // after RunToEnd it would be too late to tell whether they were set before the loop began.
    if (pump != 1) return {};
    initialisedAtFirstPump = IsTrue(form.Initialised);
    runningAtFirstPump = IsTrue(form.Running);
    return {sim::Event::Click};
  });

  EXPECT_EQ(RunToEnd(), 0);

  // Only the beginning of the log is compared. The list stops at the first PumpMessages(), so the
  // click and the calls that end the program are left out.
  EXPECT_THAT(First(sim.Lines(), kStartUpCalls.size()), ElementsAreArray(kStartUpCalls));
  EXPECT_TRUE(initialisedAtFirstPump);
  EXPECT_TRUE(runningAtFirstPump);
  // Ending by a click does not clear these flags; both still hold true after the run.
  EXPECT_EQ(form.Initialised, Boolean::True);  // the 16-bit true, -1
  EXPECT_EQ(form.Running, Boolean::True);
  static_assert(sizeof(Boolean) == 2, "a Boolean is 16 bits");
  EXPECT_EQ(static_cast<std::int16_t>(form.Initialised), -1);
  EXPECT_EQ(static_cast<std::int16_t>(form.Running), -1);
  EXPECT_EQ(static_cast<std::int16_t>(form.ModeLost), 0);
  // The simulated primary surface reports 5-6-5.
  EXPECT_EQ(form.RedDiv, 8);
  // The factors place a channel in the pixel: red 255 / 8 = 31, and 31 * 2048 = 63488, which is
  // 0xF800, the five top bits.
  EXPECT_EQ(form.RedMul, 2048);
  EXPECT_EQ(form.GreenDiv, 4);
  EXPECT_EQ(form.GreenMul, 32);
  EXPECT_EQ(form.BlueDiv, 8);
  EXPECT_EQ(form.BlueMul, 1);
  // One pass covers 640 x 480 = 307200 pixels; in 1000 ms that is 0.3072 million a second, or 0.31
  // to two decimals. The comparison is exact, so the stored value must be the same Single as
  // 0.31f.
  EXPECT_EQ(form.MaxThroughput, 0.31f);
  EXPECT_THAT(errors.str(), IsEmpty());
}

TEST_F(StartUp, ClickInALaterFrameEndsFromInsideThePump) {
  // Pumps 1 and 2 belong to the first frame and the loop; pump 3 is inside
  // the second frame, before it draws.
  EXPECT_EQ(RunAndClickAtPump(3), 0);

  EXPECT_EQ(sim.PumpCount(), 3);
  // The one flip belongs to the first frame; the click ends the second before it reaches its own.
  EXPECT_EQ(sim.CountOf("Flip"), 1);
  // The match runs to the end of the log, so a draw or a further pump after the click would fail
  // here as well as a missing give-back call.
  EXPECT_THAT(CallsFrom("event Click"), ElementsAreArray(Joined({"event Click"}, kGiveBack)));
  EXPECT_TRUE(sim.DisplayGivenBack());
  EXPECT_THAT(errors.str(), IsEmpty());
}

TEST_F(StartUp, ClickDuringTheSetUpIsHandledAtTheFirstPumpBeforeAnyFrame) {
  // The set-up pumps no messages: a click made during the benchmark waits
  // in the queue until the first pump, inside the first frame.
  EXPECT_EQ(RunAndClickAtPump(1), 0);

  EXPECT_EQ(sim.PumpCount(), 1);
  EXPECT_EQ(sim.CountOf("BltFast"), 0);
  EXPECT_EQ(sim.CountOf("DrawText"), 0);
  EXPECT_EQ(sim.CountOf("Flip"), 0);
  // Starts at the first pump, so this also shows that nothing was called between that pump and the
  // click.
  EXPECT_THAT(CallsFrom("PumpMessages()"), ElementsAreArray(Joined({"PumpMessages()", "event Click"}, kGiveBack)));
  EXPECT_TRUE(sim.DisplayGivenBack());
}

TEST_F(StartUp, MissingDisplayModeIsFatalButGivesTheDisplayBack) {
  // Each mode misses in one respect: the first has the size but 32 bits, the second has 16 bits
  // but the wrong size. A match on size or depth alone would let the set-up go on.
  sim.SetAvailableModes({{640, 480, 32}, {800, 600, 16}});

  EXPECT_NE(RunToEnd(), 0);

  EXPECT_THAT(errors.str(), IsOneFatalLine("SetDisplayMode"));
  // Nothing may stand between the refused mode and the give-back calls, so no surface is created
  // after the failure.
  EXPECT_THAT(CallsFrom("SetDisplayMode"), ElementsAreArray(Joined({"SetDisplayMode(640, 480, 16, 0, 0)"}, kGiveBack)));
  EXPECT_EQ(sim.CountOf("PumpMessages"), 0);
  EXPECT_TRUE(sim.DisplayGivenBack());
}

// One way for the set-up to fail. The operation reported need not be the call that was scripted: a
// bad pixel format is read without error and is reported under MaskFactors.
struct SetUpFailure {
  const char* name;
  std::function<void(sim::SimRuntime&)> script;
  const char* operation;  // named in the report
  bool displayTaken;      // DDraw existed, so there is a display to give back
};

void PrintTo(const SetUpFailure& row, std::ostream* out) { *out << row.name; }

// Does not build on FormFixture; the test makes its own runtime, form and error stream for each
// row.
class FatalSetUpStep : public testing::TestWithParam<SetUpFailure> {};

TEST_P(FatalSetUpStep, IsReportedOnceAndEndsBeforeAnyFrame) {
  const SetUpFailure& c = GetParam();
  // Declared before the form, which is built on it, so that it is destroyed after the form.
  sim::SimRuntime sim;
  Form1 form{sim};
  std::ostringstream errors;
  // The failure has to be in place before RunForm, since the whole set-up happens inside that
  // call.
  c.script(sim);

  EXPECT_EQ(RunForm(form, sim, errors), 1);

  EXPECT_THAT(errors.str(), IsOneFatalLine(c.operation));
  EXPECT_FALSE(AnyCallContains(sim.Lines(), "PumpMessages"));
  EXPECT_FALSE(AnyCallContains(sim.Lines(), "BltFast"));
  EXPECT_FALSE(AnyCallContains(sim.Lines(), "Flip"));
  // Both flags stay false whichever step fails, even the last font call, so neither is left set by
  // a set-up that did not finish.
  EXPECT_EQ(form.Initialised, Boolean::False);
  EXPECT_EQ(form.Running, Boolean::False);
  if (c.displayTaken) {
    // The give-back calls must be the last two of the log, with nothing after them.
    EXPECT_THAT(Last(sim.Lines(), 2), ElementsAreArray(kGiveBack));
    EXPECT_TRUE(sim.DisplayGivenBack());
  } else {
    EXPECT_FALSE(AnyCallContains(sim.Lines(), "RestoreDisplayMode"));
  }
}

// Sets the red and blue masks of 5-6-5 and leaves green at its default, for the row in which a
// channel has no mask.
DDPIXELFORMAT WithoutGreen() {
  DDPIXELFORMAT format;
  format.lRBitMask = 0xF800;
  format.lBBitMask = 0x001F;
  return format;
}

// The rows follow the order of the set-up. The number given to FailCall picks which call of that
// name fails: CreateSurface 1 is the primary surface, CreateSurface 2 the work surface. The lambda
// at the end names each test after its row.
INSTANTIATE_TEST_SUITE_P(
    Steps, FatalSetUpStep,
    testing::Values(
        SetUpFailure{"DirectDrawCreate", [](sim::SimRuntime& s) { s.FailCall("DirectDrawCreate", 1); },
                     "DirectDrawCreate", false},
        SetUpFailure{"ExclusiveLevel", [](sim::SimRuntime& s) { s.FailCall("SetCooperativeLevel", 1); },
                     "SetCooperativeLevel", true},
        SetUpFailure{"PrimarySurface", [](sim::SimRuntime& s) { s.FailCall("CreateSurface", 1); }, "CreateSurface",
                     true},
        SetUpFailure{"BackBuffer", [](sim::SimRuntime& s) { s.FailCall("GetAttachedSurface", 1); },
                     "GetAttachedSurface", true},
        SetUpFailure{"BackBufferDescription", [](sim::SimRuntime& s) { s.FailCall("GetSurfaceDesc", 1); },
                     "GetSurfaceDesc", true},
        SetUpFailure{"WorkSurface", [](sim::SimRuntime& s) { s.FailCall("CreateSurface", 2); }, "CreateSurface", true},
        SetUpFailure{"PixelFormat", [](sim::SimRuntime& s) { s.FailCall("GetPixelFormat", 1); }, "GetPixelFormat",
                     true},
        SetUpFailure{"EmptyChannelMask", [](sim::SimRuntime& s) { s.SetPixelFormat(WithoutGreen()); }, "MaskFactors",
                     true},
        SetUpFailure{"FontSize", [](sim::SimRuntime& s) { s.FailCall("Font.Size", 1); }, "Font.Size", true},
        SetUpFailure{"SetFont", [](sim::SimRuntime& s) { s.FailCall("SetFont", 1); }, "SetFont", true},
        SetUpFailure{"ForeColour", [](sim::SimRuntime& s) { s.FailCall("SetForeColor", 1); }, "SetForeColor", true},
        SetUpFailure{"Transparency", [](sim::SimRuntime& s) { s.FailCall("SetFontTransparency", 1); },
                     "SetFontTransparency", true},
        SetUpFailure{"BackColour", [](sim::SimRuntime& s) { s.FailCall("SetFontBackColor", 1); }, "SetFontBackColor",
                     true}),
    [](const testing::TestParamInfo<SetUpFailure>& step) { return std::string(step.param.name); });

// The form state as text, field by field, to see whether anything changed.
std::string FieldsOf(const Form1& form) {
  // Two snapshots are compared as strings, so a field added to the form goes unnoticed until it is
  // written here too.
  std::ostringstream out;
  auto desc = [&out](const DDSURFACEDESC2& d) {
    out << d.lFlags << ' ' << d.lHeight << ' ' << d.lWidth << ' ' << d.lBackBufferCount << ' ' << d.ddsCaps.lCaps << ' '
        << d.ddsCaps.lCaps2 << ' ' << d.ddsCaps.lCaps3 << ' ' << d.ddsCaps.lCaps4 << " | ";
  };
  // Objects are written as pointers, so replacing a surface by an equal one still shows. The
  // separators keep neighbouring numbers apart: 1 and 23 must not read like 12 and 3.
  out << static_cast<int>(form.Initialised) << " | " << form.Dx.IsCreated() << " | " << form.DDraw.get() << " | "
      << form.WorkSurface.get() << " | " << form.Primary.get() << " | " << form.BackBuffer.get() << " | ";
  desc(form.PrimaryDesc);
  desc(form.WorkDesc);
  desc(form.BackDesc);
  out << static_cast<int>(form.Running) << " | " << static_cast<int>(form.ModeLost) << " | "
      << form.TextFont.IsCreated() << " | " << form.PixelFormat.lRBitMask << ' ' << form.PixelFormat.lGBitMask << ' '
      << form.PixelFormat.lBBitMask << " | " << form.RedMul << ' ' << form.RedDiv << ' ' << form.GreenMul << ' '
      << form.GreenDiv << ' ' << form.BlueMul << ' ' << form.BlueDiv << " | " << form.PixelCount << ' '
      << form.PixelsPerSecond << ' ' << form.LastTick << " | " << form.MaxThroughput;
  return out.str();
}

// A window system that repaints the window as soon as it is shown, while
// the set-up is still running.
class PaintingOnShow : public sim::SimRuntime {
 public:
  // The base call comes first, so that the record of Show() is already counted in
  // callsBeforePaint. What differs between the two snapshots then comes from OnPaint alone.
  void Show() override {
    SimRuntime::Show();
    callsBeforePaint = Records().size();
    fieldsBeforePaint = FieldsOf(*form);
    form->OnPaint();
    callsAfterPaint = Records().size();
    fieldsAfterPaint = FieldsOf(*form);
  }

  // Set after construction, because the form needs the runtime first. It must be set before
  // RunForm, as Show() uses it without a check.
  Form1* form = nullptr;
  std::size_t callsBeforePaint = 0;
  std::size_t callsAfterPaint = 0;
  std::string fieldsBeforePaint;
  std::string fieldsAfterPaint;
};

TEST(StartUpPaint, PaintBeforeTheSetUpEndsDrawsNothingAndChangesNoField) {
  PaintingOnShow sim;
  Form1 form{sim};
  sim.form = &form;
  std::ostringstream errors;
  // The click at the first pump ends the run before anything is drawn, so the zero counts below
  // hold for the whole run.
  sim.OnPump(1, {sim::Event::Click});

  EXPECT_EQ(RunForm(form, sim, errors), 0);

  // Shows that Show() was reached; otherwise both snapshots would be empty and the next comparison
  // would pass without testing anything.
  EXPECT_FALSE(sim.fieldsBeforePaint.empty());
  EXPECT_EQ(sim.fieldsAfterPaint, sim.fieldsBeforePaint);
  EXPECT_EQ(sim.callsAfterPaint, sim.callsBeforePaint);
  EXPECT_EQ(sim.CountOf("BltFast"), 0);
  EXPECT_EQ(sim.CountOf("Flip"), 0);
  EXPECT_EQ(sim.CountOf("TestCooperativeLevel"), 1);  // the first frame's only
  EXPECT_THAT(errors.str(), IsEmpty());
}

}  // namespace
}  // namespace sparkvale
