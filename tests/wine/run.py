#!/usr/bin/env python3
"""The Windows build's tests under Wine, on a private 16-bit Xvfb with twm as window manager.

  tests/wine/run.py BUILD_DIR [--unit-only | --e2e-only] [--replay=PATH]

First the unit tests (CTest in BUILD_DIR, each test program run by Wine), then the zip and
the installer (installed with /S, the installed program started, uninstalled with /S, nothing
left), then dotmorph.exe end to end: its caption, its client area, picture 1 assembled pixel-exact inside lime
outlines when XTest moves the pointer into frame 1, the frame-rate counter, the error box of
a missing picture (dismissed with Return, after which the demo runs on) and the window
manager's close, which must end the program with status 0 within 2 s; and --play, alone and
with --img, ending on the frame that the Linux replay tool (--replay, build/dotmorph-replay by
default) gives for the same script and pictures.

The Wine prefix lives in BUILD_DIR/wineprefix; it is made on first use. Every Wine process of
a prefix must see the same display, so one X server serves the whole run, and the prefix's
Wine server is started (persistent) before CTest starts any test.
"""
import ctypes
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xwd  # noqa: E402

CAPTION = "Vennaro 예제"
CLIENT_W, CLIENT_H = 640, 480
OUTER_LEFT, OUTER_TOP = 192, 107
FRAMES = [(70, 60), (260, 180), (450, 300)]  # top-left of each 120 x 120 picture frame
LIME, SILVER = 0x07E0, 0xC618

FAILURES = []
T0 = time.time()


def check(ok, what):
    print(("  ok    " if ok else "  FAIL  ") + what + (f" [{time.time() - T0:.1f}]" if os.environ.get("DM_TIMES") else ""), flush=True)
    if not ok:
        FAILURES.append(what)
    return ok


class Session:
    """Xvfb, twm and the Wine environment of one run."""

    def __init__(self, build, depth=16, size="1024x768"):
        self.build = os.path.abspath(build)
        self.depth = depth
        self.size = size
        self.procs = []
        self.tmp = tempfile.mkdtemp(prefix="dm-wine-")
        self.env = dict(os.environ)
        self.env.update(WINEPREFIX=os.path.join(self.build, "wineprefix"), WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=", WINEARCH="win64", LANG="C.UTF-8")

    def start(self):
        r, w = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", f"{self.size}x{self.depth}",
                                 "-noreset", "-nolisten", "tcp"], pass_fds=(w,),
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        self.procs.append(xvfb)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(r, 16)
            if not chunk:
                raise RuntimeError("Xvfb did not start")
            number += chunk
        os.close(r)
        self.env["DISPLAY"] = ":" + number.decode().strip()
        rc = os.path.join(self.tmp, "twmrc")
        with open(rc, "w") as f:
            f.write('UsePPosition "on"\nRandomPlacement\nNoTitleFocus\n')
        # twm's fonts are core X fonts in the C locale's font sets.
        twm_env = dict(self.env, LANG="C", LC_ALL="C")
        self.procs.append(subprocess.Popen(["twm", "-f", rc], env=twm_env,
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        self.prefix()
        # A persistent server, and the prefix's helper processes started here, outside CTest,
        # so that no test's output pipe is held open by them.
        subprocess.run(["wineserver", "-p"], env=self.env, check=True)
        self.wine(["cmd", "/c", "exit"])

    def wine(self, args, **kw):
        return subprocess.run(["wine"] + args, env=self.env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kw)

    def prefix(self):
        prefix = self.env["WINEPREFIX"]
        fonts = os.path.join(prefix, "drive_c", "windows", "Fonts")
        if os.path.exists(os.path.join(prefix, ".dm-ready")):
            return
        start = time.time()
        subprocess.run(["wineboot", "-i"], env=self.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=True)
        subprocess.run(["wineserver", "-w"], env=self.env, check=True)
        # Debian keeps Wine's own fonts ("MS Sans Serif") where Wine does not look.
        os.makedirs(fonts, exist_ok=True)
        for src in ("/usr/share/wine/fonts", "/usr/share/fonts/truetype/nanum"):
            for name in os.listdir(src):
                if name.endswith((".ttf", ".fon")) and (src.endswith("fonts") or name == "NanumGothic.ttf"):
                    shutil.copy(os.path.join(src, name), fonts)
        # Hangul in the boxes' Tahoma comes from NanumGothic.
        self.wine(["reg", "add", r"HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink",
                   "/v", "Tahoma", "/t", "REG_MULTI_SZ", "/d", "NanumGothic.ttf,NanumGothic", "/f"],
                  check=True)
        subprocess.run(["wineserver", "-w"], env=self.env, check=True)
        open(os.path.join(prefix, ".dm-ready"), "w").close()
        print(f"Wine prefix made in {time.time() - start:.1f} s", flush=True)

    def stop(self):
        subprocess.run(["wineserver", "-k"], env=self.env, stderr=subprocess.DEVNULL)
        for p in reversed(self.procs):
            p.terminate()
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()
        shutil.rmtree(self.tmp, ignore_errors=True)

    def x(self, *args):
        return subprocess.run(list(args), env=self.env, capture_output=True, text=True).stdout


# X helpers ---------------------------------------------------------------------------

def find_window(s, name, timeout=15.0):
    deadline = time.time() + timeout
    while time.time() < deadline:
        out = s.x("xdotool", "search", "--onlyvisible", "--name", "^" + name + "$").split()
        if out:
            return int(out[0])
        time.sleep(0.1)
    return None


def title(s, w):
    out = s.x("xprop", "-id", str(w), "-notype", "_NET_WM_NAME")
    if "=" not in out:
        return None
    return out.split("=", 1)[1].strip().strip('"')


def geometry(s, w):
    info = {}
    for line in s.x("xwininfo", "-id", str(w)).splitlines():
        if ":" in line:
            k, v = line.split(":", 1)
            info[k.strip()] = v.strip()
    return (int(info["Absolute upper-left X"]), int(info["Absolute upper-left Y"]),
            int(info["Width"]), int(info["Height"]))


def screenshot(s, w):
    data = subprocess.run(["xwd", "-silent", "-id", str(w)], env=s.env, capture_output=True).stdout
    return xwd.parse(data) if data else None


def move_pointer(s, x, y):
    """Through XTest, as a real device would; --sync waits for the move (none to the same place)."""
    s.x("xdotool", "mousemove", "--sync", str(x), str(y))


def send_delete_window(s, w):
    """WM_DELETE_WINDOW, as the window manager sends it for the close box."""
    x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                    ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                    ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 16)]

    d = x11.XOpenDisplay(s.env["DISPLAY"].encode())
    ev = ClientMessage()
    ev.type = 33  # ClientMessage
    ev.window = w
    ev.message_type = x11.XInternAtom(d, b"WM_PROTOCOLS", 0)
    ev.format = 32
    ev.data[0] = x11.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
    ev.data[1] = 0  # CurrentTime
    x11.XSendEvent(d, w, 0, 0, ctypes.byref(ev))
    x11.XFlush(d)
    x11.XCloseDisplay(d)


