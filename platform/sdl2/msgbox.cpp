// The message box of the X11 backend, drawn with Xlib in the program's own process: its
// colours are allocated from the screen's colour map, so that it reads the same at every
// depth, and it goes when the program does.
#include "platform/sdl2/msgbox.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>

#include <algorithm>
#include <vector>

#include "platform/sdl2/ending.h"
#include "platform/sdl2/wrap.h"

namespace msgbox {

namespace {

// The core X fonts of a system dialog; a font set covers every script of a UTF-8 locale.
constexpr const char* FontPattern = "-*-*-medium-r-normal--*-120-*-*-*-*-*-*";

struct TFont {
  XFontSet Set = nullptr;
  XFontStruct* Core = nullptr;
  int Ascent = 0, Descent = 0;
};

bool OpenFont(Display* D, TFont& F) {
  if (XSupportsLocale()) {
    char** missing = nullptr;
    int count = 0;
    char* fallback = nullptr;
    F.Set = XCreateFontSet(D, FontPattern, &missing, &count, &fallback);
    if (missing) XFreeStringList(missing);
    if (F.Set) {
      const XFontSetExtents* e = XExtentsOfFontSet(F.Set);
      F.Ascent = -e->max_logical_extent.y;
      F.Descent = e->max_logical_extent.height - F.Ascent;
      return true;
    }
  }
  F.Core = XLoadQueryFont(D, "fixed");
  if (!F.Core) return false;
  F.Ascent = F.Core->ascent;
  F.Descent = F.Core->descent;
  return true;
}

void CloseFont(Display* D, TFont& F) {
  if (F.Set) XFreeFontSet(D, F.Set);
  if (F.Core) XFreeFont(D, F.Core);
  F = TFont{};
}

int TextWidth(const TFont& F, const std::string& S) {
  if (F.Set) {
    XRectangle ink, logical;
    Xutf8TextExtents(F.Set, S.data(), static_cast<int>(S.size()), &ink, &logical);
    return logical.width;
  }
  return XTextWidth(F.Core, S.data(), static_cast<int>(S.size()));
}

void DrawText(Display* D, ::Window W, GC G, const TFont& F, int X, int Y, const std::string& S) {
  if (F.Set) {
    Xutf8DrawString(D, W, F.Set, G, X, Y, S.data(), static_cast<int>(S.size()));
  } else {
    XDrawString(D, W, G, X, Y, S.data(), static_cast<int>(S.size()));
  }
}

// The colours of a system dialog, each the nearest the screen's colour map can give; black or
// white where it has no free cell. Text and face always differ.
struct TColors {
  unsigned long Face, Text, ButtonBorder, ButtonFace, ButtonPressed, StopDisc, StopCross;
  std::vector<unsigned long> Allocated;
};

unsigned long Allocate(Display* D, Colormap Map, int R, int G, int B, unsigned long Otherwise,
                       std::vector<unsigned long>& Allocated) {
  XColor c{};
  c.red = static_cast<unsigned short>(R * 257);
  c.green = static_cast<unsigned short>(G * 257);
  c.blue = static_cast<unsigned short>(B * 257);
  c.flags = DoRed | DoGreen | DoBlue;
  if (!XAllocColor(D, Map, &c)) return Otherwise;
  Allocated.push_back(c.pixel);
  return c.pixel;
}

TColors MakeColors(Display* D, int Screen) {
  const Colormap map = DefaultColormap(D, Screen);
  const unsigned long black = BlackPixel(D, Screen), white = WhitePixel(D, Screen);
  TColors c;
  c.Face = Allocate(D, map, 240, 240, 240, white, c.Allocated);
  c.Text = Allocate(D, map, 0, 0, 0, black, c.Allocated);
  c.ButtonBorder = Allocate(D, map, 112, 112, 112, black, c.Allocated);
  c.ButtonFace = Allocate(D, map, 225, 225, 225, white, c.Allocated);
  c.ButtonPressed = Allocate(D, map, 204, 228, 247, white, c.Allocated);
  c.StopDisc = Allocate(D, map, 200, 30, 30, black, c.Allocated);
  c.StopCross = white;
  if (c.Text == c.Face) {
    c.Face = white;
    c.Text = black;
  }
  if (c.ButtonBorder == c.Face) c.ButtonBorder = c.Text;
  return c;
}

constexpr int Margin = 12;
constexpr int ScreenGap = 16;  // kept free between the box and the screen's edges
constexpr int LineGap = 2;
constexpr int IconSize = 32;  // the stop icon: a red disc with a white cross

struct TBox {
  Display* D = nullptr;
  ::Window Owner = 0;
  ::Window W = 0;
  GC G = nullptr;
  TFont Font;
  TColors Colors{};
  std::vector<std::string> Lines;
  bool Stop = false;  // with the stop icon left of the text
  int TextX = 0;
  int Width = 0, Height = 0;
  int ButtonX = 0, ButtonY = 0, ButtonW = 0, ButtonH = 0;
  bool Pressed = false;  // the button is held down with the pointer over it

