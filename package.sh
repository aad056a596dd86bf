#!/usr/bin/env bash
# Builds what a user installs, into build-package/: the Debian package
# dotmorph_VERSION_ARCH.deb, the Windows installer dotmorph-VERSION-setup.exe and the Windows
# zip dotmorph-windows.zip. VERSION is the CMake project's.
#   ./package.sh          all three
#   ./package.sh deb      the Debian package alone
#   ./package.sh windows  the Windows zip and installer alone
# The Debian package comes from a build of its own (build-package/linux) with Debian's build
# flags, installed into a staging folder with `cmake --install --prefix /usr`, its binaries
# stripped, with the copyright file, the changelog and Depends from dpkg-shlibdeps plus the
# fonts the program opens at run time (Recommends for the core X fonts); lintian (no error allowed) and appstreamcli check it.
# The Windows pieces are ./windows.sh's build, the installer made by tools/mksetup.sh.
set -euo pipefail
cd "$(dirname "$0")"
source tools/deps.sh
mode=${1:-all}
case "$mode" in all | deb | windows) ;; *) echo "usage: $0 [deb|windows]" >&2; exit 2 ;; esac
need_packages "${BUILD_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}"

die() {
  echo "package.sh: $*" >&2
  exit 1
}

out=build-package
linux=$out/linux
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S . -B "$linux" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_C_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
version=$(cat "$linux/version.txt")
# The release notes name the version being packaged.
changelog_version=$(dpkg-parsechangelog -l data/debian/changelog -S Version)
[ "$changelog_version" = "$version" ] ||
  die "data/debian/changelog's last entry is $changelog_version, the project is $version"
grep -q "<release version=\"$version\"" data/dotmorph.metainfo.xml ||
  die "data/dotmorph.metainfo.xml has no release $version"
mkdir -p "$out"

# --- The Debian package -------------------------------------------------------------------
make_deb() {
arch=$(dpkg --print-architecture)
deb=$out/dotmorph_${version}_${arch}.deb
# Only what is installed: the program (the tools and generators are not part of the package).
cmake --build "$linux" -j"$(nproc)" --target dotmorph
built=$("$linux/dotmorph" --version)
[ "$built" = "dotmorph $version" ] || die "the program says \"$built\", the project is $version"

stage=$out/stage
rm -rf "$stage"
DESTDIR=$PWD/$stage cmake --install "$linux" >/dev/null
doc=$stage/usr/share/doc/dotmorph
install -d "$doc"
install -m 644 data/debian/copyright "$doc/copyright"
gzip -9n <data/debian/changelog >"$doc/changelog.gz"
gzip -9nf "$stage/usr/share/man/man1/dotmorph.1"

# Binaries stripped as Debian strips them; folders and plain files with the usual modes.
elf=()
while IFS= read -r -d '' f; do
  if [ "$(head -c 4 "$f" | od -An -c | tr -d ' ')" = '177ELF' ]; then
    strip --remove-section=.comment --remove-section=.note "$f"
    chmod 755 "$f"
    elf+=("$f")
  else
    chmod 644 "$f"
  fi
done < <(find "$stage" -type f -print0)
find "$stage" -type d -exec chmod 755 {} +
[ ${#elf[@]} -gt 0 ] || die "no program in $stage"

# Depends: what the binaries link, as dpkg-shlibdeps finds it, and the run-time fonts;
# Recommends: the core X fonts of the boxes.
shlibs=$out/shlibs
rm -rf "$shlibs"
mkdir -p "$shlibs/debian"
printf 'Source: dotmorph\n\nPackage: dotmorph\nArchitecture: any\n' >"$shlibs/debian/control"
abs_elf=()
for f in "${elf[@]}"; do abs_elf+=("$PWD/$f"); done
linked=$(cd "$shlibs" && dpkg-shlibdeps -O -e "${abs_elf[@]}" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')
[ -n "$linked" ] || die "dpkg-shlibdeps found no libraries"
fonts=$(printf ', %s' "${RUNTIME_FONT_PACKAGES[@]}")
depends="$linked$fonts"
recommends=$(IFS=,; echo "${RUNTIME_X_FONT_PACKAGES[*]}" | sed 's/,/, /g')
# The XScreenSaver hack, when the build installs one, is for XScreenSaver to run.
suggests=()
[ -d "$stage/usr/libexec/xscreensaver" ] && suggests=(xscreensaver)

mkdir -p "$stage/DEBIAN"
installed_size=$(du -sk --exclude=DEBIAN "$stage" | cut -f1)
{
  echo "Package: dotmorph"
  echo "Version: $version"
  echo "Architecture: $arch"
  echo "Maintainer: The dotmorph developers <dotmorph@example.org>"
  echo "Installed-Size: $installed_size"
  echo "Depends: $depends"
  echo "Recommends: $recommends"
  [ ${#suggests[@]} -eq 0 ] || echo "Suggests: ${suggests[*]}"
  cat <<EOF
Section: graphics
Priority: optional
Description: dots that swarm around the pointer and assemble pictures
 Fourteen thousand four hundred coloured dots swarm around the hidden mouse
 pointer in a 640 x 480 window. Move the pointer into one of the three lime
 frames and the dots glide into place to assemble that frame's picture; move it
 out and they swarm again, keeping the picture's colours.
 .
 The same pointer movements give the same animation, pixel for pixel. Pictures
 of one's own can be shown, and a run can be recorded and played back as a
 timedemo.
EOF
} >"$stage/DEBIAN/control"
(cd "$stage" && find . -type f ! -path './DEBIAN/*' -printf '%P\0' | sort -z | xargs -0 md5sum) \
  >"$stage/DEBIAN/md5sums"
chmod 644 "$stage/DEBIAN/control" "$stage/DEBIAN/md5sums"
rm -f "$out"/dotmorph_*.deb
dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" >/dev/null

echo "== lintian $deb"
lintian --info --display-info --fail-on error "$deb" | tee "$out/lintian.txt" ||
  die "lintian reports errors (in $out/lintian.txt)"
echo "== appstreamcli validate --no-net"
appstreamcli validate --no-net "$stage/usr/share/metainfo/dotmorph.metainfo.xml" ||
  die "appstreamcli rejects the metainfo"
echo "Written: $deb"
}

# --- The Windows zip and installer --------------------------------------------------------
make_windows() {
./windows.sh
cp build-windows/dotmorph-windows.zip "$out/"
echo "Written: $out/dotmorph-windows.zip"
tools/mksetup.sh build-windows "$out/dotmorph-$version-setup.exe"
}

[ "$mode" = windows ] || make_deb
[ "$mode" = deb ] || make_windows