def cursor_visible(s):
    """Whether the pointer's image on the screen has any opaque pixel (XFixes)."""
    x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
    xfixes = ctypes.cdll.LoadLibrary("libXfixes.so.3")

    class CursorImage(ctypes.Structure):
        _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short), ("width", ctypes.c_ushort),
                    ("height", ctypes.c_ushort), ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
                    ("cursor_serial", ctypes.c_ulong), ("pixels", ctypes.POINTER(ctypes.c_ulong)),
                    ("atom", ctypes.c_ulong), ("name", ctypes.c_char_p)]
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x11.XFree.argtypes = [ctypes.c_void_p]
    xfixes.XFixesGetCursorImage.restype = ctypes.POINTER(CursorImage)
    xfixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
    d = x11.XOpenDisplay(s.env["DISPLAY"].encode())
    image = xfixes.XFixesGetCursorImage(d)
    visible = None
    if image:
        c = image.contents
        visible = any(c.pixels[i] >> 24 for i in range(c.width * c.height))
        x11.XFree(image)
    x11.XCloseDisplay(d)
    return visible


def unchanged_for(s, w, seconds):
    """Whether the window shows the same pixels for this long (checked every 0.1 s)."""
    first = screenshot(s, w)
    deadline = time.time() + seconds
    while time.time() < deadline:
        time.sleep(0.1)
        shot = screenshot(s, w)
        if not first or not shot or shot.Pixels != first.Pixels:
            return False
    return True


def wait_cursor(s, visible, timeout=3.0):
    deadline = time.time() + timeout
    while time.time() < deadline:
        if cursor_visible(s) == visible:
            return True
        time.sleep(0.1)
    return False


# What the screen must show -------------------------------------------------------------

def picture565(path):
    """The top-left 120 x 120 pixels of a 24-bit BMP as 5-6-5 values, [y][x]; black outside."""
    data = open(path, "rb").read()
    offset, = struct.unpack_from("<I", data, 10)
    width, height, _, bpp = struct.unpack_from("<iiHH", data, 18)
    assert bpp == 24, "our pictures are 24-bit"
    top_down = height < 0
    height = abs(height)
    stride = (width * 3 + 3) & ~3
    out = [[0] * 120 for _ in range(120)]
    for y in range(min(120, height)):
        row = offset + (y if top_down else height - 1 - y) * stride
        for x in range(min(120, width)):
            b, g, r = data[row + 3 * x:row + 3 * x + 3]
            out[y][x] = (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3)
    return out


def outline_points(frame):
    left, top = frame
    l, t, r, b = left - 2, top - 2, left + 121, top + 121
    for x in range(l, r + 1):
        yield x, t
        yield x, b
    for y in range(t, b + 1):
        yield l, y
        yield r, y


def picture_mismatches(shot, expected, frame):
    left, top = frame
    return sum(1 for y in range(120) for x in range(120)
               if shot.at(left + x, top + y) != expected[y][x])


def counter_digits(shot):
    """The silver column runs of the counter, "F/S : N", right of the colon (one column wide):
    the digits of N, which has no leading zeros."""
    cols = [any(shot.at(x, y) == SILVER for y in range(5, 30)) for x in range(0, 120)]
    groups, inside = [], False
    for x, c in enumerate(cols):
        if c and not inside:
            groups.append([x, x])
        if c:
            groups[-1][1] = x
        inside = c
    colons = [i for i, (a, b) in enumerate(groups) if a == b]
    return groups[colons[0] + 1:] if colons else []


class Program:
    def __init__(self, s, exe, args=()):
        self.s = s
        self.err = open(os.path.join(s.tmp, "stderr-%d.txt" % time.time_ns()), "w+")
        self.out = open(os.path.join(s.tmp, "stdout-%d.txt" % time.time_ns()), "w+")
        # Started from another directory: the program finds Img\ beside itself, not here.
        self.p = subprocess.Popen(["wine", exe] + list(args), env=s.env, cwd=s.tmp,
                                  stdin=subprocess.DEVNULL, stdout=self.out, stderr=self.err,
                                  start_new_session=True)

    def stderr(self):
        self.err.seek(0)
        return self.err.read()

    def stdout(self):
        self.out.seek(0)
        return self.out.read()

    def status(self, timeout=5):
        """The exit status once the program has ended, or None after timeout seconds."""
        try:
            return self.p.wait(timeout)
        except subprocess.TimeoutExpired:
            return None

    def kill(self):
        if self.p.poll() is None:
            os.killpg(self.p.pid, signal.SIGKILL)
            self.p.wait()


def stage(s, name, pictures):
    """dotmorph.exe with the given pictures in Img beside it, in a folder with a Korean name."""
    folder = os.path.join(s.tmp, "예제 " + name)
    os.makedirs(os.path.join(folder, "Img"))
    shutil.copy(os.path.join(s.build, "dotmorph.exe"), folder)
    for n in pictures:
        shutil.copy(os.path.join(s.build, "Img", f"{n}.bmp"), os.path.join(folder, "Img"))
    return folder


def windows_name(unix_path):
    return "Z:" + unix_path.replace("/", "\\")


def executable(s):
    """What Explorer and the loader see in dotmorph.exe: resources, subsystem, imports; and its
    --version."""
    print("dotmorph.exe: resources and imports", flush=True)
    exe = os.path.join(s.build, "dotmorph.exe")
    rc = subprocess.run(["x86_64-w64-mingw32-windres", "-i", exe, "-O", "rc"],
                        capture_output=True, text=True).stdout
    check(rc.count("/* RT_ICON */") >= 4 and "/* RT_GROUP_ICON */" in rc,
          f"our icon, in {rc.count('/* RT_ICON */')} sizes")
    check('VALUE "ProductName", "dotmorph"' in rc and "FILEVERSION" in rc, "version information")
    check("/* RT_MANIFEST */" in rc, "a manifest")
    check(">true</longPathAware>" in rc, "the manifest declares longPathAware")
    dump = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", exe], capture_output=True,
                          text=True).stdout
    dlls = sorted({ln.split(":", 1)[1].strip().lower() for ln in dump.splitlines()
                   if "DLL Name:" in ln})
    # ole32.dll brings the Windows Imaging Component's decoders (COM) for pictures of one's own;
    # advapi32.dll the registry, where the screen saver finds the program's folder.
    system = {"kernel32.dll", "user32.dll", "gdi32.dll", "winmm.dll", "msvcrt.dll", "shell32.dll",
              "ole32.dll", "advapi32.dll"}
    check(bool(dlls) and set(dlls) <= system, f"only Windows' own DLLs: {', '.join(dlls)}")
    check("(Windows GUI)" in dump, "a GUI program: no console window")
    version = open(os.path.join(s.build, "version.txt")).read().strip()
    r = subprocess.run(["wine", exe, "--version"], env=s.env, stdin=subprocess.DEVNULL,
                       capture_output=True, text=True, timeout=30)
    check(r.returncode == 0 and r.stdout == f"dotmorph {version}\n" and r.stderr == "",
          f"--version prints \"dotmorph {version}\" on standard output, status {r.returncode}")


