// The message box of the X11 backend, drawn with Xlib in the program's own process.
#pragma once

#include <X11/Xlib.h>

#include <string>

namespace msgbox {

// Shows a modal box with the caption, the text (lines broken at LF), the stop icon if asked
// for, and an OK button on D, centred over Owner (0: on the screen), and returns once it has been
// dismissed, a signal asks the program to stop, or the owner has gone. The owner gets the input
// focus back. False when no box could be made.
bool Show(Display* D, ::Window Owner, const std::string& Caption, const std::string& Text,
          bool StopIcon);

}  // namespace msgbox
