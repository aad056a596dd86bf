#!/usr/bin/env bash
# Installs what is missing, builds into build/ and starts the demo, passing on its arguments
# (./run.sh --scale auto --fps display).
set -euo pipefail
cd "$(dirname "$0")"
if [ -z "${DISPLAY:-}" ]; then
  echo "run.sh: no X display (DISPLAY is not set); start it from a desktop session." >&2
  exit 1
fi
source tools/deps.sh
need_packages "${BUILD_PACKAGES[@]}"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target dotmorph dm_pictures
case "${LANG:-}" in *UTF-8* | *utf8*) ;; *) export LANG=C.UTF-8 ;; esac
exec ./build/dotmorph "$@"
