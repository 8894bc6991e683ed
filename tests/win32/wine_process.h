// Windows programs run under Wine the way the Wine tests need them: in a folder, with extra
// environment, with chosen standard descriptors closed, on a terminal, or in the background
// with a pipe to their standard input, so that a test can hold one process while it runs
// another.
//
// The launcher (Wine) and the programs come from the environment that the build gives the
// Wine tests: KAVREL_TEST_LAUNCHER, KAVREL_TEST_PROGRAM (kavrel32.exe), KAVREL_TEST_PROBE
// (win32_probe.exe) and WINEPREFIX.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kavrel::testing {

struct ChildOptions {
  std::vector<std::string> environment;  // NAME=value, added to or replacing the test's own
  std::vector<int> closedDescriptors;    // of 0, 1 and 2: closed in the child
  bool onTerminal = false;               // standard descriptors on a new pseudo-terminal
};

struct ChildEnd {
  std::string output;  // what the child wrote to its standard output (or terminal)
  int exitCode = -1;   // -1 when a signal ended it
};

// One program started under the launcher. Its standard input is a pipe that the test may
// write to or close; its standard output is captured.
class Child {
 public:
  Child(const std::string& program, const std::vector<std::string>& arguments,
        const std::filesystem::path& folder, const ChildOptions& options = {});
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Reads the child's output up to the end of its next line (without the line end); empty
  // when the output ends first.
  std::string ReadLine();
  // Ends the child's standard input.
  void CloseInput();
  void Kill();
  // Reads the rest of the output and waits for the child to end.
  ChildEnd Wait();

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  std::string read_;       // output read so far
  std::size_t given_ = 0;  // how much of it ReadLine has handed out
  bool waited_ = false;
};

// Starts a program and waits for it.
ChildEnd RunChild(const std::string& program, const std::vector<std::string>& arguments,
                  const std::filesystem::path& folder, const ChildOptions& options = {});

// kavrel32.exe and the probe, as the environment names them; empty when it does not.
std::string Kavrel32Program();
std::string ProbeProgram();

// A path of this host as a Windows program sees it through Wine's drive Z:.
std::string WindowsPath(const std::filesystem::path& path);

}  // namespace kavrel::testing
