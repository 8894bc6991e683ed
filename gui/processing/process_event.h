// The events a worker posts to the processing dialog, each naming the worker by its
// identifier: WM_PROCESSDONE, the completion notice (event type 1032), and the wake-up that
// makes the dialog take the worker's pending notices.
#pragma once

#include <QEvent>

#include <cstdint>

namespace kavrel {

// The completion notice's number, reserved with Qt's event types at first use.
inline constexpr int WM_PROCESSDONE = 1032;

QEvent::Type ProcessDoneEventType();
QEvent::Type NoticesPostedEventType();

class ProcessEvent final : public QEvent {
 public:
  ProcessEvent(QEvent::Type type, std::uint64_t threadId) : QEvent(type), threadId_(threadId) {}

  // The identifier of the worker that posted it (TProcessThread::ThreadID).
  std::uint64_t ThreadId() const { return threadId_; }

 private:
  std::uint64_t threadId_;
};

}  // namespace kavrel
