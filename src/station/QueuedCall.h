#pragma once

#include <QMetaObject>
#include <QObject>
#include <utility>

#include "clock/LockRules.h"

namespace zarrikon {

// The program's own Qt event posts go through here: `call` runs later on
// `target`'s thread, from its event loop. A post allocates and wakes that
// thread, so it is never made under the model's lock (checked, LockRules.h);
// from there, ring a Doorbell.
template <typename Call>
void postQueuedCall(QObject* target, Call&& call) {
  expectModelLockFree("a Qt event post");
  QMetaObject::invokeMethod(target, std::forward<Call>(call), Qt::QueuedConnection);
}

}  // namespace zarrikon
