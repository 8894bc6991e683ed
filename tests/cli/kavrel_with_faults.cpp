// kavrel_with_faults: the kavrel program over a system-call table with chosen faults, so that
// the program-level tests can take away what a file system may lack and stop the run at the
// moment a name changes hands.
//
//   kavrel_with_faults [FAULT...] -- KAVREL-ARGUMENT...
//
// Faults:
//   --no-exchange       renameat2 with RENAME_EXCHANGE fails with EINVAL (as on FUSE exFAT)
//   --no-noreplace      renameat2 with RENAME_NOREPLACE fails with EINVAL
//   --no-links          linkat fails with EPERM (no hard links), and so does an unnamed file
//                       (O_TMPFILE, which only a link could name) with EOPNOTSUPP
//   --hold HELD GO      the first rename that gives a file's name to the cleaned copy (an
//                       exchange, or with --no-exchange the plain rename) first writes the
//                       file HELD and waits until the file GO exists, at most 60 seconds
//   --kill-at CALL N    the process kills itself with SIGKILL as it makes the N-th call
//                       CALL (renameat2 or linkat), before the call: the moments a run can
//                       be killed between two steps of a commit
//
// Exits as kavrel does; 3 for a wrong command line.
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "cli/run.h"
#include "platform/posix/atomic_replacement.h"
#include "platform/posix/system_calls.h"

namespace {

bool noExchange = false;
bool noNoReplace = false;
bool noLinks = false;
std::string heldFile;
std::string goFile;
std::atomic<bool> held{false};
std::string killCall;
int killAt = 0;
std::atomic<int> renames{0};
std::atomic<int> links{0};

void KillAt(const char* call, std::atomic<int>& count) {
  if (killCall == call && ++count == killAt) ::raise(SIGKILL);
}

void HoldOnce() {
  if (heldFile.empty() || held.exchange(true)) return;
  const int file = ::open(heldFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (file >= 0) ::close(file);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (::access(goFile.c_str(), F_OK) != 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

int Renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags) {
  KillAt("renameat2", renames);
  if ((flags & RENAME_EXCHANGE) != 0 && noExchange) {
    errno = EINVAL;
    return -1;
  }
  if ((flags & RENAME_NOREPLACE) != 0 && noNoReplace) {
    errno = EINVAL;
    return -1;
  }
  // The copy (a temporary name, the only name of its file; a backup's temporary name is a
  // second name of the original) taking a file's name: the moment a save can fall into.
  struct stat moving {};
  const bool givesName = kavrel::IsTemporaryName(from) && !kavrel::IsTemporaryName(to) &&
                         (flags == RENAME_EXCHANGE || (flags == 0 && noExchange)) &&
                         ::fstatat(fromFolder, from, &moving, AT_SYMLINK_NOFOLLOW) == 0 &&
                         moving.st_nlink == 1;
  if (givesName) HoldOnce();
  return ::renameat2(fromFolder, from, toFolder, to, flags);
}

int Linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) {
  KillAt("linkat", links);
  if (noLinks) {
    errno = EPERM;
    return -1;
  }
  return ::linkat(fromFolder, from, toFolder, to, flags);
}

int Openat(int folder, const char* path, int flags, mode_t mode) {
  if (noLinks && (flags & O_TMPFILE) == O_TMPFILE) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return ::openat(folder, path, flags, mode);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments;
  int at = 1;
  for (; at < argc; ++at) {
    const std::string option = argv[at];
    if (option == "--") {
      ++at;
      break;
    }
    if (option == "--no-exchange") {
      noExchange = true;
    } else if (option == "--no-noreplace") {
      noNoReplace = true;
    } else if (option == "--no-links") {
      noLinks = true;
    } else if (option == "--kill-at" && at + 2 < argc) {
      killCall = argv[++at];
      killAt = std::atoi(argv[++at]);
    } else if (option == "--hold" && at + 2 < argc) {
      heldFile = argv[++at];
      goFile = argv[++at];
    } else {
      std::fprintf(stderr, "kavrel_with_faults: unknown fault %s\n", option.c_str());
      return 3;
    }
  }
  for (; at < argc; ++at) arguments.emplace_back(argv[at]);
  kavrel::PosixSystemCalls calls = kavrel::RealSystemCalls();
  calls.renameat2 = &Renameat2;
  calls.linkat = &Linkat;
  calls.openat = &Openat;
  return kavrel::cli::RunKavrel(arguments, calls);
}
