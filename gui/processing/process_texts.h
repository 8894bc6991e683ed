// Every text the processing dialog shows or writes into its log, in one place: captions,
// the log's header and summary, the Save Log dialog and its failure message.
#pragma once

namespace kavrel::process_texts {

// The dialog and its controls.
inline constexpr char kCaption[] = "Processing files...";
inline constexpr char kProcFile[] = "Processing file:";
inline constexpr char kTotalTime[] = "Time elapsed:";
inline constexpr char kTotalPercent[] = "Percent completed:";
inline constexpr char kSaveLog[] = "Save &Log...";
inline constexpr char kStop[] = "&Stop";
inline constexpr char kClose[] = "&Close";
inline constexpr char kPause[] = "&Pause";
inline constexpr char kResume[] = "&Resume";
inline constexpr char kMinimize[] = "&Minimize";

// What screen readers say for the controls without a caption of their own.
inline constexpr char kTotalProgressName[] = "Progress";
inline constexpr char kConsoleName[] = "Log";

// The log's first line: kTitlePrefix + the application title. The copyright line under it
// is the one the console programs print under their banner.
inline constexpr char kTitlePrefix[] = "KAVREL95 - ";

// The summary: kProcessed + N + kFilesComma + C + kCleanedComma + E + kErrors, then
// kCleanedTotal + B + kBytesIn + T + ".".
inline constexpr char kProcessed[] = "Processed ";
inline constexpr char kFilesComma[] = " file(s), ";
inline constexpr char kCleanedComma[] = " of them cleaned, ";
inline constexpr char kErrors[] = " error(s).";
inline constexpr char kCleanedTotal[] = "Cleaned total of ";
inline constexpr char kBytesIn[] = " byte(s) in ";
inline constexpr char kFullStop[] = ".";

// The percentage label: the rounded number + kPercentSign.
inline constexpr char kPercentSign[] = "%";

// Saving the log.
inline constexpr char kSaveLogTitle[] = "Save Log";
inline constexpr char kSaveLogFilter[] = "Log Files (*.log;*.txt)|*.log;*.txt";
inline constexpr char kDefaultLogName[] = "kavrel.log";
inline constexpr char kLogExtension[] = "log";
// kSaveFailed + the file's name + kSaveFailedReason + the system's reason.
inline constexpr char kSaveFailed[] = "The log could not be saved to ";
inline constexpr char kSaveFailedReason[] = ":\n";

}  // namespace kavrel::process_texts
