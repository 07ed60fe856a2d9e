#!/usr/bin/env bash
# What `cmake --install` and `cpack -G DEB` make of the build: every file in
# its place under the prefix, a desktop entry and AppStream metadata that the
# desktop's own validators accept, and a package whose dependencies come from
# the binaries and whose maintainer script grants the port capability.
# Usage: check_install.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build_dir=$2
app_id=com.corvanesystems.Ostrelin
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "$*"; failed=1; }

if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$source_dir/share/applications/$app_id.desktop" || fail "desktop-file-validate refuses the entry"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$source_dir/share/metainfo/$app_id.metainfo.xml" >"$work/appstream" 2>&1 \
    || { cat "$work/appstream"; fail "appstreamcli refuses the metadata"; }
fi

cmake --install "$build_dir" --prefix "$work/prefix" >/dev/null
expected=(bin/ostrelin libexec/ostrelin/ssi.exe share/man/man1/ostrelin.1
  "share/applications/$app_id.desktop" "share/metainfo/$app_id.metainfo.xml"
  share/icons/hicolor/scalable/apps/ostrelin.svg)
for size in 16 24 32 48 64 128 256; do expected+=("share/icons/hicolor/${size}x$size/apps/ostrelin.png"); done
for file in "${expected[@]}"; do
  [ -f "$work/prefix/$file" ] || fail "cmake --install did not install $file"
done
[ -x "$work/prefix/bin/ostrelin" ] && [ -x "$work/prefix/libexec/ostrelin/ssi.exe" ] || fail "programs are not executable"
# The entry starts the program by the name it is installed under.
grep -qx 'Exec=ostrelin show_gui root=%f' "$work/prefix/share/applications/$app_id.desktop" || fail "Exec line"

if command -v dpkg-shlibdeps >/dev/null && command -v cpack >/dev/null; then
  (cd "$work" && cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$work/package" >/dev/null 2>"$work/cpack.err") \
    || { cat "$work/cpack.err"; fail "cpack failed"; }
  deb=$(ls "$work"/package/ostrelin_*.deb 2>/dev/null | head -n 1)
  if [ -n "$deb" ]; then
    depends=$(dpkg-deb -f "$deb" Depends)
    for dep in libqt6widgets6 libuv1 libcap2-bin; do
      grep -q "$dep" <<<"$depends" || fail "Depends lacks $dep: $depends"
    done
    dpkg-deb -e "$deb" "$work/control"
    grep -q 'setcap cap_net_bind_service=+ep /usr/bin/ostrelin' "$work/control/postinst" || fail "postinst grants no capability"
    [ ! -e "$work/control/postrm" ] && [ ! -e "$work/control/prerm" ] || fail "the package has removal scripts"
    contents=$(dpkg-deb -c "$deb")
    grep -q ' ./usr/libexec/ostrelin/ssi.exe$' <<<"$contents" || fail "the package lacks ssi.exe"
  else
    fail "cpack made no package"
  fi
fi
exit $failed
