// The real backend, with a hook after each message pump: a test watches the
// window object there, feeds events, and clicks when it has seen enough.
#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "platform/runtime.h"
#include "platform/sdl/sdl_runtime.h"

namespace sparkvale {

class WatchedRuntime final : public Runtime {
 public:
  explicit WatchedRuntime(std::function<void()> afterPump) : afterPump_(std::move(afterPump)) {}

  void Load(FormEvents& form) override { inner_.Load(form); }
  void Show() override { inner_.Show(); }
  Long WindowHandle() override { return inner_.WindowHandle(); }
  void PumpMessages() override {
    inner_.PumpMessages();
    afterPump_();
  }
  std::shared_ptr<StdFont> NewStdFont() override { return inner_.NewStdFont(); }
  double SystemTimer() override { return inner_.SystemTimer(); }
  std::shared_ptr<DirectX7> NewDirectX7() override { return inner_.NewDirectX7(); }

 private:
  std::function<void()> afterPump_;
  sdl::SdlRuntime inner_;
};

}  // namespace sparkvale
