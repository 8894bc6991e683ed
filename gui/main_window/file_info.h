// What the file-information panel under the input list shows for one path.
#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_services.h"

class QLocale;

namespace kavrel {

struct FileFacts {
  std::string displayName;  // name and extension, without the folder
  bool opened = false;      // the file could be opened for its size
  std::int64_t size = 0;
  // The last-write time at the MS-DOS 2-second resolution; empty when the file could be
  // opened for its size but not for its date.
  std::optional<FileTime> modified;
};

// Opens the file for its size, then once more for its date, as the panel has always done.
// Failures are part of the result; a special file reads as one that cannot be opened.
FileFacts InspectFile(FileServices& files, std::string_view path);

struct FileInfoTexts {
  QString name;
  QString size;
  QString date;
  QString time;
  friend bool operator==(const FileInfoTexts&, const FileInfoTexts&) = default;
};

// The date-time shown for a file whose date could not be read: 30 December 1899, 00:00:00.
QDateTime ZeroDateTime();

// A time format without its time-zone part ('t' outside quotes): a file's date is local
// time and carries no zone.
QString WithoutTimeZone(const QString& timeFormat);

// The panel's four texts: the name; the size in bytes or "Can't open file" (then no date and
// no time); the date in the locale's short date format and the time in its long time format,
// both in local time.
FileInfoTexts DescribeFile(const FileFacts& facts, const QLocale& locale);

}  // namespace kavrel
