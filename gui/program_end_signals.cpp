// The POSIX termination signals: a pipe the signal handler writes to, read on the UI thread.
#include "gui/program_end.h"

#include <QSocketNotifier>

#include "gui/processing/processing_dialog.h"
#include "platform/posix/termination_signals.h"

namespace kavrel {

void ProgramEndGuard::WatchTerminationSignals() {
  signalPipe_ = CatchTerminationSignals();
  if (signalPipe_ >= 0) {
    auto* notifier = new QSocketNotifier(signalPipe_, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &ProgramEndGuard::EndOnSignal);
  }
}

void ProgramEndGuard::EndOnSignal() {
  const int signal = TakeTerminationSignal(signalPipe_);
  if (signal == 0) return;
  process_.AbandonBatch();
  EndBySignal(signal);
}

}  // namespace kavrel
