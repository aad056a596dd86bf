// The program's version: DOTMORPH_VERSION comes from the CMake project's VERSION.
#include "platform/version.h"

const char* const VersionLine = "dotmorph " DOTMORPH_VERSION;
