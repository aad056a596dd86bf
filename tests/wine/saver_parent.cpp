// A stand-in for the screen saver settings' preview: a window with a client area of about the
// preview box's size, the screen saver started into it with /p, and the window destroyed after
// a while, as the settings do when they close.
//   saver_parent SAVER HOLD_MS [SPELLING]
// Prints "parent HWND" once the saver runs, and at the end "ended STATUS", or "running" when
// the saver is still there two seconds after the window went. SPELLING is "/p" (the default:
// "/p HWND") or "/p:" ("/p:HWND").
#include <windows.h>

#include <shellapi.h>  // after windows.h

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

LRESULT CALLBACK ParentProc(HWND W, UINT Msg, WPARAM WParam, LPARAM LParam) {
  return DefWindowProcW(W, Msg, WParam, LParam);
}

void Pump(DWORD Ms) {
  const DWORD end = GetTickCount() + Ms;
  while (static_cast<LONG>(end - GetTickCount()) > 0) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    Sleep(10);
  }
}

}  // namespace

int main(int Argc, char** Argv) {
  if (Argc < 3) {
    std::fprintf(stderr, "usage: saver_parent SAVER HOLD_MS [/p|/p:]\n");
    return 2;
  }
  const DWORD hold = static_cast<DWORD>(std::atoi(Argv[2]));
  const bool colon = Argc > 3 && std::string(Argv[3]) == "/p:";
  WNDCLASSW wc{};
  wc.lpfnWndProc = ParentProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.lpszClassName = L"dotmorph preview parent";
  RegisterClassW(&wc);
  RECT r{0, 0, 152, 112};
  AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
  HWND parent = CreateWindowW(wc.lpszClassName, L"dotmorph preview parent",
                              WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 40, 40, r.right - r.left,
                              r.bottom - r.top, nullptr, nullptr, wc.hInstance, nullptr);
  ShowWindow(parent, SW_SHOW);
  UpdateWindow(parent);
  const unsigned long long id = reinterpret_cast<unsigned long long>(parent);
  // The saver's name as given, in UTF-16 (the folder's name may be any language's).
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!wide || count < 2) return 2;
  std::wstring command =
      std::wstring(L"\"") + wide[1] + L"\" " + (colon ? L"/p:" : L"/p ") + std::to_wstring(id);
  LocalFree(wide);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                      &pi)) {
    std::printf("cannot start the saver: error %lu\n", static_cast<unsigned long>(GetLastError()));
    return 1;
  }
  std::printf("parent %llu\n", id);
  std::fflush(stdout);
  Pump(hold);
  DestroyWindow(parent);
  Pump(100);
  if (WaitForSingleObject(pi.hProcess, 2000) == WAIT_OBJECT_0) {
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    std::printf("ended %lu\n", static_cast<unsigned long>(code));
  } else {
    std::printf("running\n");
    TerminateProcess(pi.hProcess, 1);
  }
  std::fflush(stdout);
  return 0;
}
