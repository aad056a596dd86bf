# Installs the Debian packages a step needs, only those that are missing. Sourced by the
# root scripts: `need_packages NAME...`.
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

# What building the program needs, and what it needs to run: a font for the counter, core X
# fonts with Hangul for the message boxes, and a Hangul TrueType font for the window title.
BUILD_PACKAGES=(cmake g++ make pkg-config libsdl2-dev libsdl2-ttf-dev libfontconfig-dev
  libx11-dev libxext-dev fonts-dejavu-core xfonts-base fonts-nanum)
# What the tests need beside: GoogleTest, Google Benchmark (test.sh builds the benchmarks too),
# a virtual X server, a fake pointer, another client that closes windows (xdotool), a window
# manager to manage the window (openbox), the menu entry's validator, clang for the sanitizers
# and valgrind.
TEST_PACKAGES=(libgtest-dev libbenchmark-dev xvfb libxtst-dev libxfixes-dev xdotool openbox
  python3 desktop-file-utils clang libclang-rt-14-dev valgrind)
# What the benchmarks need beside.
BENCH_PACKAGES=(libbenchmark-dev xvfb python3)
# What the web build needs beside the build packages (its glyph baker is a desktop tool):
# emscripten, which brings Node.js and its modules.
WEB_PACKAGES=(emscripten)
# What the browser test needs beside: Chromium, and a Hangul font for the page's message box.
WEB_TEST_PACKAGES=(chromium fonts-nanum)
# What the Windows build needs (windows.sh): CMake and Debian's mingw-w64 cross compilers.
WINDOWS_PACKAGES=(cmake make g++-mingw-w64-x86-64-posix)
# What its tests need beside (windows.sh test): GoogleTest's sources, Wine with its fonts and
# a Hangul font for the boxes, a virtual X server with a window manager, and the X tools that
# move the pointer, press keys and take screenshots.
WINDOWS_TEST_PACKAGES=(googletest wine wine64 fonts-wine fonts-nanum xvfb twm xfonts-base
  xdotool x11-utils x11-apps libx11-6 libxfixes3 python3)
