#include "gui/main_window/main_window.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QIcon>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QUrl>
#include <QWindow>

#include "gui/common/application_identity.h"
#include "gui/common/controls.h"
#include "gui/common/geometry_changes.h"
#include "gui/common/help_context.h"
#include "gui/common/path_text.h"
#include "gui/common/screen_placement.h"
#include "gui/common/system_shell.h"
#include "gui/common/ui_fonts.h"
#include "gui/common/ui_text.h"
#include "gui/common/window_frame.h"
#include "gui/help/about_box.h"
#include "gui/main_window/file_info.h"
#include "gui/main_window/file_type_icon.h"
#include "gui/main_window/folder_scan.h"
#include "gui/main_window/input_list_rows.h"
#include "gui/main_window/input_list_rules.h"
#include "gui/main_window/main_layout.h"
#include "gui/main_window/main_window_texts.h"
#include "gui/preview/preview_placement.h"
#include "gui/preview/preview_window.h"
#include "gui/processing/processing_dialog.h"
#include "gui/standard_dialogs/dialogs.h"
#include "platform/file_services.h"

namespace kavrel {

namespace {

namespace design = main_design;

// The value labels of the file information end where the next column begins, so a long
// name is cut there instead of running over the date column, and a date stops at the icon.
constexpr int kNameValueWidth =
    design::kFileDateCaptionPosition.x() - design::kFileNamePosition.x() - 4;
// 352 - 293 = 59 pixels. FormResize moves the icon and the date labels only up and down, so the
// distance between them stays the same at every window size.
constexpr int kDateValueWidth = design::kKavrelIconGeometry.left() - design::kFileDatePosition.x();

// How long after the program showed the preview a keyboard the window manager handed it is
// the window manager's doing, not the user's.
constexpr qint64 kPreviewShowingMs = 1500;

// Help context numbers.
constexpr int kInputListHelp = 11;
constexpr int kAddFilesHelp = 12;
constexpr int kAddFolderHelp = 13;
constexpr int kRemoveHelp = 14;
constexpr int kRemoveAllHelp = 15;
constexpr int kPreviewHelp = 16;
constexpr int kOutputPathHelp = 21;
constexpr int kBrowseHelp = 22;
constexpr int kSameOutputHelp = 23;
constexpr int kBackupHelp = 31;
constexpr int kKeepDateHelp = 32;
constexpr int kOverwriteHelp = 33;
constexpr int kMoreInfoHelp = 34;
constexpr int kBeepWhenDoneHelp = 35;
constexpr int kIgnoreCorruptHelp = 38;
constexpr int kDeleteCorruptHelp = 39;
constexpr int kStartHelp = 51;
constexpr int kHelpHelp = 52;
constexpr int kAboutHelp = 53;
constexpr int kExitHelp = 54;

// While a folder scan runs, the window repaints at least this often.
constexpr qint64 kRepaintIntervalMs = 50;

// The width of an entry's text in pixels, kept with the entry.
constexpr int kTextWidthRole = Qt::UserRole + 1;

// Box is QCheckBox or QRadioButton here. The initial state is set before the caller connects a
// slot, so creating a box that starts checked does not run its handler.
template <typename Box>
Box* MakeBox(QWidget* parent, const char* name, const char* caption, const QRect& geometry,
             bool checked, int helpContext) {
  auto* box = Named(new Box(UiText(caption), parent), name);
  box->setGeometry(geometry);
  box->setChecked(checked);
  SetHelpContext(box, helpContext);
  return box;
}

// The pixmap is taken from the icon once, at the size of the rectangle. Showing another icon later
// means setting the pixmap again, as FormCreate does.
QLabel* MakeIcon(QWidget* parent, const char* name, const QRect& geometry, const QIcon& icon) {
  auto* image = Named(new QLabel(parent), name);
  image->setGeometry(geometry);
  image->setPixmap(icon.pixmap(geometry.size()));
  return image;
}

// Each helper changes one coordinate and keeps the other, so FormResize can place a control along
// the one axis on which it follows the window.
void MoveLeft(QWidget* control, int left) { control->move(left, control->y()); }
void MoveTop(QWidget* control, int top) { control->move(control->x(), top); }

// All three colour groups are set because the edit is disabled in one of its two modes, and Qt
// then paints it from the Disabled group.
void SetBaseColour(QLineEdit* edit, const QColor& colour) {
  QPalette palette = edit->palette();
  for (const QPalette::ColorGroup group :
       {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(group, QPalette::Base, colour);
  }
  edit->setPalette(palette);
}

// Drops from the desktop name local files; trailing separators of folders are cut so that a
// folder's name is judged like a file's.
QString LocalPath(const QUrl& url) {
  // A URL that is not a local file becomes an empty string, which WMDropFiles skips. The cut stops
  // at one character, so the root "/" survives, while "/photos/trip//" becomes "/photos/trip".
  QString path = url.isLocalFile() ? url.toLocalFile() : QString();
  while (path.size() > 1 && path.endsWith(u'/')) path.chop(1);
  return path;
}

}  // namespace

// Marks an operation that may hand control back to the window while it runs (a dialog, a
// repaint during a scan). Drops that arrive meanwhile wait until it has ended.
class TKavrel::BusyScope {
 public:
  // Scopes nest, which is why this is a counter and not a flag: a dropped folder raises it to 1 in
  // WMDropFiles and to 2 in AddDirectory, and only the outer scope's end brings it back to 0.
  explicit BusyScope(TKavrel& window) : window_(window) { ++window_.busy_; }
  // The call is queued, so the waiting drops are handled from the event loop after the finished
  // operation has returned, not inside this destructor.
  ~BusyScope() {
    if (--window_.busy_ == 0 && !window_.pendingDrops_.empty()) {
      QMetaObject::invokeMethod(&window_, &TKavrel::HandlePendingDrops, Qt::QueuedConnection);
    }
  }
  // A copy would count down without having counted up and end the busy state too early.
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  TKavrel& window_;
};

// The order matters: SetTabOrder reads the control pointers that the Create methods fill in, and
// FormResize moves the controls without testing for null, so they have to exist before the first
// resize event arrives.
TKavrel::TKavrel(FileServices& files, Dialogs& dialogs, QWidget* parent)
    : QWidget(parent), files_(files), dialogs_(dialogs) {
  setObjectName(QStringLiteral("Kavrel"));
  // Made before anything can resize or move the window, because resizeEvent and moveEvent use it
  // untested. Steps that are more than a move are dropped here and do not reach the preview.
  geometryChanges_ = new GeometryChanges(this, [this](const GeometryChanges::Step& step) {
    if (step.MovedOnly()) FormMove(step.offset);
  });
  setFont(ControlFont());
  CreateInputGroup();
  CreateOutputGroup();
  CreateSettingsGroup();
  CreateBottomRow();
  CreateStatusBar();
  SetTabOrder();

  setMinimumSize(kDesignClientSize);
  resize(kDesignClientSize);
  // Without a primary screen the window is left where the window system puts it. On a 1920 x 1080
  // screen at the origin the corner comes to (704, 344), reckoned with the design's frame since
  // the real one is not known before the window is shown.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    move(CentredTopLeft(screen->geometry(), kDesignOuterSize));
  }
  FormCreate();
}

TKavrel::~TKavrel() = default;

void TKavrel::CreateInputGroup() {
  input_ = Named(new QGroupBox(UiText(texts::kInputCaption), this), "Input");
  input_->setGeometry(design::kInputGeometry);

  inputList_ = Named(new QListWidget(input_), "InputList");
  inputList_->setGeometry(design::kInputListGeometry);
  inputList_->setSelectionMode(QAbstractItemView::SingleSelection);
  inputList_->setUniformItemSizes(true);
  // A view does not take ownership of its delegate; the list deletes this one because it is its
  // parent.
  inputListRows_ = new InputListRows(inputList_);
  inputList_->setItemDelegate(inputListRows_);
  inputList_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  inputList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // The right button is handled by the event filter, which opens the menu on release. Qt's own
  // context menu event would otherwise be a second way in.
  inputList_->setContextMenuPolicy(Qt::PreventContextMenu);
  // Two filters are needed: key presses arrive at the list itself, mouse events at its viewport.
  inputList_->installEventFilter(this);
  inputList_->viewport()->installEventFilter(this);
  SetHelpContext(inputList_, kInputListHelp);
  // This runs for selection changes the user makes. Code that changes the list or its selection
  // blocks the list's signals and calls UpdateFileInfo afterwards, once for the whole operation.
  connect(inputList_, &QListWidget::itemSelectionChanged, this, &TKavrel::InputListClick);

  addFiles_ =
      MakeButton(input_, "AddFiles", texts::kAddFiles, design::kAddFilesGeometry, kAddFilesHelp);
  addFolder_ = MakeButton(input_, "AddFolder", texts::kAddFolder, design::kAddFolderGeometry,
                          kAddFolderHelp);
  remove_ = MakeButton(input_, "Remove", texts::kRemove, design::kRemoveGeometry, kRemoveHelp);
  removeAll_ = MakeButton(input_, "RemoveAll", texts::kRemoveAll, design::kRemoveAllGeometry,
                          kRemoveAllHelp);
  // The list starts empty, so there is nothing to remove. From here on UpdateStatus alone switches
  // these two buttons.
  remove_->setEnabled(false);
  removeAll_->setEnabled(false);
  previewBox_ = MakeBox<QCheckBox>(input_, "Preview", texts::kPreview, design::kPreviewGeometry,
                                   false, kPreviewHelp);
  connect(addFiles_, &QPushButton::clicked, this, &TKavrel::AddFilesClick);
  connect(addFolder_, &QPushButton::clicked, this, &TKavrel::AddFolderClick);
  connect(remove_, &QPushButton::clicked, this, &TKavrel::RemoveClick);
  connect(removeAll_, &QPushButton::clicked, this, &TKavrel::RemoveAllClick);
  connect(previewBox_, &QCheckBox::toggled, this, &TKavrel::PreviewClick);

  const QIcon builtInJpgIcon(QStringLiteral(":/kavrel95/jpg_file.png"));
  jpgIcon_ = MakeIcon(input_, "JPGIcon", design::kJpgIconGeometry, builtInJpgIcon);
  fileNameCaption_ =
      MakeLabel(input_, "FileName_", texts::kFileNameCaption, design::kFileNameCaptionPosition);
  fileSizeCaption_ =
      MakeLabel(input_, "FileSize_", texts::kFileSizeCaption, design::kFileSizeCaptionPosition);
  fileName_ = MakeValueLabel(input_, "File_Name", design::kFileNamePosition, kNameValueWidth);
  fileSize_ = MakeValueLabel(input_, "File_Size", design::kFileSizePosition, kNameValueWidth);
  fileDateCaption_ =
      MakeLabel(input_, "FileDate_", texts::kFileDateCaption, design::kFileDateCaptionPosition);
  fileTimeCaption_ =
      MakeLabel(input_, "FileTime_", texts::kFileTimeCaption, design::kFileTimeCaptionPosition);
  fileDate_ = MakeValueLabel(input_, "File_Date", design::kFileDatePosition, kDateValueWidth);
  fileTime_ = MakeValueLabel(input_, "File_Time", design::kFileTimePosition, kDateValueWidth);
  kavrelIcon_ = MakeIcon(input_, "KavrelIcon", design::kKavrelIconGeometry,
                         QIcon(QStringLiteral(":/kavrel95/kavrel95.png")));
  // What screen readers say for the controls without a caption of their own, and which
  // caption belongs to which value.
  inputList_->setAccessibleName(UiText(texts::kInputListName));
  jpgIcon_->setAccessibleName(UiText(texts::kJpgIconName));
  kavrelIcon_->setAccessibleName(UiText(texts::kKavrelIconName));
  TieCaption(fileNameCaption_, fileName_);
  TieCaption(fileSizeCaption_, fileSize_);
  TieCaption(fileDateCaption_, fileDate_);
  TieCaption(fileTimeCaption_, fileTime_);

  inputPopup_ = Named(new QMenu(this), "InputPopup");
  removePopUp_ = Named(inputPopup_->addAction(UiText(texts::kRemovePopUp)), "RemovePopUp");
  // The key shown beside the entry is handled for the focused list by InputListKeyDown; the key
  // and the menu entry both end in RemoveClick.
  removePopUp_->setShortcut(QKeySequence(Qt::Key_Delete));
  removePopUp_->setShortcutVisibleInContextMenu(true);
  propertiesPopUp_ =
      Named(inputPopup_->addAction(UiText(texts::kPropertiesPopUp)), "PropertiesPopUp");
  propertiesPopUp_->setEnabled(false);
  inputPopup_->setDefaultAction(propertiesPopUp_);
  connect(removePopUp_, &QAction::triggered, this, &TKavrel::RemovePopUpClick);
}

void TKavrel::CreateOutputGroup() {
  output_ = Named(new QGroupBox(UiText(texts::kOutputCaption), this), "Output");
  output_->setGeometry(design::kOutputGeometry);

  outputPath_ = Named(new QLineEdit(output_), "OutputPath");
  outputPath_->setGeometry(design::kOutputPathGeometry);
  // Drops anywhere on the window add files; the edit does not take them as text.
  outputPath_->setAcceptDrops(false);
  outputPath_->setAccessibleName(UiText(texts::kOutputPathName));
  SetHelpContext(outputPath_, kOutputPathHelp);

  browse_ = MakeButton(output_, "Browse", texts::kBrowse, design::kBrowseGeometry, kBrowseHelp);
  sameOutput_ = MakeBox<QCheckBox>(output_, "SameOutput", texts::kSameOutput,
                                   design::kSameOutputGeometry, true, kSameOutputHelp);
  // Called once the edit and the Browse button exist, since it changes both. The mode matches the
  // box, which starts checked, and the slot is connected only afterwards.
  ShowOutputMode(true);
  connect(browse_, &QPushButton::clicked, this, &TKavrel::BrowseClick);
  connect(sameOutput_, &QCheckBox::toggled, this, &TKavrel::SameOutputClick);
}

void TKavrel::CreateSettingsGroup() {
  settings_ = Named(new QGroupBox(UiText(texts::kSettingsCaption), this), "Settings");
  settings_->setGeometry(design::kSettingsGeometry);

  backup_ = MakeBox<QCheckBox>(settings_, "Backup", texts::kBackup, design::kBackupGeometry, true,
                               kBackupHelp);
  keepDate_ = MakeBox<QCheckBox>(settings_, "KeepDate", texts::kKeepDate, design::kKeepDateGeometry,
                                 true, kKeepDateHelp);
  overwrite_ = MakeBox<QCheckBox>(settings_, "Overwrite", texts::kOverwrite,
                                  design::kOverwriteGeometry, true, kOverwriteHelp);
  moreInfo_ = MakeBox<QCheckBox>(settings_, "MoreInfo", texts::kMoreInfo, design::kMoreInfoGeometry,
                                 true, kMoreInfoHelp);
  beepWhenDone_ = MakeBox<QCheckBox>(settings_, "BeepWhenDone", texts::kBeepWhenDone,
                                     design::kBeepWhenDoneGeometry, false, kBeepWhenDoneHelp);
  corruptCaption_ =
      MakeLabel(settings_, "Label1", texts::kErrorProcessing, design::kCorruptCaptionPosition);
  // Radio buttons with the same parent exclude each other by default in Qt, so the two choices
  // need no button group as long as both stay directly inside the settings group.
  ignoreCorrupt_ = MakeBox<QRadioButton>(settings_, "IgnoreCorrupt", texts::kIgnoreCorrupt,
                                         design::kIgnoreCorruptGeometry, true, kIgnoreCorruptHelp);
  deleteCorrupt_ = MakeBox<QRadioButton>(settings_, "DeleteCorrupt", texts::kDeleteCorrupt,
                                         design::kDeleteCorruptGeometry, false, kDeleteCorruptHelp);
  // The caption of the two choices labels the first of them.
  corruptCaption_->setBuddy(ignoreCorrupt_);
}

void TKavrel::CreateBottomRow() {
  start_ = MakeButton(this, "Start", texts::kStart, design::kStartGeometry, kStartHelp);
  // Qt gives a default button its Enter key only inside a QDialog. This window is a plain QWidget,
  // so keyPressEvent turns Enter into a click on Start.
  start_->setDefault(true);
  // Stays disabled until UpdateStatus has counted a total size other than 0.
  start_->setEnabled(false);
  help_ = MakeButton(this, "Help", texts::kHelp, design::kHelpGeometry, kHelpHelp);
  aboutButton_ = MakeButton(this, "About", texts::kAbout, design::kAboutGeometry, kAboutHelp);
  exitButton_ = MakeButton(this, "ExitButton", texts::kExit, design::kExitGeometry, kExitHelp);
  connect(start_, &QPushButton::clicked, this, &TKavrel::StartClick);
  connect(help_, &QPushButton::clicked, this, &TKavrel::HelpClick);
  connect(aboutButton_, &QPushButton::clicked, this, &TKavrel::AboutClick);
  connect(exitButton_, &QPushButton::clicked, this, &TKavrel::ExitButtonClick);

  kavrelLabel_ = Named(new QLabel(UiText(texts::kProductLabel), this), "KavrelLabel");
  kavrelLabel_->setGeometry(design::kKavrelLabelGeometry);
  kavrelLabel_->setFont(ProductLabelFont());
  kavrelLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  QPalette workspace = kavrelLabel_->palette();
  workspace.setColor(QPalette::WindowText, ApplicationWorkspaceColour());
  kavrelLabel_->setPalette(workspace);
}

void TKavrel::CreateStatusBar() {
  statusBar_ = Named(new QStatusBar(this), "StatusBar");
  statusBar_->setGeometry(design::kStatusBarGeometry);
  statusBar_->setFixedHeight(design::kStatusBarGeometry.height());
  statusBar_->setAccessibleName(UiText(texts::kStatusBarName));
  activityPanel_ = Named(new QLabel(UiText(texts::kReady), statusBar_), "StatusPanel0");
  activityPanel_->setFixedWidth(design::kActivityPanelWidth);
  summaryPanel_ = Named(new QLabel(UiText(WorkSummary({})), statusBar_), "StatusPanel1");
  statusBar_->addWidget(activityPanel_);
  // The stretch factor gives this panel all the width the fixed first panel leaves, so it is the
  // one that grows with the window.
  statusBar_->addWidget(summaryPanel_, 1);
  // The status bar takes no input; while a batch keeps the window disabled it still reads
  // as plainly as before.
  QPalette readable = statusBar_->palette();
  readable.setColor(QPalette::Disabled, QPalette::WindowText,
                    readable.color(QPalette::Active, QPalette::WindowText));
  statusBar_->setPalette(readable);
}

// Needs every control to exist, so it runs after all the Create methods. setTabOrder links two
// controls at a time; the 20 entries of the chain give 19 links.
void TKavrel::SetTabOrder() {
  QWidget* const chain[] = {
      inputList_,    addFiles_,   remove_,      removeAll_,     addFolder_,
      previewBox_,   outputPath_, browse_,      sameOutput_,    backup_,
      keepDate_,     overwrite_,  moreInfo_,    ignoreCorrupt_, deleteCorrupt_,
      beepWhenDone_, start_,      aboutButton_, exitButton_,    help_,
  };
  for (std::size_t i = 1; i < std::size(chain); ++i) {
    setTabOrder(chain[i - 1], chain[i]);
  }
  inputList_->setFocus();
  // The order in these two lists is the order in which FocusFirstControlOf tries the controls, so
  // the one a mnemonic should reach comes first.
  inputControls_ = {inputList_, addFiles_, remove_, removeAll_, addFolder_, previewBox_};
  outputControls_ = {outputPath_, browse_, sameOutput_};
  // Their mnemonics ("&1.", "&2.") lead to the group's first control.
  input_->installEventFilter(this);
  output_->installEventFilter(this);
}

bool TKavrel::FocusFirstControlOf(const QObject* group) {
  const std::vector<QWidget*>* controls = group == input_    ? &inputControls_
                                          : group == output_ ? &outputControls_
                                                             : nullptr;
  if (controls == nullptr) return false;
  // The first that can take the focus: the output path is disabled while the cleaned files
  // go back into their own folders, and so is Browse.
  for (QWidget* control : *controls) {
    if (control->isEnabled() && control->isVisible()) {
      control->setFocus(Qt::ShortcutFocusReason);
      return true;
    }
  }
  // The shortcut counts as handled even when no control could take the focus. False is returned
  // only for an object that is neither of the two groups.
  return true;
}

void TKavrel::FormCreate() {
  setWindowTitle(ApplicationTitle());
  // Replaces the pixmap set in CreateInputGroup with the system's icon; the built-in picture
  // serves as the fallback.
  jpgIcon_->setPixmap(JpegFileTypeIcon(QIcon(QStringLiteral(":/kavrel95/jpg_file.png")))
                          .pixmap(design::kJpgIconGeometry.size()));
  setAcceptDrops(true);
  statusText_ = UiText(texts::kReady);
}

void TKavrel::Attach(TProcess& process, TAboutBox& about, TPreviewForm& preview) {
  process_ = &process;
  aboutBox_ = &about;
  previewForm_ = &preview;
  connect(process_, &TProcess::Closed, this, &TKavrel::ProcessClosed);
  connect(previewForm_, &TPreviewForm::Closed, this, [this] { previewBox_->setChecked(false); });
  // The preview asks to be shown without the keyboard; a window manager that hands it the
  // keyboard all the same (openbox, for a preview it had minimised) gives it back here.
  connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focused) {
    if (focused == nullptr || focused != previewForm_->windowHandle()) return;
    const bool justShown =
        previewShownByProgram_.isValid() && previewShownByProgram_.elapsed() < kPreviewShowingMs;
    previewShownByProgram_.invalidate();
    if (justShown && keyboardBeforePreview_) activateWindow();
  });
}

