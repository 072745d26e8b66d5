// Holds the lock on one area of a surface for the two procedures that lock
// the work surface, so that their error handlers know whether there is still
// a lock to give back.
#pragma once

#include "platform/display.h"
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

 private:
  DirectDrawSurface7& surface_;
  RECT area_;
  bool held_ = false;
};

}  // namespace sparkvale
