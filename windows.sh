#!/usr/bin/env bash
# Builds dotmorph.exe for 64-bit Windows with Debian's mingw-w64 into build-windows/, the same
# program as the screen saver dotmorph.scr beside it, and packs build-windows/dotmorph-windows.zip:
# the program, the screen saver, its Img\ folder and a read-me.
#   ./windows.sh        install what is missing, build and pack
#   ./windows.sh test   the same with the tests and the installer (tools/mksetup.sh), then runs
#                       them under Wine on a private Xvfb: the unit tests, dotmorph.exe end to
#                       end, and the installer installing and uninstalling (tests/wine/run.py)
set -euo pipefail
cd "$(dirname "$0")"
source tools/deps.sh
mode=${1:-}
case "$mode" in "" | test) ;; *) echo "usage: $0 [test]" >&2; exit 2 ;; esac

need_packages "${WINDOWS_PACKAGES[@]}"
flags=()
if [ "$mode" = test ]; then
  need_packages "${WINDOWS_TEST_PACKAGES[@]}"
  flags=(-DDOTMORPH_TESTS=ON)
fi
dir=build-windows
cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=Release "${flags[@]}" >/dev/null
cmake --build "$dir" -j"$(nproc)"

# The package: what a Windows user unpacks and starts, all in one folder dotmorph\: the program
# without its debugging sections, its pictures and a read-me in Windows' line ends.
pack=$dir/package
rm -rf "$pack" "$dir/dotmorph-windows.zip"
mkdir -p "$pack/dotmorph"
# strip stamps the time into the program's header unless SOURCE_DATE_EPOCH says otherwise: the
# build's own time, so that packing the same build again gives the same bytes (the installer
# holds them too).
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(stat -c %Y "$dir/dotmorph.exe")} \
  x86_64-w64-mingw32-strip -o "$pack/dotmorph/dotmorph.exe" "$dir/dotmorph.exe"
# Named .scr, the program is a screen saver (it takes the arguments Windows gives one).
cp -p "$pack/dotmorph/dotmorph.exe" "$pack/dotmorph/dotmorph.scr"
cp -p "$pack/dotmorph/dotmorph.exe" "$dir/dotmorph.scr"
cp -r "$dir/Img" "$pack/dotmorph/"  # the build's mirror of Img/
sed 's/$/\r/' platform/win32/README.txt >"$pack/dotmorph/README.txt"
(cd "$pack" && cmake -E tar cf ../dotmorph-windows.zip --format=zip dotmorph)
echo "Written: $dir/dotmorph-windows.zip"

if [ "$mode" = test ]; then
  rm -f "$dir"/dotmorph-*-setup.exe
  tools/mksetup.sh "$dir" "$dir/dotmorph-$(cat "$dir/version.txt")-setup.exe"
  # The Linux replay tool, with the pictures beside it, is the reference the program's --play
  # is held to (a build folder made only for it has no Img/ otherwise).
  need_packages "${BUILD_PACKAGES[@]}"
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build -j"$(nproc)" --target dotmorph-replay dm_pictures
  python3 tests/wine/run.py "$dir" --replay=build/dotmorph-replay
fi
