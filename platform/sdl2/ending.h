// How the program ends on the X11 backend: termination signals, a lost or silent X server, and
// a main window that another client destroyed.
#pragma once

#include <string>

namespace ending {

// Takes over SIGTERM, SIGINT and SIGHUP. A signal asks the program to close as its window's
// close box would (StopRequested); should the close not be done within half a second, because
// the X server does not answer, the program ends with status 0 all the same. Idempotent.
void Install();

// True once a termination signal has arrived.
bool StopRequested();
// A descriptor that turns readable when a termination signal arrives, for poll().
int WakeFd();

// Bounds the wait for the X server while a connection is being opened: should it not answer
// within a few seconds, the program says so on standard error and ends with status 1.
void WatchOpening();
void EndWatch();

// From now on a lost X connection ends the program at once with status 1 and one line, and X
// errors about our own windows that have gone are taken quietly.
void HandleXErrors();
// Windows of ours (X window ids): errors about them once they are gone are expected.
void Adopt(unsigned long W);
// The main window, whose destruction by another client closes the program; 0 for none.
void WatchMainWindow(unsigned long W);
// True once the main window has been destroyed by another client.
bool WindowGone();
void NoteDestroyed(unsigned long W);

// The program's name as the framework titles it, for the lines the backend writes itself.
std::string Name();

}  // namespace ending
