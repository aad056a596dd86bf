#!/usr/bin/env bash
# Installs a build into a temporary prefix and checks what lands where.
#   install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

fail() {
  echo "install_layout: $*" >&2
  exit 1
}

cmake --install "$build" --prefix "$prefix" >/dev/null

lib=$prefix/lib/dotmorph
[ -f "$lib/dotmorph" ] && [ -x "$lib/dotmorph" ] || fail "no executable $lib/dotmorph"
[ -d "$lib/Img" ] || fail "no picture folder $lib/Img"
for p in "$source"/Img/*.bmp; do
  [ -e "$p" ] || continue
  cmp -s "$p" "$lib/Img/$(basename "$p")" || fail "picture $(basename "$p") not installed"
done

link=$prefix/bin/dotmorph
[ -L "$link" ] || fail "$link is not a symbolic link"
[ "$(readlink "$link")" = "../lib/dotmorph/dotmorph" ] || fail "$link points to $(readlink "$link")"
[ "$(readlink -f "$link")" = "$(readlink -f "$lib/dotmorph")" ] || fail "$link does not resolve"

hack=$prefix/libexec/xscreensaver/dotmorph
[ -L "$hack" ] || fail "$hack is not a symbolic link"
[ "$(readlink -f "$hack")" = "$(readlink -f "$lib/dotmorph")" ] || fail "$hack does not resolve"
config=$prefix/share/xscreensaver/config/dotmorph.xml
[ -f "$config" ] || fail "no $config"
xmllint --noout "$config" || fail "$config is not well-formed"
grep -q '<screensaver name="dotmorph"' "$config" || fail "$config does not name the hack"
grep -q '<command arg="--root"/>' "$config" || fail "$config does not give --root"

desktop=$prefix/share/applications/dotmorph.desktop
[ -f "$desktop" ] || fail "no $desktop"
desktop-file-validate "$desktop" || fail "desktop-file-validate rejects $desktop"
grep -qx 'Exec=dotmorph --scale auto --fps display' "$desktop" || fail "$desktop does not start dotmorph scaled and paced"
grep -qx 'Icon=dotmorph' "$desktop" || fail "$desktop does not name the icon"

icon=$prefix/share/icons/hicolor/scalable/apps/dotmorph.svg
[ -f "$icon" ] || fail "no $icon"
grep -q '<svg' "$icon" || fail "$icon is not an SVG"

for f in share/metainfo/dotmorph.metainfo.xml share/man/man1/dotmorph.1; do
  [ -s "$prefix/$f" ] || fail "no $prefix/$f"
done

# A second install over the first replaces the link instead of failing.
cmake --install "$build" --prefix "$prefix" >/dev/null
[ -L "$link" ] || fail "reinstall lost the link"
[ -L "$hack" ] || fail "reinstall lost the hack's link"
echo "install_layout: ok"
