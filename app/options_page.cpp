// The page has no command line: pictures and scripts of one's own come through the page
// (platform/web/userfiles.cpp), so the program always starts with the default options, and
// neither the reader nor what the options would apply is linked.
#include "app/options.h"

int ReadCommandLine(int, char**, TCommandLine&) {
  return -1;
}

int ApplyBeforeWindow(const TCommandLine&) {
  return -1;
}

void ApplyToMainForm(const TCommandLine&) {}

bool ShowSaverSettings(const TCommandLine&) {
  return false;
}
