#!/usr/bin/env bash
# Quillvane: the Debian package. cpack builds it from the build folder; it holds the programs
# and the desktop files under /usr and nothing of the per-user installation, depends on the
# Qt 6, libblkid and ICU libraries, and lintian finds no error in it.
# Usage: package_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
for tool in cpack dpkg-deb dpkg-shlibdeps; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
status=0
fail() { echo "FAIL: $*" >&2; status=1; }

export HOME=$tmp/home XDG_CONFIG_HOME=$tmp/home/.config
unset XDG_DATA_HOME
mkdir -p "$HOME"
(cd "$build" && cpack -G DEB -B "$tmp/out" --config "$build/CPackConfig.cmake") >"$tmp/cpack.log" 2>&1 ||
  { cat "$tmp/cpack.log" >&2; exit 1; }
debs=("$tmp"/out/*.deb)
[[ ${#debs[@]} == 1 && -f ${debs[0]} ]] || { echo "FAIL: cpack made no package" >&2; exit 1; }
deb=${debs[0]}
echo "built $(basename "$deb")"

contents=$(dpkg-deb --contents "$deb" | awk '{print $6}')
for f in ./usr/bin/qvane ./usr/bin/qvcat ./usr/bin/qvane-launch \
         ./usr/share/applications/org.example.quillvane.desktop \
         ./usr/share/metainfo/org.example.quillvane.metainfo.xml \
         ./usr/share/icons/hicolor/48x48/apps/qvane.png \
         ./usr/share/man/man1/qvcat.1.gz ./usr/share/bash-completion/completions/qvcat \
         ./usr/share/doc/quillvane/copyright ./usr/share/doc/quillvane/changelog.Debian.gz; do
  grep -qx -- "$f" <<<"$contents" || fail "the package lacks $f"
done
if grep -q '^\./usr/lib/quillvane' <<<"$contents" || grep -qx './usr/bin/qvdrop' <<<"$contents"; then
  fail "the package holds the per-user installation"
fi
[[ ! -e $HOME/.local/share/applications && ! -e $XDG_CONFIG_HOME/Morvath ]] ||
  fail "building the package registered a per-user installation"

depends=$(dpkg-deb --field "$deb" Depends)
echo "Depends: $depends"
for lib in libqt6core6 libqt6gui6 libqt6widgets6 libqt6printsupport6 libblkid1 'libicu[0-9]'; do
  grep -Eq "(^|, )$lib" <<<"$depends" || fail "the package does not depend on $lib"
done

if command -v lintian >/dev/null; then
  # Errors fail the test; warnings are shown.
  lintian_status=0
  lintian --fail-on error "$deb" >"$tmp/lintian.log" 2>&1 || lintian_status=$?
  grep -v '^running with root privileges' "$tmp/lintian.log" || true
  [[ $lintian_status == 0 ]] || fail "lintian reports errors"
else
  echo "skipped: lintian is not installed"
fi

[[ $status == 0 ]] && echo "package: ok"
exit $status
