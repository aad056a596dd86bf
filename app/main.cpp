// dotmorph: 14,400 dots swarm around the hidden pointer and assemble three pictures.
#include "app/main_form.h"
#include "platform/command_line.h"

int main(int argc, char** argv) {
  // Initialization
  TCommandLine options;
  if (const int status = ReadCommandLine(argc, argv, options); status >= 0) return status;
  Application.Initialize(argc, argv);
  Application.CreateForm(Main);
  if (!options.ImgDir.empty()) ImagePath = options.ImgDir;
  Main->DXTimer.FramesPerSecond = options.FramesPerSecond;

  // Main loop
  Application.Run();

  // De-Initialization
  Application.DestroyMainForm();
  return 0;
}