def package(s):
    """The zip a Windows user unpacks: one folder dotmorph\\ with the stripped program, its
    pictures and the read-me; unpacked into a folder past MAX_PATH, the program starts from there
    and finds its pictures (Wine takes such names whatever the manifest says; Windows takes them
    with longPathAware and its LongPathsEnabled setting)."""
    print("dotmorph-windows.zip: layout, size, unpacked past MAX_PATH", flush=True)
    zip_file = os.path.join(s.build, "dotmorph-windows.zip")
    if not check(os.path.exists(zip_file), "the zip is there (made by ./windows.sh)"):
        return
    with zipfile.ZipFile(zip_file) as z:
        names = sorted(n.rstrip("/") for n in z.namelist())
        want = ["dotmorph", "dotmorph/Img", "dotmorph/Img/0.bmp", "dotmorph/Img/1.bmp",
                "dotmorph/Img/2.bmp", "dotmorph/README.txt", "dotmorph/dotmorph.exe",
                "dotmorph/dotmorph.scr"]
        check(set(names) - {"dotmorph", "dotmorph/Img"} == set(want) - {"dotmorph", "dotmorph/Img"},
              f"one folder dotmorph with the program, Img and README.txt: {names}")
        size = z.getinfo("dotmorph/dotmorph.exe").file_size if "dotmorph/dotmorph.exe" in names else 0
        # Stripped it is about 510 KB with the picture decoders, the console and the screen modes;
        # with its symbols about 1.2 MB.
        check(0 < size < 800_000, f"the program is stripped: {size:,} bytes")
        folder = os.path.join(s.tmp, "예제 long")
        while len(folder) < 300:
            folder = os.path.join(folder, "d" * 60)
        os.makedirs(folder)
        z.extractall(folder)
    exe = os.path.join(folder, "dotmorph", "dotmorph.exe")
    sections = subprocess.run(["x86_64-w64-mingw32-objdump", "-h", exe], capture_output=True,
                              text=True).stdout
    check(".debug_" not in sections, "no debugging sections")
    prog = Program(s, exe)
    try:
        w = find_window(s, CAPTION)
        check(w is not None, f"started from a {len(windows_name(exe))}-character name, its window appears")
        time.sleep(1)
        check(prog.stderr() == "" and find_window(s, "dotmorph", timeout=0.2) is None,
              f"its pictures are found: no box ({prog.stderr().strip()[:200]})")
        if w:
            send_delete_window(s, w)
        status = prog.status()
        check(status == 0, f"closed, it ends with status {status}")
    finally:
        prog.kill()


SETUP_KEY = r"HKLM\Software\dotmorph"  # the program's folder, for the screen saver
UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\dotmorph"
SHORTCUT_ARGS = "--scale auto --fps display"


def reg_values(s, key):
    """The values of a registry key as {name: text}, or None when there is no such key."""
    r = subprocess.run(["wine", "reg", "query", key], env=s.env, stdin=subprocess.DEVNULL,
                       capture_output=True, text=True, errors="replace")
    if r.returncode != 0:
        return None
    values = {}
    for line in r.stdout.splitlines():
        parts = line.strip().split(None, 2)
        if len(parts) == 3 and parts[1].startswith("REG_"):
            values[parts[0]] = parts[2]
    return values


def installed_files(s):
    """What the installer puts on the disk, as paths in the prefix: the program's folder, the
    screen saver and the Start menu shortcut."""
    drive = os.path.join(s.env["WINEPREFIX"], "drive_c")
    return (os.path.join(drive, "Program Files", "dotmorph"),
            os.path.join(drive, "windows", "system32", "dotmorph.scr"),
            os.path.join(drive, "ProgramData", "Microsoft", "Windows", "Start Menu", "Programs",
                         "dotmorph.lnk"))