  int LineHeight() const { return Font.Ascent + Font.Descent + LineGap; }

  // Lays the text out to fit a screen of ScreenW x ScreenH with room around it: its lines
  // wrapped to the widest text the screen leaves, and, should they still be too many, the last
  // that fits ending in an ellipsis.
  void Layout(const std::string& Text, int ScreenW, int ScreenH) {
    ButtonW = std::max(75, TextWidth(Font, "OK") + 24);
    ButtonH = Font.Ascent + Font.Descent + 10;
    TextX = Stop ? Margin + IconSize + Margin : Margin;
    const int boxW = std::min(ScreenW - 2 * ScreenGap, std::max(ScreenW * 3 / 4, 400));
    const int textW = std::max(boxW - TextX - Margin, 1);
    const auto width = [this](const std::string& S) { return TextWidth(Font, S); };
    Lines = WrapLines(Text, textW, width);
    const int room = ScreenH - 2 * ScreenGap - (3 * Margin + ButtonH);
    const size_t most = static_cast<size_t>(std::max(room / LineHeight(), 1));
    if (Lines.size() > most) {
      Lines.resize(most);
      const std::string ellipsis = Font.Set ? "\u2026" : "...";
      std::string& last = Lines.back();
      while (!last.empty() && width(last + ellipsis) > textW) {
        size_t cut = last.size() - 1;
        while (cut > 0 && (static_cast<unsigned char>(last[cut]) & 0xC0) == 0x80) cut--;
        last.erase(cut);
      }
      last += ellipsis;
    }
    int widest = 0;
    for (const std::string& l : Lines) widest = std::max(widest, TextWidth(Font, l));
    const int textH = std::max(static_cast<int>(Lines.size()) * LineHeight(), Stop ? IconSize : 0);
    Width = std::max({TextX + widest + Margin, ButtonW + 2 * Margin, 200});
    Height = Margin + textH + Margin + ButtonH + Margin;
    ButtonX = (Width - ButtonW) / 2;
    ButtonY = Height - Margin - ButtonH;
  }

  bool OverButton(int X, int Y) const {
    return X >= ButtonX && X < ButtonX + ButtonW && Y >= ButtonY && Y < ButtonY + ButtonH;
  }

