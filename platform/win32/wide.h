// Strings between the program's UTF-8 and Windows' UTF-16, and lines on standard error.
#pragma once

#include <string>

namespace win32 {

// Invalid input gives "" (and Ok = false where asked).
std::wstring Widen(const std::string& Utf8, bool* Ok = nullptr);
std::string Narrow(const std::wstring& Utf16);

// One line on a standard handle (STD_OUTPUT_HANDLE, STD_ERROR_HANDLE), or when the program was
// given none, on the console it was started from, attached to at the first line. NoHandle when
// there is neither (started from Explorer, or with start); Failed when the line could not be
// written whole (a full disk, a closed pipe).
enum class TStdLine { Written, NoHandle, Failed };
TStdLine StdLine(unsigned long Which, const std::string& Utf8);

// Writes one line on standard error when the process has one or its console: a GUI program
// started from Explorer has neither, and then nothing is written (false).
bool ErrorLine(const std::string& Utf8);
// The same on standard output.
bool OutputLine(const std::string& Utf8);

}  // namespace win32
