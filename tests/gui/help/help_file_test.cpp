// The help file: reading topics, the reports of broken files, and the topics as HTML.
#include "gui/help/help_file.h"

#include <QTextDocument>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "gui/host_services.h"
#include "platform/fault/fault_injecting_file_services.h"
#include "tests/gui/support/system_words.h"
#include "tests/support/temp_folder.h"

namespace kavrel::testing {
namespace {

// Checks the help file code from its text format to the sentences a user reads. Most tests parse
// texts held in memory through Parse; the reading test puts real files in a temporary folder and
// goes through file services that can be made to fail. Tests assert ok() before they use the
// topics, and compare the error text otherwise. The expected reports quote this path as literal
// text, so a change here must be made there too.
const QString kPath = QStringLiteral("/opt/kavrel/kavrel95.hlp");

// The length comes from the C string, so the parser gets the bytes before the first zero byte. The
// path goes along for the reports to name.
HelpFileResult Parse(const char* text) { return ParseHelpFile(QByteArray(text), kPath); }

// Lets Qt's HTML reader undo tags and escapes, so a test can compare the text as displayed, with
// each heading or paragraph on its own line.
QString PlainText(const QString& html) {
  QTextDocument document;
  document.setHtml(html);
  return document.toPlainText();
}

// Shared by the reading and HTML tests, which depend on its details: CR LF line ends, a paragraph
// over two lines, a link to a number without a topic (99), a link to a topic further down (7),
// angle brackets that HTML must escape, and a title padded with spaces.
constexpr char kSmallFile[] =
    "KAVREL HELP 1\r\n"
    "; a comment\r\n"
    "\r\n"
    "@contents Small Help\r\n"
    "Two lines that\r\n"
    "make one paragraph.\r\n"
    "\r\n"
    "- {12}\r\n"
    "- {99}\r\n"
    "@topic 12 Add Files...\r\n"
    "# Choosing <files>\r\n"
    "Back to {0}; see {7}.\r\n"
    "@topic 7   Seven   \r\n";

TEST(HelpFile, ReadsTopicsWithTheirNumbersTitlesAndText) {
  const HelpFileResult read = Parse(kSmallFile);
  ASSERT_TRUE(read.ok()) << read.error.toStdString();
  EXPECT_EQ(read.file.contents.title, QStringLiteral("Small Help"));
  // The contents are held apart from the list, so two topics remain; the assertion stops the test
  // before the indexing below could go out of range.
  ASSERT_EQ(read.file.topics.size(), 2u);
  EXPECT_EQ(read.file.topics[0].context, 12);
  EXPECT_EQ(read.file.topics[0].title, QStringLiteral("Add Files..."));
  EXPECT_EQ(read.file.topics[1].title, QStringLiteral("Seven"));
  // Find gives the address of the topic inside the parsed file, so the pointer is good while
  // `read` lives. 0 finds the contents, and an unknown number gives null.
  EXPECT_EQ(read.file.Find(7), &read.file.topics[1]);
  EXPECT_EQ(read.file.Find(0), &read.file.contents);
  EXPECT_EQ(read.file.Find(13), nullptr);
}

TEST(HelpFile, WritesATopicAsHtmlWithItsLinks) {
  const HelpFileResult read = Parse(kSmallFile);
  ASSERT_TRUE(read.ok());
  const QString contents = TopicHtml(read.file, read.file.contents, HelpLinks::kAnchors);
  EXPECT_TRUE(contents.contains(QStringLiteral("<h3>Small Help</h3>")));
  EXPECT_TRUE(contents.contains(QStringLiteral("<p>Two lines that make one paragraph.</p>")));
  EXPECT_TRUE(contents.contains(QStringLiteral("<ul><li><a href=\"topic:12\">Add Files...</a>")));
  // A link to a topic the file lacks still leads somewhere: to the missing-topic report.
  EXPECT_TRUE(contents.contains(QStringLiteral("<a href=\"topic:99\">topic 99</a>")));

  const QString topic = TopicHtml(read.file, *read.file.Find(12), HelpLinks::kPlain);
  EXPECT_TRUE(topic.contains(QStringLiteral("<h4>Choosing &lt;files&gt;</h4>")));
  EXPECT_FALSE(topic.contains(QStringLiteral("<a ")));
  // {0} becomes the title of the contents and {7} that of topic 7, so a link shows a title even
  // where it cannot be followed.
  EXPECT_EQ(PlainText(topic),
            QStringLiteral("Add Files...\nChoosing <files>\nBack to Small Help; see Seven."));
}

TEST(HelpFile, LinksNameTheirTopic) {
  EXPECT_EQ(LinkedContext(QStringLiteral("topic:12")), 12);
  // 0 is a real answer, the contents, so a link that names no topic has to give nullopt rather
  // than 0.
  EXPECT_EQ(LinkedContext(QStringLiteral("topic:0")), 0);
  EXPECT_EQ(LinkedContext(QStringLiteral("topic:x")), std::nullopt);
  EXPECT_EQ(LinkedContext(QStringLiteral("https://www.example.org/")), std::nullopt);
}

TEST(HelpFile, ReportsWhatIsWrongWithABrokenFile) {
  const struct {
    const char* text;
    const char* report;
  } rows[] = {
      {"", "The help file /opt/kavrel/kavrel95.hlp is not a Kavrel help file."},
      {"?_\x03\x00LN", "The help file /opt/kavrel/kavrel95.hlp is not a Kavrel help file."},
      {"KAVREL HELP 1\n@topic 11 List\n",
       "The help file /opt/kavrel/kavrel95.hlp has no contents topic."},
      {"KAVREL HELP 1\nsome text\n@contents C\n",
       "The help file /opt/kavrel/kavrel95.hlp, line 2: text stands before the first topic."},
      {"KAVREL HELP 1\n@contents C\n@topic 11 A\n@topic 11 B\n",
       "The help file /opt/kavrel/kavrel95.hlp, line 4: there is already a topic for help "
       "context 11."},
      {"KAVREL HELP 1\n@contents C\n@contents D\n",
       "The help file /opt/kavrel/kavrel95.hlp, line 3: there is already a contents topic."},
      {"KAVREL HELP 1\n@contents C\n@topic eleven A\n",
       "The help file /opt/kavrel/kavrel95.hlp, line 3: a topic needs a context number from 1 "
       "on and a title."},
      {"KAVREL HELP 1\n@contents C\n@topic 0 Zero\n",
       "The help file /opt/kavrel/kavrel95.hlp, line 3: a topic needs a context number from 1 "
       "on and a title."},
      {"KAVREL HELP 1\n@contents C\n@topic 12\n",
       "The help file /opt/kavrel/kavrel95.hlp, line 3: a topic needs a context number from 1 "
       "on and a title."},
      {"KAVREL HELP 1\n@contents\n",
       "The help file /opt/kavrel/kavrel95.hlp, line 2: the heading has no title."},
      {"KAVREL HELP 1\n@contents C\n@index Words\n",
       "The help file /opt/kavrel/kavrel95.hlp, line 3: unknown heading @index."},
  };
  for (const auto& row : rows) {
    const HelpFileResult read = Parse(row.text);
    EXPECT_FALSE(read.ok()) << row.text;
    EXPECT_EQ(read.error, QString::fromLatin1(row.report)) << row.text;
  }
}

// A file that cannot be read is reported by its path and the system's words for the failure,
// which comes through the file services as every file step does.
TEST(HelpFile, ReportsAFileThatCannotBeReadByItsPathAndWhy) {
  TempFolder folder;
#ifndef _WIN32  // FIFOs are POSIX's
  const std::string pipe = folder / "pipe.hlp";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
#endif
  // The file is present and holds the well-formed text, less the array's closing zero byte, so its
  // expected failure comes from the read fault set below.
  WriteFile(folder / "unreadable.hlp",
            std::vector<std::uint8_t>(std::begin(kSmallFile), std::end(kSmallFile) - 1));
  HostFileServices disk;
  FaultInjectingFileServices files(disk);
  files.FailOperation(FileOperation::kRead, "unreadable.hlp", io::kDriveNotReady);
  // Both missing rows pass ENOENT, but their Windows texts differ, since Windows tells a missing
  // file from a missing folder.
  const struct {
    const char* name;
    QString why;
  } rows[] = {
      {"missing.hlp", testing::SystemWords(ENOENT, "The system cannot find the file specified")},
      {"missing/kavrel95.hlp",
       testing::SystemWords(ENOENT, "The system cannot find the path specified")},
#ifdef _WIN32
      {"unreadable.hlp", QStringLiteral("The device is not ready")},
#else
      {"unreadable.hlp", testing::SystemWords(ENOMEDIUM, "The device is not ready")},
#endif
#ifndef _WIN32
      // Never opened: a reader of a pipe would wait for a writer.
      {"pipe.hlp", testing::SystemWords(EACCES, "Access is denied")},
#endif
  };
  for (const auto& row : rows) {
    const QString path = QString::fromStdString(folder / row.name);
    const HelpFileResult read = ReadHelpFile(files, path);
    EXPECT_FALSE(read.ok()) << row.name;
    EXPECT_EQ(read.error, QStringLiteral("The help file ") + path +
                              QStringLiteral(" cannot be opened: ") + row.why + u'.')
        << row.name;
  }
  EXPECT_EQ(
      MissingTopicText(kPath, 38),
      QStringLiteral("The help file /opt/kavrel/kavrel95.hlp has no topic for help context 38."));
}

}  // namespace
}  // namespace kavrel::testing
