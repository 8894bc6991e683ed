// THelpWindow: the window of the help file. It shows one topic at a time, with its links to
// other topics, a Contents button and a Back button; when the file is missing or not in
// order, or has no topic for a context number asked for, it says so in place of a topic.
#pragma once

#include <QString>
#include <QWidget>

#include <vector>

#include "gui/help/help_file.h"

class QPushButton;
class QTextBrowser;
class QUrl;

namespace kavrel {

class THelpWindow : public QWidget {
  Q_OBJECT

 public:
  explicit THelpWindow(QWidget* parent = nullptr);

  // Shows the topic of `context` (0 for the contents) of `file`, read from `path`.
  void ShowTopic(HelpFile file, const QString& path, int context);
  // Shows `text` in place of a topic.
  void ShowReport(const QString& text);

  // The context number of the topic shown; -1 while a report is shown.
  int ShownContext() const { return shown_; }
  // What the page reads, as plain text.
  QString PageText() const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void ContentsClick();
  void BackClick();
  void LinkClick(const QUrl& address);
  void Open(int context);
  void Present();

  QPushButton* contents_;
  QPushButton* back_;
  QTextBrowser* page_;
  HelpFile file_;
  QString path_;
  int shown_ = -1;
  std::vector<int> history_;  // the topics shown before, the last one on top
  bool placed_ = false;
};

}  // namespace kavrel