def installer(s):
    """The setup program: its version information; /S installs for the machine (the program,
    its pictures and the read-me in Program Files\\dotmorph, the shortcut, the screen saver when
    the build has one, the registry's InstallDir and Uninstall entries); the installed program
    starts with the shortcut's arguments and finds its pictures, and the installed screen saver
    finds them through the registry; /S uninstalls and leaves nothing of it, but a file of the
    user's own in its folder is kept."""
    print("dotmorph-VERSION-setup.exe: /S install, the installed program, /S uninstall", flush=True)
    version = open(os.path.join(s.build, "version.txt")).read().strip()
    setup = os.path.join(s.build, f"dotmorph-{version}-setup.exe")
    if not check(os.path.exists(setup), f"the installer is there (made by ./windows.sh test)"):
        return
    rc = subprocess.run(["x86_64-w64-mingw32-windres", "-i", setup, "-O", "rc"],
                        capture_output=True, text=True, errors="replace").stdout
    check(f'VALUE "ProductVersion", "{version}"' in rc and 'VALUE "ProductName", "dotmorph"' in rc,
          f"the installer's version information names dotmorph {version}")
    exe_rc = subprocess.run(["x86_64-w64-mingw32-windres", "-i", os.path.join(s.build, "dotmorph.exe"),
                             "-O", "rc"], capture_output=True, text=True).stdout
    numbers = ", ".join((version.split(".") + ["0"] * 4)[:4])
    check(f"FILEVERSION {numbers}" in exe_rc and f'VALUE "ProductVersion", "{version}"' in exe_rc,
          f"the program's version information is {version}")
    pe = subprocess.run(["x86_64-w64-mingw32-objdump", "-f", setup], capture_output=True,
                        text=True).stdout
    check("pei-x86-64" in pe, "a 64-bit installer")

    folder, saver, shortcut = installed_files(s)
    has_saver = os.path.exists(os.path.join(s.build, "package", "dotmorph", "dotmorph.scr")) or \
        os.path.exists(os.path.join(s.build, "dotmorph.scr"))
    # What an earlier run that failed half-way may have left.
    for path in (folder, saver, shortcut):
        if os.path.isdir(path):
            shutil.rmtree(path)
        elif os.path.exists(path):
            os.remove(path)
    for key in (SETUP_KEY, UNINSTALL_KEY):
        s.wine(["reg", "delete", key, "/f"])

    t = time.time()
    status = s.wine([windows_name(setup), "/S"], timeout=120).returncode
    check(status == 0, f"/S installs, status {status} ({time.time() - t:.1f} s)")
    pack = os.path.join(s.build, "package", "dotmorph")
    want = sorted(os.path.relpath(os.path.join(d, f), pack) for d, _, fs in os.walk(pack)
                  for f in fs if f != "dotmorph.scr") + ["uninstall.exe"]
    got = sorted(os.path.relpath(os.path.join(d, f), folder) for d, _, fs in os.walk(folder)
                 for f in fs)
    check(got == sorted(want), f"Program Files\\dotmorph holds the program, Img and the read-me: {got}")
    check(all(open(os.path.join(pack, f), "rb").read() == open(os.path.join(folder, f), "rb").read()
              for f in want if f != "uninstall.exe" and os.path.exists(os.path.join(folder, f))),
          "each file as the zip has it")
    if has_saver:
        check(os.path.exists(saver), "the screen saver dotmorph.scr in the system folder")
    lnk = open(shortcut, "rb").read() if os.path.exists(shortcut) else b""
    check(SHORTCUT_ARGS.encode("utf-16-le") in lnk and "dotmorph.exe".encode("utf-16-le") in lnk,
          f"a Start menu shortcut to dotmorph.exe {SHORTCUT_ARGS}")
    app = reg_values(s, SETUP_KEY) or {}
    check(app.get("InstallDir") == r"C:\Program Files\dotmorph",
          f"{SETUP_KEY} InstallDir is the program's folder: {app.get('InstallDir')}")
    entry = reg_values(s, UNINSTALL_KEY) or {}
    size = int(entry.get("EstimatedSize", "0"), 0)
    check(entry.get("DisplayName") == "dotmorph" and entry.get("DisplayVersion") == version
          and entry.get("Publisher") == "The dotmorph developers" and size > 100
          and "uninstall.exe" in entry.get("UninstallString", ""),
          f"the Uninstall entry: name, version, publisher, {size} KiB, the uninstaller")

    prog = Program(s, os.path.join(folder, "dotmorph.exe"), SHORTCUT_ARGS.split())
    try:
        w = find_window(s, CAPTION)
        check(w is not None, f"the installed program's window appears, started as the shortcut starts it")
        time.sleep(1)
        # (--fps display says on standard error that Wine tells no refresh rate.)
        check("Cannot open" not in prog.stderr() and find_window(s, "dotmorph", timeout=0.2) is None,
              f"it finds its pictures: no box ({prog.stderr().strip()[:200]})")
        if w:
            send_delete_window(s, w)
        status = prog.status()
        check(status == 0, f"closed, it ends with status {status}")
    finally:
        prog.kill()

    if has_saver and os.path.exists(saver):
        # In the system folder there is no Img\ beside it: the saver finds the pictures through
        # the folder the installer recorded.
        expected = picture565(os.path.join(folder, "Img", "0.bmp"))
        move_pointer(s, 500, 700)
        prog = Program(s, saver, ["/s"])
        try:
            w = find_window(s, CAPTION)
            box = find_window(s, "dotmorph", timeout=1.0)
            bad = None
            if w and not box:
                wait_geometry(s, w, (1024, 768))
                deadline = time.time() + 15
                while time.time() < deadline:
                    shot = screenshot(s, w)
                    bad = scaled_mismatches(shot, expected, FRAMES[0], 1, 192, 144) if shot else None
                    if bad == 0:
                        break
                    time.sleep(0.2)
            check(bad == 0 and not box,
                  f"the installed screen saver /s tours with the installed pictures ({bad} pixels differ"
                  f"{', a box: ' + prog.stderr().strip()[:200] if box else ''})")
            move_pointer(s, 520, 700)
            status = prog.status()
            check(status == 0, f"and a pointer move ends it with status {status}")
        finally:
            prog.kill()

    mine = os.path.join(folder, "Img", "mine.bmp")
    shutil.copy(os.path.join(pack, "Img", "0.bmp"), mine)
    t = time.time()
    # The uninstaller runs on from a copy of itself in the temporary folder: wait for its work.
    s.wine([windows_name(os.path.join(folder, "uninstall.exe")), "/S"], timeout=60)
    deadline = time.time() + 30
    while time.time() < deadline and (os.path.exists(shortcut) or
                                      os.path.exists(os.path.join(folder, "uninstall.exe"))):
        time.sleep(0.2)
    time.sleep(0.5)
    left = sorted(os.path.relpath(os.path.join(d, f), folder) for d, _, fs in os.walk(folder)
                  for f in fs) if os.path.exists(folder) else []
    check(left == [os.path.join("Img", "mine.bmp")],
          f"/S uninstalls ({time.time() - t:.1f} s): of the folder only the user's own file is left: {left}")
    check(not os.path.exists(saver) and not os.path.exists(shortcut),
          "the screen saver and the shortcut are gone")
    check(reg_values(s, SETUP_KEY) is None and reg_values(s, UNINSTALL_KEY) is None,
          "both registry keys are gone")
    shutil.rmtree(folder, ignore_errors=True)


