#!/usr/bin/env bash
# Installs what is missing, builds the demo as a static web page into build-web/site/ and
# serves it on 127.0.0.1, or on HOST.
#   ./web.sh          build, then serve (on PORT, 8000 unless set; prints the address)
#   HOST=0.0.0.0 ./web.sh   serve to the machine's networks too (a phone on the same network),
#                            printing the addresses to open
#   ./web.sh build    only build
set -euo pipefail
cd "$(dirname "$0")"
case "${1:-}" in "" | build) ;; *) echo "usage: ./web.sh [build]" >&2; exit 2 ;; esac
source tools/deps.sh
need_packages "${BUILD_PACKAGES[@]}" "${WEB_PACKAGES[@]}"

# emcc's optimiser needs Debian's Node.js modules even when another Node.js comes first.
export NODE_PATH=/usr/share/nodejs
jobs=$(( $(nproc) < 4 ? $(nproc) : 4 ))

# The glyph baker runs on this machine, with the desktop's own text rendering.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs" --target dm_mkglyphs

# The page: WebAssembly with its vector instructions and a scalar twin (no x86 vector units);
# with WEB_TESTS=1 (tests/web/run.sh) also the fast paths' tests, run under Node.js.
emcmake cmake -S . -B build-web/cmake -DCMAKE_BUILD_TYPE=Release \
  -DDOTMORPH_TESTS="$([ "${WEB_TESTS:-}" = 1 ] && echo ON || echo OFF)" \
  -DEMSCRIPTEN_SYSTEM_PROCESSOR=wasm32 \
  -DDOTMORPH_MKGLYPHS="$PWD/build/tools/dm_mkglyphs" -DDOTMORPH_SITE="$PWD/build-web/site" \
  "-DCMAKE_CROSSCOMPILING_EMULATOR=/usr/bin/node;--no-experimental-fetch" >/dev/null
cmake --build build-web/cmake -j"$jobs"
echo "web.sh: the page is in build-web/site/:"
(cd build-web/site && ls -l index.html dotmorph.js dotmorph.wasm dotmorph-scalar.js dotmorph-scalar.wasm \
  dotmorph.data dotmorph.svg | awk '{print "  " $5 "\t" $9}')

[ "${1:-}" = "build" ] && exit 0
exec node tests/web/server.mjs build-web/site "${PORT:-8000}" "${HOST:-127.0.0.1}"
