// The program's file name from argv[0], for systems that can't tell it otherwise.
#pragma once

#include <functional>
#include <string>

// Resolves Argv0 as a POSIX shell found the program: a name with a slash in it is a path,
// taken relative to Cwd unless absolute; a bare name is looked up in the folders of Path in
// order (an empty entry is the working directory), and the first candidate for which
// IsExecutable holds wins. The result is lexically normalised; "" when nothing is found or
// Argv0 is empty.
std::string ResolveExeName(const std::string& Argv0, const std::string& Cwd,
                           const std::string& Path,
                           const std::function<bool(const std::string&)>& IsExecutable);