std::vector<QRect> TKavrel::ControlsOnScreen() const {
  std::vector<QRect> controls;
  for (const QWidget* control : findChildren<QWidget*>()) {
    const bool worked = qobject_cast<const QAbstractButton*>(control) != nullptr ||
                        qobject_cast<const QAbstractItemView*>(control) != nullptr ||
                        qobject_cast<const QLineEdit*>(control) != nullptr;
    if (!worked || !control->isVisible()) continue;
    controls.emplace_back(control->mapToGlobal(QPoint(0, 0)), control->size());
  }
  return controls;
}

void TKavrel::NotePreviewShown() {
  keyboardBeforePreview_ = isActiveWindow();
  previewShownByProgram_.start();
}

// ---- Status bar and file information

void TKavrel::UpdateStatus(bool counting) {
  // Without counting, only the first panel and the two Remove buttons are refreshed; the summary,
  // lastCount_ and the state of Start remain those of the last count. That keeps the calls made
  // during a scan cheap.
  if (counting) {
    activityPanel_->setText(UiText(texts::kCountingTotalSize));
    summaryPanel_->setText(UiText(CountingSummary(inputList_->count())));
    // CountWork runs on this thread before control returns to the event loop, so the "counting"
    // texts have to be painted now to be seen at all.
    statusBar_->repaint();
    const std::vector<std::string> paths = InputPaths();
    lastCount_ = CountWork(files_, paths);
    // A total of 0 bytes keeps Start disabled even when the list has entries.
    start_->setEnabled(lastCount_.bytes != 0);
  }
  const bool selected = SelectedIndex() >= 0;
  // A list with entries is kept with one selected, so the selection also tells whether there is
  // anything for Remove All to clear.
  remove_->setEnabled(selected);
  removeAll_->setEnabled(selected);
  activityPanel_->setText(statusText_);
  if (counting) {
    // The summary gives the number of rows in the list, whatever file count CountWork put here.
    lastCount_.files = inputList_->count();
    summaryPanel_->setText(UiText(WorkSummary(lastCount_)));
  }
  statusBar_->repaint();
}

