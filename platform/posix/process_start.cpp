#include "platform/posix/process_start.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace kavrel {

void OpenStandardDescriptors() {
  for (int wanted = STDIN_FILENO; wanted <= STDERR_FILENO; ++wanted) {
    if (::fcntl(wanted, F_GETFD) != -1 || errno != EBADF) continue;
    // open(2) gives the lowest free descriptor, which is `wanted` itself: the lower ones are
    // open by now. Standard input only reads.
    int opened = -1;
    do {
      opened = ::open("/dev/null", wanted == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    } while (opened < 0 && errno == EINTR);
    if (opened >= 0 && opened != wanted) {
      // Something else is odd about this process; never leave the descriptor free.
      ::dup2(opened, wanted);
      ::close(opened);
    }
    if (opened < 0) ::_exit(125);  // without /dev/null no photo could be opened safely
  }
}

void IgnoreWriteSignals() {
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
}

void PrepareProcess() {
  OpenStandardDescriptors();
  IgnoreWriteSignals();
}

}  // namespace kavrel
