// Reading a file descriptor for the planner, and writing a plan's output to one.
//
// A regular file is read where it lies, by positional reads (its position is not touched):
// one of a few MiB at once into memory, a bigger one block by block as the planner asks.
// Anything else (a pipe, a socket) can only be read once, forwards: it is read to its end,
// into memory while it stays within a limit, and beyond that into an unnamed temporary
// file, which the planner then reads like any file. So memory stays bounded however long the
// stream is, and nothing is written before the whole input has been read and planned.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/cleaning_plan.h"
#include "platform/file_services.h"

namespace kavrel::lib {

// How much of a stream is held in memory before it goes to a temporary file.
inline constexpr std::size_t kStreamMemoryLimit = 8 * 1024 * 1024;

// The input of one call: its bytes in memory, or a File to read them from.
struct DescriptorInput {
  std::vector<std::uint8_t> bytes;  // when `file` is null
  std::unique_ptr<File> file;       // a regular file, or the stream's temporary copy
  std::int64_t size = 0;
  // A regular file: the caller's descriptor and the file's status when it was opened, to
  // tell afterwards whether another program changed it during the call.
  int regularDescriptor = -1;
  struct stat status {};

  std::span<const std::uint8_t> Bytes() const { return bytes; }
};

struct ReadOutcome {
  bool ok = false;
  bool badDescriptor = false;  // not open for reading
  std::string problem;         // what went wrong, for the report
};

// Makes what `descriptor` holds readable; streams beyond `memoryLimit` bytes are spooled.
ReadOutcome ReadDescriptor(int descriptor, DescriptorInput& input,
                           std::size_t memoryLimit = kStreamMemoryLimit);

// Whether the regular file `input` was read from is still as it was when the call began (its
// size, modification and change times); true for a stream, which is read whole at once.
bool UnchangedSinceRead(const DescriptorInput& input);

// Whether `output` is the very file `input` reads (a regular file, by device and inode):
// writing the cleaned copy over the bytes still to be copied would mix the two.
bool SameFileAsInput(const DescriptorInput& input, int output);

// Writes the cleaned file `plan` makes of `input` to `descriptor`; an empty text when all of
// it was written, else what failed.
std::string WritePlan(const CleaningPlan& plan, DescriptorInput& input, int descriptor);

// Writes all of `bytes` to `descriptor` from where it stands; an empty text or what failed.
std::string WriteAll(int descriptor, std::span<const std::uint8_t> bytes);

}  // namespace kavrel::lib
