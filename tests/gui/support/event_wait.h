// Letting the event loop run in a test until something has happened: posted events, the
// worker's notices, timers.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

namespace kavrel::testing {

// Runs the event loop until `done` holds; false when it still does not after `timeoutMs`.
inline bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
  QElapsedTimer waited;
  waited.start();
  while (!done()) {
    if (waited.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

}  // namespace kavrel::testing