def cpu_seconds(pid):
    """The user and system CPU time of a process so far."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def e2e_fps(s):
    """--fps 60: frames at 60 a second (counted in a recording of the pointer, one line a
    frame), the program sleeping in between."""
    print("dotmorph.exe --fps 60: the frame rate and the CPU it takes", flush=True)
    folder = stage(s, "fps", [0, 1, 2])
    record = os.path.join(s.tmp, "fps-frames.txt")
    prog = Program(s, os.path.join(folder, "dotmorph.exe"), ["--fps", "60", "--record", windows_name(record)])
    try:
        w = find_window(s, CAPTION)
        if not check(w is not None, f'a window titled "{CAPTION}" appears'):
            return
        time.sleep(0.5)
        lines = lambda: sum(1 for ln in open(record) if ln.strip() and not ln.startswith("#"))
        start, cpu = time.time(), cpu_seconds(prog.p.pid)
        time.sleep(2)
        used, took = cpu_seconds(prog.p.pid) - cpu, time.time() - start
        send_delete_window(s, w)
        status = prog.status()
        check(status == 0, f"closed, it ends with status {status}")
        # The recording is written as it goes; the whole run's frames over the whole run.
        frames = lines()
        rate = frames / (took + 0.5)
        check(40 <= rate <= 75, f"about 60 frames a second: {frames} frames in {took + 0.5:.1f} s")
        check(used / took < 0.5, f"{used / took:.2f} CPU seconds a second")
    finally:
        prog.kill()


def window_icon_has_lime(s, w):
    """Wine gives the window our class icon as _NET_WM_ICON; its frame is lime."""
    out = s.x("xprop", "-id", str(w), "-notype", "32c", "_NET_WM_ICON")
    if "=" not in out:
        return False
    values = [int(v) for v in out.split("=", 1)[1].replace(",", " ").split()]
    lime = sum(1 for v in values if (v >> 24) > 0x80 and (v >> 8 & 0xFF) >= 0xC0
               and (v >> 16 & 0xFF) <= 0x50 and (v & 0xFF) <= 0x50)
    return lime >= 10


def e2e_demo(s, shot_file):
    print("dotmorph.exe: window, picture 1, counter, close", flush=True)
    folder = stage(s, "demo", [0, 1, 2])
    prog = Program(s, os.path.join(folder, "dotmorph.exe"))
    try:
        w = find_window(s, CAPTION)
        if not check(w is not None, f'a window titled "{CAPTION}" appears'):
            return
        check(title(s, w) == CAPTION, f'its caption is "{CAPTION}" (UTF-8 _NET_WM_NAME)')
        check(window_icon_has_lime(s, w), "its icon is ours (_NET_WM_ICON, with the lime frame)")
        x, y, width, height = geometry(s, w)
        # Wine's frame of WS_CAPTION | WS_SYSMENU: a 3-pixel fixed border and a 19-pixel
        # caption, so the client area of the window at (192, 107) starts at (195, 129).
        check((width, height) == (CLIENT_W, CLIENT_H), f"client area {width} x {height} is 640 x 480")
        check((x, y) == (OUTER_LEFT + 3, OUTER_TOP + 22),
              f"client area at ({x}, {y}): the outer corner at (192, 107)")
        expected = picture565(os.path.join(folder, "Img", "1.bmp"))
        move_pointer(s, x + 320, y + 240)  # the middle of frame 1
        deadline, shot, bad = time.time() + 15, None, None
        while time.time() < deadline:
            shot = screenshot(s, w)
            bad = picture_mismatches(shot, expected, FRAMES[1]) if shot else None
            if bad == 0:
                break
            time.sleep(0.2)
        check(bad == 0, f"picture 1 assembled pixel-exact in frame 1 ({bad} pixels differ)")
        if shot:
            check(shot.BitsPerPixel == 16 and shot.Masks == (0xF800, 0x07E0, 0x001F),
                  "the window is 16-bit 5-6-5")
            off = [p for f in FRAMES for p in outline_points(f) if shot.at(*p) != LIME]
            check(not off, f"all three frames outlined in lime ({len(off)} pixels are not)")
            left, top = FRAMES[1]
            gap = [(left + i, top - 1) for i in range(-1, 121)] + [(left - 1, top + i) for i in range(120)]
            check(all(shot.at(*p) == 0 for p in gap), "a black gap between picture and outline")
        # The first measuring window closes a second after the timer starts.
        deadline, digits = time.time() + 5, []
        while time.time() < deadline:
            shot = screenshot(s, w)
            digits = counter_digits(shot) if shot else []
            if len(digits) >= 2:
                break
            time.sleep(0.2)
        # Two digits or more: a rate of 10 or more.
        if check(len(digits) >= 2, f"the counter shows F/S : N with N > 0 ({len(digits)} digits)"):
            xwd.write_png(shot, shot_file)
        elif shot:
            for yy in range(5, 30):
                print("    " + "".join("#" if shot.at(xx, yy) == SILVER else "." for xx in range(0, 100)))
        move_pointer(s, x + 600, y + 440)
        check(wait_cursor(s, False), "the pointer is hidden over the client area")
        move_pointer(s, 1000, 740)
        check(wait_cursor(s, True), "and shown again outside the window")
        # Focus follows the pointer under twm: outside the window the program is inactive and
        # no frame runs (not even the counter changes); back over it, frames run again.
        time.sleep(0.3)
        check(unchanged_for(s, w, 1.3), "inactive, it runs no frames")
        move_pointer(s, x + 600, y + 440)
        check(not unchanged_for(s, w, 1.3), "active again, its frames run again")
        send_delete_window(s, w)
        start = time.time()
        status = prog.status()
        took = time.time() - start
        check(status == 0 and took <= 2.0,
              f"the window manager's close ends it with status {status} in {took:.2f} s")
    finally:
        prog.kill()


def e2e_missing_picture(s, box_file):
    print("dotmorph.exe without Img\\1.bmp: the error box, then the demo runs on", flush=True)
    folder = stage(s, "missing", [0, 2])
    prog = Program(s, os.path.join(folder, "dotmorph.exe"))
    try:
        box = find_window(s, "dotmorph")
        if not check(box is not None, 'the error box "dotmorph" appears'):
            return
        text = "Cannot open file " + windows_name(os.path.join(folder, "Img", "1.bmp")) + "."
        time.sleep(0.5)
        line = "dotmorph: " + text
        got = [ln for ln in prog.stderr().splitlines() if ln.startswith("dotmorph: ")]
        check(got == [line], f'its text is "{text}" (its line on standard error: {got})')
        bx, by, bw, bh = geometry(s, box)
        check(bw > 100 and bh > 50, f"the box is {bw} x {bh}")
        shot = screenshot(s, box)
        if shot:
            xwd.write_png(shot, box_file)
            # The stop icon: Wine draws it as a red disc left of the text.
            red = sum(1 for yy in range(shot.Height) for xx in range(min(60, shot.Width))
                      if (lambda r, g, b: r >= 0xB0 and g <= 0x60 and b <= 0x60)(*shot.rgb(xx, yy)))
            check(red >= 50, f"it has the stop icon ({red} red pixels left of the text)")
        main = find_window(s, CAPTION)
        x, y, _, _ = geometry(s, main)
        move_pointer(s, bx + bw // 2, by + bh // 2)
        s.x("xdotool", "windowfocus", "--sync", str(box))
        s.x("xdotool", "key", "Return")
        deadline = time.time() + 5
        while time.time() < deadline and find_window(s, "dotmorph", timeout=0.2):
            time.sleep(0.1)
        check(find_window(s, "dotmorph", timeout=0.2) is None, "Return dismisses it")
        move_pointer(s, x + 600, y + 440)  # over the window, outside the frames
        time.sleep(0.3)
        # Frames run: the dots move, or the counter changes (without pictures dots may be black).
        a = screenshot(s, main)
        deadline, b = time.time() + 3, None
        while time.time() < deadline:
            time.sleep(0.2)
            b = screenshot(s, main)
            if a and b and a.Pixels != b.Pixels:
                break
        moving = a and b and a.Pixels != b.Pixels
        outlined = b and all(b.at(*p) == LIME for f in FRAMES for p in outline_points(f)
                             if not (p[0] < 120 and p[1] < 30))
        check(bool(moving and outlined), "the demo runs on: frames outlined, dots moving")
        check(prog.p.poll() is None, "the program is still running")
        send_delete_window(s, main)
        status = prog.status()
        check(status == 0, f"closed, it ends with status {status}")
    finally:
        prog.kill()


def e2e_help_box(s, box_file):
    """Started with start, the program has neither standard handles nor a console: --help
    shows in a box, laid out for its proportional typeface, each option a paragraph."""
    print("dotmorph.exe --help started with start: the usage in a box", flush=True)
    p = subprocess.Popen(["wine", "start", "/unix", os.path.join(s.build, "dotmorph.exe"),
                          "--help"], env=s.env, cwd=s.tmp, stdin=subprocess.DEVNULL,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                         start_new_session=True)
    try:
        box = find_window(s, "dotmorph")
        if not check(box is not None, 'the box "dotmorph" appears'):
            return
        time.sleep(0.5)
        _, _, bw, bh = geometry(s, box)
        # Column-aligned, the usage's rows would each wrap to a ragged pair of lines; as
        # paragraphs the box is tall and narrow, well over the 13 lines of the usage.
        check(bw > 200 and bh > 13 * 16, f"the box is {bw} x {bh}")
        shot = screenshot(s, box)
        if shot:
            xwd.write_png(shot, box_file)
        s.x("xdotool", "windowfocus", "--sync", str(box))
        s.x("xdotool", "key", "Return")
        deadline = time.time() + 5
        while time.time() < deadline and find_window(s, "dotmorph", timeout=0.2):
            time.sleep(0.1)
        check(find_window(s, "dotmorph", timeout=0.2) is None, "Return dismisses it")
    finally:
        try:
            os.killpg(p.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        p.wait()


def read_bmp16(path):
    """The replay tool's 16-bit bitmap as raw values, [y][x] top row first; None if none."""
    try:
        data = open(path, "rb").read()
    except OSError:
        return None
    offset, = struct.unpack_from("<I", data, 10)
    width, height, _, bpp = struct.unpack_from("<iiHH", data, 18)
    if bpp != 16 or (width, height) != (CLIENT_W, CLIENT_H):
        return None
    stride = (width * 2 + 3) & ~3
    return [list(struct.unpack_from(f"<{width}H", data, offset + (height - 1 - y) * stride))
            for y in range(height)]


