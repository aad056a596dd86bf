// The page has no command line: pictures and scripts of one's own come through the page
// (platform/web/userfiles.cpp), so the program always starts with the default options.
#include "platform/command_line.h"

int ReadCommandLine(int, char**, TCommandLine&) {
  return -1;
}
