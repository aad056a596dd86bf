// End-to-end tests of the dotmorph binary as a desktop program on a private Xvfb: what its
// window tells window managers (icon, names, kind of window, allowed actions under openbox),
// and started from folders deeper than the system's path limit, with boxes that must fit.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>  // before Xlib, whose macros collide with gtest's names
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace {

using namespace e2e;

constexpr int ScreenW = 1024, ScreenH = 768;
constexpr uint32_t Lime565 = 0x07E0;

std::string ReadWhole(const std::string& Name) {
  std::ifstream in(Name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool WriteAt(int Dir, const std::string& Name, const std::string& Bytes, mode_t Mode) {
  const int fd = openat(Dir, Name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, Mode);
  if (fd < 0) return false;
  const bool ok = write(fd, Bytes.data(), Bytes.size()) == static_cast<ssize_t>(Bytes.size());
  return close(fd) == 0 && ok;
}

// Removes everything below a folder, by descriptors, so that depth does not matter.
void RemoveBelow(int Dir) {
  DIR* d = fdopendir(dup(Dir));
  if (!d) return;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const int sub = openat(Dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub >= 0) {
      RemoveBelow(sub);
      close(sub);
      unlinkat(Dir, name.c_str(), AT_REMOVEDIR);
    } else {
      unlinkat(Dir, name.c_str(), 0);
    }
  }
  closedir(d);
}

// A chain of folders under /tmp whose innermost has a full name of about Length characters,
// with a copy of the program in it and, if asked, its pictures.
class TDeepFolder {
 public:
  bool Make(size_t Length, bool WithPictures, std::string& Error) {
    char tmpl[] = "/tmp/dotmorph-e2e-deep-XXXXXX";
    if (!mkdtemp(tmpl)) {
      Error = "mkdtemp failed";
      return false;
    }
    Top = tmpl;
    Inner = Top;
    Innermost = open(tmpl, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const std::string step(200, 'd');
    while (Innermost >= 0 && Inner.size() + 1 + step.size() <= Length) {
      if (mkdirat(Innermost, step.c_str(), 0700) != 0) break;
      const int next = openat(Innermost, step.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      close(Innermost);
      Innermost = next;
      Inner += "/" + step;
    }
    if (Innermost < 0) {
      Error = "cannot make the folders";
      return false;
    }
    if (!WriteAt(Innermost, "dotmorph", ReadWhole(DOTMORPH), 0755)) {
      Error = "cannot copy the program";
      return false;
    }
    if (WithPictures) {
      mkdirat(Innermost, "Img", 0700);
      const int img = openat(Innermost, "Img", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      for (const char* n : {"0.bmp", "1.bmp", "2.bmp"}) {
        if (img < 0 || !WriteAt(img, n, ReadWhole(std::string(IMG_DIR) + "/" + n), 0644)) {
          Error = "cannot copy the pictures";
          if (img >= 0) close(img);
          return false;
        }
      }
      close(img);
    }
    return true;
  }

  // The full name of the innermost folder.
  const std::string& Folder() const { return Inner; }
  // The innermost folder, and its parent as a descriptor.
  int FolderFd() const { return Innermost; }

  ~TDeepFolder() {
    if (Innermost >= 0) close(Innermost);
    if (Top.empty()) return;
    const int top = open(Top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (top >= 0) {
      RemoveBelow(top);
      close(top);
    }
    rmdir(Top.c_str());
  }

 private:
  std::string Top, Inner;
  int Innermost = -1;
};

// The images of an icon, by size: ARGB pixels row by row.
using TIcon = std::map<int, std::vector<uint32_t>>;

// The images of a window's _NET_WM_ICON.
TIcon WindowIcon(Display* D, Window W) {
  Atom type;
  int format;
  unsigned long count = 0, after;
  unsigned char* data = nullptr;
  TIcon icon;
  if (XGetWindowProperty(D, W, XInternAtom(D, "_NET_WM_ICON", False), 0, 1 << 20, False,
                         XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
      data && format == 32) {
    const long* v = reinterpret_cast<const long*>(data);  // Xlib hands 32-bit items as long
    for (unsigned long i = 0; i + 2 <= count;) {
      const unsigned long w = static_cast<unsigned long>(v[i]),
                          h = static_cast<unsigned long>(v[i + 1]);
      if (w != h || w == 0 || i + 2 + w * h > count) break;
      auto& pixels = icon[static_cast<int>(w)];
      for (unsigned long k = 0; k < w * h; k++)
        pixels.push_back(static_cast<uint32_t>(v[i + 2 + k]));
      i += 2 + w * h;
    }
  }
  if (data) XFree(data);
  return icon;
}

// The 32-bit DIB images of the Windows icon (the PNG one left out), as ARGB rows top first.
TIcon WindowsIcon(const std::string& File) {
  const std::string b = ReadWhole(File);
  const auto u16 = [&](size_t At) {
    return static_cast<uint32_t>(static_cast<uint8_t>(b[At]) | static_cast<uint8_t>(b[At + 1])
                                                                   << 8);
  };
  const auto u32 = [&](size_t At) { return u16(At) | u16(At + 2) << 16; };
  TIcon icon;
  if (b.size() < 6) return icon;
  for (uint32_t e = 0; e < u16(4); e++) {
    const size_t entry = 6 + 16 * e;
    const uint32_t size = u32(entry + 8), at = u32(entry + 12);
    if (at + 40 > b.size() || at + size > b.size() || u32(at) != 40) continue;  // a PNG
    const int n = static_cast<int>(u32(at + 4));
    std::vector<uint32_t>& pixels = icon[n];
    pixels.assign(static_cast<size_t>(n) * n, 0);
    for (int y = 0; y < n; y++) {
      for (int x = 0; x < n; x++) {  // BGRA rows, bottom up
        pixels[static_cast<size_t>(n - 1 - y) * n + x] =
            u32(at + 40 + (static_cast<size_t>(y) * n + x) * 4);
      }
    }
  }
  return icon;
}

// A window's WM_NAME or WM_ICON_NAME: its type's name and its text in UTF-8.
std::pair<std::string, std::string> TextProperty(Display* D, Window W, Atom Property) {
  XTextProperty p{};
  if (!XGetTextProperty(D, W, &p, Property) || !p.value) return {};
  char* typeName = XGetAtomName(D, p.encoding);
  std::pair<std::string, std::string> out{typeName ? typeName : "", ""};
  if (typeName) XFree(typeName);
  char** list = nullptr;
  int n = 0;
  if (Xutf8TextPropertyToTextList(D, &p, &list, &n) == Success && n > 0) out.second = list[0];
  if (list) XFreeStringList(list);
  XFree(p.value);
  return out;
}

std::vector<std::string> AtomNames(Display* D, const std::vector<long>& Atoms) {
  std::vector<std::string> names;
  for (long a : Atoms) {
    char* n = XGetAtomName(D, static_cast<Atom>(a));
    names.push_back(n ? n : "");
    if (n) XFree(n);
  }
  return names;
}

// A program's standard error without the sanitizers' own notes (under AddressSanitizer a path
// longer than PATH_MAX makes it say "==N==WARNING: reading executable name failed").
std::string OwnLines(const std::string& Stderr) {
  std::string out;
  std::istringstream in(Stderr);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("==", 0) != 0) out += line + "\n";
  }
  return out;
}

class DesktopE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!XvfbAvailable()) GTEST_SKIP() << "Xvfb is not installed";
    std::string error;
    ASSERT_TRUE(X.Start(16, error)) << error;
  }

  // Starts Program (a relative name) with the working directory Dir.
  void StartIn(int Dir, const std::string& Program) {
    const int back = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(back, 0);
    ASSERT_EQ(fchdir(Dir), 0);
    std::string error;
    const bool started = P.Start(Program, {}, X.Name(), error);
    ASSERT_EQ(fchdir(back), 0);
    close(back);
    ASSERT_TRUE(started) << error;
  }

  // The box of this caption lies wholly on the screen, its OK button included.
  void ExpectBoxOnScreen(const std::string& Caption) {
    const Window box = FindWindowByTitle(X.Dpy(), Caption, 10000);
    ASSERT_NE(box, 0u) << "no box; windows: " << TopLevelTitles(X.Dpy())
                       << "; stderr: " << P.Stderr().substr(0, 300);
    SleepMs(200);
    const TGeometry g = ClientGeometry(X.Dpy(), box);
    EXPECT_GE(g.X, 0);
    EXPECT_GE(g.Y, 0);
    EXPECT_LE(g.X + g.Width, ScreenW) << "the box is " << g.Width << " pixels wide";
    EXPECT_LE(g.Y + g.Height, ScreenH) << "the box is " << g.Height << " pixels high";
    // The button's face is drawn in its bottom centre: lighter than the text, darker than the
    // box's face, and inside its border.
    const TShot shot = Screenshot(X.Dpy(), box, 0, 0, g.Width, g.Height);
    ASSERT_EQ(shot.Width, g.Width);
    WritePng(shot, std::string(E2E_ARTIFACTS) + "/deep_folder_box.png", X.Dpy());
    const uint32_t face = shot.At(2, 2);
    int border = 0;
    for (int y = g.Height - 50; y < g.Height; y++) border += shot.At(g.Width / 2, y) != face;
    EXPECT_GT(border, 5) << "no button at the box's bottom";
  }

  TXvfb X;
  TProcess P;  // declared after the server: ended first
};

TEST_F(DesktopE2E, MainWindowCarriesItsIconAndNamesAndIsNoTransient) {
  std::setlocale(LC_ALL, "C.UTF-8");  // for the compound text
  std::string error;
  ASSERT_TRUE(P.Start(DOTMORPH, {}, X.Name(), error)) << error;
  const Window w = FindWindowOfPid(X.Dpy(), P.Id(), 10000);
  ASSERT_NE(w, 0u) << "no window; stderr: " << P.Stderr();

  // Read before any window manager runs: openbox writes an icon of its own where there is none.
  const TIcon icon = WindowIcon(X.Dpy(), w), windows = WindowsIcon(ICON_FILE);
  std::vector<int> sizes;
  for (const auto& [size, pixels] : icon) sizes.push_back(size);
  EXPECT_EQ(sizes, (std::vector<int>{16, 24, 32, 48, 64}));
  ASSERT_EQ(windows.size(), 4u) << "the Windows icon's 16, 24, 32 and 48-pixel images";
  for (const auto& [size, pixels] : windows) {
    EXPECT_TRUE(icon.count(size) && icon.at(size) == pixels)
        << "the " << size << "-pixel image differs from the Windows icon's";
  }

  Window owner = 0;
  EXPECT_FALSE(XGetTransientForHint(X.Dpy(), w, &owner)) << "WM_TRANSIENT_FOR " << owner;
  for (const Atom name : {XA_WM_NAME, XA_WM_ICON_NAME}) {
    const auto [type, text] = TextProperty(X.Dpy(), w, name);
    EXPECT_EQ(type, "COMPOUND_TEXT") << "property " << name;
    EXPECT_EQ(text, "Vennaro 예제") << "property " << name;
  }
  EXPECT_EQ(Utf8Title(X.Dpy(), w), "Vennaro 예제");

  // Under openbox: a frame that moves and closes but neither resizes nor maximises (openbox
  // keeps its minimise button whatever the hints say), and our icon, not openbox's.
  if (access("/usr/bin/openbox", X_OK) != 0) GTEST_SKIP() << "openbox is not installed";
  TProcess wm;
  ASSERT_TRUE(wm.Start("/usr/bin/openbox", {"--sm-disable"}, X.Name(), error)) << error;
  std::vector<std::string> actions;
  const int64_t end = NowMs() + 10000;
  while (
      (actions = AtomNames(X.Dpy(), LongProperty(X.Dpy(), w, "_NET_WM_ALLOWED_ACTIONS"))).empty()) {
    ASSERT_LT(NowMs(), end) << "openbox did not manage the window; " << wm.Stderr();
    SleepMs(20);
  }
  const auto allowed = [&](const char* A) {
    return std::find(actions.begin(), actions.end(), A) != actions.end();
  };
  EXPECT_TRUE(allowed("_NET_WM_ACTION_MOVE"));
  EXPECT_TRUE(allowed("_NET_WM_ACTION_CLOSE"));
  for (const char* a :
       {"_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT"})
    EXPECT_FALSE(allowed(a)) << a;
  EXPECT_EQ(AtomNames(X.Dpy(), LongProperty(X.Dpy(), w, "_NET_WM_WINDOW_TYPE")),
            std::vector<std::string>{"_NET_WM_WINDOW_TYPE_NORMAL"});
  EXPECT_TRUE(WindowIcon(X.Dpy(), w) == icon) << "the window manager's icon replaced ours";
}

// --fps N keeps to N frames a second, the loop sleeping in between: the frames (counted in a
// recording of the pointer, one line a frame) come at N a second and the program uses a small
// part of a core, where uncapped it uses a whole one. Xvfb tells no refresh rate, so
// --fps display keeps to 60 and says so.
TEST_F(DesktopE2E, FpsKeepsTheFrameRateWithoutBusyWaiting) {
  struct Case {
    const char* Fps;
    int Rate;
    const char* Note;
  } cases[] = {
      {"60", 60, ""},
      {"250", 250, ""},
      {"display", 60,
       "dotmorph: the display's refresh rate can't be told here: 60 frames a second\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("--fps ") + c.Fps);
    char dir[] = "/tmp/dotmorph-e2e-fps-XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    const std::string record = std::string(dir) + "/frames.txt";
    std::string error;
    ASSERT_TRUE(P.Start(DOTMORPH, {"--fps", c.Fps, "--record", record}, X.Name(), error)) << error;
    const Window w = FindWindowOfPid(X.Dpy(), P.Id(), 10000);
    ASSERT_NE(w, 0u) << "no window; stderr: " << P.Stderr();
    int64_t end = NowMs() + 10000;
    while (Screenshot(X.Dpy(), w, 68, 58, 1, 1).Pixels != std::vector<uint32_t>{Lime565}) {
      ASSERT_LT(NowMs(), end) << "no frame; stderr: " << P.Stderr();
      SleepMs(5);
    }
    const int64_t start = NowMs();
    const double cpu = CpuSeconds(P.Id());
    SleepMs(2000);
    const double used = CpuSeconds(P.Id()) - cpu;
    const int64_t stop = NowMs();
    ASSERT_EQ(kill(P.Id(), SIGTERM), 0);
    const auto status = P.WaitExit(3000);
    ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << P.Stderr();
    std::ifstream in(record);
    int frames = 0;
    for (std::string line; std::getline(in, line);) frames += !line.empty() && line[0] != '#';
    const double rate = frames * 1000.0 / static_cast<double>(stop - start);
    std::printf("--fps %s: %.1f frames a second, %.2f CPU seconds a second\n", c.Fps, rate,
                used / 2);
    EXPECT_GT(rate, 0.85 * c.Rate);
    EXPECT_LT(rate, 1.15 * c.Rate);
    EXPECT_LT(used / 2, 0.5) << "CPU seconds a second";
    EXPECT_EQ(P.Stderr(), c.Note);
    std::filesystem::remove_all(dir);
    P.KillGroup();
  }
}

// Started from the program's own folder, or from its parent by a relative name, in folders
// whose names are near and beyond PATH_MAX (4096): the program finds itself and its pictures,
// and a box about them names the whole folder, captioned with the program's name, and fits.
TEST_F(DesktopE2E, DeepFolderFindsTheProgramAndItsPicturesAndItsBoxFits) {
  struct Case {
    const char* Name;
    size_t Length;
    bool Pictures;
    bool FromParent;
  };
  const Case cases[] = {
      {"a 4,000-character folder without pictures", 4000, false, false},
      {"a 5,000-character folder without pictures", 5000, false, false},
      {"a 5,000-character folder with pictures, started from its parent", 5000, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TDeepFolder deep;
    std::string error;
    ASSERT_TRUE(deep.Make(c.Length, c.Pictures, error)) << error;
    ASSERT_GT(deep.Folder().size(), c.Length - 201);
    int dir = deep.FolderFd();
    std::string program = "./dotmorph";
    if (c.FromParent) {
      dir = openat(deep.FolderFd(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      program = deep.Folder().substr(deep.Folder().rfind('/') + 1) + "/dotmorph";
    }
    ASSERT_NO_FATAL_FAILURE(StartIn(dir, program));
    if (c.FromParent) close(dir);
    const Window main = FindWindowOfPid(X.Dpy(), P.Id(), 10000);
    ASSERT_NE(main, 0u) << "no window; stderr: " << P.Stderr().substr(0, 300);
    EXPECT_EQ(Utf8Title(X.Dpy(), main), "Vennaro 예제");
    if (c.Pictures) {
      const int64_t end = NowMs() + 10000;
      while (Screenshot(X.Dpy(), main, 68, 58, 1, 1).Pixels != std::vector<uint32_t>{Lime565}) {
        ASSERT_LT(NowMs(), end) << "no frame; stderr: " << P.Stderr().substr(0, 300);
        SleepMs(10);
      }
      EXPECT_EQ(OwnLines(P.Stderr()), "") << "a box came up";
    } else {
      ASSERT_NO_FATAL_FAILURE(ExpectBoxOnScreen("dotmorph"));
      EXPECT_EQ(OwnLines(P.Stderr()),
                "dotmorph: Cannot open file " + deep.Folder() + "/Img/0.bmp.\n");
    }
    P.KillGroup();
  }
}

}  // namespace