void TKavrel::UpdateFileInfo() {
  const int selected = SelectedIndex();
  if (selected < 0) {
    SetElidedValueText(fileName_, {});
    for (QLabel* value : {fileSize_, fileDate_, fileTime_}) SetValueText(value, {});
    if (previewForm_) previewForm_->Clear();
    return;
  }
  const std::string path = EntryPath(selected);
  const FileFacts facts = InspectFile(files_, path);
  const FileInfoTexts shown = DescribeFile(facts, QLocale());
  SetElidedValueText(fileName_, shown.name);
  SetValueText(fileSize_, shown.size);
  SetValueText(fileDate_, shown.date);
  SetValueText(fileTime_, shown.time);
  if (!facts.opened) return;
  if (previewBox_->isChecked() && previewForm_) previewForm_->ShowPreview(PathText(path));
}

void TKavrel::PreviewClick() {
  if (!previewForm_) return;
  if (!previewBox_->isChecked()) {
    previewForm_->close();
    return;
  }
  // Against the right side where it fits on the screen, else against another side.
  const QScreen* screen = this->screen();
  const QRect area = screen != nullptr ? screen->availableGeometry() : QRect();
  const std::vector<QRect> controls = ControlsOnScreen();
  const PreviewPlace place =
      DockedPreviewPlace(frameGeometry(), ExpectedOuterSize(*previewForm_, *this), area, controls);
  // Where the two fit on the screen only together, this window makes room.
  if (!place.mainOffset.isNull()) move(pos() + place.mainOffset);
  NotePreviewShown();
  previewForm_->ShowDocked(place.topLeft, place.docked);
  if (const int selected = SelectedIndex(); selected >= 0) {
    previewForm_->ShowPreview(PathText(EntryPath(selected)));
  }
}