  void Draw() {
    XSetForeground(D, G, Colors.Face);
    XFillRectangle(D, W, G, 0, 0, static_cast<unsigned>(Width), static_cast<unsigned>(Height));
    if (Stop) {
      XSetForeground(D, G, Colors.StopDisc);
      XFillArc(D, W, G, Margin, Margin, IconSize, IconSize, 0, 360 * 64);
      XSetForeground(D, G, Colors.StopCross);
      XSetLineAttributes(D, G, 3, LineSolid, CapRound, JoinRound);
      const int a = Margin + 10, z = Margin + IconSize - 11;
      XDrawLine(D, W, G, a, a, z, z);
      XDrawLine(D, W, G, a, z, z, a);
      XSetLineAttributes(D, G, 0, LineSolid, CapButt, JoinMiter);
    }
    XSetForeground(D, G, Colors.Text);
    for (size_t i = 0; i < Lines.size(); i++) {
      DrawText(D, W, G, Font, TextX, Margin + static_cast<int>(i) * LineHeight() + Font.Ascent,
               Lines[i]);
    }
    XSetForeground(D, G, Pressed ? Colors.ButtonPressed : Colors.ButtonFace);
    XFillRectangle(D, W, G, ButtonX, ButtonY, static_cast<unsigned>(ButtonW),
                   static_cast<unsigned>(ButtonH));
    XSetForeground(D, G, Colors.ButtonBorder);
    XDrawRectangle(D, W, G, ButtonX, ButtonY, static_cast<unsigned>(ButtonW - 1),
                   static_cast<unsigned>(ButtonH - 1));
    XSetForeground(D, G, Colors.Text);
    DrawText(D, W, G, Font, ButtonX + (ButtonW - TextWidth(Font, "OK")) / 2,
             ButtonY + (ButtonH - Font.Ascent - Font.Descent) / 2 + Font.Ascent, "OK");
  }
};

// Centred over the owner when there is one, else on the screen; kept on the screen.
void Place(const TBox& B, int Screen, int& X, int& Y) {
  int cx = DisplayWidth(B.D, Screen) / 2, cy = DisplayHeight(B.D, Screen) / 2;
  XWindowAttributes a;
  ::Window child;
  int ox = 0, oy = 0;
  if (B.Owner && XGetWindowAttributes(B.D, B.Owner, &a) && a.map_state == IsViewable &&
      XTranslateCoordinates(B.D, B.Owner, RootWindow(B.D, Screen), 0, 0, &ox, &oy, &child)) {
    cx = ox + a.width / 2;
    cy = oy + a.height / 2;
  }
  X = std::clamp(cx - B.Width / 2, 0, std::max(0, DisplayWidth(B.D, Screen) - B.Width));
  Y = std::clamp(cy - B.Height / 2, 0, std::max(0, DisplayHeight(B.D, Screen) - B.Height));
}

void SetProperties(const TBox& B, const std::string& Caption, int X, int Y) {
  Display* D = B.D;
  const Atom utf8 = XInternAtom(D, "UTF8_STRING", False);
  XChangeProperty(D, B.W, XInternAtom(D, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(Caption.data()),
                  static_cast<int>(Caption.size()));
  XTextProperty name;
  char* list[1] = {const_cast<char*>(Caption.c_str())};
  if (Xutf8TextListToTextProperty(D, list, 1, XStdICCTextStyle, &name) >= 0) {
    XSetWMName(D, B.W, &name);
    XFree(name.value);
  }
  if (B.Owner) XSetTransientForHint(D, B.W, B.Owner);
  const Atom type = XInternAtom(D, "_NET_WM_WINDOW_TYPE_DIALOG", False);
  XChangeProperty(D, B.W, XInternAtom(D, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&type), 1);
  const Atom modal = XInternAtom(D, "_NET_WM_STATE_MODAL", False);
  XChangeProperty(D, B.W, XInternAtom(D, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&modal), 1);
  Atom deleteWindow = XInternAtom(D, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(D, B.W, &deleteWindow, 1);
  // A fixed size at a given place.
  XSizeHints* size = XAllocSizeHints();
  if (size) {
    size->flags = PPosition | USPosition | PMinSize | PMaxSize;
    size->x = X;
    size->y = Y;
    size->min_width = size->max_width = B.Width;
    size->min_height = size->max_height = B.Height;
    XSetWMNormalHints(D, B.W, size);
    XFree(size);
  }
  XWMHints* wm = XAllocWMHints();
  if (wm) {
    wm->flags = InputHint | StateHint;
    wm->input = True;
    wm->initial_state = NormalState;
    XSetWMHints(D, B.W, wm);
    XFree(wm);
  }
  XClassHint* cls = XAllocClassHint();
  if (cls) {
    char resName[] = "dialog", resClass[] = "Dialog";
    cls->res_name = resName;
    cls->res_class = resClass;
    XSetClassHint(D, B.W, cls);
    XFree(cls);
  }
}

struct TMatch {
  ::Window Box, Owner;
};

// The box's own events, and the owner's destruction; everything else stays queued for SDL.
Bool OfBox(Display*, XEvent* E, XPointer P) {
  const TMatch& m = *reinterpret_cast<const TMatch*>(P);
  if (E->xany.window == m.Box) return True;
  return m.Owner && E->type == DestroyNotify && E->xdestroywindow.window == m.Owner;
}

// Handles one event; true when it dismisses the box.
bool Handle(TBox& B, XEvent& E) {
  switch (E.type) {
    case Expose:
      if (E.xexpose.count == 0) B.Draw();
      return false;
    case MapNotify:
      XSetInputFocus(B.D, B.W, RevertToParent, CurrentTime);
      return false;
    case DestroyNotify:
      if (E.xdestroywindow.window == B.Owner) {
        ending::NoteDestroyed(B.Owner);
        return true;
      }
      return false;
    case KeyPress: {
      const KeySym k = XLookupKeysym(&E.xkey, 0);
      return k == XK_Return || k == XK_KP_Enter || k == XK_Escape || k == XK_space;
    }
    case ButtonPress:
      if (E.xbutton.button == Button1 && B.OverButton(E.xbutton.x, E.xbutton.y)) {
        B.Pressed = true;
        B.Draw();
      }
      return false;
    case MotionNotify:
      if (B.Pressed && !B.OverButton(E.xmotion.x, E.xmotion.y)) {
        B.Pressed = false;
        B.Draw();
      }
      return false;
    case ButtonRelease:
      if (E.xbutton.button != Button1) return false;
      if (B.Pressed && B.OverButton(E.xbutton.x, E.xbutton.y)) return true;
      B.Pressed = false;
      B.Draw();
      return false;
    case ClientMessage:
      return E.xclient.format == 32 &&
             static_cast<Atom>(E.xclient.data.l[0]) == XInternAtom(B.D, "WM_DELETE_WINDOW", False);
    default:
      return false;
  }
}

}  // namespace

bool Show(Display* D, ::Window Owner, const std::string& Caption, const std::string& Text,
          bool StopIcon) {
  if (!D || ending::StopRequested()) return false;
  TBox b;
  b.D = D;
  b.Owner = Owner;
  b.Stop = StopIcon;
  if (!OpenFont(D, b.Font)) return false;
  const int screen = DefaultScreen(D);
  b.Colors = MakeColors(D, screen);
  b.Layout(Text, DisplayWidth(D, screen), DisplayHeight(D, screen));
  int x = 0, y = 0;
  Place(b, screen, x, y);

  XSetWindowAttributes a{};
  a.background_pixel = b.Colors.Face;
  a.border_pixel = b.Colors.Text;
  a.event_mask = ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask |
                 Button1MotionMask | StructureNotifyMask;
  a.colormap = DefaultColormap(D, screen);
  b.W = XCreateWindow(D, RootWindow(D, screen), x, y, static_cast<unsigned>(b.Width),
                      static_cast<unsigned>(b.Height), 0, DefaultDepth(D, screen), InputOutput,
                      DefaultVisual(D, screen),
                      CWBackPixel | CWBorderPixel | CWEventMask | CWColormap, &a);
  ending::Adopt(b.W);
  b.G = XCreateGC(D, b.W, 0, nullptr);
  if (b.Font.Core) XSetFont(D, b.G, b.Font.Core->fid);
  SetProperties(b, Caption, x, y);
  XMapRaised(D, b.W);
  XFlush(D);

  // Waits on the connection and on the signals' wake-up; a lost connection ends the program
  // in its handler.
  const TMatch match{b.W, Owner};
  for (;;) {
    if (ending::StopRequested() || (Owner && ending::WindowGone())) break;
    XEvent e;
    if (XCheckIfEvent(D, &e, OfBox, reinterpret_cast<XPointer>(const_cast<TMatch*>(&match)))) {
      if (Handle(b, e)) break;
      continue;
    }
    XFlush(D);
    pollfd p[2] = {{ConnectionNumber(D), POLLIN, 0}, {ending::WakeFd(), POLLIN, 0}};
    if (poll(p, p[1].fd >= 0 ? 2 : 1, 100) > 0 && p[0].revents)
      XEventsQueued(D, QueuedAfterReading);
  }

  // Without a window manager the focus would go to the root when the box goes: give it back
  // to the owner, as a window manager does. Nothing more once the program is stopping.
  if (Owner && !ending::StopRequested() && !ending::WindowGone()) {
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(D, &focus, &revert);
    XWindowAttributes oa;
    if ((focus == b.W || focus == PointerRoot || focus == 0 || focus == DefaultRootWindow(D)) &&
        XGetWindowAttributes(D, Owner, &oa) && oa.map_state == IsViewable)
      XSetInputFocus(D, Owner, RevertToParent, CurrentTime);
  }
  XDestroyWindow(D, b.W);
  XFreeGC(D, b.G);
  CloseFont(D, b.Font);
  for (unsigned long pixel : b.Colors.Allocated)  // one at a time: a cell may come twice
    XFreeColors(D, DefaultColormap(D, screen), &pixel, 1, 0);
  XFlush(D);
  return true;
}

}  // namespace msgbox
