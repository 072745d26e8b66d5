// See probe_runtime.h. Everything forwards to the real backend; only the
// root object's TickCount and the primary's Flip take notes.
#include "bench/probe_runtime.h"

#include <sched.h>
#include <sys/resource.h>
#include <time.h>

#include "platform/sdl/surface.h"

namespace sparkvale::bench {

namespace {
// Puts wrappers round the runtime's DirectX objects in a chain: the root object hands out a
// wrapped DirectDraw, which in turn wraps the primary surface it creates. Each wrapper shares
// ownership of its real object but holds only a plain reference to the one ProbeRuntime, which
// must outlive them. Tick readings open, count and close benchmark windows according to the work
// surface's lock. Flips append to the timing lists and set firstFrameShownNs, which a new window
// consults to tell whether it began before the first frame.
long ThreadInvoluntarySwitches() {
  rusage usage{};
  // The count covers the calling thread only, so both readings of a window must come from the same
  // thread for their difference to mean anything.
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_nivcsw;
}
}  // namespace

long long MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

class ProbePrimary final : public DirectDrawSurface7 {
 public:
  ProbePrimary(std::shared_ptr<DirectDrawSurface7> inner, ProbeRuntime& probe)
      : inner_(std::move(inner)), probe_(probe) {}

  std::shared_ptr<DirectDrawSurface7> GetAttachedSurface(const DDSCAPS2& caps) override {
    // The attached surface goes out unwrapped, so drawing into it reaches the backend without
    // passing through the probe.
    return inner_->GetAttachedSurface(caps);
  }
  void GetSurfaceDesc(DDSURFACEDESC2& desc) override { inner_->GetSurfaceDesc(desc); }
  void GetPixelFormat(DDPIXELFORMAT& format) override { inner_->GetPixelFormat(format); }
  void SetFont(const IFont& font) override { inner_->SetFont(font); }
  void SetForeColor(Long colour) override { inner_->SetForeColor(colour); }
  void SetFontTransparency(Boolean transparent) override { inner_->SetFontTransparency(transparent); }
  void SetFontBackColor(Long colour) override { inner_->SetFontBackColor(colour); }
  void Lock(const RECT& area, DDSURFACEDESC2& desc, Long flags, Long event) override {
    inner_->Lock(area, desc, flags, event);
  }
  void SetLockedPixel(Long x, Long y, Long value) override { inner_->SetLockedPixel(x, y, value); }
  void Unlock(const RECT& area) override { inner_->Unlock(area); }
  Long BltFast(Long x, Long y, DirectDrawSurface7& source, const RECT& sourceArea, Long flags) override {
    return inner_->BltFast(x, y, source, sourceArea, flags);
  }
  void DrawText(Long x, Long y, const std::string& text, Boolean useCurrentPosition) override {
    inner_->DrawText(x, y, text, useCurrentPosition);
  }
  void Flip(DirectDrawSurface7* replacement, Long flags) override {
    // Leaving here records nothing: while present is off the lists do not grow, firstFrameShownNs
    // keeps its value and afterFlip is not called.
    if (!probe_.present) return;
    const long long start = MonotonicNs();
    inner_->Flip(replacement, flags);
    const long long end = MonotonicNs();
    probe_.flipNs.push_back(end - start);
    // LastWait is read once the inner Flip has returned. A flip of 16,000,000 ns with a wait of
    // 15,000,000 leaves 1,000,000 of work.
    probe_.flipWorkNs.push_back(end - start - probe_.Inner().State().presenter.LastWait().count());
    if (probe_.firstFrameShownNs == 0) probe_.firstFrameShownNs = end;
    // Runs last, so the hook finds this flip already in both lists and its own time stays out of
    // the measurement.
    if (probe_.afterFlip) probe_.afterFlip();
  }

 private:
  std::shared_ptr<DirectDrawSurface7> inner_;
  ProbeRuntime& probe_;
};

class ProbeDirectDraw7 final : public DirectDraw7 {
 public:
  ProbeDirectDraw7(std::shared_ptr<DirectDraw7> inner, ProbeRuntime& probe) : inner_(std::move(inner)), probe_(probe) {}

