// Holds the lock on one area of a surface for the two procedures that lock
// the work surface, and gives it back in their error handlers: the star
// plotter's only if it is still held, the benchmark's always.
#pragma once

#include <string>

#include "platform/display.h"
#include "platform/errors.h"
#include "platform/records.h"

namespace sparkvale {

class SurfaceLock {
 public:
  SurfaceLock(DirectDrawSurface7& surface, const RECT& area) : surface_(surface), area_(area) {}
  SurfaceLock(const SurfaceLock&) = delete;
  SurfaceLock& operator=(const SurfaceLock&) = delete;

  // Reached with the lock still held only when something other than the
  // program's own errors unwinds past the handler; nothing can be reported
  // any more then, so a failing unlock is ignored.
  ~SurfaceLock() {
    if (!held_) return;
    try {
      surface_.Unlock(area_);
    } catch (...) {
    }
  }

  void Lock(DDSURFACEDESC2& desc) {
    surface_.Lock(area_, desc, DDLOCK_WAIT, 0);
    held_ = true;
  }

  // A failing unlock leaves the lock held, so a handler may try again.
  void Unlock() {
    surface_.Unlock(area_);
    held_ = false;
  }

  // For error handlers: gives back the lock if it is still held. A handler
  // that unlocked a surface it never locked would meet a refusal and turn
  // the error it handles into a fatal one.
  // It is the last attempt: a failure here is not retried.
  void UnlockIfHeld() {
    if (!held_) return;
    held_ = false;
    surface_.Unlock(area_);
  }

  // For the benchmark's handler, which always unlocks: also when the error
  // came after the window's own unlock, or from the lock itself. The display
  // then refuses the unlock, and that refusal is raised, not retried, with
  // the error being handled (`cause`) named in it: that is the real cause.
  void UnlockHandling(const Error& cause) {
    held_ = false;
    try {
      surface_.Unlock(area_);
    } catch (const Error& refusal) {
      throw Error(refusal.kind(), refusal.operation(), refusal.code(), "while handling " + std::string(cause.what()));
    }
  }

 private:
  DirectDrawSurface7& surface_;
  RECT area_;
  bool held_ = false;
};

}  // namespace sparkvale
