/*
 * Turns the text of a help file into topics and a topic into HTML. ReadHelpFile fetches the bytes
 * and hands them to ParseHelpFile, which checks the format line and then walks the other lines,
 * with a pointer to the current topic that AddHeading moves and plain lines fill. The first
 * problem ends the parse with an error and an empty HelpFile, so a caller gets a whole file or
 * none. TopicHtml later builds a page from the stored lines, looking up link titles through
 * HelpFile::Find, and LinkedContext reads back the addresses written into its links.
 */
#include "gui/help/help_file.h"

#include <QRegularExpression>

#include <algorithm>

#include "gui/common/path_text.h"
#include "gui/common/system_error_text.h"
#include "gui/common/ui_text.h"
#include "gui/common/whole_files.h"

namespace kavrel {

namespace {

constexpr char kFormatLine[] = "KAVREL HELP 1";
constexpr char kContentsHeading[] = "@contents";
constexpr char kTopicHeading[] = "@topic";
// InlineHtml writes this prefix and LinkedContext strips it, so both must use the same one.
constexpr char kLinkScheme[] = "topic:";

// The help window's reports.
constexpr char kTheHelpFile[] = "The help file ";
constexpr char kCannotOpen[] = " cannot be opened: ";
constexpr char kNotAHelpFile[] = " is not a Kavrel help file.";
constexpr char kAtLine[] = ", line ";
constexpr char kNoContents[] = " has no contents topic.";
constexpr char kNoTopicFor[] = " has no topic for help context ";
constexpr char kEnd[] = ".";
// What can be wrong with a line.
constexpr char kNeedsTitle[] = "the heading has no title";
constexpr char kNeedsNumber[] = "a topic needs a context number from 1 on and a title";
constexpr char kTwiceTopic[] = "there is already a topic for help context ";
constexpr char kTwiceContents[] = "there is already a contents topic";
constexpr char kUnknownHeading[] = "unknown heading ";
constexpr char kTextBeforeTopics[] = "text stands before the first topic";
// A link to a topic the file does not have.
constexpr char kUnknownTopic[] = "topic ";

QString LineError(const QString& path, int line, const QString& problem) {
  return UiText(kTheHelpFile) + path + UiText(kAtLine) + QString::number(line) +
         QStringLiteral(": ") + problem + UiText(kEnd);
}

// The file's lines, with their ends (LF or CR LF) taken off.
QStringList Lines(const QByteArray& text) {
  // Empty text still gives one empty line, which then fails the format check; a final line end
  // gives one more empty line, which does no harm.
  QStringList lines = QString::fromUtf8(text).split(u'\n');
  for (QString& line : lines) {
    if (line.endsWith(u'\r')) line.chop(1);
  }
  return lines;
}

// Reads one heading line into `file`; an error text when it is not a good one.
QString AddHeading(HelpFile& file, const QString& line, bool& haveContents, HelpTopic*& current) {
  // "@topic 11 Input File List" splits into the word "@topic" and the rest "11 Input File List",
  // which is split once more at its first space into 11 and the title.
  const qsizetype space = line.indexOf(u' ');
  const QString word = line.left(space < 0 ? line.size() : space);
  const QString rest = space < 0 ? QString() : line.mid(space + 1).trimmed();
  if (word == UiText(kContentsHeading)) {
    if (haveContents) return UiText(kTwiceContents);
    if (rest.isEmpty()) return UiText(kNeedsTitle);
    haveContents = true;
    file.contents = HelpTopic{0, rest, {}};
    current = &file.contents;
    return {};
  }
  if (word != UiText(kTopicHeading)) return UiText(kUnknownHeading) + word;

  const qsizetype titleStart = rest.indexOf(u' ');
  bool number = false;
  const int context = rest.left(titleStart < 0 ? rest.size() : titleStart).toInt(&number);
  const QString title = titleStart < 0 ? QString() : rest.mid(titleStart + 1).trimmed();
  // Zero is refused because Find takes 0 for the contents; the duplicate check below also relies
  // on it, as Find(0) is never null.
  if (!number || context < 1 || title.isEmpty()) return UiText(kNeedsNumber);
  if (file.Find(context) != nullptr) return UiText(kTwiceTopic) + QString::number(context);
  file.topics.push_back(HelpTopic{context, title, {}});
  // Set again after each push_back, since growing the vector can move the topics and leave an
  // older pointer dangling.
  current = &file.topics.back();
  return {};
}

QString Escaped(const QString& text) { return text.toHtmlEscaped(); }

// One line of text with its {NUMBER} links written out.
QString InlineHtml(const HelpFile& file, const QString& text, HelpLinks links) {
  // Only digits in braces make a link; other braces stay text. If topic 12 is titled Sizes, "See
  // {12}." becomes "See ", an anchor to "topic:12" reading Sizes, and ".".
  static const QRegularExpression link(QStringLiteral("\\{([0-9]+)\\}"));
  QString html;
  qsizetype done = 0;
  for (const QRegularExpressionMatch& match : link.globalMatch(text)) {
    // The text between links is escaped piece by piece, so that a "<" in the file shows as itself
    // while the anchor tags added here stay tags.
    html += Escaped(text.mid(done, match.capturedStart() - done));
    const int context = match.captured(1).toInt();
    const HelpTopic* target = file.Find(context);
    // A number without a topic still gives a readable "topic 12", and with kAnchors still a link,
    // which the help window answers with its missing-topic report.
    const QString title = Escaped(
        target != nullptr ? target->title : UiText(kUnknownTopic) + QString::number(context));
    if (links == HelpLinks::kAnchors) {
      html += QStringLiteral("<a href=\"") + UiText(kLinkScheme) + QString::number(context) +
              QStringLiteral("\">") + title + QStringLiteral("</a>");
    } else {
      html += title;
    }
    done = match.capturedEnd();
  }
  return html + Escaped(text.mid(done));
}

}  // namespace

const HelpTopic* HelpFile::Find(int context) const {
  if (context == 0) return &contents;
  // The pointer returned leads into this HelpFile and holds only while the file and its topics
  // stay unchanged.
  const auto found = std::find_if(topics.begin(), topics.end(), [context](const HelpTopic& topic) {
    return topic.context == context;
  });
  return found == topics.end() ? nullptr : &*found;
}

HelpFileResult ReadHelpFile(FileServices& files, const QString& path) {
  const WholeFile read = ReadWholeFile(files, PathBytes(path));
  if (read.code != io::kOk) {
    return {{},
            UiText(kTheHelpFile) + path + UiText(kCannotOpen) + SystemErrorText(read.code) +
                UiText(kEnd)};
  }
  return ParseHelpFile(read.bytes, path);
}

HelpFileResult ParseHelpFile(const QByteArray& text, const QString& path) {
  const QStringList lines = Lines(text);
  if (lines.isEmpty() || lines.front().trimmed() != UiText(kFormatLine)) {
    return {{}, UiText(kTheHelpFile) + path + UiText(kNotAHelpFile)};
  }
  HelpFileResult result;
  HelpFile& file = result.file;
  bool haveContents = false;
  HelpTopic* current = nullptr;
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QString& line = lines[i];
    const int lineNumber = static_cast<int>(i + 1);
    // Comments and headings are recognised in the first column only; an indented ";" or "@" is
    // ordinary text.
    if (line.startsWith(u';')) continue;
    if (line.startsWith(u'@')) {
      const QString problem = AddHeading(file, line.trimmed(), haveContents, current);
      if (!problem.isEmpty()) return {{}, LineError(path, lineNumber, problem)};
      continue;
    }
    if (current == nullptr) {
      // Empty lines may stand before the first heading, but other text there has no topic to go
      // to.
      if (line.trimmed().isEmpty()) continue;
      return {{}, LineError(path, lineNumber, UiText(kTextBeforeTopics))};
    }
    // Empty lines are kept too, because TopicHtml needs them to end paragraphs and lists.
    current->lines.push_back(line);
  }
  if (!haveContents) return {{}, UiText(kTheHelpFile) + path + UiText(kNoContents)};
  return result;
}