  void SetCooperativeLevel(Long windowHandle, Long flags) override { inner_->SetCooperativeLevel(windowHandle, flags); }
  void SetDisplayMode(Long width, Long height, Long bits, Long refresh, Long flags) override {
    inner_->SetDisplayMode(width, height, bits, refresh, flags);
  }
  std::shared_ptr<DirectDrawSurface7> CreateSurface(DDSURFACEDESC2& desc) override {
    auto surface = inner_->CreateSurface(desc);
    // Other surfaces must stay unwrapped: NoteTick casts the work surface to SdlSurface, and a
    // wrapper would make that cast fail.
    if ((desc.ddsCaps.lCaps & DDSCAPS_PRIMARYSURFACE) != 0) return std::make_shared<ProbePrimary>(surface, probe_);
    return surface;
  }
  Long TestCooperativeLevel() override { return inner_->TestCooperativeLevel(); }
  void RestoreAllSurfaces() override { inner_->RestoreAllSurfaces(); }
  void RestoreDisplayMode() override { inner_->RestoreDisplayMode(); }

 private:
  std::shared_ptr<DirectDraw7> inner_;
  ProbeRuntime& probe_;
};

class ProbeDirectX7 final : public DirectX7 {
 public:
  ProbeDirectX7(std::shared_ptr<DirectX7> inner, ProbeRuntime& probe) : inner_(std::move(inner)), probe_(probe) {}

  std::shared_ptr<DirectDraw7> DirectDrawCreate(const std::string& driver) override {
    return std::make_shared<ProbeDirectDraw7>(inner_->DirectDrawCreate(driver), probe_);
  }
  Long TickCount() override {
    const Long ticks = inner_->TickCount();
    // Noted after the reading, so the cost of noting does not enter the value the program
    // receives.
    probe_.NoteTick(ticks);
    return ticks;
  }

 private:
  std::shared_ptr<DirectX7> inner_;
  ProbeRuntime& probe_;
};

// Readings of 100, 150 and 200 under the lock and 205 after it give one window with firstTick 100,
// passes 2 and lastTick 205. A reading with no lock and no open window leaves no trace.
void ProbeRuntime::NoteTick(Long ticks) {
  const long long now = MonotonicNs();
  // Both program and its WorkSurface can be null, the latter while InitSurfaces replaces it; the
  // reading then counts as unlocked.
  const auto* work = program != nullptr ? dynamic_cast<const sdl::SdlSurface*>(program->WorkSurface.get()) : nullptr;
  const bool locked = work != nullptr && work->Pixels().IsLocked();
  const bool open = !benchmarkRuns.empty() && !benchmarkRuns.back().ended;
  if (locked) {
    if (!open) {
      BenchmarkRun run;
      run.startNs = now;
      run.firstTick = ticks;
      run.beforeFirstFrame = firstFrameShownNs == 0;
      run.cpuAtStart = sched_getcpu();
      // Holds the thread's running total until the window closes, when the difference replaces it:
      // 40 at the start and 43 at the end become 3.
      run.involuntarySwitches = ThreadInvoluntarySwitches();
      benchmarkRuns.push_back(run);
    } else {
      ++benchmarkRuns.back().passes;
    }
  } else if (open) {
    benchmarkRuns.back().endNs = now;
    benchmarkRuns.back().lastTick = ticks;
    benchmarkRuns.back().ended = true;
    benchmarkRuns.back().cpuAtEnd = sched_getcpu();
    benchmarkRuns.back().involuntarySwitches = ThreadInvoluntarySwitches() - benchmarkRuns.back().involuntarySwitches;
  }
}

void ProbeRuntime::PumpMessages() {
  if (pumpEvents) inner_.PumpMessages();
  if (afterPump) afterPump();
}

std::shared_ptr<DirectX7> ProbeRuntime::NewDirectX7() {
  return std::make_shared<ProbeDirectX7>(inner_.NewDirectX7(), *this);
}

}  // namespace sparkvale::bench
