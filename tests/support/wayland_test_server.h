// A Wayland compositor of the tests' own, made with the Wayland server
// library, and the runtime folder its socket lives in. The server is only
// the life around a compositor: the display, a socket, a thread that
// dispatches the clients' requests, and the teardown; the globals (and what
// their requests do) are its owner's.
#pragma once

#include <gtest/gtest.h>
#include <wayland-server.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "support/scoped_variable.h"

namespace sparkvale {

// The owner adds its globals to Display(), then calls Listen. The serving
// thread dispatches with Lock() held: a test that reads what the globals'
// handlers write, or sends events itself, holds it too. Destroying the
// server stops the thread and then drops the clients and the display, so an
// owner declares its server after the state the handlers reach (destroyed
// first, it stops before that state goes).
class WaylandTestServer {
 public:
  WaylandTestServer();
  ~WaylandTestServer();
  WaylandTestServer(const WaylandTestServer&) = delete;
  WaylandTestServer& operator=(const WaylandTestServer&) = delete;

  wl_display* Display() const { return display_; }
  // Listens on `socket` (a name in XDG_RUNTIME_DIR) and starts serving;
  // false where the socket could not be made.
  bool Listen(const std::string& socket);
  bool Listening() const { return serving_.joinable(); }
  [[nodiscard]] std::unique_lock<std::mutex> Lock() { return std::unique_lock(mutex_); }

 private:
  void Serve();

  wl_display* display_;
  std::mutex mutex_;
  std::atomic<bool> stop_ = false;
  std::thread serving_;
};

// A test with a fresh runtime folder of its own, named in XDG_RUNTIME_DIR
// for the test's life and removed with all in it afterwards.
class WaylandRuntimeTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::string runtime_;

 private:
  std::optional<ScopedVariable> variable_;
};

}  // namespace sparkvale