// ---- The input list

int TKavrel::SelectedIndex() const {
  // The selection is asked, not the current row: after Ctrl and a click an entry can be current
  // without being selected. Single selection mode means there is at most one index.
  const QModelIndexList selected = inputList_->selectionModel()->selectedIndexes();
  return selected.isEmpty() ? -1 : selected.front().row();
}

// Reads the bytes stored by AppendEntry instead of converting the shown text back to a path. The
// index must be a valid row, since the item is not tested for null.
std::string TKavrel::EntryPath(int index) const {
  return inputList_->item(index)->data(Qt::UserRole).toByteArray().toStdString();
}

std::vector<std::string> TKavrel::InputPaths() const {
  std::vector<std::string> paths;
  paths.reserve(static_cast<std::size_t>(inputList_->count()));
  for (int i = 0; i < inputList_->count(); ++i) paths.push_back(EntryPath(i));
  return paths;
}

void TKavrel::AppendEntry(const std::string& path) { pendingEntries_.push_back(path); }

void TKavrel::ShowPendingEntries() {
  if (pendingEntries_.empty()) return;
  // The entries go in together, as one change of the list: a screen reader's bridge follows
  // each change of the list with work that grows with the entries it has read, so entries
  // added one by one made filling a long list slow in the square of its length.
  QStringList texts;
  texts.reserve(static_cast<qsizetype>(pendingEntries_.size()));
  for (const std::string& path : pendingEntries_) texts.push_back(PathText(path));
  const int first = inputList_->count();
  const QSignalBlocker quiet(inputList_);
  inputList_->insertItems(first, texts);
  // What the entries carry besides their text is theirs from the start, not a change of them
  // anyone needs to hear of.
  const QSignalBlocker quietModel(inputList_->model());
  const QFontMetrics metrics = inputList_->fontMetrics();
  int widest = inputListRows_->WidestText();
  for (std::size_t i = 0; i < pendingEntries_.size(); ++i) {
    QListWidgetItem* item = inputList_->item(first + static_cast<int>(i));
    item->setData(Qt::UserRole, QByteArray::fromStdString(pendingEntries_[i]));
    const int width = metrics.horizontalAdvance(texts[static_cast<qsizetype>(i)]);
    item->setData(kTextWidthRole, width);
    widest = std::max(widest, width);
  }
  inputListRows_->SetWidestText(widest);
  pendingEntries_.clear();
}

