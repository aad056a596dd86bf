#!/usr/bin/env bash
# Tries the README's commands as a new user would, on a minimal Debian 12 made with debootstrap.
#   tools/fresh-check.sh [REV]      as root; REV (default HEAD) of this checkout is cloned
# Makes a `debootstrap --variant=minbase bookworm` root, mounts /proc, /sys, /dev, /dev/shm and
# the X socket folder into it, clones the project into /root/dotmorph there and runs the steps
# below inside it, in order. `./run.sh` runs against an Xvfb of the host: its window must
# appear and, closed like a window manager closes it, the program must end with status 0.
# Then the README's animation script right after it, and `./test.sh`. Near the end
# `./package.sh` builds the packages, and the Debian package is installed with apt into a copy
# of the root as debootstrap left it (so that its Depends alone must bring what it needs):
# `dotmorph --version` must answer, the installed program's window must show and close, and
# `apt-get purge dotmorph` must leave none of its files.
# Every mount is undone and every process started is ended on every exit, failures and
# signals included. Settings from the environment:
#   FRESH_MIRROR  the Debian mirror (default: http://deb.debian.org/debian, what this machine
#                 uses)
#   FRESH_KEEP=1  keep the root (its path is printed) instead of deleting it
set -euo pipefail

# The steps, in order. "nodisplay CMD": without DISPLAY, CMD must say so and end with status 1
# before it installs or builds anything; "window CMD": CMD must open the main window, which is
# then closed from the host; "inside CMD": CMD must end with status 0; "installed DEB": the
# Debian package DEB (a pattern in the project's folder) installed into the untouched copy of
# the root, checked there and purged.
STEPS=(
  "nodisplay ./run.sh"
  "window ./run.sh"
  "inside tools/animate.sh build /tmp/demo.gif"
  "inside ./test.sh"
  "inside ./windows.sh test"
  "inside ./package.sh"
  "installed build-package/dotmorph_*.deb"
  "inside ./web.sh build"
  "inside tests/web/run.sh"
)