QString MissingTopicText(const QString& path, int context) {
  return UiText(kTheHelpFile) + path + UiText(kNoTopicFor) + QString::number(context) +
         UiText(kEnd);
}

QString TopicHtml(const HelpFile& file, const HelpTopic& topic, HelpLinks links) {
  QString html = QStringLiteral("<h3>") + Escaped(topic.title) + QStringLiteral("</h3>");
  // A paragraph and a list are never open together: text closes the list, and an item or a heading
  // closes the paragraph first. The lines "a", "b", "" and "- c" give one paragraph "a b" and then
  // a list with the item c.
  QString paragraph;
  bool inList = false;
  const auto endParagraph = [&] {
    if (!paragraph.isEmpty()) html += QStringLiteral("<p>") + paragraph + QStringLiteral("</p>");
    paragraph.clear();
  };
  const auto endList = [&] {
    if (inList) html += QStringLiteral("</ul>");
    inList = false;
  };
  for (const QString& raw : topic.lines) {
    const QString line = raw.trimmed();
    if (line.isEmpty()) {
      endParagraph();
      endList();
    } else if (line.startsWith(QStringLiteral("# "))) {
      endParagraph();
      endList();
      html +=
          QStringLiteral("<h4>") + InlineHtml(file, line.mid(2), links) + QStringLiteral("</h4>");
    } else if (line.startsWith(QStringLiteral("- "))) {
      endParagraph();
      if (!inList) html += QStringLiteral("<ul>");
      inList = true;
      html +=
          QStringLiteral("<li>") + InlineHtml(file, line.mid(2), links) + QStringLiteral("</li>");
    } else {
      endList();
      if (!paragraph.isEmpty()) paragraph += u' ';
      paragraph += InlineHtml(file, line, links);
    }
  }
  // Nothing after the last line closes what is still open, so it is done here; at most one of the
  // two calls adds anything.
  endParagraph();
  endList();
  return html;
}

std::optional<int> LinkedContext(const QString& address) {
  if (!address.startsWith(UiText(kLinkScheme))) return std::nullopt;
  bool number = false;
  // sizeof counts the terminating zero, hence the minus 1: six characters are skipped and
  // "topic:12" leaves "12".
  const int context = address.mid(static_cast<qsizetype>(sizeof kLinkScheme - 1)).toInt(&number);
  if (!number || context < 0) return std::nullopt;
  return context;
}

}  // namespace kavrel
