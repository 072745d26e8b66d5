// In-process measurements, each beside its reference:
//   SetLockedPixel through the display interface on a real-backend surface,
//     against a bare non-inlined bounds-checked store and SDL_FillRect 1 x 1;
//   one frame composed by the real program (star plotter, copy of the work
//     surface, two lines of text; Flip does nothing), against memcpy of one
//     640 x 480 x 2-byte frame;
//   the conversion of one such frame to the 32-bit texture layout, against
//     the same memcpy.
// The target rows' pairs are also timed in turns, slice by slice, so that
// both sides of a ratio see the same machine.
// The pixel loops go column by column over 640 x 480 and count each write
// with the program's checked addition, as the fill-rate benchmark does.
// scripts/bench.sh runs this under Xvfb and reads the medians.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <iostream>
#include <memory>
#include <vector>

#include "bench/bare_fill.h"
#include "bench/bare_pixel.h"
#include "bench/fill_pass.h"
#include "bench/in_turns.h"
#include "bench/interface_fill.h"
#include "bench/probe_runtime.h"
#include "form/form1.h"
#include "platform/numbers.h"
#include "platform/sdl/display_state.h"
#include "platform/sdl/present/presenter.h"
#include "platform/sdl/surface.h"

namespace sparkvale::bench {
namespace {

constexpr std::size_t kFramePixels = static_cast<std::size_t>(kColumns) * kRows;

[[gnu::noinline]] std::shared_ptr<DirectDrawSurface7> MakeRealSurface() {
  return std::make_shared<sdl::SdlSurface>(std::make_shared<sdl::DisplayState>(), sdl::SdlSurface::Role::OffScreen,
                                           kColumns, kRows);
}

// A real-backend work surface, held as the program holds it and locked
// over the whole frame for the object's life, as during a fill-rate pass.
class LockedWorkSurface {
 public:
  LockedWorkSurface() {
    benchmark::DoNotOptimize(holder_);
    DDSURFACEDESC2 desc;
    holder_.WorkSurface->Lock(kArea, desc, DDLOCK_WAIT, 0);
  }
  ~LockedWorkSurface() { holder_.WorkSurface->Unlock(kArea); }
  LockedWorkSurface(const LockedWorkSurface&) = delete;
  LockedWorkSurface& operator=(const LockedWorkSurface&) = delete;

  SurfaceHolder& Holder() { return holder_; }
  DirectDrawSurface7& Surface() { return *holder_.WorkSurface; }

 private:
  static constexpr RECT kArea{0, 0, kColumns, kRows};
  SurfaceHolder holder_{MakeRealSurface()};
};

// As the fill-rate benchmark does it: the surface read once before the
// pass, then one call through the interface per pixel.
void BM_SetLockedPixel_Interface(benchmark::State& state) {
  LockedWorkSurface locked;
  long long pixels = 0;
  for (auto _ : state) pixels += FillThroughInterface(locked.Surface());
  state.SetItemsProcessed(pixels);
}

// Not a target row: the shared pointer read again for every pixel, which
// is what a loop through the WorkSurface member costs.
void BM_SetLockedPixel_InterfaceReread(benchmark::State& state) {
  LockedWorkSurface locked;
  long long pixels = 0;
  for (auto _ : state) pixels += FillThroughInterfaceReread(locked.Holder());
  state.SetItemsProcessed(pixels);
}

void BM_BareSetPixel_Reference(benchmark::State& state) {
  BareSurface surface{std::vector<std::uint16_t>(kFramePixels), kColumns, kRows};
  benchmark::DoNotOptimize(surface);
  long long pixels = 0;
  for (auto _ : state) {
    pixels += FillThroughBareFunction(surface);
  }
  state.SetItemsProcessed(pixels);
}

// Not a target row: the same store over a 640 x 200 surface (250 KiB),
// which fits in one core's own cache, where the whole one (600 KiB) on a
// CPU with 512 KiB of its own spills into the cache the cores share. Beside
// the row above while other cores are busy, it shows how much of the
// figure the shared cache decides.
void BM_BareSetPixel_SmallSurface(benchmark::State& state) {
  BareSurface surface{std::vector<std::uint16_t>(static_cast<std::size_t>(kColumns) * kSmallRows), kColumns,
                      kSmallRows};
  benchmark::DoNotOptimize(surface);
  long long pixels = 0;
  for (auto _ : state) {
    pixels += FillSmallThroughBareFunction(surface);
  }
  state.SetItemsProcessed(pixels);
}

Long FillThroughFillRect(SDL_Surface* surface) {
  return FillPass([surface](Integer x, Integer y, Long v) {
    SDL_Rect one{x, y, 1, 1};
    SDL_FillRect(surface, &one, static_cast<Uint32>(v));
  });
}

void BM_SDL_FillRect1x1_Reference(benchmark::State& state) {
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, kColumns, kRows, 16, SDL_PIXELFORMAT_RGB565);
  if (surface == nullptr) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  long long pixels = 0;
  for (auto _ : state) pixels += FillThroughFillRect(surface);
  SDL_FreeSurface(surface);
  state.SetItemsProcessed(pixels);
}

void BM_Memcpy_Frame_Reference(benchmark::State& state) {
  std::vector<std::uint16_t> from(kFramePixels, 0x1234);
  std::vector<std::uint16_t> to(kFramePixels);
  benchmark::DoNotOptimize(from.data());
  benchmark::DoNotOptimize(to.data());
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), kFramePixels * sizeof(std::uint16_t));
    benchmark::ClobberMemory();
  }
}

