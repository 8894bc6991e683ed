// The help file kavrel95.hlp: a plain text file of topics, each with its help context
// number and a title, and one contents topic.
//
//   KAVREL HELP 1
//   ; A comment.
//   @contents Kavrel 95 Help
//   Text of the contents. Lines run on into one paragraph; an empty line ends it.
//   - {11}
//   @topic 11 Input File List
//   # A heading
//   Text of topic 11. See also {12}.
//
// The first line names the format. "@contents TITLE" starts the contents topic and
// "@topic NUMBER TITLE" a topic; the lines after a heading are its text, where "# " starts
// a heading, "- " an item of a list, and {NUMBER} stands for a link to that topic, shown by
// its title ({0} for the contents). Lines that start with ";" are comments. The file is UTF-8.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include "platform/file_services.h"

namespace kavrel {

struct HelpTopic {
  int context = 0;  // 0 for the contents
  QString title;
  QStringList lines;  // its text, line by line as the file has it
};

struct HelpFile {
  HelpTopic contents;
  std::vector<HelpTopic> topics;  // in file order

  // The topic with this context number; the contents for 0; nullptr when there is none.
  const HelpTopic* Find(int context) const;
};

struct HelpFileResult {
  HelpFile file;
  QString error;  // what is wrong, as the help window tells it; empty on success
  bool ok() const { return error.isEmpty(); }
};

// Reads the help file at `path` through `files`: a file that cannot be read or is not a
// well-formed help file gives an error that names it.
HelpFileResult ReadHelpFile(FileServices& files, const QString& path);
// The same for the file's text; `path` only names the file in errors.
HelpFileResult ParseHelpFile(const QByteArray& text, const QString& path);

// The report of a context number the file has no topic for.
QString MissingTopicText(const QString& path, int context);

// How a topic's links are written in its HTML.
enum class HelpLinks {
  kAnchors,  // links to "topic:NUMBER"
  kPlain,    // the titles as plain text
};

// The topic as HTML for a text browser or a label: its title as a heading, then its
// paragraphs, headings and lists.
QString TopicHtml(const HelpFile& file, const HelpTopic& topic, HelpLinks links);

// The context number a link of TopicHtml points to ("topic:12" gives 12, "topic:0" the
// contents); nothing for any other address.
std::optional<int> LinkedContext(const QString& address);

}  // namespace kavrel
