/*
 * Reads a file's size and date through FileServices and turns them into the texts of the
 * information panel. InspectFile gathers the raw facts and records a failure as a field left
 * unset. DescribeFile then formats those facts for a locale without touching the file again.
 */
#include "gui/main_window/file_info.h"

#include <QLocale>

#include "engine/designed/clean_jpg.h"
#include "engine/designed/path_split.h"
#include "gui/common/path_text.h"
#include "gui/common/ui_text.h"
#include "gui/common/whole_files.h"
#include "gui/main_window/main_window_texts.h"

namespace kavrel {

FileFacts InspectFile(FileServices& files, std::string_view path) {
  FileFacts facts;
  const PathParts parts = FSplit95(path);
  facts.displayName = parts.name + "." + parts.extension;
  if (IsSpecialFile(path)) return facts;

  {
    // Size and date can fail separately. A failure in this block leaves opened false, so
    // DescribeFile reports the file as one that can't be opened; a failure after it only leaves
    // modified empty, which shows as the zero date.
    OpenResult opened = files.Open(path, OpenMode::kRead);
    if (opened.code != io::kOk) return facts;
    const SizeResult size = opened.file->Size();
    if (size.code != io::kOk) return facts;
    facts.opened = true;
    facts.size = size.size;
  }

  OpenResult opened = files.Open(path, OpenMode::kRead);
  if (opened.code != io::kOk) return facts;
  const TimeResult time = opened.file->GetModificationTime();
  if (time.code == io::kOk) facts.modified = ToDosResolution(time.time);
  return facts;
}

QDateTime ZeroDateTime() { return QDateTime(QDate(1899, 12, 30), QTime(0, 0, 0)); }

// Quotes stay in the result, and a doubled quote flips the flag twice, which changes nothing. For
// example, "'at' HH:mm t" becomes "'at' HH:mm", the trim taking the space left before the zone.
QString WithoutTimeZone(const QString& timeFormat) {
  QString kept;
  bool quoted = false;
  for (const QChar c : timeFormat) {
    if (c == u'\'') quoted = !quoted;
    if (!quoted && c == u't') continue;
    kept += c;
  }
  return kept.trimmed();
}

FileInfoTexts DescribeFile(const FileFacts& facts, const QLocale& locale) {
  FileInfoTexts shown;
  shown.name = PathText(facts.displayName);
  if (!facts.opened) {
    shown.size = UiText(texts::kCantOpenFile);
    return shown;
  }
  shown.size = QString::number(facts.size) + UiText(texts::kBytesSuffix);
  const QDateTime moment =
      facts.modified ? QDateTime::fromSecsSinceEpoch(facts.modified->seconds, Qt::LocalTime)
                     : ZeroDateTime();
  shown.date = locale.toString(moment.date(), QLocale::ShortFormat);
  shown.time =
      locale.toString(moment.time(), WithoutTimeZone(locale.timeFormat(QLocale::LongFormat)));
  return shown;
}

}  // namespace kavrel
