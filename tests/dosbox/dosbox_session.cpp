/*
 * Turns one DOS command line into a batch file and a DOSBox configuration, runs the emulator on
 * them as a child process, and reads the outcome back from files. The session folder, mounted as
 * E:, carries everything both ways: programs, batch file and configuration go in, output, return
 * code files and log come out. The constructor makes that folder and the destructor deletes it, so
 * whatever a test wants from it must be read while the session object lives. Every run uses the
 * same file names there, so two runs of one session must not overlap.
 */
#include "tests/dosbox/dosbox_session.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace kavrel::testing {

namespace fs = std::filesystem;

namespace {

// The user DOSBox runs as when the tests run as root.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

// Everything DOSBox needs for a program on files: no sound, no window, full speed.
constexpr const char* kSettings =
    "[sdl]\r\noutput=surface\r\n"
    "[dosbox]\r\nmemsize=16\r\n"
    "[cpu]\r\ncore=auto\r\ncycles=max\r\n"
    "[mixer]\r\nnosound=true\r\n"
    "[speaker]\r\npcspeaker=false\r\ntandy=off\r\ndisney=false\r\n"
    "[sblaster]\r\nsbtype=none\r\n"
    "[gus]\r\ngus=false\r\n"
    "[midi]\r\nmpu401=none\r\nmididevice=none\r\n";

// A file that cannot be opened reads as empty text, so Run can ask for output that was never
// written.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// The first executable match in PATH order wins, and an empty result means none was found. An
// empty PATH entry yields a relative path, which means the current folder.
std::string FindOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string folder; std::getline(folders, folder, ':');) {
    const fs::path candidate = fs::path(folder) / program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return "";
}

// Does nothing unless the tests run as root. Entries are changed with lchown, so a symbolic link
// changes owner itself and its target is left alone.
void HandOver(const fs::path& root) {
  if (::geteuid() != 0) return;
  ::chown(root.c_str(), kNobody, kNoGroup);
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    ::lchown(entry.path().c_str(), kNobody, kNoGroup);
  }
}

}  // namespace

std::string DosBoxUnavailable(const std::string& dosbox, const std::string& program) {
  if (program.empty() || !fs::exists(program)) {
    return "KAVREL.COM was not built (it needs clang, lld and g++-multilib)";
  }
  if (dosbox.empty() || ::access(dosbox.c_str(), X_OK) != 0) {
    return "DOSBox is not installed (on Debian: apt-get install dosbox)";
  }
  if (::geteuid() == 0 && FindOnPath("setpriv").empty()) {
    return "setpriv is missing: as root, DOSBox runs as another user (util-linux has it)";
  }
  return "";
}

DosBoxSession::DosBoxSession(fs::path dosbox, std::vector<fs::path> programs)
    : dosbox_(std::move(dosbox)) {
  std::string pattern = (fs::temp_directory_path() / "kavrel-dosbox-XXXXXX").string();
  // mkdtemp writes the folder's final name over the X's in place, so pattern holds the real path
  // afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  session_ = pattern;
  for (const fs::path& program : programs) {
    fs::copy_file(program, session_ / program.filename(), fs::copy_options::overwrite_existing);
  }
}

DosBoxSession::~DosBoxSession() {
  // The error code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  fs::remove_all(session_, ignored);
}