// What Present does to each frame before the upload, into memory of the
// same size as a locked texture.
void ConvertFrame(const std::vector<std::uint16_t>& from, std::vector<std::uint32_t>& to,
                  const sdl::PixelLayout& layout) {
  for (Long y = 0; y < kRows; ++y) {
    sdl::ConvertRow565(from.data() + static_cast<std::size_t>(y) * kColumns,
                       to.data() + static_cast<std::size_t>(y) * kColumns, kColumns, layout);
  }
  benchmark::ClobberMemory();
}

void BM_ConvertFrame(benchmark::State& state) {
  std::vector<std::uint16_t> from(kFramePixels, 0x1234);
  std::vector<std::uint32_t> to(kFramePixels);
  sdl::PixelLayout layout;
  sdl::LayoutOf(SDL_PIXELFORMAT_RGB888, layout);
  benchmark::DoNotOptimize(from.data());
  benchmark::DoNotOptimize(to.data());
  for (auto _ : state) ConvertFrame(from, to, layout);
}

// The target rows' pairs, each timed in turns (bench/in_turns.h): the
// interface against the bare store and against SDL_FillRect, one pass
// each; the conversion of a frame against memcpy of it.
template <typename Reference>
void InterfaceInTurnsWith(benchmark::State& state, const Reference& reference) {
  LockedWorkSurface locked;
  DirectDrawSurface7& surface = locked.Surface();
  auto fill = [&surface] { benchmark::DoNotOptimize(FillThroughInterface(surface)); };
  MeasureInTurns(state, fill, reference);
}

void BM_InTurns_InterfaceAndBareStore(benchmark::State& state) {
  BareSurface bare{std::vector<std::uint16_t>(kFramePixels), kColumns, kRows};
  benchmark::DoNotOptimize(bare);
  InterfaceInTurnsWith(state, [&bare] { benchmark::DoNotOptimize(FillThroughBareFunction(bare)); });
}

void BM_InTurns_InterfaceAndFillRect(benchmark::State& state) {
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, kColumns, kRows, 16, SDL_PIXELFORMAT_RGB565);
  if (surface == nullptr) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  InterfaceInTurnsWith(state, [surface] { benchmark::DoNotOptimize(FillThroughFillRect(surface)); });
  SDL_FreeSurface(surface);
}

void BM_InTurns_ConvertAndMemcpy(benchmark::State& state) {
  std::vector<std::uint16_t> from(kFramePixels, 0x1234);
  std::vector<std::uint32_t> converted(kFramePixels);
  std::vector<std::uint16_t> copied(kFramePixels);
  sdl::PixelLayout layout;
  sdl::LayoutOf(SDL_PIXELFORMAT_RGB888, layout);
  benchmark::DoNotOptimize(from.data());
  benchmark::DoNotOptimize(converted.data());
  benchmark::DoNotOptimize(copied.data());
  auto convert = [&] { ConvertFrame(from, converted, layout); };
  auto copy = [&] {
    std::memcpy(copied.data(), from.data(), kFramePixels * sizeof(std::uint16_t));
    benchmark::ClobberMemory();
  };
  MeasureInTurns(state, convert, copy);
}

// The real program, started on the real backend and stopped at its first
// frame; afterwards its frames are composed with the pump and Flip turned
// off.
struct ProgramRig {
  ProbeRuntime runtime;
  Form1 form{runtime};

