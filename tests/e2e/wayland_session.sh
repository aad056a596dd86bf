#!/usr/bin/env bash
# A Wayland session with no X server (weston's headless backend, without XWayland): the program
# and run.sh say that it is one, that the program needs XWayland, and how to check for it.
#   wayland_session.sh PROGRAM SOURCE_DIR
set -euo pipefail
program=$1
source_dir=$2
runtime=$(mktemp -d)
chmod 700 "$runtime"
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$runtime"
}
trap cleanup EXIT
XDG_RUNTIME_DIR=$runtime weston --backend=headless-backend.so --socket=dm-wayland \
  --idle-time=0 >"$runtime/weston.log" 2>&1 &
pid=$!
for _ in $(seq 200); do
  [ -S "$runtime/dm-wayland" ] && break
  sleep 0.05
done
if ! [ -S "$runtime/dm-wayland" ]; then
  echo "weston did not start:" >&2
  cat "$runtime/weston.log" >&2
  exit 1
fi

failed=0
# Runs a command in the session and checks its status and what it said.
check() {
  local name=$1 want=$2
  shift 2
  local said status=0
  said=$(env -u DISPLAY XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY=dm-wayland "$@" 2>&1) ||
    status=$?
  echo "$name: status $status: $said"
  if [ "$status" -ne 1 ]; then
    echo "FAIL: $name ended with status $status, not 1" >&2
    failed=1
  fi
  for part in "$want" "needs XWayland, which GNOME and KDE start by themselves" \
    'when "echo $DISPLAY" in a terminal of the session prints a display such as :0'; do
    if [[ "$said" != *"$part"* ]]; then
      echo "FAIL: $name does not say: $part" >&2
      failed=1
    fi
  done
}
check dotmorph "dotmorph: no display: Cannot open the X display (DISPLAY is not set): x11 not available; this is a Wayland session (WAYLAND_DISPLAY is dm-wayland) without an X server" "$program"
check run.sh "run.sh: this is a Wayland session (WAYLAND_DISPLAY is set) without an X server" "$source_dir/run.sh"
exit "$failed"
