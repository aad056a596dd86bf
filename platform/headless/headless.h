// Controls of the headless backend: the test or tool sets what a window system would report.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/types.h"

namespace headless {

struct TBox {
  std::string Caption;
  std::string Text;
  TMsgIcon Icon;
};

// Back to a fresh state: pointer (0, 0), clock 0, focused, RGB565, no failures, no boxes.
void Reset();

void SetFormat(const TPixelFormat& Format);  // the back buffer's format
void SetClientPointer(TPoint Client);        // the pointer, given in client coordinates
// Where the back buffer stands in the client area, as a scaled window would report it.
void SetPlacement(const TPlacement& Placement);
// The screen modes the program asked for, in order.
const std::vector<TScreenMode>& ScreenModes();
void AdvanceClock(uint32_t Ms);
void SetKeyDown(int VirtualKey, bool Down);
// Makes the drawing set-up fail with this text ("Primary Surface cannot be made"); "" = none.
void FailSetup(const std::string& Text);
void RefuseLocks(bool Refuse);

// Queues a window-system event for the message loop (close box, expose, focus changes).
void Post(backend::EventKind Kind);

// A copy of the pixels that last reached the window, top-left first.
struct TImage {
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Pitch = 0;
  TPixelFormat Format;
  std::vector<uint8_t> Bits;
};

// What happened: boxes shown (each counts as dismissed at once) and presents.
const std::vector<TBox>& Boxes();
// Every box is also passed here as it is shown, when set.
void OnBox(void (*Hook)(const TBox&));
int Presents();
int PointerSamples();   // how often the live pointer was read
int Waits();            // how often the loop waited for an event, having nothing to do
uint32_t LastWaitMs();  // the longest the last wait could take (events::NoTimeout: no limit)
void SetRefreshRate(int32_t Hz);  // what the display reports; 0 (the default): nothing
const TImage& Presented();        // empty until the first present
int PresentedRows();              // the rows that the last present copied into it
// Whether presents are copied into Presented() (the default) or only counted, as a null
// driver discards them: for benchmarks of the frame's own work. Reset copies again.
void KeepPresented(bool Keep);
bool WindowVisible();
std::string WindowCaption();
bool CursorHidden();

}  // namespace headless
