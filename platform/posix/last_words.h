// The framework's last words on POSIX systems, said by whatever ends the program on its own.
#pragma once

namespace posix {

// Calls what the framework gave backend::sys::AtAbruptEnd, once; later calls do nothing. Safe in
// a signal handler, as the last words are.
void SayLastWords();

}  // namespace posix
