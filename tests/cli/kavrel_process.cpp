/*
 * Starts a child process with fork and execv, collects what it prints and turns its wait status
 * into one number. RunKavrel builds the pipes or terminal and the argument array, forks, closes
 * the child's ends in the parent, drains both streams and only then waits. StartKavrel returns
 * right after the fork, so WaitForKavrel has to follow for the same process id. A child ends with
 * 126 when the folder or user change fails and with 127 when execv fails.
 */
#include "tests/cli/kavrel_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace kavrel::testing {

namespace {

// A normal exit gives its own code, a signal 128 plus its number: SIGKILL, 9, gives 137.
int StatusOf(int waited) {
  if (WIFEXITED(waited)) return WEXITSTATUS(waited);
  if (WIFSIGNALED(waited)) return 128 + WTERMSIG(waited);
  return -1;
}

// The result points into storage, so the caller must keep storage alive and unchanged until execv.
// The pointers are taken after the last insert, since a growing vector moves its strings.
// Arguments -n and a.jpg give four entries: program, -n, a.jpg and the null that execv needs at
// the end.
std::vector<char*> Argv(const std::string& program, const std::vector<std::string>& arguments,
                        std::vector<std::string>& storage) {
  storage.clear();
  storage.push_back(program);
  storage.insert(storage.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : storage) argv.push_back(argument.data());
  argv.push_back(nullptr);
  return argv;
}

// Reads both descriptors to their ends.
void Drain(int out, int err, std::string& outText, std::string& errText) {
  pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
  std::string* texts[2] = {&outText, &errText};
  int open = 2;
  char buffer[65536];
  while (open > 0) {
    // Both are watched at once: if one were read to its end first, a child that filled the other
    // pipe would block for good.
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        texts[i]->append(buffer, static_cast<std::size_t>(got));
        continue;
      }
      if (got < 0 && errno == EINTR) continue;
      // The end, or EIO from a terminal whose other side has gone.
      fds[i].fd = -1;
      // poll skips a negative descriptor, so the finished one no longer wakes the loop.
      open -= 1;
    }
  }
}

}  // namespace

std::string KavrelProgram() {
  if (const char* program = std::getenv("KAVREL_TEST_KAVREL"); program != nullptr && *program) {
    return program;
  }
  return KAVREL_PROGRAM;
}

KavrelRun RunKavrel(const std::vector<std::string>& arguments, const RunSettings& settings) {
  int out[2];
  int err[2];
  if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  int terminal = -1;
  if (settings.standardErrorOnTerminal) {
    int child = -1;
    if (::openpty(&terminal, &child, nullptr, nullptr, nullptr) != 0) {
      throw std::runtime_error("openpty failed");
    }
    ::fcntl(terminal, F_SETFD, FD_CLOEXEC);
    ::fcntl(child, F_SETFD, FD_CLOEXEC);
    err[0] = terminal;
    err[1] = child;
  } else if (::pipe2(err, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  std::vector<std::string> storage;
  const std::string program = settings.program.empty() ? KavrelProgram() : settings.program;
  std::vector<char*> argv = Argv(program, arguments, storage);

  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    if (::chdir(settings.folder.c_str()) != 0) ::_exit(126);
    if (settings.user) {
      // The group goes first: once setuid has given up root, setgid would be refused.
      if (::setgid(*settings.user) != 0 || ::setuid(*settings.user) != 0) ::_exit(126);
    }
    if (settings.closeStandardDescriptors) {
      ::close(0);
      ::close(1);
      ::close(2);
    } else {
      const int devNull = ::open("/dev/null", O_RDONLY);
      ::dup2(devNull, 0);
      if (!settings.standardOutputFile.empty()) {
        const int file = ::open(settings.standardOutputFile.c_str(), O_WRONLY);
        ::dup2(file, 1);
      } else {
        ::dup2(out[1], 1);
      }
      ::dup2(err[1], 2);
    }
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  KavrelRun run;
  // Drained before waitpid, as a child blocked on a full pipe would never exit. The parent's write
  // ends must be closed by now, or the pipes would never end.
  Drain(out[0], err[0], run.out, run.err);
  ::close(out[0]);
  ::close(err[0]);
  int waited = 0;
  while (::waitpid(child, &waited, 0) < 0 && errno == EINTR) {
  }
  run.status = StatusOf(waited);
  return run;
}

pid_t StartKavrel(const std::vector<std::string>& arguments, const std::filesystem::path& folder) {
  std::vector<std::string> storage;
  const std::string program = KavrelProgram();
  std::vector<char*> argv = Argv(program, arguments, storage);
  const pid_t child = ::fork();
  if (child == 0) {
    if (::chdir(folder.c_str()) != 0) ::_exit(126);
    const int devNull = ::open("/dev/null", O_RDWR);
    ::dup2(devNull, 0);
    ::dup2(devNull, 1);
    ::dup2(devNull, 2);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  return child;
}

int WaitForKavrel(pid_t process) {
  int waited = 0;
  while (::waitpid(process, &waited, 0) < 0 && errno == EINTR) {
  }
  return StatusOf(waited);
}

// Standard error is not captured, so a command whose errors matter needs 2>&1.
KavrelRun RunShell(const std::string& command) {
  KavrelRun run;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, got);
  run.status = StatusOf(::pclose(pipe));
  return run;
}

}  // namespace kavrel::testing
