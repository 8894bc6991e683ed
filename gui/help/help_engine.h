// The program's help: the help file's contents in the help window for the Help buttons, and
// for F1 the topic of the focused control as a popup at the control's top-left corner.
//
// One engine serves every window. Installed on the application, it answers F1 wherever it
// is pressed: the focused control's help context number, or its nearest ancestor's (see
// help_context.h), picks the topic; a control without one shows nothing. It also answers
// the "What's This?" mode of a help button in a window's caption (QWhatsThis) the same way.
// The file is read at each request, so a file put in place while the program runs is found.
#pragma once

#include <QObject>
#include <QPoint>
#include <QString>

#include <memory>

class QWidget;

namespace kavrel {

class FileServices;
class THelpPopup;
class THelpWindow;

class HelpEngine : public QObject {
  Q_OBJECT

 public:
  // `helpFilePath`: the help file, read through `files` when help is asked for.
  HelpEngine(FileServices& files, QString helpFilePath, QObject* parent = nullptr);
  ~HelpEngine() override;

  // Where the help file `fileName` stands: beside the program when it is there (a build
  // folder, a Windows folder), else in the data folder of an installed program
  // (`bin/../share/kavrel/`); the path beside the program when neither holds it, so that the
  // help window names a place to put it.
  static QString FileBesideProgram(const QString& fileName);
  static QString FindHelpFile(const QString& fileName, const QString& programFolder);

  // Answers F1 and What's This in every window of the application from now on.
  void InstallApplicationWide();

  // The help window at the contents; it reports a missing or broken file instead.
  void ShowContents();
  // The help window at the topic of `context`.
  void ShowTopic(int context);
  // The topic of `context` as a popup at `at` (screen coordinates); the popup reports a
  // missing file or topic instead.
  void ShowContextPopup(int context, QPoint at);
  // F1 on `control`: its topic (or its nearest ancestor's) at its top-left corner. False,
  // and nothing shown, when neither has a help context number.
  bool ShowContextHelp(const QWidget* control);

  THelpWindow& Window() { return *window_; }
  THelpPopup& Popup() { return *popup_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void PopupLinkClick(const QString& address);

  FileServices& files_;
  QString path_;
  std::unique_ptr<THelpWindow> window_;
  std::unique_ptr<THelpPopup> popup_;
};

}  // namespace kavrel