  ProgramRig() {
    struct Ready {};
    runtime.afterPump = [this] {
      if (IsTrue(form.Initialised) && form.DDraw->TestCooperativeLevel() == DD_OK) throw Ready{};
    };
    try {
      runtime.Load(form);
    } catch (const Ready&) {
    }
    runtime.afterPump = nullptr;
    runtime.pumpEvents = false;
    runtime.present = false;
    // A recovery still owed (the full screen came late) runs here, untimed.
    form.blt();
    form.blt();
  }
};

std::unique_ptr<ProgramRig>& Rig() {
  static std::unique_ptr<ProgramRig> rig;
  return rig;
}

bool MakeRig(benchmark::State& state) {
  if (Rig()) return true;
  try {
    Rig() = std::make_unique<ProgramRig>();
  } catch (const std::exception& error) {
    state.SkipWithError(error.what());
    return false;
  }
  return true;
}

void BM_ComposeFrame(benchmark::State& state) {
  if (!MakeRig(state)) return;
  Form1& form = Rig()->form;
  const long long rendersBefore = Rig()->runtime.Inner().State().text.RenderCount();
  for (auto _ : state) form.blt();
  state.counters["text_renders_per_frame"] =
      benchmark::Counter(static_cast<double>(Rig()->runtime.Inner().State().text.RenderCount() - rendersBefore),
                         benchmark::Counter::kAvgIterations);
}

// Not a target row: the program's own ThroughputTest run again in this
// process, so its figure can be set beside the interface row.
void BM_ProgramThroughputTest(benchmark::State& state) {
  if (!MakeRig(state)) return;
  double sum = 0;
  for (auto _ : state) {
    Rig()->form.ThroughputTest();
    sum += Rig()->form.MaxThroughput;
  }
  state.counters["figure"] = sum / static_cast<double>(state.iterations());
}
// Not a target row: the bare function called through a function pointer,
// which shows what an indirect call alone costs on this machine.
void BM_BareSetPixel_ThroughPointer(benchmark::State& state) {
  BareSurface surface{std::vector<std::uint16_t>(kFramePixels), kColumns, kRows};
  void (*volatile pointer)(BareSurface&, Long, Long, Long) = &BareSetPixel;
  benchmark::DoNotOptimize(surface);
  long long pixels = 0;
  for (auto _ : state) {
    pixels += FillThroughBarePointer(surface, pointer);
  }
  state.SetItemsProcessed(pixels);
}

BENCHMARK(BM_SetLockedPixel_Interface)->UseRealTime();
BENCHMARK(BM_BareSetPixel_ThroughPointer)->UseRealTime();
BENCHMARK(BM_SetLockedPixel_InterfaceReread)->UseRealTime();
BENCHMARK(BM_ProgramThroughputTest)->UseRealTime()->Iterations(5);
BENCHMARK(BM_BareSetPixel_Reference)->UseRealTime();
BENCHMARK(BM_BareSetPixel_SmallSurface)->UseRealTime();
BENCHMARK(BM_SDL_FillRect1x1_Reference)->UseRealTime();
BENCHMARK(BM_ComposeFrame)->UseRealTime();
BENCHMARK(BM_Memcpy_Frame_Reference)->UseRealTime();
BENCHMARK(BM_ConvertFrame)->UseRealTime();
BENCHMARK(BM_InTurns_InterfaceAndBareStore)->UseRealTime();
BENCHMARK(BM_InTurns_InterfaceAndFillRect)->UseRealTime();
BENCHMARK(BM_InTurns_ConvertAndMemcpy)->UseRealTime();

}  // namespace
}  // namespace sparkvale::bench

namespace {

// Whether a run ended in an error or a skip: Google Benchmark 1.7 says so in
// error_occurred, 1.8 and later in skipped (error_occurred is gone in 1.9).
template <typename Run>
bool RunFailed(const Run& run) {
  if constexpr (requires { run.skipped; }) {
    return static_cast<int>(run.skipped) != 0;
  } else {
    return run.error_occurred;
  }
}

// The console table as usual, then one line per median for scripts/bench.sh:
//   median NAME real_ns=... items_per_second=... COUNTER=...
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.aggregate_name != "median" || RunFailed(run)) continue;
      std::string line =
          "median " + run.run_name.function_name + " real_ns=" +
          std::to_string(run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e9);
      for (const auto& [name, counter] : run.counters) line += " " + name + "=" + std::to_string(counter.value);
      lines_.push_back(line);
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const auto& line : lines_) std::cout << line << '\n';
    std::cout.flush();
  }

 private:
  std::vector<std::string> lines_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  sparkvale::bench::Rig().reset();
  return 0;
}