# Seconds that the window step may take to show the window (a fresh install and build).
WINDOW_TIMEOUT=${FRESH_WINDOW_TIMEOUT:-900}
MIRROR=${FRESH_MIRROR:-http://deb.debian.org/debian}
TITLE="Vennaro 예제"

say() { echo "fresh-check: $*" >&2; }
die() {
  say "$*"
  exit 1
}

[ "$(id -u)" -eq 0 ] || die "must run as root (debootstrap, mount and chroot)"
src=$(cd "$(dirname "$0")/.." && pwd)
rev=$(git -C "$src" rev-parse --verify "${1:-HEAD}^{commit}") || die "no commit ${1:-HEAD}"

# Runs in a mount namespace of its own when it can, so that even a killed run leaves no mount
# behind on the host; the trap below unmounts in either case.
if [ -z "${FRESH_IN_NAMESPACE:-}" ] && unshare --mount --propagation private true 2>/dev/null; then
  export FRESH_IN_NAMESPACE=1
  exec unshare --mount --propagation private "$0" "$@"
fi

if [ "${1:-HEAD}" = HEAD ] && [ -n "$(git -C "$src" status --porcelain --untracked-files=no)" ]; then
  say "note: uncommitted changes in $src are not part of the check"
fi

source "$src/tools/deps.sh"
need_packages debootstrap xvfb x11-utils python3 git

started=$(date +%s)
root=""
pristine=""  # the copy of the root as debootstrap left it, for the Debian package
in_root=""   # the root that `inside` runs in: $root, or $pristine for the installed package
xvfb_pid=""
mounts=()
work=$(mktemp -d)

# Ends every process whose root is the fresh root or its copy: only what this script started
# runs there.
end_processes_inside() {
  local sig p left r
  for sig in TERM KILL; do
    left=0
    for p in /proc/[0-9]*; do
      r=$(readlink "$p/root" 2>/dev/null) || continue
      if [ "$r" = "$root" ] || { [ -n "$pristine" ] && [ "$r" = "$pristine" ]; }; then
        kill -"$sig" "${p#/proc/}" 2>/dev/null || true
        left=1
      fi
    done
    [ "$left" -eq 0 ] && return 0
    sleep 1
  done
}

# The mount points under the root, deepest first (debootstrap mounts some of its own).
mounts_inside() { awk -v r="$root" '$5 == r || index($5, r "/") == 1 { print $5 }' /proc/self/mountinfo | sort -r; }
mounted_inside() { mounts_inside | grep -q .; }

# Runs a command in the background and waits for it, so that a signal is handled at once.
child=""
run() {
  "$@" &
  child=$!
  local status=0
  wait "$child" || status=$?
  child=""
  return "$status"
}

cleanup() {
  local status=$?
  trap - EXIT INT TERM HUP
  set +e
  if [ -n "$child" ]; then
    kill "$child" 2>/dev/null
    wait "$child" 2>/dev/null
  fi
  if [ -n "$root" ]; then
    end_processes_inside
    local i m
    for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
      umount "${mounts[i]}" 2>/dev/null || umount -l "${mounts[i]}" || say "cannot unmount ${mounts[i]}"
    done
    for m in $(mounts_inside); do umount "$m" 2>/dev/null || umount -l "$m"; done
  fi
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
  if [ -n "$root" ]; then
    if mounted_inside; then
      say "something is still mounted under $root; it is left in place"
    elif [ "${FRESH_KEEP:-}" = 1 ]; then
      say "the root is kept in $root"
    else
      rm -rf --one-file-system "$root"
    fi
  fi
  if [ -n "$pristine" ]; then
    if awk -v r="$pristine" '$5 == r || index($5, r "/") == 1 { f = 1 } END { exit !f }' \
      /proc/self/mountinfo; then
      say "something is still mounted under $pristine; it is left in place"
    elif [ "${FRESH_KEEP:-}" = 1 ]; then
      say "the package's root is kept in $pristine"
    else
      rm -rf --one-file-system "$pristine"
    fi
  fi
  rm -rf "$work"
  say "$([ "$status" -eq 0 ] && echo passed || echo "FAILED (status $status)") in $(($(date +%s) - started)) s"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

bind() {
  local into=${2:-$root}
  mkdir -p "$into$1"
  mount --bind "$1" "$into$1"
  mounts+=("$into$1")
}

# The X server of the host, on a display number it picks itself.
Xvfb -displayfd 3 -screen 0 1024x768x16 -noreset -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.1
done
[ -s "$work/display" ] || die "Xvfb did not start: $(cat "$work/xvfb.log")"
display=":$(tr -dc 0-9 <"$work/display")"
say "host Xvfb on $display"

root=$(mktemp -d /var/tmp/dotmorph-fresh.XXXXXX)
chmod 755 "$root"
step_started=$(date +%s)
say "debootstrap --variant=minbase bookworm into $root ($MIRROR)"
run debootstrap --variant=minbase bookworm "$root" "$MIRROR" >"$work/debootstrap.log" 2>&1 ||
  die "debootstrap failed: $(tail -20 "$work/debootstrap.log")"
say "debootstrap: $(($(date +%s) - step_started)) s"
# The copy that the Debian package is installed into, made before anything else is.
pristine=$(mktemp -d /var/tmp/dotmorph-fresh-apt.XXXXXX)
chmod 755 "$pristine"
cp -a "$root/." "$pristine/"

for dir in /proc /sys /dev /dev/shm /tmp/.X11-unix; do bind "$dir"; done

git clone -q --no-checkout "$src" "$root/root/dotmorph"
git -C "$root/root/dotmorph" fetch -q "$src" "$rev" 2>/dev/null || true
git -C "$root/root/dotmorph" -c advice.detachedHead=false checkout -q "$rev"
say "cloned $rev"

# The network's own trust: where this machine reaches the registries through a proxy of its
# own certificate, the root is given the same trust, as any machine here has it. Nothing is
# installed by this; a missing package still shows.
trust=()
host_ca=${NODE_EXTRA_CA_CERTS:-/etc/ssl/certs/ca-certificates.crt}
if [ -s "$host_ca" ]; then
  mkdir -p "$root/etc/ssl"
  cp "$host_ca" "$root/etc/ssl/host-ca.crt"
  trust=(NODE_EXTRA_CA_CERTS=/etc/ssl/host-ca.crt)
fi

# Runs CMD inside the root (or $in_root), in the bare environment of a new login.
inside() {
  chroot "${in_root:-$root}" /usr/bin/env -i HOME=/root TERM=dumb "${trust[@]}" \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@"
}

step_inside() {
  run inside bash -c 'cd /root/dotmorph && exec "$@"' step "$@"
}

step_nodisplay() {
  local status=0
  run inside bash -c 'cd /root/dotmorph && exec "$@"' step "$@" >"$work/nodisplay.log" 2>&1 ||
    status=$?
  if [ "$status" -ne 1 ] || ! grep -q 'DISPLAY is not set' "$work/nodisplay.log" ||
    [ -e "$root/root/dotmorph/build" ]; then
    say "$*: without a display: status $status, build/ $([ -e "$root/root/dotmorph/build" ] || echo "not ")made:"
    cat "$work/nodisplay.log" >&2
    return 1
  fi
  say "$*: without a display: $(cat "$work/nodisplay.log")"
}

# Window lookups and the close request on the host's display.
# (xdotool's search does not match a UTF-8 title; xwininfo prints it as it is.)
x_window() {
  local w
  w=$(DISPLAY=$display xwininfo -root -tree 2>/dev/null | awk -v t="\"$TITLE\":" 'index($0, t) { print $1; exit }')
  [ -n "$w" ] && DISPLAY=$display xwininfo -id "$w" 2>/dev/null | grep -q 'Map State: IsViewable' &&
    echo "$w"
  return 0
}
x_close() {
  DISPLAY=$display python3 - "$1" <<'PY'
# Sends WM_DELETE_WINDOW to the window, as a window manager's close box does.
import ctypes, sys
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x.XFlush.argtypes = [ctypes.c_void_p]
x.XCloseDisplay.argtypes = [ctypes.c_void_p]
class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("l", ctypes.c_long * 5), ("pad", ctypes.c_long * 12)]
d = x.XOpenDisplay(None)
if not d:
    sys.exit("cannot open the display")
w = int(sys.argv[1], 0)
e = ClientMessage()
e.type = 33  # ClientMessage
e.window = w
e.message_type = x.XInternAtom(d, b"WM_PROTOCOLS", 0)
e.format = 32
e.l[0] = x.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
e.l[1] = 0  # CurrentTime
if not x.XSendEvent(d, w, 0, 0, ctypes.byref(e)):
    sys.exit("XSendEvent failed")
x.XFlush(d)
x.XCloseDisplay(d)
PY
}

# Where "window CMD" runs CMD: the project's folder, or root's home for the installed package.
window_dir=/root/dotmorph
step_window() {
  local log=$work/window.log pid win status waited
  inside bash -c 'cd "$1" && export DISPLAY=$0 && shift && exec "$@"' "$display" "$window_dir" \
    "$@" >"$log" 2>&1 &
  pid=$!
  win=""
  for ((waited = 0; waited < WINDOW_TIMEOUT * 2; waited++)); do
    win=$(x_window)
    [ -n "$win" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.5
  done
  if [ -z "$win" ]; then
    if kill -0 "$pid" 2>/dev/null; then
      say "$*: no window \"$TITLE\" after ${WINDOW_TIMEOUT} s"
    else
      wait "$pid" && status=0 || status=$?
      say "$*: ended with status $status and no window \"$TITLE\""
    fi
    tail -40 "$log" >&2
    return 1
  fi
  say "$*: window $win \"$TITLE\" is up after $((waited / 2)) s:"
  DISPLAY=$display xwininfo -id "$win" | grep -E 'Absolute|Width|Height|Map State' >&2
  sleep 2
  kill -0 "$pid" 2>/dev/null || {
    say "$*: ended on its own before it was closed"
    tail -40 "$log" >&2
    return 1
  }
  x_close "$win" || return 1
  for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    say "$*: still running 10 s after its window was closed"
    return 1
  fi
  wait "$pid" && status=0 || status=$?
  if [ "$status" -ne 0 ]; then
    say "$*: closed, but ended with status $status"
    tail -40 "$log" >&2
    return 1
  fi
  [ -z "$(x_window)" ] || {
    say "$*: its window is still shown after it ended"
    return 1
  }
  say "$*: closed, status 0"
}

# The Debian package in the untouched copy of the root: apt installs it with what it depends
# on, the program answers --version and shows its window, and the purge leaves none of its
# files.
step_installed() {
  local debs deb version files left f
  debs=("$root"/root/dotmorph/$1)
  deb=${debs[0]}
  [ ${#debs[@]} -eq 1 ] && [ -f "$deb" ] || { say "no single package $1: ${debs[*]}"; return 1; }
  for dir in /proc /sys /dev /dev/shm /tmp/.X11-unix; do bind "$dir" "$pristine"; done
  mkdir -p "$pristine/tmp"
  cp "$deb" "$pristine/tmp/"
  local in_root=$pristine window_dir=/root
  run inside bash -c 'apt-get update -qq && DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq "/tmp/$0"' "$(basename "$deb")" >"$work/apt.log" 2>&1 || {
    tail -20 "$work/apt.log" >&2
    say "apt-get install ./$(basename "$deb") failed"
    return 1
  }
  say "installed $(basename "$deb"): $(grep -c '^Setting up' "$work/apt.log") packages set up"
  version=$(inside dotmorph --version 2>&1) || { say "dotmorph --version: $version"; return 1; }
  [[ "$version" =~ ^dotmorph\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || {
    say "dotmorph --version says \"$version\""
    return 1
  }
  say "dotmorph --version: $version"
  # As the menu entry starts it.
  step_window dotmorph --scale auto --fps display || return 1
  files=$(inside dpkg-query -L dotmorph) || return 1
  run inside env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq dotmorph >>"$work/apt.log" 2>&1 ||
    { say "apt-get purge dotmorph failed"; tail -20 "$work/apt.log" >&2; return 1; }
  # Every file of the package is gone, and every folder of its own (one that names it).
  left=()
  while IFS= read -r f; do
    [ -n "$f" ] || continue
    if [ -L "$pristine$f" ] || [ -f "$pristine$f" ] ||
      { [ -d "$pristine$f" ] && [[ "$f" == *dotmorph* ]]; }; then
      left+=("$f")
    fi
  done <<<"$files"
  [ ${#left[@]} -eq 0 ] || { say "apt-get purge dotmorph left: ${left[*]}"; return 1; }
  say "apt-get purge dotmorph: none of its $(grep -c . <<<"$files") paths left"
}

for step in "${STEPS[@]}"; do
  read -r kind command <<<"$step"
  step_started=$(date +%s)
  say "== $kind: $command"
  # shellcheck disable=SC2086 # a step's command is split into words on purpose
  "step_$kind" $command || die "step \"$step\" failed"
  say "== $command: passed in $(($(date +%s) - step_started)) s"
done