def replayed(s, script, extra=()):
    """What the Linux replay tool ends on for a script: its frame count and last frame."""
    bmp = os.path.join(s.tmp, "replay-%d.bmp" % time.time_ns())
    with open(script, "rb") as f:
        r = subprocess.run([s.replay] + list(extra) + ["--bmp", bmp], stdin=f,
                           capture_output=True, text=True)
    frames = int(r.stdout.split("=")[1]) if r.returncode == 0 and r.stdout.startswith("frames=") else None
    return frames, read_bmp16(bmp)


def widened(v):
    """A 5-6-5 pixel as a 24-bit desktop shows it: each field's top bits repeated below it."""
    r, g, b = v >> 11, (v >> 5) & 63, v & 31
    return (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2)


def differ_outside_counter(shot, want):
    """The pixels where the window and a replayed frame differ, the counter's box left out;
    on a deeper desktop against the frame's pixels widened."""
    same = (lambda got, v: got == v) if shot.Masks[0] == 0xF800 else \
        (lambda got, v: got & 0xFFFFFF == widened(v))
    return sum(1 for y in range(CLIENT_H) for x in range(CLIENT_W)
               if not (x < 110 and y < 30) and not same(shot.at(x, y), want[y][x]))


def walk_script(ending):
    """Through the swarm, into frames 0 and 2 and out of the window, then ENDING."""
    lines = [f"{600 - i * 9} {30 + i * 4}" for i in range(60)] + ["130 120"] * 40
    lines += ["inactive", "320 240", "active"] + [f"-40 {500 + i}" for i in range(40)]
    lines += [f"510 {330 + i}" for i in range(35)] + ["400 100"] * 15 + [ending]
    return "\n".join(lines) + "\n"


def e2e_play(s):
    """--play, and --img with it: the window ends on the replay tool's last frame."""
    print(f"dotmorph.exe --play and --img at {s.depth} bits: the replay tool's frames", flush=True)
    folder = stage(s, "play", [0, 1, 2])
    own = os.path.join(folder, "내 그림")  # pictures of one's own, in a Korean-named folder
    os.makedirs(own)
    for i in range(3):
        shutil.copy(os.path.join(s.build, "Img", f"{(i + 1) % 3}.bmp"), os.path.join(own, f"{i}.bmp"))
    walk = os.path.join(folder, "걷기.txt")
    with open(walk, "w") as f:
        f.write(walk_script("inactive"))
    cases = [("--play", [], []), ("--img and --play", ["--img", windows_name(own)], ["--img", own])]
    for name, args, extra in cases:
        frames, want = replayed(s, walk, extra)
        if not check(frames == 190 and want is not None, f"{name}: the replay tool ran the script"):
            continue
        # Focus follows the pointer under twm: it rests over the window, in frame 0, where the
        # live pointer would assemble picture 0 were it followed.
        move_pointer(s, OUTER_LEFT + 3 + 130, OUTER_TOP + 22 + 120)
        prog = Program(s, os.path.join(folder, "dotmorph.exe"), args + ["--play", windows_name(walk)])
        try:
            w = find_window(s, CAPTION)
            if not check(w is not None, f"{name}: a window appears"):
                print("    stderr: " + prog.stderr()[:300], flush=True)
                continue
            deadline = time.time() + 15
            while time.time() < deadline and "played " not in prog.stdout():
                time.sleep(0.1)
            line = prog.stdout().strip()
            check(line.startswith("played 190 frames in ") and line.endswith(" frames/s"),
                  f"{name}: the timedemo's line on standard output ({line!r})")
            time.sleep(0.3)
            shot = screenshot(s, w)
            bad = differ_outside_counter(shot, want) if shot else None
            check(bad == 0, f"{name}: the last frame is the replay tool's ({bad} pixels differ)")
            send_delete_window(s, w)
            status = prog.status()
            check(status == 0, f"{name}: closed, it ends with status {status}")
        finally:
            prog.kill()


