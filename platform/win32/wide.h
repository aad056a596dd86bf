// Strings between the program's UTF-8 and Windows' UTF-16, and lines on standard error.
#pragma once

#include <string>

namespace win32 {

// Invalid input gives "" (and Ok = false where asked).
std::wstring Widen(const std::string& Utf8, bool* Ok = nullptr);
std::string Narrow(const std::wstring& Utf16);

// Writes one line on standard error when the process has one: a GUI program started from
// Explorer has none, and then nothing is written (false).
bool ErrorLine(const std::string& Utf8);
// The same on standard output.
bool OutputLine(const std::string& Utf8);

}  // namespace win32
