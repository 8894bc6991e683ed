/*
 * Builds a fixed-size modal dialog from labels and links at set pixel positions and runs it over
 * the main window. The constructor makes and connects the children and ends by filling in the
 * title; ShowModal() then centres the dialog and runs it. Clicks on links go through ShellOpen()
 * to the Dialogs object. Pointer moves come from two sources, the links and the dialog itself, and
 * together they keep at most one link hot.
 */
#include "gui/help/about_box.h"

#include <QFrame>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QUrl>

#include <algorithm>

#include "gui/common/application_identity.h"
#include "gui/common/ui_fonts.h"
#include "gui/common/ui_text.h"
#include "gui/common/window_frame.h"
#include "gui/help/about_box_flags.h"
#include "gui/help/link_label.h"
#include "gui/standard_dialogs/dialogs.h"

// The maker's addresses, which a packager sets when building (see gui/CMakeLists.txt).
#if !defined(KAVREL_HOME_PAGE) || !defined(KAVREL_EMAIL) || !defined(KAVREL_CREDIT_EMAIL)
#error "KAVREL_HOME_PAGE, KAVREL_EMAIL and KAVREL_CREDIT_EMAIL come from the build"
#endif

namespace kavrel {

namespace {

constexpr char kCaption[] = "About Kavrel";
constexpr char kNotice[] = "Copyright (C) the Kavrel contributors.";
constexpr char kCreditStart[] = "Thanks to all the users (";
constexpr char kCreditEnd[] = ") for idea.";
constexpr char kHomePageCaption[] = "Home Page:";
constexpr char kEMailCaption[] = "E-mail:";
constexpr char kBugs1[] = "Please report any bugs to the address above,";
constexpr char kBugs2[] = "including any JPGs that this program cannot handle.";
constexpr char kVisit[] = "Visit the home page for latest version.";
constexpr char kDistrib1[] = "You may use this program and give copies of it away,";
constexpr char kDistrib2[] = "free of charge, as long as each copy is whole.";
constexpr char kOk[] = "OK";
constexpr char kMailTo[] = "mailto:";
constexpr char kHomePage[] = KAVREL_HOME_PAGE;
constexpr char kEMail[] = KAVREL_EMAIL;
constexpr char kCreditEMail[] = KAVREL_CREDIT_EMAIL;

constexpr QSize kClientSize{340, 256};
constexpr QRect kIconGeometry{16, 16, 32, 32};
constexpr QPoint kTitlePosition{64, 16};
constexpr QPoint kNoticePosition{64, 32};
constexpr QPoint kCreditStartPosition{64, 48};
// The address has 50 pixels, from 172 to 222, before KeepAfter() has to push the closing text
// right.
constexpr QPoint kCreditPosition{172, 48};
constexpr QPoint kCreditEndPosition{222, 48};
constexpr QPoint kHomePageCaptionPosition{64, 80};
constexpr QPoint kHomePagePosition{128, 80};
constexpr QPoint kEMailCaptionPosition{64, 96};
constexpr QPoint kEMailPosition{128, 96};
constexpr QPoint kBugs1Position{64, 120};
constexpr QPoint kBugs2Position{64, 136};
constexpr QPoint kVisitPosition{64, 152};
constexpr QRect kBevelGeometry{64, 170, 265, 2};
constexpr QPoint kDistrib1Position{64, 176};
constexpr QPoint kDistrib2Position{64, 192};
constexpr QRect kOkGeometry{256, 224, 75, 23};

// A label of one line, named and at its place.
template <typename Label>
Label* Placed(Label* label, const char* name, QPoint position) {
  label->setObjectName(UiText(name));
  label->move(position);
  // Sized to its text and font as they are now, so both must be set before; KeepAfter() relies on
  // the width.
  label->adjustSize();
  return label;
}

// The credit line is three labels; where an address is longer than its designed room, the
// parts after it move right so that none covers another.
void KeepAfter(QLabel& label, const QLabel& before) {
  // An address at 172 that is 70 wide ends at 242, so text designed for 222 moves to 242; at 40
  // wide it ends at 212 and the text stays.
  label.move(std::max(label.x(), before.x() + before.width()), label.y());
}

}  // namespace

// Has no Qt parent and keeps only references, so the main window and `shell` must outlive the
// dialog.
TAboutBox::TAboutBox(QWidget& mainWindow, Dialogs& shell)
    : QDialog(nullptr, AboutBoxFlags()), mainWindow_(mainWindow), shell_(shell) {
  setObjectName(QStringLiteral("AboutBox"));
  setWindowTitle(UiText(kCaption));
  // Set before the children are made: they inherit it, and Placed() measures each one with it.
  setFont(ControlFont());
  setFixedSize(kClientSize);
  // Pointer moves over the bare background reach the dialog.
  setMouseTracking(true);

  auto* aboutIcon = new QLabel(this);
  aboutIcon->setObjectName(QStringLiteral("AboutIcon"));
  aboutIcon->setGeometry(kIconGeometry);
  aboutIcon->setPixmap(QGuiApplication::windowIcon().pixmap(kIconGeometry.size()));

  // Empty for now; FormCreate() puts the text in once the bold font is set.
  title_ = AddLabel("Title", QString(), kTitlePosition);
  QFont bold = font();
  bold.setBold(true);
  title_->setFont(bold);
  AddLabel("Notice", UiText(kNotice), kNoticePosition);
  const QLabel* creditStart = AddLabel("Credit_", UiText(kCreditStart), kCreditStartPosition);
  credit_ = AddLink("Credit", UiText(kCreditEMail), kCreditPosition);
  // Left to right: the address must have its final place before the closing text is put after it.
  KeepAfter(*credit_, *creditStart);
  KeepAfter(*AddLabel("Idea", UiText(kCreditEnd), kCreditEndPosition), *credit_);
  AddLabel("HomePage_", UiText(kHomePageCaption), kHomePageCaptionPosition);
  homePage_ = AddLink("HomePage", UiText(kHomePage), kHomePagePosition);
  AddLabel("EMail_", UiText(kEMailCaption), kEMailCaptionPosition);
  eMail_ = AddLink("EMail", UiText(kEMail), kEMailPosition);
  AddLabel("Bugs1", UiText(kBugs1), kBugs1Position);
  AddLabel("Bugs2", UiText(kBugs2), kBugs2Position);
  AddLabel("Visit", UiText(kVisit), kVisitPosition);
  auto* bevel = new QFrame(this);
  bevel->setObjectName(QStringLiteral("Bevel"));
  bevel->setFrameStyle(QFrame::HLine | QFrame::Sunken);
  bevel->setGeometry(kBevelGeometry);
  AddLabel("Distrib1", UiText(kDistrib1), kDistrib1Position);
  AddLabel("Distrib2", UiText(kDistrib2), kDistrib2Position);

  // Both pointer handlers walk this array; a link left out would stay hot once the pointer had
  // left it.
  links_ = {homePage_, eMail_, credit_};
  connect(homePage_, &TLinkLabel::Clicked, this, &TAboutBox::HomePageClick);
  connect(eMail_, &TLinkLabel::Clicked, this, &TAboutBox::EMailClick);
  connect(credit_, &TLinkLabel::Clicked, this, &TAboutBox::CreditClick);
  for (TLinkLabel* link : links_) {
    // `link` is captured by value, so each connection keeps its own link after the loop variable
    // has gone.
    connect(link, &TLinkLabel::PointerMoved, this, [this, link] { LinkMouseMove(link); });
  }

  ok_ = new QPushButton(UiText(kOk), this);
  ok_->setObjectName(QStringLiteral("OK"));
  ok_->setGeometry(kOkGeometry);
  ok_->setDefault(true);
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);

