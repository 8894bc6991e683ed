/*
 * Maps result codes to fixed texts and writes them through a Reporter, number first. Code 5, for
 * example, gives "Error #5: Access denied."
 */
#include "console/show_io_error.h"

#include <string>

namespace kavrel {

std::string_view IoErrorText(IoResult code) {
  switch (code) {
    case 2:
      return "File not found.";
    case 3:
      return "Path not found.";
    case 4:
      return "Too many open files.";
    case 5:
      return "Access denied.";
    case 15:
      return "Drive error.";
    // Codes 2 and 18 share a text, so only the printed number tells them apart.
    case 18:
      return "File not found.";
    case 19:
      return "Disk is write protected.";
    case 20:
      return "Unknown drive.";
    case 21:
      return "Drive is not ready.";
    case 23:
      return "CRC Error.";
    case 25:
      return "Seek error.";
    case 26:
      return "Unknown media type.";
    case 27:
      return "Sector not found.";
    case 101:
      return "Disk full.";
    case 103:
      return "File is not open.";
    case 150:
      return "Disk is write protected.";
    case 152:
      return "Drive is not ready.";
    default:
      return "Unknown Error.";
  }
}

void ShowIOError(Reporter& out, IoResult code) {
  // Success writes not even a line end, so a partial line before it stays open.
  if (code == io::kOk) return;
  out.Write("Error #" + std::to_string(code) + ": ");
  out.WriteLn(IoErrorText(code));
}

}  // namespace kavrel
