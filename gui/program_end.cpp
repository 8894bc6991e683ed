#include "gui/program_end.h"

#include <QSocketNotifier>

#include <cstdlib>

#include "gui/processing/processing_dialog.h"

#ifndef _WIN32
#include "platform/posix/termination_signals.h"
#endif

namespace kavrel {

namespace {

// The dialog whose batch an exit() from anywhere (Qt's, on a lost display) must end first.
// Only the UI thread sets it, and exit() is called there.
TProcess* guardedProcess = nullptr;

void AbandonGuardedBatch() {
  if (guardedProcess != nullptr) guardedProcess->AbandonBatch();
}

}  // namespace

ProgramEndGuard::ProgramEndGuard(TProcess& process) : process_(process) {
  static const bool registered = std::atexit(AbandonGuardedBatch) == 0;
  if (registered) guardedProcess = &process_;
#ifndef _WIN32
  signalPipe_ = CatchTerminationSignals();
  if (signalPipe_ >= 0) {
    auto* notifier = new QSocketNotifier(signalPipe_, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &ProgramEndGuard::EndOnSignal);
  }
#endif
}

ProgramEndGuard::~ProgramEndGuard() { guardedProcess = nullptr; }

void ProgramEndGuard::EndOnSignal() {
#ifndef _WIN32
  const int signal = TakeTerminationSignal(signalPipe_);
  if (signal == 0) return;
  process_.AbandonBatch();
  EndBySignal(signal);
#endif
}

}  // namespace kavrel
