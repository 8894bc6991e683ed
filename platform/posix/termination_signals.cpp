#include "platform/posix/termination_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace kavrel {

namespace {

constexpr int kTerminationSignals[] = {SIGTERM, SIGHUP, SIGINT};

// Written by the handler, which may do nothing else but async-signal-safe calls.
volatile std::sig_atomic_t writeEnd = -1;

void NoteSignal(int signal) {
  const int savedErrno = errno;
  const auto number = static_cast<unsigned char>(signal);
  // A full pipe already holds a signal to act on; this one may go.
  [[maybe_unused]] const ssize_t written = ::write(writeEnd, &number, 1);
  errno = savedErrno;
}

bool MakePipe(int (&ends)[2]) {
  if (::pipe(ends) != 0) return false;
  for (const int end : ends) {
    ::fcntl(end, F_SETFD, FD_CLOEXEC);
    ::fcntl(end, F_SETFL, ::fcntl(end, F_GETFL) | O_NONBLOCK);
  }
  return true;
}

}  // namespace

int CatchTerminationSignals() {
  int ends[2];
  if (!MakePipe(ends)) return -1;
  writeEnd = ends[1];
  for (const int signal : kTerminationSignals) {
    struct sigaction current {};
    if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
    struct sigaction caught {};
    caught.sa_handler = NoteSignal;
    sigemptyset(&caught.sa_mask);
    caught.sa_flags = SA_RESTART;
    ::sigaction(signal, &caught, nullptr);
  }
  return ends[0];
}

int TakeTerminationSignal(int pipe) {
  unsigned char number = 0;
  ssize_t got = 0;
  do {
    got = ::read(pipe, &number, 1);
  } while (got < 0 && errno == EINTR);
  return got == 1 ? number : 0;
}

void EndBySignal(int signal) {
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  ::sigaction(signal, &standard, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
  ::_exit(128 + signal);  // not reached: every one of these signals ends a process
}

}  // namespace kavrel
