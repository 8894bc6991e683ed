// What every program does first: closed standard descriptors are opened on /dev/null, and a
// file-size limit or a closed pipe makes a write fail instead of ending the process.
#include "platform/posix/process_start.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <vector>

namespace kavrel {
namespace {

// Runs `child` in a forked process; its exit status, or -1 when a signal ended it.
int InChild(const std::function<int()>& child) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(child());
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool IsDevNull(int descriptor) {
  struct stat info {};
  struct stat null {};
  return ::fstat(descriptor, &info) == 0 && ::stat("/dev/null", &null) == 0 &&
         info.st_rdev == null.st_rdev && S_ISCHR(info.st_mode);
}

TEST(PrepareProcess, ClosedStandardDescriptorsAreOpenedOnDevNull) {
  for (const std::vector<int>& closed :
       std::vector<std::vector<int>>{{0}, {1}, {2}, {0, 1, 2}, {1, 2}}) {
    const int status = InChild([&] {
      for (int descriptor : closed) ::close(descriptor);
      PrepareProcess();
      for (int descriptor : closed) {
        if (!IsDevNull(descriptor)) return 10 + descriptor;
      }
      // The next file opened gets a descriptor above the standard three.
      const int opened = ::open("/dev/null", O_RDONLY);
      return opened > 2 ? 0 : 20;
    });
    EXPECT_EQ(status, 0);
  }
}

TEST(PrepareProcess, OpenStandardDescriptorsAreLeftAsTheyAre) {
  const int status = InChild([] {
    int ends[2];
    if (::pipe(ends) != 0) return 30;
    ::dup2(ends[1], 1);
    PrepareProcess();
    return IsDevNull(1) ? 31 : 0;
  });
  EXPECT_EQ(status, 0);
}

TEST(PrepareProcess, AFileSizeLimitMakesTheWriteFail) {
  const int status = InChild([] {
    PrepareProcess();
    const rlimit limit{1024, 1024};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    char name[] = "/tmp/kavrel-fsize-XXXXXX";
    const int file = ::mkstemp(name);
    ::unlink(name);
    char block[4096] = {};
    const ssize_t wrote = ::write(file, block, sizeof block);  // 1024 fit
    const ssize_t more = ::write(file, block, sizeof block);
    return (wrote == 1024 && more < 0 && errno == EFBIG) ? 0 : 40;
  });
  EXPECT_EQ(status, 0) << "-1: SIGXFSZ ended the process";
}

TEST(PrepareProcess, AClosedPipeMakesTheWriteFail) {
  const int status = InChild([] {
    PrepareProcess();
    int ends[2];
    if (::pipe(ends) != 0) return 50;
    ::close(ends[0]);
    const ssize_t wrote = ::write(ends[1], "x", 1);
    return (wrote < 0 && errno == EPIPE) ? 0 : 51;
  });
  EXPECT_EQ(status, 0) << "-1: SIGPIPE ended the process";
}

}  // namespace
}  // namespace kavrel
