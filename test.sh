#!/usr/bin/env bash
# Installs what is missing, builds into build/ and runs every test through CTest.
#   ./test.sh             the whole suite
#   ./test.sh --sanitize  the same under AddressSanitizer and UBSan, built into build-sanitize/
set -euo pipefail
cd "$(dirname "$0")"
source tools/deps.sh
need_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"

dir=build
flags=(-DDOTMORPH_TESTS=ON -DDOTMORPH_BENCH=ON)
if [ "${1:-}" = "--sanitize" ]; then
  dir=build-sanitize
  flags=(-DDOTMORPH_TESTS=ON -DDOTMORPH_SANITIZE=ON -DDOTMORPH_BENCH=OFF)
  export ASAN_OPTIONS=abort_on_error=1:detect_leaks=0
  export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
fi
export LANG=C.UTF-8
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${flags[@]}" >/dev/null
cmake --build "$dir" -j"$(nproc)"
ctest --test-dir "$dir" --output-on-failure -j"$(nproc)" --timeout 600