// AppendEntry can only raise the maximum, so a removal needs this pass over the remaining entries.
// With widths 120, 340 and 200, removing the second lowers it from 340 to 200; an empty list gives
// 0. The layout is then redone, as the rows' size may have changed.
void TKavrel::MeasureWidestEntry() {
  int widest = 0;
  for (int i = 0; i < inputList_->count(); ++i) {
    widest = std::max(widest, inputList_->item(i)->data(kTextWidthRole).toInt());
  }
  inputListRows_->SetWidestText(widest);
  inputList_->doItemsLayout();
}

// Changes the selection silently, so InputListClick does not run and the caller has to call
// UpdateFileInfo itself.
void TKavrel::SelectEntry(int index) {
  const QSignalBlocker quiet(inputList_);
  if (index < 0) {
    inputList_->clearSelection();
    // Clearing the selection alone would leave a current row behind, which InputListClick could
    // later select again.
    inputList_->setCurrentRow(-1);
    return;
  }
  inputList_->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
}

// Leaves an existing selection alone, so adding files to a filled list does not move the user away
// from the entry being looked at.
void TKavrel::SelectFirstWhenNone() {
  if (SelectedIndex() < 0 && inputList_->count() > 0) SelectEntry(0);
}

void TKavrel::Ready(bool counting) {
  statusText_ = UiText(texts::kReady);
  UpdateStatus(counting);
}

