// libkavrel through its C interface, as a program linking libkavrel.so.1 calls it: cleaning
// buffers and descriptors (files, pipes, a stream long enough to leave memory), the report,
// the errors and their texts, the policy words, and many threads at once. The cleaned bytes
// must be exactly what the engine's planner makes of the same file for the same policy.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/policy/policy_plan.h"
#include "lib/kavrel.h"
#include "tests/cli/photo_fixtures.h"
#include "tests/support/temp_folder.h"

namespace kavrel::testing {
namespace {

using ::testing::HasSubstr;

// A result that frees itself.
struct Result {
  // Null until a library call fills it in. The struct owns what is put here, so it is handed on by
  // reference: two copies would free the same result twice.
  kavrel_result* result = nullptr;
  kavrel_error error = KAVREL_OK;
  // Runs as well when a failing ASSERT leaves the test early, and with no result set, since
  // freeing null is allowed.
  ~Result() { kavrel_result_free(result); }
  // Dereferences what the library gives for the result, which is null for a null result. Tests
  // that expect a failure therefore assert that `result` is set before they read the report.
  const kavrel_report& Report() const { return *kavrel_result_report(result); }
  Bytes Data() const {
    size_t size = 0;
    const unsigned char* data = kavrel_result_data(result, &size);
    // No data and data of length zero both become an empty `Bytes`, so a test can compare with
    // `Bytes()` whether the call failed, only planned or wrote to a descriptor.
    return data == nullptr ? Bytes() : Bytes(data, data + size);
  }
};

// `out` should be fresh: its pointer is overwritten, not freed, so a second cleaning into the same
// `Result` would lose the first one.
void Clean(const Bytes& input, unsigned int policy, Result& out) {
  out.error = kavrel_clean(input.data(), input.size(), policy, &out.result);
}

// What the engine's planner writes for `input`, for comparing with the library's output.
Bytes EngineCleaned(const Bytes& input, const Policy& policy) {
  const PolicyResult planned = PlanWithPolicy(input, policy);
  // An already clean file is passed through without applying a plan. Other statuses are not told
  // apart here, so callers give only inputs they expect the planner to accept.
  if (planned.status == PolicyStatus::kAlreadyClean) return input;
  return ApplyPlan(planned.plan, input);
}

// Gives the first segment in the report's order whose name begins with `name`, or null. The
// pointer leads into the report and is good only as long as the result that owns it.
const kavrel_segment* FindSegment(const kavrel_report& report, std::string_view name) {
  for (size_t i = 0; i < report.segment_count; ++i) {
    if (std::string_view(report.segments[i].name).starts_with(name)) return &report.segments[i];
  }
  return nullptr;
}

// Feeds `bytes` into a pipe from a thread of its own; the read end is returned.
class PipeFeeder {
 public:
  // The bytes are taken by value because the thread goes on reading them after the constructor
  // returns. Ignoring SIGPIPE holds for the whole process and is not undone by the destructor.
  explicit PipeFeeder(Bytes bytes) : bytes_(std::move(bytes)) {
    // A cleaning that gives up early closes the pipe before all was written: the writer is
    // told so by EPIPE, not killed.
    ::signal(SIGPIPE, SIG_IGN);
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    readEnd_ = ends[0];
    // Started last, when the bytes and the read end are in place. The thread owns the write end
    // and closes it when done; that close is what lets the reader see the end of the stream.
    writer_ = std::thread([this, writeEnd = ends[1]] {
      std::size_t at = 0;
      while (at < bytes_.size()) {
        // A pipe holds far less than the larger inputs, so this call blocks until the reader makes
        // room, and it may take only part of what is offered; `at` moves on by what was really
        // written.
        const ssize_t put = ::write(writeEnd, bytes_.data() + at, bytes_.size() - at);
        if (put <= 0) break;
        at += static_cast<std::size_t>(put);
      }
      ::close(writeEnd);
    });
  }
  // The read end must be closed before the join. If the cleaning stopped reading early, the writer
  // may be blocked on a full pipe; closing makes its write fail with EPIPE, and the thread ends.
  // Joining first would wait forever.
  ~PipeFeeder() {
    ::close(readEnd_);
    writer_.join();
  }
  // The descriptor stays the feeder's own, which closes it; callers must not.
  int ReadEnd() const { return readEnd_; }