  FormCreate();
}

QLabel* TAboutBox::AddLabel(const char* name, const QString& text, QPoint position) {
  return Placed(new QLabel(text, this), name, position);
}

TLinkLabel* TAboutBox::AddLink(const char* name, const QString& text, QPoint position) {
  return Placed(new TLinkLabel(text, this), name, position);
}

void TAboutBox::FormCreate() {
  title_->setText(ApplicationTitle());
  // The size taken at creation was for an empty text.
  title_->adjustSize();
}

int TAboutBox::ShowModal() {
  // Centred by its outer size: the frame the window manager draws counts.
  CentreOver(*this, mainWindow_);
  // Esc and the close box also end in accept(), so they give the same result as OK.
  return exec();
}

// Does not call QDialog::reject(); the click runs accept(), which closes the dialog.
void TAboutBox::reject() { ok_->click(); }

// ---- Links

void TAboutBox::ShellOpen(const QString& document) {
  shell_.ShellOpen(&mainWindow_, QUrl(document));
}

void TAboutBox::HomePageClick() { ShellOpen(UiText(kHomePage)); }

void TAboutBox::EMailClick() { ShellOpen(UiText(kMailTo) + UiText(kEMail)); }

void TAboutBox::CreditClick() { ShellOpen(UiText(kMailTo) + UiText(kCreditEMail)); }

// Turns the other links off before this one on, so moving straight from the home page to the
// e-mail address leaves only the latter hot.
void TAboutBox::LinkMouseMove(TLinkLabel* link) {
  for (TLinkLabel* other : links_) {
    if (other != link && other->Hot()) other->SetHot(false);
  }
  link->SetHot(true);
}

void TAboutBox::FormMouseMove() {
  for (TLinkLabel* link : links_) {
    if (link->Hot()) link->SetHot(false);
  }
}

void TAboutBox::mouseMoveEvent(QMouseEvent* event) {
  QDialog::mouseMoveEvent(event);
  // Without a button held, moves get here only because the constructor turned mouse tracking on.
  FormMouseMove();
}

}  // namespace kavrel
