// Every text the main window shows, in one place: captions, status texts, dialog titles and
// filters, message boxes.
#pragma once

namespace kavrel::texts {

// Group captions (the spaces pad the caption inside the group's frame line).
inline constexpr char kInputCaption[] = " &1. Select Input File(s) ";
inline constexpr char kOutputCaption[] = " &2. Select Output Path ";
inline constexpr char kSettingsCaption[] = " 3. Configure Settings ";

// The input group.
inline constexpr char kAddFiles[] = "&Add Files...";
inline constexpr char kAddFolder[] = "Add &Folder...";
inline constexpr char kRemove[] = "&Remove";
inline constexpr char kRemoveAll[] = "Remo&ve All";
inline constexpr char kPreview[] = "&Preview";
inline constexpr char kFileNameCaption[] = "File Name: ";
inline constexpr char kFileSizeCaption[] = "File Size:";
inline constexpr char kFileDateCaption[] = "File Date:";
inline constexpr char kFileTimeCaption[] = "File Time:";
inline constexpr char kRemovePopUp[] = "R&emove";
inline constexpr char kPropertiesPopUp[] = "P&roperties...";

// The output group.
inline constexpr char kSameAsInputDirectory[] = "Same as input directory";
inline constexpr char kBrowse[] = "&Browse...";
inline constexpr char kSameOutput[] = "Sa&me as input";

// The settings group.
inline constexpr char kBackup[] = "Create Ba&ckup Files";
inline constexpr char kKeepDate[] = "&Keep File Dates and Times";
inline constexpr char kOverwrite[] = "&Overwrite Existing Files";
inline constexpr char kMoreInfo[] = "Display &More Information";
inline constexpr char kBeepWhenDone[] = "B&eep When Done";
inline constexpr char kErrorProcessing[] = "Error processing:";
inline constexpr char kIgnoreCorrupt[] = "&Ignore corrupt files";
inline constexpr char kDeleteCorrupt[] = "&Delete corrupt files";

// The bottom row.
inline constexpr char kStart[] = "&Start";
inline constexpr char kHelp[] = "&Help";
inline constexpr char kAbout[] = "Abou&t";
inline constexpr char kExit[] = "E&xit";
inline constexpr char kProductLabel[] = "Kavrel";

// Activity texts of the status bar's first panel.
inline constexpr char kReady[] = "Ready";
inline constexpr char kAddingFiles[] = "Adding files";
inline constexpr char kRemovingFiles[] = "Removing files";
inline constexpr char kProcessingFiles[] = "Processing files";
inline constexpr char kShowingAboutBox[] = "Showing about box";
inline constexpr char kCountingTotalSize[] = "Counting total size";

// The work summary of the second panel: N + kFilesToProcess + B + kBytesClose.
inline constexpr char kFilesToProcess[] = " files to process (";
inline constexpr char kBytesClose[] = " bytes)";
inline constexpr char kCountingClose[] = " files to process (counting)";

// The file-information panel.
inline constexpr char kBytesSuffix[] = " bytes";
inline constexpr char kCantOpenFile[] = "Can't open file";

// What screen readers say for the controls without a caption of their own.
inline constexpr char kInputListName[] = "Input files";
inline constexpr char kJpgIconName[] = "JPG file type";
inline constexpr char kKavrelIconName[] = "Kavrel";
inline constexpr char kOutputPathName[] = "Output path";
inline constexpr char kStatusBarName[] = "Status";

// Dialogs.
inline constexpr char kAddPictureTitle[] = "Select Input Files";
inline constexpr char kAddPictureFilter[] =
    "JPG Image Files (*.jpg;*.jpeg;*.jpe;*.jfif;*.jfi)|*.jpg;*.jpeg;*.jpe;*.jfif;*.jfi";
inline constexpr char kAddFolderCaption[] = "Select Folder to add and click OK";
inline constexpr char kBrowseCaption[] = "Select Output Path for JPG files and click OK";
inline constexpr char kInvalidDirectoryTitle[] = "Invalid directory";
inline constexpr char kInvalidDirectoryText[] =
    "The specified Output Path is invalid.\r\nSelect valid existing directory\r\n"
    "or use Same as Input checkbox.";

}  // namespace kavrel::texts
