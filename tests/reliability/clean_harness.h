// Runs one file's bytes through the header scan and CleanJPG of every edition, on in-memory
// file services, and checks everything the programs must get right for it: the outcome and
// where the kept data starts (against a plain step-by-step model of the scan), the exact
// texts, the counters, the bytes and names left in the folder, and the dates.
//
// The fuzz target feeds it made-up files; the bad-input and regression tests feed it cut and
// damaged fixtures and the files the fuzzer kept. An empty list of problems means every
// edition behaved.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/designed/scan_header.h"

namespace kavrel::reliability {

using Bytes = std::vector<std::uint8_t>;

// What the scan must find in a file, worked out on its whole content in memory, one step of
// the walk at a time, with no block reads and no shortcuts.
struct ModelScan {
  ScanOutcome outcome = ScanOutcome::kNotJpeg;
  HeaderRecord header{};          // as read; complete from kDataNotFound on
  std::int64_t dataPosition = 0;  // kAlreadyClean and kCleanable
  ByteRange adobe;                // the Adobe segment carried over, kCleanable
  std::int64_t bytesRemoved = 0;  // kCleanable
  // kNotJfif: the file's APP0 segment is JFIF's and its data was found, but the cleaned file
  // would show the picture in other colours.
  bool coloursWouldChange = false;
};

ModelScan ModelHeaderScan(std::span<const std::uint8_t> file);

// The cleaned file for a scan that found the file cleanable: the normalised header, the
// Adobe segment when there is one, then every byte from the first kept marker on.
Bytes ModelCleanedFile(std::span<const std::uint8_t> file, const ModelScan& scan);

std::string_view OutcomeName(ScanOutcome outcome);

struct HarnessReport {
  ScanOutcome outcome = ScanOutcome::kNotJpeg;  // the model's
  int runs = 0;                                 // scans and cleanings made
  std::vector<std::string> problems;            // empty when everything behaved
  bool ok() const { return problems.empty(); }
};

HarnessReport CheckEveryEdition(std::span<const std::uint8_t> file);

// The report as lines for a test's or the fuzzer's failure message.
std::string Describe(const HarnessReport& report);

}  // namespace kavrel::reliability
