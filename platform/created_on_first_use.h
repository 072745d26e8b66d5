// An object reference that creates its object at its first use while empty.
#pragma once

#include <functional>
#include <memory>
#include <utility>

namespace sparkvale {

template <typename T>
class CreatedOnFirstUse {
 public:
  using Factory = std::function<std::shared_ptr<T>()>;

  explicit CreatedOnFirstUse(Factory factory) : factory_(std::move(factory)) {}

  T* operator->() { return &Get(); }

  T& Get() {
    if (!object_) object_ = factory_();
    return *object_;
  }

  // Whether the object exists yet; does not create it.
  bool IsCreated() const { return object_ != nullptr; }

 private:
  Factory factory_;
  std::shared_ptr<T> object_;
};

}  // namespace sparkvale
