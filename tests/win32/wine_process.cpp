/*
 * Starts a program as a child process, collects what it writes and reports how it ended. The
 * constructor joins launcher, program and arguments into one command, wires up a pipe pair or a
 * pseudo-terminal, then forks and executes. ReadLine and Wait draw on the same output descriptor
 * and append to one buffer, so Wait returns the whole output, including lines already handed out.
 * Wait closes that descriptor, so it comes last and is called once; the destructor kills and waits
 * if nobody did.
 */
#include "tests/win32/wine_process.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace kavrel::testing {

namespace {

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

std::vector<std::string> Command(const std::string& program,
                                 const std::vector<std::string>& arguments) {
  std::vector<std::string> command;
  // Splits at white space, so "env wine" gives two arguments; an unset launcher gives none and the
  // program is run directly.
  std::istringstream words(Environment("KAVREL_TEST_LAUNCHER"));
  for (std::string word; words >> word;) command.push_back(word);
  command.push_back(program);
  command.insert(command.end(), arguments.begin(), arguments.end());
  return command;
}

// The test's environment with `changes` (NAME=value) put in.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& changes) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) entries.emplace_back(*entry);
  for (const std::string& change : changes) {
    // The name keeps its '=', so that "PATH=" replaces PATH but leaves PATHEXT alone. Every change
    // must therefore contain one.
    const std::string name = change.substr(0, change.find('=') + 1);
    std::erase_if(entries, [&](const std::string& e) { return e.starts_with(name); });
    entries.push_back(change);
  }
  return entries;
}

// The pointers lead into the strings themselves, so `texts` must outlive them unchanged. exec
// needs the closing null.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

Child::Child(const std::string& program, const std::vector<std::string>& arguments,
             const std::filesystem::path& folder, const ChildOptions& options) {
  std::vector<std::string> command = Command(program, arguments);
  std::vector<std::string> environment = ChildEnvironment(options.environment);
  std::vector<char*> argv = Pointers(command);
  std::vector<char*> envp = Pointers(environment);

  int inputEnds[2];
  // Close-on-exec keeps the pipe's original ends out of executed programs. A child holding the
  // writing end of its own input would never see that input end.
  if (::pipe2(inputEnds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  int outputEnds[2] = {-1, -1};
  int terminal = -1;
  if (options.onTerminal) {
    if (::openpty(&outputEnds[0], &terminal, nullptr, nullptr, nullptr) != 0) {
      throw std::runtime_error("openpty failed");
    }
    ::fcntl(outputEnds[0], F_SETFD, FD_CLOEXEC);
  } else if (::pipe2(outputEnds, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }

  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // setsid comes first because only a session leader without a terminal can take one as its
    // controlling terminal. On pipes, standard error stays the test's own.
    if (options.onTerminal) {
      ::setsid();
      ::ioctl(terminal, TIOCSCTTY, 0);
      ::dup2(terminal, STDIN_FILENO);
      ::dup2(terminal, STDOUT_FILENO);
      ::dup2(terminal, STDERR_FILENO);
    } else {
      ::dup2(inputEnds[0], STDIN_FILENO);
      ::dup2(outputEnds[1], STDOUT_FILENO);
    }
    // Closed after the dup2 calls, which would otherwise open these descriptors again.
    for (const int closed : options.closedDescriptors) ::close(closed);
    // _exit skips the exit handlers and stream buffers copied from the test. A failed chdir shows
    // as exit code 126, a failed exec as 127.
    if (::chdir(folder.c_str()) != 0) ::_exit(126);
    ::execvpe(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(inputEnds[0]);
  input_ = inputEnds[1];
  // The parent gives up its copy of the child's output end; while that stayed open, reading would
  // not reach the end.
  if (options.onTerminal) {
    ::close(terminal);
    ::close(input_);  // a terminal's input is the terminal
    input_ = -1;
  } else {
    ::close(outputEnds[1]);
  }
  output_ = outputEnds[0];
}

Child::~Child() {
  if (!waited_) {
    Kill();
    Wait();
  }
}

std::string Child::ReadLine() {
  for (;;) {
    // With "a\r\nb\n" the first call finds 2, returns "a" and moves given_ to 3, where the next
    // search starts.
    const std::size_t end = read_.find('\n', given_);
    if (end != std::string::npos) {
      std::string line = read_.substr(given_, end - given_);
      given_ = end + 1;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    char buffer[4096];
    const ssize_t got = ::read(output_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return {};  // the end of the output (a terminal ends with EIO)
    read_.append(buffer, static_cast<std::size_t>(got));
  }
}

void Child::CloseInput() {
  if (input_ >= 0) ::close(input_);
  input_ = -1;
}

void Child::Kill() {
  // Once waited for, the process number may belong to another process.
  if (!waited_ && pid_ > 0) ::kill(pid_, SIGKILL);
}

ChildEnd Child::Wait() {
  // Lets a child that reads to the end of its input finish. The output is then drained before
  // waitpid, since a child blocked on a full pipe would never exit.
  CloseInput();
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(output_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    read_.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(output_);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  waited_ = true;
  return {read_, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

ChildEnd RunChild(const std::string& program, const std::vector<std::string>& arguments,
                  const std::filesystem::path& folder, const ChildOptions& options) {
  Child child(program, arguments, folder, options);
  return child.Wait();
}

std::string Kavrel32Program() { return Environment("KAVREL_TEST_PROGRAM"); }
std::string ProbeProgram() { return Environment("KAVREL_TEST_PROBE"); }

std::string WindowsPath(const std::filesystem::path& path) {
  // "/tmp/a" becomes "Z:\tmp\a".
  std::string windows = "Z:" + std::filesystem::absolute(path).string();
  for (char& c : windows) {
    if (c == '/') c = '\\';
  }
  return windows;
}

}  // namespace kavrel::testing
