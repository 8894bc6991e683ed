// The program's own windows as screen readers see them.
//
// The main window and the preview are plain widgets at the top, which the accessibility
// layer would present as a nameless filler; they are presented as windows (frames) with their
// captions as names, as the processing dialog and the about box are as dialogs.
#pragma once

namespace kavrel {

// Registers the presentation with the accessibility layer; once, at start.
void InstallAccessibleWindows();

}  // namespace kavrel
