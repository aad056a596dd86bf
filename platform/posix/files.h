// Files on POSIX systems by names of any length.
#pragma once

#include <string>

// The directory part of a file name opened as a descriptor, and the name's last part in Base,
// for the *at() calls: a name longer than the system takes in one call (PATH_MAX) is opened a
// few folders at a time. AT_FDCWD for a short name, which goes whole in Base; -1 on failure.
// A descriptor other than AT_FDCWD is the caller's to close.
int OpenParent(const std::string& Name, std::string& Base);

// Whether the name is a regular file this process may execute.
bool IsExecutableFile(const std::string& Name);
