#pragma once

// One device of the sync tests: a box store in a folder of its own with every synced box open.
#include "core/store/box_store.h"
#include "core/store/open_box_safe.h"

#include <QTemporaryDir>

#include <memory>

namespace pm::test {

struct SyncDevice {
  QTemporaryDir dir;
  store::BoxStore store;

  // On a folder of its own, or on `folder` (a device started again where it was stopped).
  explicit SyncDevice(const QString& folder = {});
  ~SyncDevice();

  template <typename T>
  std::shared_ptr<store::Box<T>> open(const char* name) {
    return runSync(store::openBoxSafe<T>(QString::fromLatin1(name), store));
  }
  template <typename T>
  std::shared_ptr<store::Box<T>> box(const char* name) {
    return store.openedBox<T>(QString::fromLatin1(name));
  }
};

}  // namespace pm::test
