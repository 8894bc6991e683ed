/*
 * Keeps one help window whose page shows a topic of the loaded help file or plain text in its
 * place. ShowTopic and ShowReport each start afresh, dropping the history of what was shown
 * before. Contents, Back and clicked links all lead through Open, which remembers the topic being
 * left, looks up the new one and fills the page. Open and ShowReport both finish in Present, so
 * the two buttons keep pace with the file and the history.
 */
#include "gui/help/help_window.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QShowEvent>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "gui/common/application_identity.h"
#include "gui/common/screen_placement.h"
#include "gui/common/ui_fonts.h"
#include "gui/common/ui_text.h"

namespace kavrel {

namespace {

constexpr char kCaptionEnd[] = " Help";
constexpr char kContents[] = "&Contents";
constexpr char kBack[] = "&Back";

constexpr QSize kInitialSize{480, 420};
constexpr QSize kButtonSize{75, 23};

QPushButton* MakeButton(QWidget* parent, const char* name, const char* text) {
  auto* button = new QPushButton(UiText(text), parent);
  button->setObjectName(UiText(name));
  button->setFixedSize(kButtonSize);
  button->setAutoDefault(false);
  return button;
}

}  // namespace

THelpWindow::THelpWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("HelpWindow"));
  setWindowTitle(ApplicationTitle() + UiText(kCaptionEnd));
  setFont(ControlFont());
  resize(kInitialSize);

  contents_ = MakeButton(this, "Contents", kContents);
  back_ = MakeButton(this, "Back", kBack);
  page_ = new QTextBrowser(this);
  page_->setObjectName(QStringLiteral("Topic"));
  // The browser must not follow links itself: an address here stands for a context number, which
  // LinkClick turns into a call of Open.
  page_->setOpenLinks(false);
  connect(contents_, &QPushButton::clicked, this, &THelpWindow::ContentsClick);
  connect(back_, &QPushButton::clicked, this, &THelpWindow::BackClick);
  connect(page_, &QTextBrowser::anchorClicked, this, &THelpWindow::LinkClick);
  // Esc closes the window, as it closes a dialog.
  auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(close, &QShortcut::activated, this, &QWidget::close);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(contents_);
  buttons->addWidget(back_);
  buttons->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(buttons);
  layout->addWidget(page_);
  Present();
}

void THelpWindow::ShowTopic(HelpFile file, const QString& path, int context) {
  file_ = std::move(file);
  path_ = path;
  // The remembered context numbers belong to the file just replaced, so they go before Open runs;
  // with shown_ at -1 it does not push the old topic either.
  history_.clear();
  shown_ = -1;
  Open(context);
}

void THelpWindow::ShowReport(const QString& text) {
  file_ = HelpFile();
  history_.clear();
  shown_ = -1;
  page_->setPlainText(text);
  Present();
}

QString THelpWindow::PageText() const { return page_->toPlainText(); }

void THelpWindow::showEvent(QShowEvent* event) {
  // First shown in the middle of the screen, whole; later where the user left it.
  if (!placed_ && !event->spontaneous()) {
    placed_ = true;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
      move(CentredTopLeft(screen->availableGeometry(), frameGeometry().size()));
    }
  }
  QWidget::showEvent(event);
}

void THelpWindow::Open(int context) {
  // A report or a missing topic leaves shown_ at -1 and so never enters the history: from topic 5,
  // a link to an absent 99 pushes 5, and Back then opens 5 again.
  if (shown_ >= 0) history_.push_back(shown_);
  const HelpTopic* topic = file_.Find(context);
  if (topic == nullptr) {
    // A link to a topic the file lacks: said on the page; Back returns from it.
    shown_ = -1;
    page_->setPlainText(MissingTopicText(path_, context));
  } else {
    shown_ = context;
    page_->setHtml(TopicHtml(file_, *topic, HelpLinks::kAnchors));
  }
  Present();
}

void THelpWindow::Present() {
  // Without a file, there are no contents to go to.
  contents_->setEnabled(!path_.isEmpty() && !file_.contents.title.isEmpty());
  back_->setEnabled(!history_.empty());
}

void THelpWindow::ContentsClick() { Open(0); }

// With 0 in the history and 5 shown, Back pops 0, and Open(0) finds shown_ at -1 and pushes
// nothing, so the history ends empty. Were shown_ still 5, it would be pushed and Back would swing
// between the two topics.
void THelpWindow::BackClick() {
  if (history_.empty()) return;
  const int previous = history_.back();
  history_.pop_back();
  shown_ = -1;  // the page left is not remembered
  Open(previous);
}

void THelpWindow::LinkClick(const QUrl& address) {
  if (const std::optional<int> context = LinkedContext(address.toString())) Open(*context);
}

}  // namespace kavrel
