// The framework's last words on POSIX systems, said by whatever ends the program on its own.
#pragma once

namespace posix {

// Calls what the framework gave backend::sys::AtAbruptEnd, once; later calls do nothing.
void SayLastWords();

}  // namespace posix
