#!/usr/bin/env bash
# Soak: FRAMES frames of a random pointer walk through the replay tool, twice. Every frame
# checks the scene's invariants; the two runs must end with identical dots, and resident
# memory must not grow after the first thousand frames.
#   tools/soak.sh [FRAMES] [SEED] [REPLAY]    (defaults: 1000000, 1, build/dotmorph-replay)
set -euo pipefail
frames=${1:-1000000}
seed=${2:-1}
here=$(cd "$(dirname "$0")" && pwd)
replay=${3:-$here/../build/dotmorph-replay}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 "$here/soakwalk.py" "$frames" "$seed" > "$work/walk"
for run in 1 2; do
  "$replay" --check --dots "$work/dots$run" < "$work/walk" > "$work/out$run" 2> "$work/err$run" || {
    echo "soak: run $run failed"; cat "$work/err$run"; exit 1; }
done
cat "$work/out1" "$work/err1"
cmp -s "$work/dots1" "$work/dots2" || { echo "soak: the two runs ended with different dots"; exit 1; }
memory=$(sed -n 's/.*memory \([0-9]*\) kB after 1000 frames, \([0-9]*\) kB.*/\1 \2/p' "$work/err1")
ran=$(sed -n 's/^frames=\([0-9]*\)$/\1/p' "$work/out1")
if [ -z "$memory" ]; then
  # The tool reports memory from the thousandth frame on.
  if [ -n "$ran" ] && [ "$ran" -lt 1000 ]; then
    echo "soak: $frames lines, $ran frames, identical dots in both runs; memory is checked only from 1000 frames on"
    exit 0
  fi
  echo "soak: the replay tool reported no resident memory after $ran frames"
  exit 1
fi
read -r at1000 atEnd <<<"$memory"
growth=$((atEnd - at1000))
echo "soak: $frames frames, identical dots in both runs, resident ${at1000} kB -> ${atEnd} kB"
# A page or two of noise is the kernel's, not ours. Under the sanitizers the allocator keeps
# freed blocks in quarantine and memory says nothing about us: SOAK_MEMORY=0 skips the check.
if [ "${SOAK_MEMORY:-1}" = 1 ] && [ "$growth" -gt 8 ]; then echo "soak: resident memory grew by ${growth} kB"; exit 1; fi