DosBoxRun DosBoxSession::Run(const fs::path& folder, const std::string& commandLine,
                             const std::string& mountOptions, const std::string& moreMounts) {
  const fs::path output = session_ / "OUT.TXT";
  const fs::path returned = session_ / "RC.TXT";
  const fs::path log = session_ / "dosbox.log";
  // Results of an earlier run must go first: a leftover RC.TXT would make a run that broke off
  // look finished.
  fs::remove(output);
  fs::remove(returned);

  // IF ERRORLEVEL N holds for every code from N up: the highest N whose line wrote its
  // file is the code. (DOSBox makes a redirection's file even where the IF does not hold,
  // so each level has a file of its own; the blank before ">" keeps "8>" from being read
  // as a redirection of handle 8.)
  constexpr int kLevels[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 255};
  std::string levels;
  for (int code : kLevels) {
    fs::remove(session_ / ("L" + std::to_string(code) + ".TXT"));
    levels += "IF ERRORLEVEL " + std::to_string(code) + " ECHO held > E:\\L" +
              std::to_string(code) + ".TXT\r\n";
  }
  // RC.TXT is written last, so its existence shows that the batch file got to its end.
  WriteText(session_ / "RUN.BAT", "@ECHO OFF\r\nC:\r\n" + commandLine + " > E:\\OUT.TXT\r\n" +
                                      levels +
                                      "IF ERRORLEVEL 1 ECHO nonzero> E:\\RC.TXT\r\n"
                                      "IF NOT ERRORLEVEL 1 ECHO zero> E:\\RC.TXT\r\n");
  WriteText(session_ / "dosbox.conf", std::string(kSettings) + "[autoexec]\r\n" + "mount c \"" +
                                          fs::absolute(folder).string() + "\" " + mountOptions +
                                          "\r\nmount e \"" + session_.string() + "\"\r\n" +
                                          moreMounts + "CALL E:\\RUN.BAT\r\nexit\r\n");
  // Comes after the batch file and configuration are written, so that they change owner too.
  HandOver(session_);
  HandOver(folder);

  std::vector<std::string> command;
  if (::geteuid() == 0) {
    command = {FindOnPath("setpriv"), "--reuid=" + std::to_string(kNobody),
               "--regid=" + std::to_string(kNoGroup), "--clear-groups"};
  }
  command.insert(command.end(), {dosbox_.string(), "-conf", (session_ / "dosbox.conf").string()});
  // These pointers reach into the strings of command, which must not change or grow from here
  // until execve; the same holds for envp and settings.
  std::vector<char*> argv;
  for (std::string& word : command) argv.push_back(word.data());
  argv.push_back(nullptr);

  std::vector<std::string> settings;
  for (char** entry = environ; *entry != nullptr; ++entry) settings.emplace_back(*entry);
  // Inherited values are removed first so that each name occurs once. The "=" in the prefix keeps
  // a longer name such as HOMEDIR from matching.
  for (const char* name : {"SDL_VIDEODRIVER=", "SDL_AUDIODRIVER=", "HOME=", "TZ="}) {
    std::erase_if(settings, [&](const std::string& s) { return s.starts_with(name); });
  }
  settings.insert(settings.end(), {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy",
                                   "HOME=" + session_.string(), "TZ=UTC0"});
  std::vector<char*> envp;
  for (std::string& setting : settings) envp.push_back(setting.data());
  envp.push_back(nullptr);

  const pid_t child = ::fork();
  if (child < 0) return {"", false, -1, "fork failed"};
  if (child == 0) {
    const int logFile = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int nothing = ::open("/dev/null", O_RDONLY);
    ::dup2(nothing, STDIN_FILENO);
    ::dup2(logFile, STDOUT_FILENO);
    ::dup2(logFile, STDERR_FILENO);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }

  const auto deadline = std::chrono::steady_clock::now() + longestRun_;
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child) break;
    // setpriv replaces itself with DOSBox under the same process id, so the kill reaches the
    // emulator. The blocking waitpid then collects the child, leaving no zombie.
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return {ReadText(output), false, -1,
              "DOSBox did not finish in time; its log:\n" + ReadText(log)};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Also catches an emulator that never started, since the child's exit status is not looked at.
  if (!fs::exists(returned)) {
    return {ReadText(output), false, -1,
            "the batch file did not finish; DOSBox's log:\n" + ReadText(log)};
  }
  int code = 0;
  // Levels rise, so the last one held wins: code 3 fills L1 to L3 and gives 3, while code 20 fills
  // up to L16 and gives 16.
  for (int level : kLevels) {
    if (ReadText(session_ / ("L" + std::to_string(level) + ".TXT")).starts_with("held")) {
      code = level;
    }
  }
  return {ReadText(output), ReadText(returned) == "zero\r\n", code, ""};
}

}  // namespace kavrel::testing
