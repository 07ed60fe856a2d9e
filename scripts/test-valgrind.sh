#!/usr/bin/env bash
# Runs the headless program under valgrind on a copy of the sample site: a
# page, a listing, a shell and a Perl program, an .shtml page, a POST, then
# kill -TERM. Fails on any invalid access and on any definite leak. libuv is
# not built with the sanitizers, so only valgrind sees misuse of its handles.
# Usage: scripts/test-valgrind.sh   (after scripts/setup.sh has built build/)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-missing.sh valgrind curl iproute2 util-linux

BUILD_DIR=${BUILD_DIR:-build}
PROGRAM=$PWD/$BUILD_DIR/ostrelin
[ -x "$PROGRAM" ] || { echo "test-valgrind: $PROGRAM is not built (run scripts/setup.sh)" >&2; exit 2; }

T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
cp -r examples/site "$T/site"
cp "$BUILD_DIR/ssi.exe" "$T/site/" 2>/dev/null || true
printf '[OPTIONS]\nhostName=default\nbrowser=none\nperlDirectory=/usr\n' > "$T/site/ostrelin.ini"

# The real port search, in a network namespace of its own.
unshare_net="unshare -n"
[ "$(id -u)" -eq 0 ] || unshare_net="unshare -rn"
export T PROGRAM
$unshare_net bash -euo pipefail -c '
ip link set lo up
export HOME="$T/home" XDG_CONFIG_HOME="$T/home/.config" OSTRELIN_REGISTRY="$T/registry.reg"
export OSTRELIN_HOSTS_FILE="$T/hosts"
unset DISPLAY WAYLAND_DISPLAY OSTRELIN_LISTEN_ADDRESS
mkdir -p "$HOME"
printf "127.0.0.1 localhost\n" > "$T/hosts"
cd "$T/site"
valgrind --quiet --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite \
  --show-leak-kinds=definite --num-callers=30 --log-file="$T/valgrind.log" \
  "$PROGRAM" </dev/null >"$T/out" 2>"$T/err" &
pid=$!
for i in $(seq 600); do
  grep -q " serving " "$T/out" 2>/dev/null && break
  kill -0 $pid 2>/dev/null || { cat "$T/out" "$T/err" "$T/valgrind.log"; exit 1; }
  sleep 0.1
done
hostport=$(sed -n "s|.*http://\([^/]*\).*|\1|p" "$T/out" | head -1)
port=80
case $hostport in *:*) port=${hostport##*:} ;; esac
base="http://127.0.0.1:$port"
failed=0
check() {
  want=$1; shift
  got=$(curl -sS -o /dev/null -w "%{http_code}" --max-time 60 "$@" || true)
  echo "$got $*"
  [ "$got" = "$want" ] || failed=1
}
check 200 "$base/index.html"
check 200 "$base/docs/"
check 200 "$base/cgi-bin/hello.bat"
check 200 "$base/includes.shtml"
check 200 "$base/cgi-bin/form.pl?name=valgrind"
check 200 "$base/cgi-bin/form.pl" --data "name=posted&comment=hello"
check 404 "$base/missing.html"
# By now the page has not changed for seconds: it comes from the copy kept in
# memory, whole and in part.
check 200 "$base/index.html"
check 206 "$base/index.html" -H "Range: bytes=1-5"
kill -TERM $pid
status=0
wait $pid || status=$?
# valgrind ends the program with 99 on any invalid access or definite leak;
# its log may also hold notes on system calls it does not know.
if [ "$status" -ne 0 ] || [ "$failed" -ne 0 ]; then
  echo "test-valgrind: the program ended with $status; answers as expected: $((1 - failed))" >&2
  cat "$T/err" "$T/valgrind.log" >&2
  exit 1
fi
echo "test-valgrind: clean"
'
