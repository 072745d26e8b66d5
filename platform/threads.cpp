// The program's own threads; see threads.h.
#include "platform/threads.h"

#include <memory>

#include "platform/signals.h"

namespace sparkvale {

namespace {

void* RunWork(void* work) {
  // Takes over the closure that Start released, so it is freed when the work returns.
  const std::unique_ptr<std::function<void()>> owned(static_cast<std::function<void()>*>(work));
  GiveThisThreadASignalStack();
  (*owned)();
  return nullptr;
}

}  // namespace

Thread::~Thread() { Detach(); }

bool Thread::Start(std::function<void()> work, std::size_t stackBytes) {
  if (started_) return false;
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  auto owned = std::make_unique<std::function<void()>>(std::move(work));
  const bool sized = pthread_attr_setstacksize(&attributes, stackBytes) == 0;
  // A refused stack size skips the creation, so the work never runs on a default stack.
  started_ = sized && pthread_create(&thread_, &attributes, RunWork, owned.get()) == 0;
  pthread_attr_destroy(&attributes);
  // The new thread may already have deleted the closure; release() only forgets the pointer. On
  // failure `owned` still frees it.
  if (started_) owned.release();  // the thread's now
  return started_;
}

void Thread::Join() {
  if (!started_) return;
  pthread_join(thread_, nullptr);
  started_ = false;
}

void Thread::Detach() {
  // After a Join this makes the destructor's call do nothing.
  if (!started_) return;
  pthread_detach(thread_);
  started_ = false;
}

}  // namespace sparkvale
