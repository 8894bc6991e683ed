/*
 * Answers help requests by reading the help file afresh and showing a topic in one of two views, a
 * full window or a popup. ShowTopic() feeds the window, ShowContextPopup() the popup, and a topic
 * link clicked in the popup leads to the window. The application-wide event filter turns F1 and
 * What's This clicks into popups, and lets through those it finds no context number for.
 */
#include "gui/help/help_engine.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QWhatsThis>
#include <QWidget>

#include "gui/common/help_context.h"
#include "gui/help/help_file.h"
#include "gui/help/help_popup.h"
#include "gui/help/help_window.h"

namespace kavrel {

HelpEngine::HelpEngine(FileServices& files, QString helpFilePath, QObject* parent)
    : QObject(parent),
      files_(files),
      // Spelt as the system spells paths (Qt gives Windows paths with '/'): the help window
      // names the file when it cannot be read.
      path_(QDir::toNativeSeparators(helpFilePath)),
      window_(std::make_unique<THelpWindow>()),
      popup_(std::make_unique<THelpPopup>()) {
  connect(popup_.get(), &THelpPopup::LinkActivated, this, &HelpEngine::PopupLinkClick);
}

// Defined here because the unique_ptr members need the complete window and popup types, which the
// header only declares.
HelpEngine::~HelpEngine() = default;

QString HelpEngine::FileBesideProgram(const QString& fileName) {
  return FindHelpFile(fileName, QCoreApplication::applicationDirPath());
}

QString HelpEngine::FindHelpFile(const QString& fileName, const QString& programFolder) {
  const QDir program(programFolder);
  const QString beside = program.filePath(fileName);
  if (QFileInfo::exists(beside)) return beside;
  const QString installed = program.filePath(QStringLiteral("../share/kavrel/") + fileName);
  // From /usr/bin this gives /usr/share/kavrel/NAME, without the "..".
  if (QFileInfo::exists(installed)) return QDir::cleanPath(installed);
  return beside;
}

void HelpEngine::InstallApplicationWide() {
  QCoreApplication::instance()->installEventFilter(this);
}

void HelpEngine::ShowContents() { ShowTopic(0); }

void HelpEngine::ShowTopic(int context) {
  HelpFileResult read = ReadHelpFile(files_, path_);
  if (read.ok()) {
    window_->ShowTopic(std::move(read.file), path_, context);
  } else {
    window_->ShowReport(read.error);
  }
  // A window already open behind others is also brought to the front.
  window_->show();
  window_->raise();
  window_->activateWindow();
}

void HelpEngine::ShowContextPopup(int context, QPoint at) {
  const HelpFileResult read = ReadHelpFile(files_, path_);
  if (!read.ok()) {
    popup_->ShowAt(read.error, true, at);
    return;
  }
  // `topic` points into `read.file`, so `read` must stay alive until the HTML is made.
  const HelpTopic* topic = read.file.Find(context);
  if (topic == nullptr) {
    popup_->ShowAt(MissingTopicText(path_, context), true, at);
    return;
  }
  popup_->ShowAt(TopicHtml(read.file, *topic, HelpLinks::kAnchors), false, at);
}

bool HelpEngine::ShowContextHelp(const QWidget* control) {
  const int context = HelpContextOf(control);
  // 0 means no number; false lets the event go on to its usual receiver.
  if (context == 0) return false;
  ShowContextPopup(context, control->mapToGlobal(QPoint(0, 0)));
  return true;
}

void HelpEngine::PopupLinkClick(const QString& address) {
  if (const std::optional<int> context = LinkedContext(address)) ShowTopic(*context);
}

bool HelpEngine::eventFilter(QObject* watched, QEvent* event) {
  // The filter sees events of objects of other kinds too; the cast below holds for widgets only.
  if (!watched->isWidgetType()) return false;
  auto* widget = static_cast<QWidget*>(watched);
  switch (event->type()) {
    case QEvent::KeyPress: {
      const auto* key = static_cast<const QKeyEvent*>(event);
      if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier) return false;
      // The focused control decides, even if the key went to another widget.
      const QWidget* focused = QApplication::focusWidget();
      return ShowContextHelp(focused != nullptr ? focused : widget);
    }
    case QEvent::QueryWhatsThis:
      // The What's This pointer offers help over every control with a number.
      if (HelpContextOf(widget) == 0) return false;
      // Qt shows the What's This pointer only if the event is both accepted and handled.
      event->accept();
      return true;
    case QEvent::WhatsThis:
      if (HelpContextOf(widget) == 0) return false;
      // The click that asked has been answered: the pointer is an arrow again.
      QWhatsThis::leaveWhatsThisMode();
      return ShowContextHelp(widget);
    default:
      return false;
  }
}

}  // namespace kavrel
