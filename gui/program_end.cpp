#include "gui/program_end.h"

#include <cstdlib>

#include "gui/processing/processing_dialog.h"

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
  WatchTerminationSignals();
}

ProgramEndGuard::~ProgramEndGuard() { guardedProcess = nullptr; }

}  // namespace kavrel
