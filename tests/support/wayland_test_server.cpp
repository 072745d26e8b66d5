#include "support/wayland_test_server.h"

#include <poll.h>
#include <stdlib.h>

#include <filesystem>

namespace sparkvale {

WaylandTestServer::WaylandTestServer() : display_(wl_display_create()) {}

WaylandTestServer::~WaylandTestServer() {
  stop_ = true;
  if (serving_.joinable()) serving_.join();
  wl_display_destroy_clients(display_);
  wl_display_destroy(display_);
}

bool WaylandTestServer::Listen(const std::string& socket) {
  if (wl_display_add_socket(display_, socket.c_str()) != 0) return false;
  serving_ = std::thread([this] { Serve(); });
  return true;
}

// Waits outside the lock, so that a test holding it is never kept long;
// the short wait lets the destructor's stop be seen soon.
void WaylandTestServer::Serve() {
  wl_event_loop* loop = wl_display_get_event_loop(display_);
  pollfd events{wl_event_loop_get_fd(loop), POLLIN, 0};
  while (!stop_) {
    poll(&events, 1, 5);
    const std::lock_guard lock(mutex_);
    wl_event_loop_dispatch(loop, 0);
    wl_display_flush_clients(display_);
  }
}

void WaylandRuntimeTest::SetUp() {
  char pattern[] = "/tmp/sparkvale-wayland.XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  runtime_ = pattern;
  variable_.emplace("XDG_RUNTIME_DIR", runtime_.c_str());
}

void WaylandRuntimeTest::TearDown() {
  variable_.reset();
  if (!runtime_.empty()) std::filesystem::remove_all(runtime_);
}

}  // namespace sparkvale