 private:
  Bytes bytes_;
  int readEnd_ = -1;
  std::thread writer_;
};

TEST(KavrelCApi, DefaultPolicyCleansAsTheEngineDoesAndReportsEverySegment) {
  const Bytes photo = CameraPhoto(1, /*orientation=*/6);
  Result cleaned;
  Clean(photo, KAVREL_POLICY_DEFAULT, cleaned);
  // The report's problem text is printed with a failure, so the log shows the library's own
  // reason.
  ASSERT_EQ(cleaned.error, KAVREL_OK) << cleaned.Report().problem;
  const Bytes output = cleaned.Data();
  EXPECT_EQ(output, EngineCleaned(photo, Policy{}));
  EXPECT_FALSE(Contains(output, kCameraMake));
  EXPECT_FALSE(Contains(output, kCreatorTool));
  EXPECT_TRUE(Contains(output, "ICC_PROFILE"));

  const kavrel_report& report = cleaned.Report();
  EXPECT_EQ(report.outcome, KAVREL_OUTCOME_CLEANED);
  EXPECT_STREQ(report.problem, "");
  EXPECT_EQ(report.bytes_before, static_cast<int64_t>(photo.size()));
  EXPECT_EQ(report.bytes_after, static_cast<int64_t>(output.size()));
  EXPECT_EQ(report.orientation, 6);
  // The stretches cover the input without gaps, in order.
  int64_t at = 0;
  // Each segment has to start where the lengths before it add up to. With lengths 2 and 18, for
  // example, the third must have offset 20; a gap or an overlap shows at the first segment it
  // touches.
  for (size_t i = 0; i < report.segment_count; ++i) {
    EXPECT_EQ(report.segments[i].offset, at) << report.segments[i].name;
    at += report.segments[i].length;
  }
  EXPECT_EQ(at, report.bytes_before);
  const kavrel_segment* exif = FindSegment(report, "APP1 Exif");
  ASSERT_NE(exif, nullptr);
  // The camera's Exif is dropped as a whole. The orientation survives through the new, small Exif
  // block checked below among the written pieces, not through this segment.
  EXPECT_EQ(exif->kept, 0);
  EXPECT_STREQ(exif->kind, "exif");
  const kavrel_segment* icc = FindSegment(report, "APP2 ICC_PROFILE");
  ASSERT_NE(icc, nullptr);
  EXPECT_EQ(icc->kept, 1);
  EXPECT_STREQ(icc->kind, "icc");
  const kavrel_segment* scan = FindSegment(report, "scan data");
  ASSERT_NE(scan, nullptr);
  EXPECT_EQ(scan->kept, 1);
  // `written` lists what the library made itself, as opposed to the input's segments it kept.
  ASSERT_EQ(report.written_count, 2U);
  EXPECT_STREQ(report.written[0].name, "SOI, APP0 JFIF");
  // Two bytes of SOI, two of the APP0 marker and the 16 that a JFIF header without a thumbnail
  // counts in its length field: 20.
  EXPECT_EQ(report.written[0].length, 20);
  EXPECT_STREQ(report.written[0].note, "normalised header");
  EXPECT_STREQ(report.written[1].name, "APP1 Exif");
  EXPECT_STREQ(report.written[1].note, "orientation 6");

  // The pixels a viewer shows are the same.
  TempFolder folder;
  WriteFile(folder / "in.jpg", photo);
  WriteFile(folder / "out.jpg", output);
  const std::string pixels = DecodedPixels(folder / "in.jpg");
  // Without this check two failed decodings would compare as equal and the test would pass on
  // nothing.
  ASSERT_FALSE(pixels.empty());
  EXPECT_EQ(DecodedPixels(folder / "out.jpg"), pixels);
}

TEST(KavrelCApi, EachPolicyGivesTheEnginesCut) {
  // `keep` and `drop` are the kind lists as a caller gives them; the flags say which of three
  // marks must still be found in the output.
  struct Case {
    const char* keep;
    const char* drop;
    bool make;  // the camera's make survives
    bool icc;
    bool trailer;
  };
  // Kinds are added to or taken from the default, which keeps the colour profile but neither the
  // make nor the trailer. So keeping "exif" leaves icc true, and only dropping "icc" or "all"
  // makes it false.
  const Case cases[] = {
      {nullptr, nullptr, false, true, false},  {"exif", nullptr, true, true, false},
      {nullptr, "icc", false, false, false},   {nullptr, "all", false, false, false},
      {"trailer", nullptr, false, true, true}, {"all", nullptr, true, true, true},
  };
  // The trailer is there so that the rows differ in it too; "ftypmp42" below is the text by which
  // it is recognised.
  const Bytes photo = WithTrailer(CameraPhoto(2), 3000);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.keep ? c.keep : "-") + " / " + (c.drop ? c.drop : "-"));
    unsigned int policy = 0;
    ASSERT_EQ(kavrel_policy_from_kinds(c.keep, c.drop, &policy), KAVREL_OK);
    Result cleaned;
    Clean(photo, policy, cleaned);
    ASSERT_EQ(cleaned.error, KAVREL_OK) << cleaned.Report().problem;
    const Bytes output = cleaned.Data();
    EXPECT_EQ(Contains(output, kCameraMake), c.make);
    EXPECT_EQ(Contains(output, "ICC_PROFILE"), c.icc);
    EXPECT_EQ(Contains(output, "ftypmp42"), c.trailer);
    // The policy word is spelled out bit by bit for the engine, so a library that mixed up two
    // flags would differ in its bytes even where the three marks above agree. For the row that
    // drops "icc", `engine.icc` is false and the orientation flag stays set.
    Policy engine;
    engine.icc = policy & KAVREL_KEEP_ICC;
    engine.orientation = policy & KAVREL_KEEP_ORIENTATION;
    engine.exif = policy & KAVREL_KEEP_EXIF;
    engine.xmp = policy & KAVREL_KEEP_XMP;
    engine.iptc = policy & KAVREL_KEEP_IPTC;
    engine.comment = policy & KAVREL_KEEP_COMMENT;
    engine.trailer = policy & KAVREL_KEEP_TRAILER;
    engine.thumbnail = policy & KAVREL_KEEP_THUMBNAIL;
    EXPECT_EQ(output, EngineCleaned(photo, engine));
  }
}

