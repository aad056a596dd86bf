#!/usr/bin/env bash
# Builds the picture fuzzer with clang into build-fuzz/ and runs it for SECONDS over the corpus.
# Usage: fuzz/run.sh SECONDS [JOBS]. Exits non-zero when the fuzzer found a fault; the input
# is then in build-fuzz/artifacts/ and belongs, once fixed, in fuzz/regressions/.
set -euo pipefail
SECONDS_TO_RUN=${1:?usage: fuzz/run.sh SECONDS [JOBS]}
JOBS=${2:-$(nproc)}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$ROOT/build-fuzz

# Every library is instrumented for coverage and sanitized; the target adds libFuzzer itself.
FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
CC=clang CXX=clang++ cmake -S "$ROOT" -B "$BUILD" -DDOTMORPH_FUZZ=ON -DDOTMORPH_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_FLAGS="$FLAGS" -DCMAKE_CXX_FLAGS="$FLAGS" >/dev/null
cmake --build "$BUILD" --target fuzz_bmp -j"$(nproc)"

# The run's own corpus grows in build-fuzz/; the committed seeds and regressions are only read.
mkdir -p "$BUILD/corpus" "$BUILD/artifacts"
cd "$BUILD"
set +e
./fuzz/fuzz_bmp -fork="$JOBS" -ignore_crashes=0 -max_total_time="$SECONDS_TO_RUN" \
  -dict="$ROOT/fuzz/bmp.dict" -max_len=16384 -timeout=10 -rss_limit_mb=2560 -print_final_stats=1 \
  -artifact_prefix="$BUILD/artifacts/" \
  "$BUILD/corpus" "$ROOT/fuzz/corpus" "$ROOT/fuzz/regressions" 2>&1 | tee "$BUILD/fuzz.log"
STATUS=${PIPESTATUS[0]}
set -e
echo "fuzz/run.sh: status $STATUS; artifacts:"
ls -l "$BUILD/artifacts"
exit "$STATUS"