void TKavrel::LetWindowRepaint() {
  // Repaints and status updates only: the user's input waits until the operation has ended,
  // so nothing can change the list while it is being filled. The entries found so far show.
  ShowPendingEntries();
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  sinceRepaint_.restart();
}

// The timer is invalid until the first repaint, which therefore happens at once. If a scan finds
// 10000 files in one second, this lets the window repaint about 20 times instead of 10000.
void TKavrel::KeepResponsive() {
  if (!sinceRepaint_.isValid() || sinceRepaint_.elapsed() >= kRepaintIntervalMs) {
    LetWindowRepaint();
  }
}

void TKavrel::AddFilesClick() {
  const BusyScope busy(*this);
  statusText_ = UiText(texts::kAddingFiles);
  UpdateStatus(false);
  const std::optional<QStringList> chosen =
      dialogs_.ChooseFiles(this, UiText(texts::kAddPictureTitle), UiText(texts::kAddPictureFilter));
  if (!chosen) {
    Ready(false);
    return;
  }
  for (const QString& file : *chosen) {
    const std::string path = PathBytes(file);
    if (HasAcceptedExtension(path)) AppendEntry(path);
  }
  ShowPendingEntries();
  SelectFirstWhenNone();
  UpdateFileInfo();
  Ready(true);
}

void TKavrel::AddFolderClick() {
  const BusyScope busy(*this);
  statusText_ = UiText(texts::kAddingFiles);
  UpdateStatus(false);
  const std::optional<QString> chosen =
      dialogs_.ChooseFolder(this, UiText(texts::kAddFolderCaption));
  if (!chosen) {
    Ready(false);
    return;
  }
  // Lets the area under the closed dialog be painted before the scan begins.
  LetWindowRepaint();
  AddDirectory(PathBytes(*chosen));
  SelectFirstWhenNone();
  UpdateFileInfo();
  Ready(true);
}

void TKavrel::AddDirectory(const std::string& path) {
  const BusyScope busy(*this);
  FolderScanCallbacks callbacks;
  callbacks.enteringFolder = [this](const std::string& folder) {
    statusText_ = PathText(folder);
    UpdateStatus(false);
    KeepResponsive();
  };
  callbacks.accepted = [this](const std::string& found) {
    AppendEntry(found);
    KeepResponsive();
  };
  ScanFolder(files_, path, callbacks);
  ShowPendingEntries();
}

void TKavrel::WMDropFiles(const QStringList& paths) {
  const BusyScope busy(*this);
  statusText_ = UiText(texts::kAddingFiles);
  UpdateStatus(false);
  for (const QString& dropped : paths) {
    if (dropped.isEmpty()) continue;
    const std::string path = PathBytes(dropped);
    // The name is tested first, so a dropped folder called "trip.jpg" becomes an entry and is not
    // scanned. ScanFolder differs: it reports such a folder and descends into it as well.
    if (HasAcceptedExtension(path)) {
      AppendEntry(path);
    } else if (DirectoryExists(path)) {
      AddDirectory(path);
    }
    LetWindowRepaint();
  }
  SelectFirstWhenNone();
  UpdateFileInfo();
  Ready(true);
}

void TKavrel::HandlePendingDrops() {
  // An operation that is still running calls this again when it ends.
  if (busy_ > 0) return;
  while (!pendingDrops_.empty()) {
    // The batch is taken out of the queue before it is added, because WMDropFiles lets events run
    // and another drop may be appended meanwhile. The loop then finds it in its turn.
    const QStringList paths = pendingDrops_.front();
    pendingDrops_.erase(pendingDrops_.begin());
    WMDropFiles(paths);
  }
}

void TKavrel::RemoveClick() {
  statusText_ = UiText(texts::kRemovingFiles);
  UpdateStatus(false);
  // This is -1 when the Delete key is pressed in an empty list. Nothing is taken out then, and
  // SelectionAfterRemoval(-1, 0) gives -1 again.
  const int removed = SelectedIndex();
  if (removed >= 0) {
    const QSignalBlocker quiet(inputList_);
    // takeItem hands the item over to the caller, so it has to be deleted here.
    delete inputList_->takeItem(removed);
  }
  MeasureWidestEntry();
  // Of 4 entries, removing the last (3) leaves 3 and selects 2; removing 1 selects the entry that
  // has moved up to 1. This uses the count after the removal.
  SelectEntry(SelectionAfterRemoval(removed, inputList_->count()));
  UpdateFileInfo();
  Ready(true);
}

void TKavrel::RemovePopUpClick() { RemoveClick(); }

void TKavrel::RemoveAllClick() {
  statusText_ = UiText(texts::kRemovingFiles);
  UpdateStatus(false);
  {
    const QSignalBlocker quiet(inputList_);
    inputList_->clear();
  }
  MeasureWidestEntry();
  statusText_ = UiText(texts::kReady);
  // With no entry left there is no selection, so this blanks the labels and clears the preview.
  UpdateFileInfo();
  UpdateStatus(true);
}

void TKavrel::InputListClick() {
  // A click can take the selection away (Ctrl and the selected entry); a list that holds
  // entries always keeps one selected.
  if (SelectedIndex() < 0 && inputList_->count() > 0) {
    // After Ctrl and a click the entry is still the current row, so the same entry is selected
    // again. SelectEntry is silent, so this does not call the method a second time.
    const int current = inputList_->currentRow();
    SelectEntry(current >= 0 ? current : 0);
  }
  UpdateFileInfo();
}

// True means the key has been used and the list does not see it; the arrow keys and all others
// give false and keep their usual effect in the list.
bool TKavrel::InputListKeyDown(const QKeyEvent& event) {
  switch (event.key()) {
    case Qt::Key_Insert:
      AddFilesClick();
      return true;
    case Qt::Key_Delete:
      RemoveClick();
      return true;
    default:
      return false;
  }
}

