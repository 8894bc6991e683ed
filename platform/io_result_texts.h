// What the programs say of a failed step's I/O result code, in one table: the console
// programs' fixed text (the MS-DOS words, "Error #" and the number before it) and the system
// words the desktop program shows on Windows (Windows' own, without the closing full stop).
// A code a program has no text for is said its own way: "Unknown Error." on the console,
// "Error " and the number on the desktop. On POSIX the desktop shows the C library's words
// for the errno a code stands for instead.
//
// Each program takes its column at compile time (TextColumn), so it carries the texts it shows
// and no others: KAVREL.COM has no room for Windows' words.
#pragma once

#include <array>
#include <cstddef>

#include "platform/io_result.h"

namespace kavrel {

struct IoResultTexts {
  IoResult code;
  const char* consoleText;  // null: "Unknown Error."
  const char* systemWords;  // null: "Error " and the number
};

inline constexpr IoResultTexts kIoResultTexts[] = {
    {io::kFileNotFound, "File not found.", "The system cannot find the file specified"},
    {io::kPathNotFound, "Path not found.", "The system cannot find the path specified"},
    {io::kTooManyOpenFiles, "Too many open files.", "The system cannot open the file"},
    {io::kAccessDenied, "Access denied.", "Access is denied"},
    {io::kInvalidHandle, nullptr, "The handle is invalid"},
    {io::kInvalidDrive, "Drive error.", nullptr},
    {io::kNoMoreFiles, "File not found.", "There are no more files"},
    {io::kWriteProtected, "Disk is write protected.", "The media is write protected"},
    {io::kUnknownUnit, "Unknown drive.", nullptr},
    {io::kDriveNotReady, "Drive is not ready.", "The device is not ready"},
    {io::kCrcError, "CRC Error.", nullptr},
    {io::kSeekError, "Seek error.", "The drive cannot locate a specific area or track on the disk"},
    {io::kUnknownMedia, "Unknown media type.", nullptr},
    {io::kSectorNotFound, "Sector not found.", nullptr},
    {io::kGeneralFailure, nullptr, "A device attached to the system is not functioning"},
    {io::kSharingViolation, nullptr,
     "The process cannot access the file because it is being used by another process"},
    {io::kNotSupported, nullptr, "The request is not supported"},
    {io::kDiskFull, "Disk full.", "There is not enough space on the disk"},
    {io::kFileNotOpen, "File is not open.", "The file is not open"},
    {io::kDosWriteProtected, "Disk is write protected.", "The media is write protected"},
    {io::kDosDriveNotReady, "Drive is not ready.", "The device is not ready"},
    {io::kAlreadyExists, nullptr, "Cannot create a file when that file already exists"},
};

// One column of the table: the codes that have a text in it, each with its text.
struct IoResultText {
  IoResult code;
  const char* text;
};

using IoResultTextColumn = const char* IoResultTexts::*;

template <IoResultTextColumn kColumn>
constexpr std::size_t TextCount() {
  std::size_t count = 0;
  for (const IoResultTexts& row : kIoResultTexts) count += row.*kColumn != nullptr ? 1 : 0;
  return count;
}

template <IoResultTextColumn kColumn>
constexpr std::array<IoResultText, TextCount<kColumn>()> TextColumn() {
  std::array<IoResultText, TextCount<kColumn>()> column{};
  std::size_t at = 0;
  for (const IoResultTexts& row : kIoResultTexts) {
    if (row.*kColumn != nullptr) column[at++] = {row.code, row.*kColumn};
  }
  return column;
}

// The text `column` has for `code`; null when it has none.
template <std::size_t kSize>
constexpr const char* TextFor(const std::array<IoResultText, kSize>& column, IoResult code) {
  for (const IoResultText& entry : column) {
    if (entry.code == code) return entry.text;
  }
  return nullptr;
}

}  // namespace kavrel
