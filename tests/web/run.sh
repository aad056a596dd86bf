#!/usr/bin/env bash
# The browser test: builds the page (with the fast paths' tests, which it runs first under
# Node.js) and the replay tool when needed, installs Chromium and playwright-core (pinned, no
# browser download) when missing, and runs the test under node --test.
set -euo pipefail
cd "$(dirname "$0")/../.."
source tools/deps.sh
need_packages "${BUILD_PACKAGES[@]}" "${WEB_PACKAGES[@]}" "${WEB_TEST_PACKAGES[@]}"
command -v npm >/dev/null || need_packages npm

WEB_TESTS=1 ./web.sh build
jobs=$(( $(nproc) < 4 ? $(nproc) : 4 ))
cmake --build build -j"$jobs" --target dotmorph-replay

# The fast paths against the plain rules, in the page's WebAssembly under Node.js.
ctest --test-dir build-web/cmake --output-on-failure

cd tests/web
PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund
export LANG=C.UTF-8
node --test
