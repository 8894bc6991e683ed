// TKavrel: kavrel95's main window.
//
// Three numbered groups from top to bottom: the input list with its buttons and the selected
// file's information, the output folder, the settings; then Start, Help, About and Exit, and
// a status bar with the activity and the work waiting. Every control carries its name as its
// object name. Positions are fixed pixels at 96 dpi; FormResize keeps the list growing
// with the window and the lower groups, the buttons and the status bar at the bottom.
//
// Every operation is framed alike: StatusText := its activity and UpdateStatus(false) first;
// StatusText := "Ready" and a refresh at the end, recounting when the list may have changed.
#pragma once

#include <QElapsedTimer>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <string>
#include <vector>

#include "engine/clean_options.h"
#include "gui/main_window/work_count.h"

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QRadioButton;
class QStatusBar;

namespace kavrel {

class Dialogs;
class FileServices;
class GeometryChanges;
class InputListRows;
class TAboutBox;
class TPreviewForm;
class TProcess;

class TKavrel : public QWidget {
  Q_OBJECT

 public:
  // `files` serves the folder scans, the counts and the file information; `dialogs` asks
  // the user for files, folders and confirmations.
  TKavrel(FileServices& files, Dialogs& dialogs, QWidget* parent = nullptr);
  ~TKavrel() override;

  // The windows the main window works with, created after it.
  void Attach(TProcess& process, TAboutBox& about, TPreviewForm& preview);

  // The word shown in the status bar's first panel; copied there by UpdateStatus.
  const QString& StatusText() const { return statusText_; }

  // Writes the status bar. With `counting`, first recounts the entries and their bytes and
  // enables Start exactly when the total is not 0; Remove and Remove All follow the selection.
  void UpdateStatus(bool counting);
  // Shows the selected file's name, size, date and time, and loads it into an open preview.
  void UpdateFileInfo();
  // Scans a folder and everything below it into the list, naming each folder it enters in
  // the status bar.
  void AddDirectory(const std::string& path);
  // Adds the items of one drop: files with an accepted extension directly, folders by scan.
  // An empty path (an item that has no local path) is skipped.
  void WMDropFiles(const QStringList& paths);

  // The selected entry's index; -1 when nothing is selected.
  int SelectedIndex() const;
  // The list's paths in list order, as the batch takes them.
  std::vector<std::string> InputPaths() const;
  // The settings as the engine takes them.
  CleanOptions Settings() const;
  bool BeepWhenDoneChecked() const;

 public slots:
  void AddFilesClick();
  void AddFolderClick();
  void RemoveClick();
  void RemovePopUpClick();
  void RemoveAllClick();
  void SameOutputClick();
  void BrowseClick();
  void StartClick();
  void ExitButtonClick();
  void HelpClick();
  void AboutClick();
  void PreviewClick();
  // The processing dialog has closed: the window is given back.
  void ProcessClosed();

 signals:
  // The Help button: the help file's contents are wanted.
  void HelpContentsRequested(const QString& helpFile);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class BusyScope;

  void CreateInputGroup();
  void CreateOutputGroup();
  void CreateSettingsGroup();
  void CreateBottomRow();
  void CreateStatusBar();
  void SetTabOrder();
  void FormCreate();
  void FormResize();
  void FormMove(QPoint offset);
  void GiveActivationToProcess();
  void KeepPreviewWithWindow();
  void NotePreviewShown();
  // The rectangles on the screen of the controls a user works: buttons, boxes, the list, the
  // output path.
  std::vector<QRect> ControlsOnScreen() const;
  bool FocusFirstControlOf(const QObject* group);

  void InputListClick();
  bool InputListKeyDown(const QKeyEvent& event);
  bool InputListMouseUp(const QMouseEvent& event);
  void ShowOutputMode(bool sameAsInput);
  void HandlePendingDrops();

  // Entries are appended to those waiting, which ShowPendingEntries puts into the list.
  void AppendEntry(const std::string& path);
  void ShowPendingEntries();
  void MeasureWidestEntry();
  void SelectEntry(int index);
  void SelectFirstWhenNone();
  std::string EntryPath(int index) const;
  bool DirectoryExists(const std::string& path);
  void Ready(bool counting);
  void LetWindowRepaint();
  void KeepResponsive();
  void Terminate();

  FileServices& files_;
  Dialogs& dialogs_;
  TProcess* process_ = nullptr;
  TAboutBox* aboutBox_ = nullptr;
  TPreviewForm* previewForm_ = nullptr;
  // The preview was hidden when this window was minimised, to show again with it.
  bool previewHiddenWithWindow_ = false;
  // Paths found and not yet in the list (AppendEntry).
  std::vector<std::string> pendingEntries_;
  // When the program last showed the preview, and whether this window had the keyboard then.
  QElapsedTimer previewShownByProgram_;
  bool keyboardBeforePreview_ = false;

  QString statusText_;
  bool backupMemory_ = false;
  WorkCount lastCount_;
  int busy_ = 0;
  std::vector<QStringList> pendingDrops_;
  bool quitRequested_ = false;
  QElapsedTimer sinceRepaint_;
  // What the window system changed since the event loop last came back.
  GeometryChanges* geometryChanges_;
  // The controls of the groups with a mnemonic, in tab order.
  std::vector<QWidget*> inputControls_;
  std::vector<QWidget*> outputControls_;

  // The controls, by role; each carries its designed name as its object name. The captions
  // of the file information are "FileName_" ... "FileTime_", their values "File_Name" ...
  // "File_Time"; previewBox_ is "Preview", aboutButton_ "About", exitButton_ "ExitButton".
  QGroupBox* input_;
  QListWidget* inputList_;
  InputListRows* inputListRows_;
  QPushButton* addFiles_;
  QPushButton* addFolder_;
  QPushButton* remove_;
  QPushButton* removeAll_;
  QCheckBox* previewBox_;
  QLabel* jpgIcon_;
  QLabel* fileNameCaption_;
  QLabel* fileSizeCaption_;
  QLabel* fileName_;
  QLabel* fileSize_;
  QLabel* fileDateCaption_;
  QLabel* fileTimeCaption_;
  QLabel* fileDate_;
  QLabel* fileTime_;
  QLabel* kavrelIcon_;
  QMenu* inputPopup_;
  QAction* removePopUp_;
  QAction* propertiesPopUp_;

  QGroupBox* output_;
  QLineEdit* outputPath_;
  QPushButton* browse_;
  QCheckBox* sameOutput_;

  QGroupBox* settings_;
  QCheckBox* backup_;
  QCheckBox* keepDate_;
  QCheckBox* overwrite_;
  QCheckBox* moreInfo_;
  QCheckBox* beepWhenDone_;
  QLabel* corruptCaption_;  // "Label1", over the two choices for corrupt files
  QRadioButton* ignoreCorrupt_;
  QRadioButton* deleteCorrupt_;

  QPushButton* start_;
  QPushButton* help_;
  QPushButton* aboutButton_;
  QPushButton* exitButton_;
  QLabel* kavrelLabel_;
  QStatusBar* statusBar_;
  QLabel* activityPanel_;
  QLabel* summaryPanel_;
};

}  // namespace kavrel
