#!/usr/bin/env bash
# Each program answers --version with "dotmorph VERSION" alone on standard output and status
# 0, without a display and whatever follows it on the command line.
#   version_test.sh VERSION PROGRAM...
set -uo pipefail
version=$1
shift
failed=0
out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
for program in "$@"; do
  for args in "--version" "--version --bogus"; do
    # shellcheck disable=SC2086 # the arguments are split into words on purpose
    env -u DISPLAY -u WAYLAND_DISPLAY "$program" $args >"$out" 2>"$err" </dev/null
    status=$?
    if [ "$status" -ne 0 ] || [ "$(cat "$out")" != "dotmorph $version" ] || [ -s "$err" ] ||
      [ "$(wc -l <"$out")" -ne 1 ]; then
      echo "$(basename "$program") $args: status $status, out \"$(cat "$out")\", err \"$(cat "$err")\"" >&2
      failed=1
    fi
  done
done
exit "$failed"
