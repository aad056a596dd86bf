// dotmorph: 14,400 dots swarm around the hidden pointer and assemble three pictures.
#include "app/main_form.h"

int main(int argc, char** argv) {
  // Initialization
  Application.Initialize(argc, argv);
  Application.CreateForm(Main);

  // Main loop
  Application.Run();

  // De-Initialization
  Application.DestroyMainForm();
  return 0;
}