TEST(KavrelCApi, TheDesignedCutIsKavrel32s) {
  const Bytes photo = CameraPhoto(3);
  Result cleaned;
  Clean(photo, KAVREL_DESIGNED_CUT, cleaned);
  ASSERT_EQ(cleaned.error, KAVREL_OK) << cleaned.Report().problem;
  Policy designed;
  // This one switch stands for the whole cut; the other fields keep their defaults.
  designed.designed = true;
  EXPECT_EQ(cleaned.Data(), EngineCleaned(photo, designed));
  // A camera file without a JFIF header is one that cut leaves alone.
  Result phone;
  Clean(CameraPhoto(4, 1, /*jfif=*/false), KAVREL_DESIGNED_CUT, phone);
  // An input the cut does not handle is an error to the caller, with an outcome of its own and no
  // bytes, not a success that returns the input unchanged.
  EXPECT_EQ(phone.error, KAVREL_ERROR_NOT_CLEANABLE);
  EXPECT_EQ(phone.Report().outcome, KAVREL_OUTCOME_NOT_CLEANABLE);
  EXPECT_EQ(phone.Data(), Bytes());
}

TEST(KavrelCApi, FilesThatAreNotCleanedSayWhyAndGiveNoBytes) {
  struct Case {
    const char* name;
    Bytes input;
    kavrel_error error;
    kavrel_outcome outcome;
  };
  const Bytes text = {'h', 'e', 'l', 'l', 'o'};
  const Case cases[] = {
      {"text", text, KAVREL_ERROR_NOT_JPEG, KAVREL_OUTCOME_NOT_JPEG},
      {"empty", {}, KAVREL_ERROR_NOT_JPEG, KAVREL_OUTCOME_NOT_JPEG},
      {"truncated", DamagedPhoto(), KAVREL_ERROR_DAMAGED, KAVREL_OUTCOME_DAMAGED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result cleaned;
    // The empty input goes in with size 0 and must be judged as a file that is no JPEG. A null
    // pointer with a length of 10 is an argument error instead, as the test of wrong arguments has
    // it.
    Clean(c.input, KAVREL_POLICY_DEFAULT, cleaned);
    EXPECT_EQ(cleaned.error, c.error);
    // A failed call still gives a result, because the report with the reason lives in it. The
    // caller has to free it as after a success.
    ASSERT_NE(cleaned.result, nullptr);
    EXPECT_EQ(cleaned.Report().outcome, c.outcome);
    EXPECT_STRNE(cleaned.Report().problem, "");
    // Nothing was removed, so the size after equals the size before: 5 for "hello", 0 for the
    // empty input.
    EXPECT_EQ(cleaned.Report().bytes_after, static_cast<int64_t>(c.input.size()));
    EXPECT_EQ(cleaned.Report().written_count, 0U);
    // Starts at 99 so that the 0 expected below can only come from the call itself.
    size_t size = 99;
    EXPECT_EQ(kavrel_result_data(cleaned.result, &size), nullptr);
    EXPECT_EQ(size, 0U);
  }
}

TEST(KavrelCApi, AnAlreadyCleanFileComesBackAsItIs) {
  const Bytes photo = CleanPhoto(5);
  Result cleaned;
  Clean(photo, KAVREL_POLICY_DEFAULT, cleaned);
  // Having nothing to remove counts as success; only the outcome tells it from a real cleaning,
  // and the bytes are still handed over.
  ASSERT_EQ(cleaned.error, KAVREL_OK);
  EXPECT_EQ(cleaned.Report().outcome, KAVREL_OUTCOME_ALREADY_CLEAN);
  EXPECT_EQ(cleaned.Data(), photo);
  EXPECT_EQ(cleaned.Report().bytes_after, cleaned.Report().bytes_before);
}

TEST(KavrelCApi, PlanningReportsAsCleaningDoesAndGivesNoBytes) {
  const Bytes photo = CameraPhoto(6);
  Result planned;
  planned.error = kavrel_plan(photo.data(), photo.size(), KAVREL_POLICY_DEFAULT, &planned.result);
  Result cleaned;
  Clean(photo, KAVREL_POLICY_DEFAULT, cleaned);
  ASSERT_EQ(planned.error, KAVREL_OK);
  EXPECT_EQ(planned.Data(), Bytes());
  // The plan already knows the exact size that the cleaning will produce, though it holds no
  // output.
  EXPECT_EQ(planned.Report().bytes_after, cleaned.Report().bytes_after);
  // An ASSERT, since the loop below indexes both lists with one counter.
  ASSERT_EQ(planned.Report().segment_count, cleaned.Report().segment_count);
  for (size_t i = 0; i < planned.Report().segment_count; ++i) {
    EXPECT_STREQ(planned.Report().segments[i].name, cleaned.Report().segments[i].name);
    EXPECT_EQ(planned.Report().segments[i].kept, cleaned.Report().segments[i].kept);
  }
}

TEST(KavrelCApi, ARegularFileIsReadWhereItIsAndItsPositionStays) {
  TempFolder folder;
  const Bytes photo = CameraPhoto(7);
  WriteFile(folder / "in.jpg", photo);
  const int input = ::open((folder / "in.jpg").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(input, 0);
  // Moves the position off the start. A library that read from the current position would miss the
  // first 100 bytes, and with them the marker that makes the file a JPEG.
  ASSERT_EQ(::lseek(input, 100, SEEK_SET), 100);
  const int output = ::open((folder / "out.jpg").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(output, 0);
  Result cleaned;
  cleaned.error = kavrel_clean_fd(input, output, KAVREL_POLICY_DEFAULT, &cleaned.result);
  EXPECT_EQ(cleaned.error, KAVREL_OK) << cleaned.Report().problem;
  // A seek by 0 from the current position changes nothing and returns where it stands.
  EXPECT_EQ(::lseek(input, 0, SEEK_CUR), 100);
  ::close(input);
  ::close(output);
  EXPECT_EQ(ReadFile(folder / "out.jpg"), EngineCleaned(photo, Policy{}));
  EXPECT_EQ(cleaned.Data(), Bytes());  // a descriptor's cleaning is written, not held
}

TEST(KavrelCApi, PipesOfEverySizeAreCleanedWithoutSeeking) {
  // A photo, and one whose trailer takes it past what a stream keeps in memory.
  const Bytes small = CameraPhoto(8);
  // 20 MiB of trailer, which the default policy drops: the library has to take in the whole stream
  // to write a small output.
  const Bytes large = WithTrailer(CameraPhoto(9), 20 * 1024 * 1024);
  TempFolder folder;
  for (const Bytes* input : {&small, &large}) {
    SCOPED_TRACE(input->size());
    // Made anew in each round, as a pipe can be read only once. It is destroyed at the end of the
    // round, which joins its thread before the next begins.
    PipeFeeder feeder(*input);
    // Both rounds write to the same path, so O_TRUNC clears what the first one left.
    const int output =
        ::open((folder / "out.jpg").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(output, 0);
    Result cleaned;
    cleaned.error =
        kavrel_clean_fd(feeder.ReadEnd(), output, KAVREL_POLICY_DEFAULT, &cleaned.result);
    ::close(output);
    ASSERT_EQ(cleaned.error, KAVREL_OK) << cleaned.Report().problem;
    EXPECT_EQ(cleaned.Report().bytes_before, static_cast<int64_t>(input->size()));
    EXPECT_EQ(ReadFile(folder / "out.jpg"), EngineCleaned(*input, Policy{}));
  }
}

// Sets an environment variable for one scope.
class ScopedEnvironment {
 public:
  // `name` is kept as a pointer, so it must outlive the object; the tests pass literals. The
  // environment belongs to the whole process, so no other thread may be using it meanwhile; the
  // feeder's thread only writes to its pipe.
  ScopedEnvironment(const char* name, const char* value) : name_(name) {
    // Copied into a string, because the pointer from getenv may no longer hold once the variable
    // is set again.
    if (const char* old = std::getenv(name); old != nullptr) previous_ = old;
    ::setenv(name, value, 1);
  }
  ~ScopedEnvironment() {
    // A variable that was unset is removed again, not left as an empty string; the optional keeps
    // the two cases apart.
    if (previous_) {
      ::setenv(name_, previous_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> previous_;
};

TEST(KavrelCApi, AStreamWithNowhereToGoBeyondMemoryIsRefusedAndWritesNothing) {
  // Past what is kept in memory the stream needs its temporary file; without one, it fails
  // as a read, and nothing is written.
  TempFolder folder;
  const int output = ::open((folder / "out.jpg").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(output, 0);
  // The size has to stay above what the library keeps of a stream in memory, or no temporary file
  // would be wanted and the call would succeed.
  PipeFeeder feeder(WithTrailer(CameraPhoto(13), 9 * 1024 * 1024));
  Result cleaned;
  {
    // The inner scope puts TMPDIR back as soon as the call returns, before anything is checked.
    const ScopedEnvironment nowhere("TMPDIR", "/nonexistent/kavrel-test");
    cleaned.error =
        kavrel_clean_fd(feeder.ReadEnd(), output, KAVREL_POLICY_DEFAULT, &cleaned.result);
  }
  ::close(output);
  EXPECT_EQ(cleaned.error, KAVREL_ERROR_READ);
  EXPECT_THAT(cleaned.Report().problem,
              HasSubstr("cannot make a temporary file for the stream: No such file"));
  // The file exists because the test itself created it; what counts is that not one byte went into
  // it.
  EXPECT_EQ(ReadFile(folder / "out.jpg"), Bytes());
}

TEST(KavrelCApi, AStreamWhoseTemporaryFileFillsItsDiskIsRefusedAndWritesNothing) {
  // A temporary folder on a file system of 1 MiB: the 12 MiB stream cannot be kept.
  TempFolder folder;
  const std::string small = folder / "small";
  ::mkdir(small.c_str(), 0700);
  // Mounting needs privileges that many test machines do not give, so a refusal skips the test
  // instead of failing it.
  if (::mount("kavrel-small", small.c_str(), "tmpfs", 0, "size=1m") != 0) {
    GTEST_SKIP() << "cannot mount a small tmpfs here (needs root): " << std::strerror(errno);
  }
  // No ASSERT stands between the mount and the unmount: returning early would leave the file
  // system mounted inside the folder that is to be deleted.
  const int output = ::open((folder / "out.jpg").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  PipeFeeder feeder(WithTrailer(CameraPhoto(14), 12 * 1024 * 1024));
  Result cleaned;
  {
    // Must end before the unmount below, so that TMPDIR never names a folder whose file system has
    // gone.
    const ScopedEnvironment full("TMPDIR", small.c_str());
    cleaned.error =
        kavrel_clean_fd(feeder.ReadEnd(), output, KAVREL_POLICY_DEFAULT, &cleaned.result);
  }
  ::close(output);
  ::umount(small.c_str());
  EXPECT_EQ(cleaned.error, KAVREL_ERROR_READ);
  EXPECT_THAT(cleaned.Report().problem,
              HasSubstr("cannot keep the stream in a temporary file: No space left on device"));
  EXPECT_EQ(ReadFile(folder / "out.jpg"), Bytes());
}

TEST(KavrelCApi, ADamagedStreamWritesNothing) {
  TempFolder folder;
  // Damage at the very end of a long stream: no end-of-image marker after its scan.
  Bytes cut = WithTrailer(CameraPhoto(10), 0);
  // The last two bytes are the end-of-image marker, as the trailer added here has length 0.
  cut.resize(cut.size() - 2);
  Bytes longCut = CameraPhoto(10);
  longCut.resize(longCut.size() - 2);
  // Zeros hold no 0xFF, so they can begin no marker: the scan seems to run on for another 12 MiB
  // and never ends. The damage is thus known only after the stream has outgrown memory, and still
  // nothing may have been written.
  longCut.resize(longCut.size() + 12 * 1024 * 1024, 0);
  for (const Bytes* input : {&cut, &longCut}) {
    PipeFeeder feeder(*input);
    const int output =
        ::open((folder / "out.jpg").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(output, 0);
    Result cleaned;
    cleaned.error =
        kavrel_clean_fd(feeder.ReadEnd(), output, KAVREL_POLICY_DEFAULT, &cleaned.result);
    ::close(output);
    EXPECT_EQ(cleaned.error, KAVREL_ERROR_DAMAGED);
    EXPECT_EQ(cleaned.Report().outcome, KAVREL_OUTCOME_DAMAGED);
    EXPECT_EQ(ReadFile(folder / "out.jpg"), Bytes());
  }
}

TEST(KavrelCApi, AnOutputThatCannotBeWrittenIsAWriteError) {
  const Bytes photo = CameraPhoto(11);
  {
    // A full disk.
    PipeFeeder feeder(photo);
    // This device opens normally and fails each write with "no space left", which gives a full
    // disk without filling one.
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    Result cleaned;
    cleaned.error = kavrel_clean_fd(feeder.ReadEnd(), full, KAVREL_POLICY_DEFAULT, &cleaned.result);
    ::close(full);
    EXPECT_EQ(cleaned.error, KAVREL_ERROR_WRITE);
    EXPECT_EQ(cleaned.Report().outcome, KAVREL_OUTCOME_FAILED);
    EXPECT_THAT(cleaned.Report().problem, HasSubstr("cannot write the output"));
  }
  {
    // A pipe whose reader has gone.
    struct sigaction ignore {};
    // Holds the earlier SIGPIPE action, which is put back after the call.
    struct sigaction previous {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &previous);
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    ::close(ends[0]);
    // The output's read end is already closed here, so the library's first write to it fails with
    // EPIPE.
    PipeFeeder feeder(photo);
    Result cleaned;
    cleaned.error =
        kavrel_clean_fd(feeder.ReadEnd(), ends[1], KAVREL_POLICY_DEFAULT, &cleaned.result);
    ::close(ends[1]);
    ::sigaction(SIGPIPE, &previous, nullptr);
    EXPECT_EQ(cleaned.error, KAVREL_ERROR_WRITE);
  }
}

TEST(KavrelCApi, AClosedPipeIsAWriteErrorEvenWhereSigpipeWouldEndTheProcess) {
  // The host keeps SIGPIPE's default action, which ends a process: the call must still
  // return, with the write error, and leave no SIGPIPE pending for the thread.
  const Bytes photo = CameraPhoto(15);
  TempFolder folder;
  WriteFile(folder / "in.jpg", photo);
  // A process of its own, since a SIGPIPE that got through would end the whole test program. The
  // child reports by its exit status: 100 when it could not make the pipe, 101 for a pending
  // signal, 102 for a changed mask, otherwise the library's error code. It leaves by `_exit`, so
  // neither the folder's destructor nor the test framework's ending runs twice.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGPIPE, SIG_DFL);
    int ends[2];
    if (::pipe(ends) != 0) ::_exit(100);
    ::close(ends[0]);
    const int input = ::open((folder / "in.jpg").c_str(), O_RDONLY);
    kavrel_result* result = nullptr;
    const kavrel_error error = kavrel_clean_fd(input, ends[1], KAVREL_POLICY_DEFAULT, &result);
    kavrel_result_free(result);
    sigset_t pending;
    sigemptyset(&pending);
    ::sigpending(&pending);
    // A signal held back during the write but never consumed would show up here, and would strike
    // the host later, when it unblocks SIGPIPE.
    if (sigismember(&pending, SIGPIPE) == 1) ::_exit(101);
    sigset_t mask;
    ::pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    if (sigismember(&mask, SIGPIPE) == 1) ::_exit(102);  // the host's mask is as it was
    ::_exit(static_cast<int>(error));
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // A child killed by SIGPIPE did not exit by itself and fails here, with the signal's number in
  // the message.
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), KAVREL_ERROR_WRITE);
}

TEST(KavrelCApi, TheInputsOwnFileIsNoOutput) {
  // One descriptor open for reading and writing, or the file opened twice: the cleaned copy
  // would be written over the bytes still to be read, and the old end would stay behind.
  const Bytes photo = WithTrailer(CameraPhoto(16), 4096);
  TempFolder folder;
  WriteFile(folder / "in.jpg", photo);
  const int both = ::open((folder / "in.jpg").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(both, 0);
  const int again = ::open((folder / "in.jpg").c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(again, 0);
  // `again` has a different descriptor number for the same file, so comparing the numbers would
  // not be enough to refuse it.
  for (const int output : {both, again}) {
    Result cleaned;
    cleaned.error = kavrel_clean_fd(both, output, KAVREL_POLICY_DEFAULT, &cleaned.result);
    EXPECT_EQ(cleaned.error, KAVREL_ERROR_ARGUMENT);
    EXPECT_THAT(cleaned.Report().problem, HasSubstr("the input's own file"));
  }
  ::close(again);
  ::close(both);
  // Refused before any write: the file still has its bytes, and its full length.
  EXPECT_EQ(ReadFile(folder / "in.jpg"), photo);
}

TEST(KavrelCApi, ABigFileThatChangesDuringTheCallIsNotReportedCleaned) {
  // Past 8 MiB a file is copied from the disk while the output is written. The output is a
  // pipe whose reader, once the first bytes came, writes into the input as another program
  // would: the call must say so rather than report a cleaning it did not check.
  const Bytes photo = WithTrailer(CameraPhoto(17), 20 * 1024 * 1024);
  TempFolder folder;
  WriteFile(folder / "in.jpg", photo);
  const int input = ::open((folder / "in.jpg").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(input, 0);
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  const std::string path = folder / "in.jpg";
  // Reading starts before the call, since the library would otherwise block as soon as the pipe is
  // full.
  std::thread reader([&] {
    std::vector<std::uint8_t> block(65536);
    bool changed = false;
    while (::read(ends[0], block.data(), block.size()) > 0) {
      // After the one change the reader goes on emptying the pipe; if it stopped, the library
      // would wait in its write and the call would not return.
      if (changed) continue;
      const int writer = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
      const std::uint8_t foreign[] = {0xFF, 0xD9, 0xFF, 0x01};
      if (writer >= 0) {
        (void)::pwrite(writer, foreign, sizeof foreign, 15 * 1024 * 1024);
        ::close(writer);
      }
      changed = true;
    }
    ::close(ends[0]);
  });
  Result cleaned;
  // Keeping everything makes the trailer part of the output, so the bytes changed at 15 MiB are
  // among those still to be copied when the first block arrives.
  cleaned.error = kavrel_clean_fd(input, ends[1], KAVREL_KEEP_ALL, &cleaned.result);
  ::close(ends[1]);
  // Joined only after the write end is closed: until then the reader's last read would wait for
  // more and the join would never return.
  reader.join();
  ::close(input);
  EXPECT_EQ(cleaned.error, KAVREL_ERROR_READ);
  EXPECT_EQ(cleaned.Report().outcome, KAVREL_OUTCOME_FAILED);
  EXPECT_THAT(cleaned.Report().problem, HasSubstr("changed while it was cleaned"));
}

TEST(KavrelCApi, WrongArgumentsAreRefused) {
  const Bytes photo = CameraPhoto(12);
  // Without a place for the result there can be no report, so the error code is all the caller
  // gets.
  EXPECT_EQ(kavrel_clean(photo.data(), photo.size(), KAVREL_POLICY_DEFAULT, nullptr),
            KAVREL_ERROR_ARGUMENT);
  struct Case {
    const char* name;
    // A plain function pointer, which a lambda converts to only when it captures nothing.
    kavrel_error (*call)(kavrel_result**);
  };
  // Static, so the lambdas below can use the photo without capturing it.
  static const Bytes kPhoto = photo;
  const Case cases[] = {
      {"unknown policy bit",
       [](kavrel_result** r) { return kavrel_clean(kPhoto.data(), kPhoto.size(), 0x100u, r); }},
      {"no data", [](kavrel_result** r) { return kavrel_plan(nullptr, 10, 0, r); }},
      {"closed descriptor", [](kavrel_result** r) { return kavrel_plan_fd(-1, 0, r); }},
      {"bad output", [](kavrel_result** r) { return kavrel_clean_fd(0, -5, 0, r); }},
      {"write-only input",
       [](kavrel_result** r) {
         // An open, valid descriptor that cannot be read from: it has to be refused as a wrong
         // argument, not reported as a failed read.
         const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
         const kavrel_error error = kavrel_plan_fd(null, 0, r);
         ::close(null);
         return error;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result refused;
    refused.error = c.call(&refused.result);
    EXPECT_EQ(refused.error, KAVREL_ERROR_ARGUMENT);
    ASSERT_NE(refused.result, nullptr);
    EXPECT_EQ(refused.Report().outcome, KAVREL_OUTCOME_FAILED);
    EXPECT_STRNE(refused.Report().problem, "");
  }
  // Null is accepted by both calls, which is what lets `Result` free itself without a check.
  kavrel_result_free(nullptr);
  EXPECT_EQ(kavrel_result_report(nullptr), nullptr);
}

TEST(KavrelCApi, PolicyWordsFromKindLists) {
  struct Case {
    const char* keep;
    const char* drop;
    kavrel_error error;
    unsigned int policy;
  };
  // Dropping "icc,orientation" leaves 0, so the default holds no other bits. In the failing rows
  // 1234 is the value the test puts in beforehand. "exif," fails on the empty word after its
  // comma, although its first word is known, and "EXIF" because case counts.
  const Case cases[] = {
      {nullptr, nullptr, KAVREL_OK, KAVREL_POLICY_DEFAULT},
      {"", "", KAVREL_OK, KAVREL_POLICY_DEFAULT},
      {"exif,xmp", nullptr, KAVREL_OK, KAVREL_POLICY_DEFAULT | KAVREL_KEEP_EXIF | KAVREL_KEEP_XMP},
      {nullptr, "icc,orientation", KAVREL_OK, 0},
      {nullptr, "all", KAVREL_OK, 0},
      {"all", "trailer", KAVREL_OK, KAVREL_KEEP_ALL & ~KAVREL_KEEP_TRAILER},
      {"gps", nullptr, KAVREL_ERROR_UNKNOWN_KIND, 1234},
      {nullptr, "exif,", KAVREL_ERROR_UNKNOWN_KIND, 1234},
      {"EXIF", nullptr, KAVREL_ERROR_UNKNOWN_KIND, 1234},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.keep ? c.keep : "(null)") + " / " + (c.drop ? c.drop : "(null)"));
    // A value no successful row gives, so it shows that a failed call leaves the caller's word
    // untouched instead of storing a half-read list.
    unsigned int policy = 1234;
    EXPECT_EQ(kavrel_policy_from_kinds(c.keep, c.drop, &policy), c.error);
    EXPECT_EQ(policy, c.policy);
  }
  EXPECT_EQ(kavrel_policy_from_kinds("exif", nullptr, nullptr), KAVREL_ERROR_ARGUMENT);
}

TEST(KavrelCApi, EveryErrorHasATextOfItsOwnAndTheVersionIsTheProgramsOne) {
  std::set<std::string> texts;
  // Relies on the error codes running from KAVREL_OK without gaps up to KAVREL_ERROR_UNKNOWN_KIND.
  // A code added after that one needs this bound, and the count below, moved along.
  for (int code = KAVREL_OK; code <= KAVREL_ERROR_UNKNOWN_KIND; ++code) {
    const char* text = kavrel_error_text(static_cast<kavrel_error>(code));
    ASSERT_NE(text, nullptr);
    EXPECT_STRNE(text, "");
    texts.insert(text);
  }
  // The set drops repeated texts, so the count is reached only if no two codes share one. Codes
  // from 0 to n make n + 1 texts.
  EXPECT_EQ(texts.size(), static_cast<std::size_t>(KAVREL_ERROR_UNKNOWN_KIND + 1));
  // 77 lies outside the codes and must still give a text, not null.
  EXPECT_STREQ(kavrel_error_text(static_cast<kavrel_error>(77)), "unknown error");
  EXPECT_STREQ(kavrel_version(), KAVREL_VERSION);
}

TEST(KavrelCApi, ManyThreadsCleanAtOnceAsOneDoes) {
  std::vector<Bytes> photos;
  std::vector<Bytes> expected;
  for (int seed = 20; seed < 28; ++seed) {
    // Seeds 20 to 27 give each orientation once: 20 % 8 + 1 is 5, 23 gives 8, 24 gives 1 and 27
    // gives 4.
    photos.push_back(WithTrailer(CameraPhoto(seed, static_cast<std::uint16_t>(seed % 8 + 1)), 100));
    // Worked out on this thread before the others start; from then on both lists are only read, so
    // they need no lock.
    expected.push_back(EngineCleaned(photos.back(), Policy{}));
  }
  // One counter for each thread, written by that thread alone and read after the joins, so no lock
  // is needed here either.
  std::vector<int> mismatches(photos.size(), 0);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < photos.size(); ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 40; ++round) {
        // Each thread begins at a different photo and moves on by one each round: thread 3 takes
        // photo 1 in round 6, as 9 % 8 is 1. In 40 rounds each thread cleans each of the eight
        // photos five times.
        const Bytes& photo = photos[(t + round) % photos.size()];
        kavrel_result* result = nullptr;
        const kavrel_error error =
            kavrel_clean(photo.data(), photo.size(), KAVREL_POLICY_DEFAULT, &result);
        size_t size = 0;
        const unsigned char* data = kavrel_result_data(result, &size);
        // The error is tested first, so bytes are built from `data` only after a success.
        if (error != KAVREL_OK ||
            Bytes(data, data + size) != expected[(t + round) % photos.size()]) {
          ++mismatches[t];
        }
        kavrel_result_free(result);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // Compares the whole list, so a failure shows which threads went wrong and how often.
  EXPECT_EQ(mismatches, std::vector<int>(photos.size(), 0));
}

}  // namespace
}  // namespace kavrel::testing
