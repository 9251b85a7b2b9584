// Host-side helper: deletes a module object the way the host does, through
// its deleting destructor in table place 1.
#pragma once

#include <cstdint>
#include <memory>

template <typename T>
void vornRelease(T* object) {
  if (object != nullptr) object->destroy(1);
}

template <typename T>
struct VornReleaser {
  void operator()(T* object) const { vornRelease(object); }
};

template <typename T>
using VornOwned = std::unique_ptr<T, VornReleaser<T>>;
