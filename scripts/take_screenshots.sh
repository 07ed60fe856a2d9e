#!/usr/bin/env bash
# Screenshots of the window as a person sees it: the built program started on
# a copy of the sample site under Xvfb, a few pages asked for so that the hit
# list has rows, then each of the four presentations and the property sheet,
# at 96 and at 192 dpi. Qt 6.4 on X11 does not scale by the display's dpi
# alone, so the 192 dpi run also sets QT_SCALE_FACTOR=2, as a desktop with
# a scale of 200 % does.
# Everything runs in a network namespace of its own, so the server's ports and
# the display are nobody else's. Writes docs/screenshots/*.png.
# Usage: scripts/take_screenshots.sh [build folder]
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD_DIR=${1:-build}
OUT=$ROOT/docs/screenshots
mkdir -p "$OUT"
scripts/install-missing.sh xvfb xauth xdotool imagemagick x11-xserver-utils curl iproute2 util-linux >/dev/null

run_at() {
  local dpi=$1 work display=140
  work=$(mktemp -d)
  # A display number that no other server holds.
  while [ -e "/tmp/.X$display-lock" ] || [ -e "/tmp/.X11-unix/X$display" ]; do display=$((display + 1)); done
  cp -r examples/site "$work/site"
  printf '[OPTIONS]\nhostName=default\nbrowser=none\n' >"$work/site/ostrelin.ini"
  echo '<p>long</p>' >"$work/site/a-page-whose-name-is-far-too-long-for-its-cell.html"
  cat >"$work/inside.sh" <<EOF
set -euo pipefail
ip link set lo up
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" OSTRELIN_REGISTRY="$work/registry.reg"
export OSTRELIN_HOSTS_FILE="$work/hosts" OSTRELIN_LISTEN_ADDRESS=127.0.0.1 DISPLAY=:$display
mkdir -p "\$HOME"
Xvfb :$display -screen 0 $((dpi > 96 ? 2600 : 1300))x$((dpi > 96 ? 1600 : 800))x24 -dpi $dpi -nolisten tcp >/dev/null 2>&1 &
xvfb=\$!
trap 'kill \$xvfb 2>/dev/null' EXIT
for i in \$(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
echo "Xft.dpi: $dpi" | xrdb -merge
QT_SCALE_FACTOR=$((dpi / 96)) "$ROOT/$BUILD_DIR/ostrelin" show_gui root="$work/site" >"$work/server.out" 2>&1 &
server=\$!
wid=\$(xdotool search --sync --name 'Ostrelin Server' | head -n 1)
xdotool windowmove \$wid 0 0
for path in / /docs/ /pictures.html /pictures/hills.gif /about.html /missing.html /cgi-bin/today.bat \
    /a-page-whose-name-is-far-too-long-for-its-cell.html /docs/readme.txt /includes.shtml /; do
  curl -s -o /dev/null "http://127.0.0.1\$path" || true
done
sleep 1
shot() { sleep 0.6; import -window "\$1" "$OUT/\$2-${dpi}dpi.png"; }
for mode in g:large-icons s:small-icons l:list d:details; do
  xdotool windowfocus --sync \$wid key --clearmodifiers alt+v \${mode%%:*}
  shot \$wid \${mode#*:}
done
xdotool windowfocus --sync \$wid key --clearmodifiers alt+s p
sheet=\$(xdotool search --sync --name '^Server Options\$' | head -n 1)
shot \$sheet properties
xdotool windowfocus --sync \$sheet key --clearmodifiers ctrl+Tab ctrl+Tab
shot \$sheet properties-server-name
xdotool windowfocus --sync \$sheet key Escape
kill -TERM \$server 2>/dev/null || { echo "the program had ended:"; cat "$work/server.out"; }; wait \$server || true
EOF
  # A normal user may make a network namespace only inside a user namespace.
  if [ "$(id -u)" -eq 0 ]; then unshare -n bash "$work/inside.sh"; else unshare -rn bash "$work/inside.sh"; fi
  rm -rf "$work"
}

run_at 96
run_at 192
ls -1 "$OUT"
