# The Debian packages each script needs, and `need_packages NAME...`, which installs those of
# them that are missing (apt-get update, then apt-get install --no-install-recommends, through
# sudo when not root) and does nothing when none is. Sourced by run.sh, test.sh, bench.sh,
# web.sh, windows.sh, package.sh, tests/web/run.sh, tools/animate.sh and tools/fresh-check.sh. Installed
# outside these lists: npm by tests/web/run.sh when there is no npm at all, imagemagick by
# tools/animate.sh, and debootstrap, xvfb, x11-utils, python3 and git on the host by
# tools/fresh-check.sh. fuzz/run.sh installs nothing: it needs TEST_PACKAGES' clang.
need_packages() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# The fonts the program opens at run time and links nothing of: a font for the counter and a
# Hangul TrueType font for the window title (the Debian package depends on them), and core X
# fonts with Hangul for the message boxes (which fall back to the server's "fixed" without
# them; Debian's policy lets a package only recommend X font packages).
RUNTIME_FONT_PACKAGES=(fonts-dejavu-core fonts-nanum)
RUNTIME_X_FONT_PACKAGES=(xfonts-base)
# What building the program needs, and what it needs to run; SDL2_image for pictures of one's
# own (Debian's is built with PNG, JPEG and WebP).
BUILD_PACKAGES=(cmake g++ make pkg-config libsdl2-dev libsdl2-ttf-dev libsdl2-image-dev
  libfontconfig-dev libx11-dev libx11-xcb-dev libxext-dev "${RUNTIME_FONT_PACKAGES[@]}"
  "${RUNTIME_X_FONT_PACKAGES[@]}")
# What test.sh needs beside: GoogleTest, Google Benchmark (it builds the benchmarks too), SIMDe
# (an emulation of AVX-512 that the wide passes are checked over), a virtual X server, XTest
# for a fake pointer and XFixes for the pointer's visibility, another
# client that closes windows (xdotool), a window manager to manage the window (openbox), a
# Wayland compositor without an X server (weston's headless backend),
# python3 for the soak's walk and the icon check, the menu entry's validator, clang with its
# runtime for the sanitizers, valgrind, XScreenSaver to run the program as its hack, and
# xmllint for the hack's settings entry.
TEST_PACKAGES=(libgtest-dev libbenchmark-dev libsimde-dev xvfb libxtst-dev libxfixes-dev xdotool
  openbox weston python3 desktop-file-utils clang libclang-rt-14-dev valgrind xscreensaver
  libxml2-utils)
# What bench.sh needs beside: Google Benchmark, a virtual X server, and python3 for the report.
BENCH_PACKAGES=(libbenchmark-dev xvfb python3)
# What the web build needs beside the build packages (its glyph baker is a desktop tool):
# emscripten, which brings Node.js and its modules, and binaryen's validator, which checks that
# the scalar build uses no vector instructions.
WEB_PACKAGES=(emscripten binaryen)
# What the browser test needs beside: Chromium, a Hangul font for the page's message box,
# GoogleTest's sources for the fast paths' tests built as WebAssembly, and ffmpeg's ffprobe,
# which reads the page's video clip.
WEB_TEST_PACKAGES=(chromium fonts-nanum googletest ffmpeg)
# What the Windows build needs (windows.sh): CMake and Debian's mingw-w64 cross compilers.
WINDOWS_PACKAGES=(cmake make g++-mingw-w64-x86-64-posix)
# What its tests need beside (windows.sh test): GoogleTest's sources, Wine with its fonts and
# a Hangul font for the boxes, a virtual X server with a window manager and core fonts, the X
# tools that move the pointer, press keys, read window properties and take screenshots, the X
# libraries tests/wine/run.py calls through ctypes, python3 to run it, and NSIS for the
# installer it installs and uninstalls.
WINDOWS_TEST_PACKAGES=(googletest wine wine64 fonts-wine fonts-nanum xvfb twm xfonts-base
  xdotool x11-utils x11-apps libx11-6 libxfixes3 python3 nsis)
# What package.sh needs beside the build packages and the Windows build's: dpkg-shlibdeps
# (dpkg-dev), lintian and appstreamcli (appstream) to check the Debian package, and NSIS for
# the Windows installer.
PACKAGE_PACKAGES=(dpkg-dev lintian appstream nsis)