def e2e_bad_script(s):
    """A bad script is refused before any window, with the replay tool's message, status 2."""
    print("dotmorph.exe --play of a bad script", flush=True)
    folder = stage(s, "bad script", [0, 1, 2])
    bad = os.path.join(folder, "나쁜.txt")
    with open(bad, "w") as f:
        f.write("1 2\n\n# fine so far\nfoo bar\n")
    prog = Program(s, os.path.join(folder, "dotmorph.exe"), ["--play", windows_name(bad)])
    try:
        status = prog.status(15)
        check(status == 2, f"it ends with status {status}")
        want = 'dotmorph: line 4: expected "X Y", "inactive", "active" or "close"'
        got = prog.stderr().strip()
        check(got == want, f"with the replay tool's message on standard error ({got!r})")
        check(find_window(s, CAPTION, timeout=0.5) is None, "and no window")
    finally:
        prog.kill()


def e2e_deep_desktop(s):
    """On a 24-bit desktop, as every Windows desktop is today, the program runs: its back
    buffer is 5-6-5 whatever the desktop, and GDI widens it on the way to the screen."""
    print("dotmorph.exe on a 24-bit desktop", flush=True)
    folder = stage(s, "24-bit", [0, 1, 2])
    prog = Program(s, os.path.join(folder, "dotmorph.exe"))
    try:
        w = find_window(s, CAPTION)
        if not check(w is not None, f'a window titled "{CAPTION}" appears'):
            return
        x, y, _, _ = geometry(s, w)
        expected = picture565(os.path.join(folder, "Img", "1.bmp"))
        move_pointer(s, x + 320, y + 240)
        left, top = FRAMES[1]
        deadline, bad = time.time() + 15, None
        while time.time() < deadline:
            shot = screenshot(s, w)
            if shot:
                bad = 0
                for yy in range(120):
                    for xx in range(120):
                        r, g, b = shot.rgb(left + xx, top + yy)
                        bad += ((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3)) != expected[yy][xx]
                if bad == 0:
                    break
            time.sleep(0.2)
        check(bad == 0, f"no layout box, and picture 1 assembled in frame 1 ({bad} pixels differ)")
        check(find_window(s, "오류", timeout=0.2) is None, 'no "오류" box')
        send_delete_window(s, w)
        status = prog.status()
        check(status == 0, f"closed, it ends with status {status}")
    finally:
        prog.kill()


