/*
 * Starts a program in a child process and collects its standard output through a pipe until the
 * end, then its exit code. Environment variables can replace the program or put a launcher before
 * it. Standard error is not captured.
 */
#include "tests/console/program_runner.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace kavrel::testing {

std::string ProgramUnderTest(const std::string& fallback) {
  const char* program = std::getenv("KAVREL_TEST_PROGRAM");
  return (program && *program) ? std::string(program) : fallback;
}

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::filesystem::path& workingFolder) {
  std::vector<std::string> command;
  if (const char* launcher = std::getenv("KAVREL_TEST_LAUNCHER")) {
    std::istringstream words(launcher);
    for (std::string word; words >> word;) command.push_back(word);
  }
  // Made absolute because the child changes its folder before it starts the program.
  command.push_back(std::filesystem::absolute(program).string());
  command.insert(command.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // These pointers lead into the strings of command, which must not change from here on.
  for (std::string& word : command) argv.push_back(word.data());
  argv.push_back(nullptr);

  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) throw std::runtime_error("pipe failed");
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    ::dup2(pipeEnds[1], STDOUT_FILENO);
    // A program that reads input meets its end at once instead of waiting.
    const int nothing = ::open("/dev/null", O_RDONLY);
    ::dup2(nothing, STDIN_FILENO);
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    if (::chdir(workingFolder.c_str()) != 0) ::_exit(126);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(pipeEnds[1]);
  ProgramRun run;
  char buffer[4096];
  // Read to the end before waiting, or a child blocked on a full pipe would never exit.
  for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) != 0;) {
    if (got < 0) {
      if (errno == EINTR) continue;
      break;
    }
    run.output.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(pipeEnds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

}  // namespace kavrel::testing
