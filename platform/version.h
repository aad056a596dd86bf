// The program's version, as --version prints it.
#pragma once

extern const char* const VersionLine;  // "dotmorph 1.0.0"