bool TKavrel::InputListMouseUp(const QMouseEvent& event) {
  if (event.button() != Qt::RightButton) return false;
  const QPoint at = event.position().toPoint();
  QListWidgetItem* item = inputList_->itemAt(at);
  // Releasing the right button over the empty part of the list opens no menu and keeps the
  // selection, yet the event counts as handled.
  if (item == nullptr) return true;
  SelectEntry(inputList_->row(item));
  UpdateFileInfo();
  // popup returns at once instead of waiting for a choice. The entry is selected before that,
  // because RemoveClick works on the selection and not on the clicked place.
  inputPopup_->popup(inputList_->viewport()->mapToGlobal(at));
  return true;
}

bool TKavrel::eventFilter(QObject* watched, QEvent* event) {
  // Qt sends a mnemonic to the group box as a Shortcut event. Handling it here replaces the group
  // box's own choice of where the focus goes.
  if (event->type() == QEvent::Shortcut && (watched == input_ || watched == output_)) {
    return FocusFirstControlOf(watched);
  }
  if (watched == inputList_ && event->type() == QEvent::KeyPress) {
    return InputListKeyDown(static_cast<const QKeyEvent&>(*event));
  }
  if (watched == inputList_->viewport()) {
    // Returning true for a press of the right button keeps it from the list, which would otherwise
    // select at once; the left button passes through unchanged.
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
        // The right button selects on release, through InputListMouseUp.
        return static_cast<const QMouseEvent*>(event)->button() == Qt::RightButton;
      case QEvent::MouseButtonRelease:
        return InputListMouseUp(static_cast<const QMouseEvent&>(*event));
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// Data without URLs, such as dragged text, is not accepted, and Qt then delivers no drop for it.
void TKavrel::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TKavrel::dragMoveEvent(QDragMoveEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TKavrel::dropEvent(QDropEvent* event) {
  if (!event->mimeData()->hasUrls()) return;
  QStringList paths;
  for (const QUrl& url : event->mimeData()->urls()) paths.push_back(LocalPath(url));
  event->acceptProposedAction();
  // The drop is taken at once, so the desktop is not kept waiting; the items are added once
  // the drop has been answered.
  pendingDrops_.push_back(paths);
  // When an operation is running, HandlePendingDrops returns without doing anything and the end of
  // the last BusyScope calls it again, so the drop is not lost.
  QMetaObject::invokeMethod(this, &TKavrel::HandlePendingDrops, Qt::QueuedConnection);
}

// ---- Settings and start

void TKavrel::ShowOutputMode(bool sameAsInput) {
  // The disabled edit serves as a display of the mode. Its text is replaced on each change, so a
  // folder typed earlier is gone when the user switches to the shared folder and back.
  outputPath_->setEnabled(!sameAsInput);
  SetBaseColour(outputPath_,
                QGuiApplication::palette().color(sameAsInput ? QPalette::Button : QPalette::Base));
  outputPath_->setText(sameAsInput ? UiText(texts::kSameAsInputDirectory) : QString());
  browse_->setEnabled(!sameAsInput);
}

void TKavrel::SameOutputClick() {
  const bool sameAsInput = sameOutput_->isChecked();
  ShowOutputMode(sameAsInput);
  if (sameAsInput) {
    backup_->setEnabled(true);
    backup_->setChecked(backupMemory_);
  } else {
    // The tick is remembered before it is cleared. A ticked Backup box goes off and disabled while
    // another output folder is in use and comes back ticked; an unticked one comes back unticked.
    backupMemory_ = backup_->isChecked();
    backup_->setChecked(false);
    backup_->setEnabled(false);
  }
}

void TKavrel::BrowseClick() {
  const BusyScope busy(*this);
  const std::optional<QString> chosen = dialogs_.ChooseFolder(this, UiText(texts::kBrowseCaption));
  if (chosen) outputPath_->setText(*chosen);
}

bool TKavrel::DirectoryExists(const std::string& path) {
  // An empty path is answered without asking the file system. A path whose attributes cannot be
  // read counts as no folder too.
  if (path.empty()) return false;
  const AttributesResult found = files_.GetAttributes(path);
  return found.code == io::kOk && found.attributes.Directory();
}

CleanOptions TKavrel::Settings() const {
  CleanOptions options;
  options.MoreInfo = moreInfo_->isChecked();
  options.SameOutput = sameOutput_->isChecked();
  // With SameOutput set this is the edit's fixed wording and not a path, so SameOutput has to be
  // looked at first.
  options.OutputPath = PathBytes(outputPath_->text());
  options.Overwrite = overwrite_->isChecked();
  options.KeepDate = keepDate_->isChecked();
  options.Backup = backup_->isChecked();
  options.DeleteCorrupt = deleteCorrupt_->isChecked();
  return options;
}

bool TKavrel::BeepWhenDoneChecked() const { return beepWhenDone_->isChecked(); }

void TKavrel::StartClick() {
  if (!sameOutput_->isChecked() && !DirectoryExists(PathBytes(outputPath_->text()))) {
    const BusyScope busy(*this);
    dialogs_.ShowStopMessage(this, UiText(texts::kInvalidDirectoryTitle),
                             UiText(texts::kInvalidDirectoryText));
    return;
  }
  if (!process_) return;
  statusText_ = UiText(texts::kProcessingFiles);
  UpdateStatus(false);
  setEnabled(false);
  process_->TakeBatch(InputPaths(), Settings(), BeepWhenDoneChecked());
  process_->show();
  process_->raise();
  process_->activateWindow();
}

void TKavrel::ProcessClosed() {
  // The batch leaves the list's entries in place, and no new count is made: the summary keeps the
  // totals from before the start.
  Ready(false);
  setEnabled(true);
}

void TKavrel::ExitButtonClick() { Terminate(); }

void TKavrel::Terminate() {
  // Ending the program closes every window, this one included; its close event must not
  // ask a second time.
  if (quitRequested_) return;
  quitRequested_ = true;
  QCoreApplication::quit();
}

void TKavrel::HelpClick() { emit HelpContentsRequested(ApplicationHelpFile()); }

void TKavrel::AboutClick() {
  statusText_ = UiText(texts::kShowingAboutBox);
  UpdateStatus(false);
  if (aboutBox_) {
    // The scope ends before the status is set back. A drop that waited is merely queued by it, so
    // its own status text comes after Ready and is not overwritten.
    const BusyScope busy(*this);
    aboutBox_->ShowModal();
  }
  Ready(false);
}

// ---- Window events

void TKavrel::FormResize() {
  // A client area of 604 x 465 counts as 612 x 492 outside. The input group becomes 588 x 253, its
  // list 468 x 196, and the buttons beside the list move from 398 to 498.
  const WindowLayout window = LayOutWindow(LayoutOuterSize(size()));
  input_->resize(window.input);
  // Taken from the group after its resize, so the controls inside fit the size it really got.
  const InputGroupLayout group = LayOutInputGroup(input_->size());
  inputList_->resize(group.inputList);
  // The casts give the braced list one pointer type, which the push buttons and the check box do
  // not share.
  for (QWidget* control : {static_cast<QWidget*>(addFiles_), static_cast<QWidget*>(addFolder_),
                           static_cast<QWidget*>(remove_), static_cast<QWidget*>(removeAll_),
                           static_cast<QWidget*>(previewBox_)}) {
    MoveLeft(control, group.buttonsLeft);
  }
  for (QWidget* icon : {jpgIcon_, kavrelIcon_}) MoveTop(icon, group.iconsTop);
  for (QWidget* label : {fileNameCaption_, fileName_, fileDateCaption_, fileDate_}) {
    MoveTop(label, group.firstInfoRowTop);
  }
  for (QWidget* label : {fileSizeCaption_, fileSize_, fileTimeCaption_, fileTime_}) {
    MoveTop(label, group.secondInfoRowTop);
  }
  // Only the top and the width follow the window; the left edge and the height stay as designed.
  output_->setGeometry(output_->x(), window.outputTop, window.outputWidth, output_->height());
  settings_->setGeometry(settings_->x(), window.settingsTop, window.settingsWidth,
                         settings_->height());
  for (QWidget* button : {start_, help_, aboutButton_, exitButton_}) {
    MoveTop(button, window.bottomButtonsTop);
  }
  kavrelLabel_->move(window.productLabel);
  statusBar_->setGeometry(statusBar_->x(), window.statusBarTop, window.statusBarWidth,
                          statusBar_->height());
}

void TKavrel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FormResize();
  geometryChanges_->Resized(event->oldSize(), event->size());
}

void TKavrel::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  // Only what the window moved while the preview stood docked against it counts.
  const bool docked = previewForm_ && previewForm_->PreviewDocked() && previewForm_->isVisible();
  // A move from (100, 80) to (130, 70) is passed on as (30, -10). With no docked, visible preview
  // the offset is null, which FormMove ignores.
  geometryChanges_->Moved(docked ? event->pos() - event->oldPos() : QPoint());
}

void TKavrel::FormMove(QPoint offset) {
  // The docked preview keeps its place against the window the user moves. Maximising,
  // restoring and resizing by the left or top edge move the window too, but the preview
  // stays: it is against the window again once that has its old place and size back.
  if (previewForm_ && previewForm_->PreviewDocked() && previewForm_->isVisible() &&
      !offset.isNull()) {
    previewForm_->FollowMainWindow(offset);
  }
}

void TKavrel::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  switch (event->type()) {
    case QEvent::WindowStateChange:
      geometryChanges_->StateChanged();
      KeepPreviewWithWindow();
      break;
    case QEvent::ActivationChange:
      // Disabled by a batch, the window takes no keys; a click on it or on its taskbar
      // button, or its restoring, gives the keyboard to the processing dialog instead.
      if (isActiveWindow() && !isEnabled()) {
        QMetaObject::invokeMethod(this, &TKavrel::GiveActivationToProcess, Qt::QueuedConnection);
      }
      break;
    default:
      break;
  }
}

