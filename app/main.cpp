// dotmorph: 14,400 dots swarm around the hidden pointer and assemble three pictures.
#include "app/main_form.h"
#include "app/options.h"
#include "app/tour.h"
#include "platform/pointer.h"

int main(int argc, char** argv) {
  // Initialization
  TCommandLine options;
  if (const int status = ReadCommandLine(argc, argv, options); status >= 0) return status;
  if (const int status = ApplyBeforeWindow(options); status >= 0) return status;
  Application.Initialize(argc, argv);
  if (ShowSaverSettings(options)) return 0;
  Application.CreateForm(Main);
  PointerTour.Path = DemoTour();  // for whatever asks for the tour
  ApplyToMainForm(options);

  // Main loop
  Application.Run();

  // De-Initialization
  Application.DestroyMainForm();
  return RunStatus();
}
