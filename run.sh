#!/usr/bin/env bash
# Installs what is missing, builds into build/ and starts the demo, passing on its arguments
# (./run.sh --scale auto --fps display).
set -euo pipefail
cd "$(dirname "$0")"
if [ -z "${DISPLAY:-}" ]; then
  if [ -n "${WAYLAND_DISPLAY:-}" ]; then
    echo "run.sh: this is a Wayland session (WAYLAND_DISPLAY is set) without an X server" \
      "(DISPLAY is not set), and dotmorph needs XWayland, which GNOME and KDE start by" \
      "themselves: when \"echo \$DISPLAY\" in a terminal of the session prints a display such" \
      "as :0, run it from that terminal; when it prints nothing, install XWayland (Debian's" \
      "xwayland) or turn it on in the compositor (weston --xwayland)." >&2
  else
    echo "run.sh: no X display (DISPLAY is not set); start it from a desktop session." >&2
  fi
  exit 1
fi
source tools/deps.sh
need_packages "${BUILD_PACKAGES[@]}"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target dotmorph dm_pictures
case "${LANG:-}" in *UTF-8* | *utf8*) ;; *) export LANG=C.UTF-8 ;; esac
exec ./build/dotmorph "$@"
