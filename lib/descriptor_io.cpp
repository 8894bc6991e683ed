#include "lib/descriptor_io.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/posix/posix_file_services.h"

namespace kavrel::lib {

namespace {

constexpr std::size_t kChunk = 1024 * 1024;

std::string SystemError(const char* what, int error) {
  return std::string(what) + ": " + std::strerror(error);
}

// Waits until a descriptor opened without blocking has something to read or write.
bool AwaitReady(int descriptor, short events) {
  pollfd entry{descriptor, events, 0};
  while (::poll(&entry, 1, -1) < 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

// Reads up to `into.size()` bytes; 0 at the end, -1 on a failure (errno tells).
ssize_t ReadSome(int descriptor, std::span<std::uint8_t> into) {
  while (true) {
    const ssize_t got = ::read(descriptor, into.data(), into.size());
    if (got >= 0) return got;
    if (errno == EINTR) continue;
    if ((errno == EAGAIN || errno == EWOULDBLOCK) && AwaitReady(descriptor, POLLIN)) continue;
    return -1;
  }
}

// An unnamed file in $TMPDIR (or /tmp), gone as soon as its descriptor closes; -1 (errno
// set) when none can be made.
int MakeSpool() {
  const char* folder = std::getenv("TMPDIR");
  if (folder == nullptr || *folder == '\0') folder = "/tmp";
  const int spool = ::open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (spool >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return spool;
  // A file system without O_TMPFILE: a named file, unlinked at once.
  std::string name = std::string(folder) + "/kavrel-stream-XXXXXX";
  const int named = ::mkostemp(name.data(), O_CLOEXEC);
  if (named >= 0) ::unlink(name.c_str());
  return named;
}

// While it lives, a write to a pipe or socket whose reader has gone fails with EPIPE instead of
// killing the host process: SIGPIPE is blocked for this thread, and the one such a write
// raises is taken off the thread's pending signals before the old mask comes back. A SIGPIPE
// that was pending already is the host's and stays.
class SigpipeBlocked {
 public:
  SigpipeBlocked() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigset_t pending;
    sigemptyset(&pending);
    pendingBefore_ = ::sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
    blocked_ = ::pthread_sigmask(SIG_BLOCK, &pipe_, &previous_) == 0;
  }
  ~SigpipeBlocked() {
    if (!blocked_) return;
    if (!pendingBefore_) {
      const timespec none{0, 0};
      while (::sigtimedwait(&pipe_, nullptr, &none) == SIGPIPE) {
      }
    }
    ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  SigpipeBlocked(const SigpipeBlocked&) = delete;
  SigpipeBlocked& operator=(const SigpipeBlocked&) = delete;

 private:
  sigset_t pipe_;
  sigset_t previous_;
  bool pendingBefore_ = false;
  bool blocked_ = false;
};

ReadOutcome Failed(std::string problem) { return {false, false, std::move(problem)}; }

// Reads the rest of a stream after `input.bytes` into a temporary file that then holds all
// of it.
ReadOutcome Spool(int descriptor, DescriptorInput& input) {
  const int spool = MakeSpool();
  if (spool < 0) return Failed(SystemError("cannot make a temporary file for the stream", errno));
  input.file = AdoptDescriptor(spool);
  std::vector<std::uint8_t> chunk = std::move(input.bytes);
  input.bytes = {};
  std::int64_t size = 0;
  std::size_t filled = chunk.size();
  chunk.resize(std::max(chunk.size(), kChunk));
  while (true) {
    if (filled > 0) {
      if (!WriteAll(spool, std::span(chunk).first(filled)).empty()) {
        return Failed(SystemError("cannot keep the stream in a temporary file", errno));
      }
      size += static_cast<std::int64_t>(filled);
    }
    const ssize_t got = ReadSome(descriptor, std::span(chunk).first(kChunk));
    if (got < 0) return Failed(SystemError("cannot read the input", errno));
    if (got == 0) break;
    filled = static_cast<std::size_t>(got);
  }
  input.size = size;
  return {true, false, {}};
}

}  // namespace

std::string WriteAll(int descriptor, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(descriptor, bytes.data(), bytes.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      if ((errno == EAGAIN || errno == EWOULDBLOCK) && AwaitReady(descriptor, POLLOUT)) continue;
      return SystemError("cannot write the output", errno);
    }
    bytes = bytes.subspan(static_cast<std::size_t>(put));
  }
  return {};
}

ReadOutcome ReadDescriptor(int descriptor, DescriptorInput& input, std::size_t memoryLimit) {
  struct stat info {};
  if (descriptor < 0 || ::fstat(descriptor, &info) != 0) return {false, true, "bad descriptor"};
  const int mode = ::fcntl(descriptor, F_GETFL);
  if (mode < 0 || (mode & O_ACCMODE) == O_WRONLY) return {false, true, "not open for reading"};
  if (S_ISREG(info.st_mode)) {
    input.regularDescriptor = descriptor;
    input.status = info;
  }
  if (S_ISREG(info.st_mode) && info.st_size <= static_cast<off_t>(memoryLimit)) {
    // A photo of usual size is read once, by positional reads, and planned and written from
    // memory: each byte passes once from the disk cache.
    input.bytes.resize(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    while (done < input.bytes.size()) {
      const ssize_t got = ::pread(descriptor, input.bytes.data() + done, input.bytes.size() - done,
                                  static_cast<off_t>(done));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return Failed(SystemError("cannot read the input", errno));
      if (got == 0) break;  // shorter than it was: the planner sees where it ends
      done += static_cast<std::size_t>(got);
    }
    input.bytes.resize(done);
    input.size = static_cast<std::int64_t>(done);
    return {true, false, {}};
  }
  if (S_ISREG(info.st_mode)) {
    // A descriptor of its own, so that the caller's stays open and where it was.
    const int own = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    if (own < 0) return Failed(SystemError("cannot read the input", errno));
    input.file = AdoptDescriptor(own);
    input.size = info.st_size;
    return {true, false, {}};
  }
  if (S_ISDIR(info.st_mode)) return Failed("a folder, not a file");
  input.bytes.resize(std::min(memoryLimit, kChunk));
  std::size_t filled = 0;
  while (true) {
    if (filled == input.bytes.size()) {
      if (filled >= memoryLimit) {
        // The stream goes on beyond what is kept in memory: the rest goes to a file.
        return Spool(descriptor, input);
      }
      input.bytes.resize(std::min(memoryLimit, 2 * filled));
    }
    const ssize_t got = ReadSome(descriptor, std::span(input.bytes).subspan(filled));
    if (got < 0) return Failed(SystemError("cannot read the input", errno));
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  input.bytes.resize(filled);
  input.bytes.shrink_to_fit();
  input.size = static_cast<std::int64_t>(filled);
  return {true, false, {}};
}

bool UnchangedSinceRead(const DescriptorInput& input) {
  if (input.regularDescriptor < 0) return true;
  struct stat now {};
  if (::fstat(input.regularDescriptor, &now) != 0) return false;
  const struct stat& then = input.status;
  return now.st_size == then.st_size && now.st_mtim.tv_sec == then.st_mtim.tv_sec &&
         now.st_mtim.tv_nsec == then.st_mtim.tv_nsec && now.st_ctim.tv_sec == then.st_ctim.tv_sec &&
         now.st_ctim.tv_nsec == then.st_ctim.tv_nsec;
}

bool SameFileAsInput(const DescriptorInput& input, int output) {
  if (input.regularDescriptor < 0) return false;
  struct stat info {};
  return ::fstat(output, &info) == 0 && info.st_dev == input.status.st_dev &&
         info.st_ino == input.status.st_ino;
}

std::string WritePlan(const CleaningPlan& plan, DescriptorInput& input, int descriptor) {
  const SigpipeBlocked noSigpipe;
  std::vector<std::uint8_t> block;
  for (const PlanPiece& piece : plan.pieces) {
    if (!piece.IsCopy()) {
      if (std::string failed = WriteAll(descriptor, piece.written); !failed.empty()) return failed;
      continue;
    }
    if (!input.file) {
      const auto from = static_cast<std::size_t>(piece.copied.offset);
      const auto count = static_cast<std::size_t>(piece.copied.length);
      if (from > input.bytes.size() || count > input.bytes.size() - from) {
        return "the input ended before its end";
      }
      const std::span<const std::uint8_t> stretch = std::span(input.bytes).subspan(from, count);
      if (std::string failed = WriteAll(descriptor, stretch); !failed.empty()) return failed;
      continue;
    }
    // From the file, a block at a time.
    block.resize(kChunk);
    if (input.file->Seek(piece.copied.offset) != io::kOk) return "cannot read the input";
    std::int64_t left = piece.copied.length;
    while (left > 0) {
      const auto wanted = static_cast<std::size_t>(std::min<std::int64_t>(left, kChunk));
      const ReadResult got =
          input.file->Read(std::as_writable_bytes(std::span(block).first(wanted)));
      if (got.code != io::kOk) return "cannot read the input";
      if (got.count == 0) return "the input got shorter while it was cleaned";
      const auto count = static_cast<std::size_t>(got.count);
      if (std::string failed = WriteAll(descriptor, std::span(block).first(count));
          !failed.empty()) {
        return failed;
      }
      left -= got.count;
    }
  }
  return {};
}

}  // namespace kavrel::lib
