// Windows' message box, placed where its reader looks.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace win32 {

// MessageBoxW, the box centred on its owner's window (on the owner's monitor's work area when
// the owner is hidden or minimised, on the primary one's without an owner) and kept inside that
// work area. Left to itself the box may open away from its owner: Wine puts an owned box at the
// middle of the screen, at every DPI.
int CentredMessageBox(HWND Owner, const wchar_t* Text, const wchar_t* Caption, UINT Type);

// Where a box of this size goes: centred on Around, then moved inside Area (its left-top corner
// inside when it is larger than Area).
POINT CentredPlace(SIZE Box, const RECT& Around, const RECT& Area);

}  // namespace win32