def e2e_saver(s, box_file, screen_file, preview_file):
    """dotmorph.scr, the same program as a screen saver: /c and no argument show its box; /s
    covers the screen and tours until the pointer moves; /p draws the tour shrunk into a window
    of another program (a stand-in for the settings' preview box) and ends when it goes."""
    print("dotmorph.scr: /c, /s and /p", flush=True)
    folder = stage(s, "saver", [0, 1, 2])
    shutil.copy(os.path.join(s.build, "dotmorph.scr"), folder)
    scr = os.path.join(folder, "dotmorph.scr")
    for args in (["/c"], []):
        prog = Program(s, scr, args)
        try:
            box = find_window(s, "dotmorph")
            if not check(box is not None, f"{args[0] if args else 'no argument'}: its box appears"):
                continue
            shot = screenshot(s, box)
            if shot and args:
                xwd.write_png(shot, box_file)
            check(find_window(s, CAPTION, timeout=0.5) is None, "and no demo window")
            bx, by, bw, bh = geometry(s, box)
            move_pointer(s, bx + bw // 2, by + bh // 2)
            s.x("xdotool", "windowfocus", "--sync", str(box))
            s.x("xdotool", "key", "Return")
            status = prog.status()
            check(status == 0, f"OK ends it with status {status}")
        finally:
            prog.kill()

    expected = picture565(os.path.join(folder, "Img", "0.bmp"))
    move_pointer(s, 500, 700)
    prog = Program(s, scr, ["/s"])
    try:
        w = find_window(s, CAPTION)
        if check(w is not None, "/s: a window"):
            g = wait_geometry(s, w, (1024, 768))
            check(g == (0, 0, 1024, 768), f"/s covers the screen: {g[2]} x {g[3]} at ({g[0]}, {g[1]})")
            deadline, shot, bad = time.time() + 15, None, None
            while time.time() < deadline:
                shot = screenshot(s, w)
                bad = scaled_mismatches(shot, expected, FRAMES[0], 1, 192, 144) if shot else None
                if bad == 0:
                    break
                time.sleep(0.2)
            check(bad == 0, f"/s tours by itself: picture 0 assembles, centred ({bad} pixels differ)")
            if shot:
                xwd.write_png(shot, screen_file)
            check(prog.p.poll() is None, "the pointer resting leaves it running")
            move_pointer(s, 520, 700)
            status = prog.status()
            check(status == 0, f"a pointer move of 20 pixels ends it with status {status}")
    finally:
        prog.kill()

    parent = os.path.join(s.build, "tests", "dm_saver_parent.exe")
    for spelling in ("/p", "/p:"):
        p = subprocess.Popen(["wine", parent, windows_name(scr), "6000", spelling], env=s.env,
                             cwd=s.tmp, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, text=True, start_new_session=True)
        try:
            first = p.stdout.readline().strip()
            check(first.startswith("parent "), f"{spelling}: the parent window is made ({first})")
            w = find_window(s, "dotmorph preview parent")
            shot = None
            if w is not None:
                time.sleep(4.5)
                shot = screenshot(s, w)
            # What the parent shows is kept, not judged: under this Wine a child window of
            # another process's window does not reach the parent's X window (it stays white).
            if check(shot is not None and (shot.Width, shot.Height) == (152, 112),
                     f"{spelling}: a parent of 152 x 112") and spelling == "/p":
                xwd.write_png(shot, preview_file)
            rest = p.communicate(timeout=15)[0].strip()
            check(rest == "ended 0", f"{spelling}: it ends with the parent, status 0 ({rest})")
        finally:
            if p.poll() is None:
                os.killpg(p.pid, signal.SIGKILL)
                p.wait()


def wait_geometry(s, w, size, timeout=5.0):
    """The window's client geometry once it has this size (or the last seen)."""
    deadline = time.time() + timeout
    g = geometry(s, w)
    while (g[2], g[3]) != size and time.time() < deadline:
        time.sleep(0.1)
        g = geometry(s, w)
    return g


def scaled_mismatches(shot, expected, frame, scale, left, top):
    """Pixels of the frame's picture at a scale, its corner at (left, top), that differ: every
    pixel of a block must be its picture pixel."""
    fx, fy = frame
    return sum(1 for y in range(120 * scale) for x in range(120 * scale)
               if shot.at(left + fx * scale + x, top + fy * scale + y) != expected[y // scale][x // scale])


def assembled_at(s, w, expected, scale, left, top, client):
    """Moves the pointer over frame 1 at the placement and waits for picture 1: its mismatches."""
    x, y = client
    move_pointer(s, x + left + 320 * scale, y + top + 240 * scale)
    deadline, shot, bad = time.time() + 15, None, None
    while time.time() < deadline:
        shot = screenshot(s, w)
        bad = scaled_mismatches(shot, expected, FRAMES[1], scale, left, top) if shot else None
        if bad == 0:
            break
        time.sleep(0.2)
    return shot, bad


def e2e_screens(s):
    """On a 1920 x 1080 screen: --scale auto in a 144-DPI prefix (LogPixels) gives the 2x window,
    the bare program there stays 640 x 480 and takes no key; --fullscreen covers the screen with the picture at
    2x, centred, black around; F11 and Alt+Enter go in and out, Escape out."""
    print("dotmorph.exe: --scale auto at 144 DPI, --fullscreen and its keys", flush=True)
    folder = stage(s, "screens", [0, 1, 2])
    exe = os.path.join(folder, "dotmorph.exe")
    expected = picture565(os.path.join(folder, "Img", "1.bmp"))
    desktop = r"HKCU\Control Panel\Desktop"
    s.wine(["reg", "add", desktop, "/v", "LogPixels", "/t", "REG_DWORD", "/d", "144", "/f"], check=True)
    try:
        for args, size in ((["--scale", "auto"], (1280, 960)), ([], (CLIENT_W, CLIENT_H))):
            prog = Program(s, exe, args)
            try:
                w = find_window(s, CAPTION)
                if not check(w is not None, f"{' '.join(args) or 'no option'} at 144 DPI: a window"):
                    continue
                x, y, width, height = wait_geometry(s, w, size)
                check((width, height) == size,
                      f"{' '.join(args) or 'no option'} at 144 DPI: client area {width} x {height}, "
                      f"{size[0]} x {size[1]} wanted")
                if args:
                    shot, bad = assembled_at(s, w, expected, 2, 0, 0, (x, y))
                    check(bad == 0, f"picture 1 in 2 x 2 blocks ({bad} pixels differ)")
                    if shot:
                        xwd.write_png(shot, os.path.join(s.build, "wine-scale-144dpi.png"))
                    continue
                # Without an option no key does anything.
                move_pointer(s, x + 100, y + 100)
                for key in ("F11", "alt+Return", "Escape"):
                    s.x("xdotool", "key", key)
                time.sleep(0.5)
                check(geometry(s, w) == (x, y, width, height), "no option: F11, Alt+Enter, Escape change nothing")
            finally:
                prog.kill()
    finally:
        s.wine(["reg", "delete", desktop, "/v", "LogPixels", "/f"])

    prog = Program(s, exe, ["--fullscreen"])
    try:
        w = find_window(s, CAPTION)
        if not check(w is not None, "--fullscreen: a window"):
            return
        x, y, width, height = wait_geometry(s, w, (1920, 1080))
        check((x, y, width, height) == (0, 0, 1920, 1080),
              f"--fullscreen covers the screen: {width} x {height} at ({x}, {y})")
        shot, bad = assembled_at(s, w, expected, 2, 320, 60, (x, y))
        check(bad == 0, f"picture 1 at 2x centred at (320, 60) ({bad} pixels differ)")
        if shot:
            xwd.write_png(shot, os.path.join(s.build, "wine-fullscreen.png"))
            margin = [(px, py) for px in (0, 319, 1600, 1919) for py in (0, 59, 500, 1079)]
            check(all(shot.at(*p) == 0 for p in margin), "black around the picture")
        for keys, size in ((["Escape"], (CLIENT_W, CLIENT_H)), (["alt+Return"], (1920, 1080)),
                           (["F11"], (CLIENT_W, CLIENT_H)), (["F11"], (1920, 1080))):
            g = geometry(s, w)
            move_pointer(s, g[0] + 100, g[1] + 100)  # twm gives the focus to the window under it
            s.x("xdotool", "key", *keys)
            g = wait_geometry(s, w, size)
            check((g[2], g[3]) == size, f"{keys[0]}: client area {g[2]} x {g[3]}")
    finally:
        prog.kill()


def main():
    args = sys.argv[1:]
    if not args:
        print(__doc__)
        return 2
    build = args[0]
    s = Session(build)
    s.replay = next((a.split("=", 1)[1] for a in args if a.startswith("--replay=")),
                    os.path.join("build", "dotmorph-replay"))
    t0 = time.time()
    try:
        s.start()
        print(f"Xvfb {s.env['DISPLAY']} with twm, Wine ready in {time.time() - t0:.1f} s", flush=True)
        if "--e2e-only" not in args:
            t = time.time()
            rc = subprocess.run(["ctest", "--test-dir", s.build, "--output-on-failure", "-j4",
                                 "--timeout", "300"], env=s.env).returncode
            check(rc == 0, f"unit tests under Wine ({time.time() - t:.1f} s)")
        if "--unit-only" not in args:
            executable(s)
            t = time.time()
            package(s)
            installer(s)
            e2e_fps(s)
            e2e_demo(s, os.path.join(s.build, "wine-screenshot.png"))
            e2e_missing_picture(s, os.path.join(s.build, "wine-box.png"))
            e2e_help_box(s, os.path.join(s.build, "wine-help-box.png"))
            e2e_play(s)
            e2e_bad_script(s)
            e2e_saver(s, os.path.join(s.build, "wine-saver-box.png"),
                      os.path.join(s.build, "wine-saver.png"),
                      os.path.join(s.build, "wine-saver-preview.png"))
    finally:
        s.stop()
    if "--unit-only" not in args:
        # Another display: the prefix's Wine server and helpers start again with it.
        deep = Session(build, depth=24)
        try:
            deep.start()
            e2e_deep_desktop(deep)
            deep.replay = s.replay
            e2e_play(deep)
        finally:
            deep.stop()
        wide = Session(build, size="1920x1080")
        try:
            wide.start()
            e2e_screens(wide)
        finally:
            wide.stop()
        print(f"end-to-end under Wine: {time.time() - t:.1f} s", flush=True)
    print(f"{'FAILED' if FAILURES else 'passed'} in {time.time() - t0:.1f} s", flush=True)
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