void TKavrel::KeepPreviewWithWindow() {
  if (!previewForm_) return;
  // The preview stands above every other program: left alone on the screen it would cover
  // whatever the user turned to. It goes down with this window and comes back with it.
  if (isMinimized()) {
    if (previewForm_->isVisible() && !previewForm_->isMinimized()) {
      previewHiddenWithWindow_ = true;
      previewForm_->hide();
    }
    return;
  }
  if (!previewHiddenWithWindow_) return;
  previewHiddenWithWindow_ = false;
  if (!previewBox_->isChecked() || !isVisible()) return;
  NotePreviewShown();
  previewForm_->show();
}

void TKavrel::GiveActivationToProcess() {
  // The call may arrive late: by then the batch can have ended and this window be enabled again,
  // and it should then keep the keyboard.
  if (isEnabled() || process_ == nullptr || !process_->isVisible()) return;
  // Raising a minimised window does not restore it, so that is done first.
  if (process_->isMinimized()) process_->showNormal();
  process_->raise();
  process_->activateWindow();
}

void TKavrel::closeEvent(QCloseEvent* event) {
  // While a batch keeps the window disabled it takes no input, its close box included: the
  // batch is the processing dialog's to stop or to close, and the dialog comes to the front.
  if (!isEnabled()) {
    event->ignore();
    GiveActivationToProcess();
    return;
  }
  event->accept();
  // Closing the main window ends the program, and with it every other window.
  Terminate();
}

void TKavrel::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Escape:
      // Goes through the button, so Escape and a click on Exit take the same path to Terminate.
      exitButton_->click();
      return;
    // Both keys are used up here, even when Start is not clicked. With a push button focused,
    // Enter does not start a batch the user may not have meant.
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Keys the focused control did not take: Enter is the default button's.
      if (start_->isEnabled() && !qobject_cast<QPushButton*>(focusWidget())) start_->click();
      return;
    default:
      QWidget::keyPressEvent(event);
  }
}

}  // namespace kavrel
