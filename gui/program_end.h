// How kavrel95 ends when it is not asked to through its windows: a signal (SIGTERM from a
// logout or `kill`, SIGHUP, SIGINT) or a display connection that is lost (a logout, a crash
// of the X server), after which Qt ends the process by exit().
//
// Either way the photos come first: a running batch stops at the next block of the file it
// copies, that partial copy is removed, the photo stays as it was, and only then does the
// program end. A signal then ends it as that signal would have, so whoever started it sees
// why it ended.
#pragma once

#include <QObject>

namespace kavrel {

class TProcess;

class ProgramEndGuard final : public QObject {
 public:
  // Guards the batches of `process` from now until the guard is destroyed, which must
  // happen before `process` is.
  explicit ProgramEndGuard(TProcess& process);
  ~ProgramEndGuard() override;
  ProgramEndGuard(const ProgramEndGuard&) = delete;
  ProgramEndGuard& operator=(const ProgramEndGuard&) = delete;

 private:
  // Where the system has termination signals: from now on a signal ends the program by
  // EndOnSignal.
  void WatchTerminationSignals();
  void EndOnSignal();

  TProcess& process_;
  int signalPipe_ = -1;
};

}  // namespace kavrel
