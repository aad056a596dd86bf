#!/usr/bin/env bash
# Makes the Windows installer (platform/win32/setup.nsi, through Debian's makensis) from the
# folder that ./windows.sh packs into its zip: every file in it goes under Program Files, and
# the uninstaller removes exactly those; dotmorph.scr, when the build made one, goes into the
# system folder instead.
#   tools/mksetup.sh BUILD_DIR OUTPUT
# The version is the build's (BUILD_DIR/version.txt, the CMake project's).
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 BUILD_DIR OUTPUT" >&2; exit 2; }
src=$(cd "$(dirname "$0")/.." && pwd)
pack=$(cd "$1/package/dotmorph" && pwd)
out=$(realpath -m "$2")
version=$(cat "$1/version.txt")
case "$version" in
  *.*.*.*) version4=$version ;;
  *.*.*) version4=$version.0 ;;
  *) echo "mksetup.sh: a version of three or four numbers, not $version" >&2; exit 2 ;;
esac

files=$(mktemp --suffix=.nsh)
trap 'rm -f "$files"' EXIT
# A name in an NSIS string: its own backslashes, with "$" doubled.
nsis() { printf '%s' "$1" | sed 's/\$/$$/g; s|/|\\|g'; }
saver=()
size_kb=0
{
  echo '!macro DM_INSTALL_FILES'
  while IFS= read -r -d '' dir; do
    rel=${dir#"$pack"}
    echo "  SetOutPath \"\$INSTDIR$(nsis "$rel")\""
    while IFS= read -r -d '' f; do
      if [ "$f" = "$pack/dotmorph.scr" ]; then
        saver=(-DSAVER="$f")
        continue
      fi
      echo "  File \"$f\""
    done < <(find "$dir" -maxdepth 1 -type f -print0 | sort -z)
  done < <(find "$pack" -type d -print0 | sort -z)
  echo '!macroend'
  echo '!macro DM_UNINSTALL_FILES'
  while IFS= read -r -d '' f; do
    [ "$f" = "$pack/dotmorph.scr" ] && continue
    echo "  Delete \"\$INSTDIR$(nsis "${f#"$pack"}")\""
  done < <(find "$pack" -type f -print0 | sort -z)
  while IFS= read -r -d '' dir; do
    echo "  RMDir \"\$INSTDIR$(nsis "${dir#"$pack"}")\""
  done < <(find "$pack" -mindepth 1 -type d -print0 | sort -rz)
  echo '!macroend'
} >"$files"
[ -f "$1/dotmorph.scr" ] && [ ${#saver[@]} -eq 0 ] && saver=(-DSAVER="$(realpath "$1/dotmorph.scr")")
# What lands on the disk, the uninstaller's few KiB included.
size_kb=$(( $(du -sk --apparent-size "$pack" | cut -f1) + 100 ))

makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DVERSION4="$version4" -DFILES="$files" \
  "${saver[@]}" -DSIZE_KB="$size_kb" -DICON="$src/data/dotmorph.ico" -DOUTFILE="$out" \
  "$src/platform/win32/setup.nsi"
echo "Written: $2$([ ${#saver[@]} -gt 0 ] || echo " (no dotmorph.scr in the build: no screen saver)")"
