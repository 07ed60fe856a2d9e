#!/usr/bin/env bash
# The load harness: Ostrelin side by side with nginx and lighttpd (and busybox
# httpd for the CGI programs) on one site, in one run.
#
# It builds Ostrelin in release mode (build-release/), makes a site in a
# temporary folder (a 1 KiB page, a 100 KiB and a 10 MiB file, a folder of
# 200 files, a shell and a Perl hello program), starts every server on it in
# a network namespace of its own, bound to 127.0.0.1 only, and drives every
# workload against every server with ApacheBench (HTTP/1.0, no keep-alive)
# and wrk (Connection: close), ROUNDS rounds each, the servers in turn. It
# prints the median requests per second (MiB/s for the 10 MiB file) with
# Ostrelin's ratio to each peer, the server CPU spent per answer, then the
# memory and start-up figures. Every server it starts is stopped by its own
# process id at the end.
#
# Usage: bench/load.sh            (as root, or through sudo)
# Settings from the environment:
#   DURATION=3      seconds of one round
#   ROUNDS=3        rounds of each workload, tool and server
#   CONCURRENCY=32  connections at once
#   SERVER_CPUS=0-1 CLIENT_CPUS=2-5   CPUs the servers and the load tools are
#                   pinned to (no pinning on machines with fewer than 6)
#   PASSES="pinned unpinned"   the passes of the table, one after the other:
#                   servers and load tools pinned as above, then free to run
#                   on every CPU (the memory and other figures come with the
#                   first pass only)
#   OSTRELIN=program|engine   the real program (default), or bench_server, the
#                   engine without the program around it
#   ONLY=table      only the table; ONLY=memory: only the memory, start-up,
#                   big-listing and slow-client figures; ONLY=listing: only
#                   the big-listing figures
#   JOBS=N          parallel compiles of the release build
#   ROWS=PATTERN    only the workloads whose name matches (grep -E), to compare
#                   a few rows between two builds in one sitting
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
source "$ROOT/bench/common.sh"

if [ "$(id -u)" -ne 0 ]; then
  exec sudo --preserve-env=DURATION,ROUNDS,CONCURRENCY,SERVER_CPUS,CLIENT_CPUS,OSTRELIN,ONLY,ROWS,PASSES,JOBS "$0" "$@"
fi

if [ "${OSTRELIN_LOAD_INSIDE:-}" != 1 ]; then
  # What the harness needs beyond the build: the peers and the load tools.
  PACKAGES=(cmake ninja-build pkg-config build-essential libuv1-dev qt6-base-dev libglib2.0-dev libicu-dev
            libx11-dev libbenchmark-dev nginx-light lighttpd busybox apache2-utils wrk perl
            util-linux iproute2 procps)
  # The peers must not start as services of the machine on install.
  NO_SERVICE_START=1 "$ROOT/scripts/install-missing.sh" "${PACKAGES[@]}"
  targets=(bench_server probe)
  [ -f "$ROOT/src/main.cpp" ] && targets+=(ostrelin)
  build_release "$ROOT" "${targets[@]}" || exit 1
  # A network namespace of our own for each pass: only a loopback
  # interface, and ports 80 to 89 free for the program's port search.
  first=1
  for pass in ${PASSES:-pinned unpinned}; do
    only=${ONLY:-}
    [ $first = 1 ] || only=table
    first=0
    unshare -n env OSTRELIN_LOAD_INSIDE=1 PASS="$pass" ONLY="$only" \
      bash -c 'ip link set lo up && exec bash "$0" "$@"' "$0" "$@"
  done
  exit 0
fi

DURATION=${DURATION:-3}
ROUNDS=${ROUNDS:-3}
CONCURRENCY=${CONCURRENCY:-32}
OSTRELIN=${OSTRELIN:-program}
pin_cpus "${PASS:-pinned}"
BUILD=$ROOT/build-release
[ -x "$BUILD/ostrelin" ] || OSTRELIN=engine

T=$(mktemp -d /tmp/ostrelin-load-XXXXXX)
chmod 755 "$T" # the peers' workers read the site under their own users
SITE=$T/site
PIDS=()
cleanup() {
  for pid in "${PIDS[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${PIDS[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$T"
}
trap cleanup EXIT

# ---------------------------------------------------------------- the site
make_site() {
  mkdir -p "$SITE/list" "$SITE/cgi-bin"
  head -c 1024 /dev/zero | tr '\0' 'x' >"$SITE/page.html"
  head -c $((100 * 1024)) /dev/urandom >"$SITE/file100k.bin"
  head -c $((10 * 1024 * 1024)) /dev/urandom >"$SITE/file10m.bin"
  for i in $(seq -w 1 200); do
    echo "entry $i" >"$SITE/list/entry-$i.html"
  done
  printf '#!/bin/sh\necho "Content-type: text/plain"\necho\necho "Hello from the shell"\n' >"$SITE/cgi-bin/hello.bat"
  printf '#!/usr/bin/perl\nprint "Content-type: text/plain\\r\\n\\r\\nHello from Perl\\n";\n' >"$SITE/cgi-bin/hello.pl"
  chmod +x "$SITE/cgi-bin/hello.bat" "$SITE/cgi-bin/hello.pl"
  # The program's settings: the machine's own name, no browser, the
  # system's Perl.
  printf '[OPTIONS]\r\nhostName=default\r\nbrowser=none\r\nperlDirectory=/usr\r\n' >"$SITE/ostrelin.ini"
}

# ------------------------------------------------------------- the servers
PORT_NGINX=8081
PORT_LIGHTTPD=8082
PORT_BUSYBOX=8083
PORT_OSTRELIN=80   # the program takes the first free port from 80 on


start_nginx() {
  local types=""
  [ -f /etc/nginx/mime.types ] && types="include /etc/nginx/mime.types;"
  start_nginx_on "$T" $PORT_NGINX "$SITE" "$types default_type application/octet-stream;" "autoindex on;"
  SERVER_PID[nginx]=$NGINX_WORKER
}

start_lighttpd() {
  mkdir -p "$T/lighttpd"
  cat >"$T/lighttpd/lighttpd.conf" <<EOF
server.modules = ( "mod_dirlisting", "mod_cgi" )
server.document-root = "$SITE"
server.bind = "127.0.0.1"
server.port = $PORT_LIGHTTPD
server.pid-file = "$T/lighttpd/lighttpd.pid"
server.errorlog = "$T/lighttpd/error.log"
server.max-fds = 4096
server.max-connections = 1024
index-file.names = ( "index.html" )
dir-listing.activate = "enable"
cgi.assign = ( ".pl" => "/usr/bin/perl", ".bat" => "/bin/sh" )
mimetype.assign = ( ".html" => "text/html", ".bin" => "application/octet-stream", "" => "application/octet-stream" )
EOF
  "${ON_SERVER[@]}" lighttpd -D -f "$T/lighttpd/lighttpd.conf" >"$T/lighttpd/stdout" 2>&1 &
  PIDS+=($!)
  SERVER_PID[lighttpd]=$!
  wait_listening $PORT_LIGHTTPD
}

start_busybox() {
  command -v busybox >/dev/null && busybox httpd --help >/dev/null 2>&1 || return 1
  mkdir -p "$T/busybox"
  printf '*.pl:/usr/bin/perl\n*.bat:/bin/sh\n' >"$T/busybox/httpd.conf"
  "${ON_SERVER[@]}" busybox httpd -f -p "127.0.0.1:$PORT_BUSYBOX" -h "$SITE" -c "$T/busybox/httpd.conf" \
    >"$T/busybox/stdout" 2>&1 &
  PIDS+=($!)
  SERVER_PID[busybox]=$!
  wait_listening $PORT_BUSYBOX
}

# The program runs as a user would start it in the site folder, headless, with
# its settings and registry in the temporary folder.
ostrelin_env() {
  mkdir -p "$T/home/.config"
  env -u DISPLAY -u WAYLAND_DISPLAY HOME="$T/home" XDG_CONFIG_HOME="$T/home/.config" \
    OSTRELIN_REGISTRY="$T/home/registry.reg" OSTRELIN_HOSTS_FILE="$T/home/hosts" \
    OSTRELIN_LISTEN_ADDRESS=127.0.0.1 "$@"
}

OSTRELIN_PID=""
declare -A SERVER_PID
start_ostrelin() {
  if [ "$OSTRELIN" = program ]; then
    (cd "$SITE" && ostrelin_env "${ON_SERVER[@]}" "$BUILD/ostrelin" >"$T/ostrelin.log" 2>&1) &
  else
    PORT_OSTRELIN=8090
    (cd "$SITE" && ostrelin_env "${ON_SERVER[@]}" "$BUILD/bench/bench_server" "$SITE" $PORT_OSTRELIN \
      >"$T/ostrelin.log" 2>&1) &
  fi
  wait_listening $PORT_OSTRELIN
  OSTRELIN_PID=$(server_pid $PORT_OSTRELIN)
  PIDS+=("$OSTRELIN_PID")
  SERVER_PID[ostrelin]=$OSTRELIN_PID
}


# ------------------------------------------------------------ the workloads
# name|path|body bytes for MiB/s (0: requests per second)|servers|a request
# header|connections, when not CONCURRENCY
WORKLOADS=(
  "1 KiB page|/page.html|0|ostrelin nginx lighttpd"
  "1 KiB, 1000 con|/page.html|0|ostrelin nginx lighttpd||1000"
  "404|/no-such-page.html|0|ostrelin nginx lighttpd"
  "100 KiB file|/file100k.bin|0|ostrelin nginx lighttpd"
  "100 KiB part|/file10m.bin|0|ostrelin nginx lighttpd|Range: bytes=5242880-5345279"
  "10 MiB file|/file10m.bin|$((10 * 1024 * 1024))|ostrelin nginx lighttpd"
  "listing of 200|/list/|0|ostrelin nginx lighttpd"
  "shell CGI|/cgi-bin/hello.bat|0|ostrelin lighttpd busybox"
  "shell CGI, 256 con|/cgi-bin/hello.bat|0|ostrelin lighttpd busybox||256"
  "Perl CGI|/cgi-bin/hello.pl|0|ostrelin lighttpd busybox"
  "Perl CGI, 256 con|/cgi-bin/hello.pl|0|ostrelin lighttpd busybox||256"
)
if [ -n "${ROWS:-}" ]; then
  kept=()
  for w in "${WORKLOADS[@]}"; do
    grep -qE -- "$ROWS" <<<"${w%%|*}" && kept+=("$w")
  done
  WORKLOADS=("${kept[@]}")
fi

port_of() {
  case $1 in
    ostrelin) echo $PORT_OSTRELIN ;;
    nginx) echo $PORT_NGINX ;;
    lighttpd) echo $PORT_LIGHTTPD ;;
    busybox) echo $PORT_BUSYBOX ;;
  esac
}

# One round; prints "requests/s unexpected-answers complete-answers p99-ms".
run_ab() { # url expected-status header connections
  local out extra=()
  [ -n "${3:-}" ] && extra=(-H "$3")
  out=$("${ON_CLIENT[@]}" ab -r -q -c "$4" -t "$DURATION" -n 1000000 "${extra[@]}" "$1" 2>&1) || true
  local rps failed non2xx
  rps=$(awk '/^Requests per second:/ {print $4}' <<<"$out")
  failed=$(awk '/^Failed requests:/ {print $3}' <<<"$out")
  non2xx=$(awk '/^Non-2xx responses:/ {print $3}' <<<"$out")
  [ "$2" = 404 ] && non2xx=0
  AB_COMPLETE=$(awk '/^Complete requests:/ {print $3}' <<<"$out")
  local p99
  p99=$(awk '$1 == "99%" {print $2}' <<<"$out")
  echo "${rps:-0} $(( ${failed:-0} + ${non2xx:-0} )) ${AB_COMPLETE:-0} ${p99:-0}"
}

run_wrk() { # url expected-status header connections
  local out extra=()
  [ -n "${3:-}" ] && extra=(-H "$3")
  out=$("${ON_CLIENT[@]}" wrk -t 2 -c "$4" -d "${DURATION}s" --timeout 10s --latency -H 'Connection: close' "${extra[@]}" "$1" 2>&1) || true
  local rps errors non2xx
  rps=$(awk '/^Requests\/sec:/ {print $2}' <<<"$out")
  # wrk counts an answer whose body ends with the connection (no
  # Content-Length: errors, listings, programs) as a read error although it
  # counts the answer too; connect, write and time-out errors are real.
  errors=$(awk '/Socket errors:/ {gsub(",", ""); print $4 + $8 + $10}' <<<"$out")
  non2xx=$(awk '/Non-2xx or 3xx responses:/ {print $5}' <<<"$out")
  [ "$2" = 404 ] && non2xx=0
  # The latency distribution's line "99%  1.23ms" (or us, or s), in ms.
  local p99
  p99=$(awk '$1 == "99%" { v = $2; u = v; gsub(/[0-9.]/, "", u); gsub(/[a-z]/, "", v);
    print (u == "us") ? v / 1000 : (u == "s") ? v * 1000 : (u == "m") ? v * 60000 : v }' <<<"$out")
  echo "${rps:-0} $(( ${errors:-0} + ${non2xx:-0} )) 0 ${p99:-0}"
}

# CPU time of a server process and of the children it has waited for (its
# programs, busybox's connection processes), in clock ticks.
cpu_ticks() { awk '{print $14 + $15 + $16 + $17}' "/proc/$1/stat"; }
TICK_US=$((1000000 / $(getconf CLK_TCK)))

median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

declare -A VALUES RESULT BAD CPU CPU_US P99 P99_MS
url_of() { # workload-index server
  local name path bytes servers header connections
  IFS='|' read -r name path bytes servers header connections <<<"${WORKLOADS[$1]}"
  echo "http://127.0.0.1:$(port_of "$2")$path"
}
header_of() { # workload-index
  local name path bytes servers header connections
  IFS='|' read -r name path bytes servers header connections <<<"${WORKLOADS[$1]}"
  echo "$header"
}
connections_of() { # workload-index
  local name path bytes servers header connections
  IFS='|' read -r name path bytes servers header connections <<<"${WORKLOADS[$1]}"
  echo "${connections:-$CONCURRENCY}"
}

# One round of a workload against a server with a tool.
measure_round() { # workload-index server tool
  local expected=200
  [ "${WORKLOADS[$1]%%|*}" = 404 ] && expected=404
  local rps errors complete p99 pid=${SERVER_PID[$2]} before after
  before=$(cpu_ticks "$pid")
  read -r rps errors complete p99 < <("run_$3" "$(url_of "$1" "$2")" "$expected" "$(header_of "$1")" "$(connections_of "$1")")
  after=$(cpu_ticks "$pid")
  VALUES[$1,$2,$3]+="$rps"$'\n'
  P99[$1,$2,$3]+="$p99"$'\n'
  BAD[$1,$2,$3]=$(( ${BAD[$1,$2,$3]:-0} + errors ))
  # Server CPU per answer, from the ab rounds: ab opens one connection per
  # answer, where wrk opens two for answers that end with the close.
  if [ "$3" = ab ] && [ "$complete" -gt 0 ]; then
    CPU[$1,$2]+="$(( (after - before) * TICK_US / complete ))"$'\n'
  fi
}

# The median of the rounds, in MiB/s where the workload says so.
summarize() { # workload-index server tool
  local name path bytes servers header connections m
  IFS='|' read -r name path bytes servers header connections <<<"${WORKLOADS[$1]}"
  m=$(printf '%s' "${VALUES[$1,$2,$3]}" | median)
  if [ "$bytes" != 0 ]; then
    m=$(awk -v r="$m" -v b="$bytes" 'BEGIN {printf "%.0f", r * b / 1048576}')
  else
    m=$(awk -v r="$m" 'BEGIN {printf "%.0f", r}')
  fi
  RESULT[$1,$2,$3]=$m
  P99_MS[$1,$2,$3]=$(printf '%s' "${P99[$1,$2,$3]}" | median)
  [ "$3" = ab ] && CPU_US[$1,$2]=$(printf '%s' "${CPU[$1,$2]}" | median)
  return 0
}

# -------------------------------------------------------------- the table
print_table() {
  local peers=(nginx lighttpd busybox)
  printf '\n%s\n' "Median of $ROUNDS rounds of ${DURATION}s, $CONCURRENCY connections (unless the workload names its own), one request per connection."
  printf '%s\n' "Requests/s (MiB/s for the 10 MiB file); x = Ostrelin's ratio to the peer; * = answers that failed or were not the expected status."
  printf '\n| %-15s | %-4s | %10s | %10s | %10s | %10s | %7s | %7s | %7s |\n' \
    workload tool Ostrelin nginx lighttpd busybox "x nginx" "x lightt" "x bbox"
  printf '|%s|\n' "-----------------|------|------------|------------|------------|------------|---------|---------|---------"
  local i tool s
  for i in "${!WORKLOADS[@]}"; do
    local name path bytes servers header connections
    IFS='|' read -r name path bytes servers header connections <<<"${WORKLOADS[$i]}"
    for tool in ab wrk; do
      local cells=() ratios=()
      for s in ostrelin "${peers[@]}"; do
        local v=${RESULT[$i,$s,$tool]:-}
        if [ -z "$v" ]; then cells+=("-"); continue; fi
        [ "${BAD[$i,$s,$tool]}" -gt 0 ] && v="$v*"
        cells+=("$v")
      done
      for s in "${peers[@]}"; do
        local o=${RESULT[$i,ostrelin,$tool]:-} p=${RESULT[$i,$s,$tool]:-}
        if [ -n "$o" ] && [ -n "$p" ] && [ "$p" != 0 ]; then
          ratios+=("$(awk -v o="$o" -v p="$p" 'BEGIN {printf "%.2f", o / p}')")
        else
          ratios+=("-")
        fi
      done
      printf '| %-15s | %-4s | %10s | %10s | %10s | %10s | %7s | %7s | %7s |\n' \
        "$name" "$tool" "${cells[@]}" "${ratios[@]}"
    done
  done
  # busybox answers each connection in a process of its own, whose time the
  # listening process does not always collect; the 10 MiB answers are still
  # in flight at the end of a round, their time charged to those that ended.
  printf '\n%s\n' "Server CPU per answer in microseconds (median of the ab rounds; programs' CPU included); x = the peer's over Ostrelin's, above 1 when Ostrelin spends less."
  printf '\n| %-15s | %8s | %8s | %8s | %7s | %8s |\n' workload Ostrelin nginx lighttpd "x nginx" "x lightt"
  printf '|%s|\n' "-----------------|----------|----------|----------|---------|----------"
  for i in "${!WORKLOADS[@]}"; do
    local name path bytes servers header connections
    IFS='|' read -r name path bytes servers header connections <<<"${WORKLOADS[$i]}"
    [ "$bytes" != 0 ] && continue
    local cells=() ratios=()
    for s in ostrelin nginx lighttpd; do cells+=("${CPU_US[$i,$s]:--}"); done
    for s in nginx lighttpd; do
      local o=${CPU_US[$i,ostrelin]:-} p=${CPU_US[$i,$s]:-}
      if [ -n "$o" ] && [ -n "$p" ] && [ "$o" != 0 ]; then
        ratios+=("$(awk -v o="$o" -v p="$p" 'BEGIN {printf "%.2f", p / o}')")
      else
        ratios+=("-")
      fi
    done
    printf '| %-15s | %8s | %8s | %8s | %7s | %8s |\n' "$name" "${cells[@]}" "${ratios[@]}"
  done
  printf '\n%s\n' "99th percentile of the answer time in ms (median of the rounds); x = Ostrelin's over the peer's, at most 1 when Ostrelin is no slower."
  printf '\n| %-15s | %-4s | %8s | %8s | %8s | %8s | %7s | %8s | %7s |\n' \
    workload tool Ostrelin nginx lighttpd busybox "x nginx" "x lightt" "x bbox"
  printf '|%s|\n' "-----------------|------|----------|----------|----------|----------|---------|----------|---------"
  for i in "${!WORKLOADS[@]}"; do
    local name path bytes servers header connections
    IFS='|' read -r name path bytes servers header connections <<<"${WORKLOADS[$i]}"
    for tool in ab wrk; do
      local cells=() ratios=()
      for s in ostrelin "${peers[@]}"; do cells+=("${P99_MS[$i,$s,$tool]:--}"); done
      for s in "${peers[@]}"; do
        local o=${P99_MS[$i,ostrelin,$tool]:-} p=${P99_MS[$i,$s,$tool]:-}
        if [ -n "$o" ] && [ -n "$p" ] && [ "$p" != 0 ]; then
          ratios+=("$(awk -v o="$o" -v p="$p" 'BEGIN {printf "%.2f", o / p}')")
        else
          ratios+=("-")
        fi
      done
      printf '| %-15s | %-4s | %8s | %8s | %8s | %8s | %7s | %8s | %7s |\n' "$name" "$tool" "${cells[@]}" "${ratios[@]}"
    done
  done
  for i in "${!WORKLOADS[@]}"; do
    for s in ostrelin "${peers[@]}"; do
      for tool in ab wrk; do
        local b=${BAD[$i,$s,$tool]:-0}
        [ "$b" -gt 0 ] && echo "* ${WORKLOADS[$i]%%|*}, $s, $tool: $b unexpected answers or socket errors"
      done
    done
  done
  return 0
}

# --------------------------------------------- memory and start-up figures
rss_kib() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status"; }

# Resident memory after 100,000 and after 1,000,000 requests of the 1 KiB
# page, each time once the hit queue has been drained (the server idle).
memory_under_load() {
  local url="http://127.0.0.1:$PORT_OSTRELIN/page.html"
  "${ON_CLIENT[@]}" ab -r -q -c "$CONCURRENCY" -n 100000 "$url" >/dev/null 2>&1 || true
  sleep 2
  local at100k
  at100k=$(rss_kib "$OSTRELIN_PID")
  "${ON_CLIENT[@]}" ab -r -q -c "$CONCURRENCY" -n 900000 "$url" >/dev/null 2>&1 || true
  sleep 2
  local at1m
  at1m=$(rss_kib "$OSTRELIN_PID")
  echo "Resident memory of Ostrelin: ${at100k} KiB after 100,000 requests, ${at1m} KiB after 1,000,000" \
    "($(awk -v a="$at100k" -v b="$at1m" 'BEGIN {printf "%+.1f", (b - a) * 100 / a}') %)"
}

# Resident memory held per idle connection (each has sent the first line of
# a request and then nothing).
memory_per_idle_connection() { # server-name pid port count
  local before after fifo=$T/idle.fifo
  before=$(rss_kib "$2")
  rm -f "$fifo" && mkfifo "$fifo"
  "${ON_CLIENT[@]}" "$BUILD/bench/probe" idle "$3" "$4" <"$fifo" >"$T/idle.out" 2>&1 &
  local probe=$!
  exec 4>"$fifo"
  for _ in $(seq 1 200); do
    grep -q '^open' "$T/idle.out" 2>/dev/null && break
    sleep 0.1
  done
  sleep 1
  after=$(rss_kib "$2")
  exec 4>&-
  wait "$probe" || true
  echo "$1: $(cat "$T/idle.out" | tail -1) idle connections, resident memory ${before} -> ${after} KiB," \
    "$(awk -v a="$before" -v b="$after" -v n="$4" 'BEGIN {printf "%.2f", (b - a) * 1024 / n}') bytes each"
}

# A normal client's answer times while 1,000 slow clients (each dripping a
# head, and coming back when it is closed) hold connections, with a second
# instance of the program limited to 256 descriptors, so that it is its cap on
# connections that makes room. It takes the next free port, 81.
slow_clients_wait() {
  (cd "$SITE" && ulimit -n 256 && ostrelin_env "${ON_SERVER[@]}" "$BUILD/ostrelin" >"$T/limited.log" 2>&1) &
  wait_listening 81 || return 0
  local pid
  pid=$(server_pid 81)
  PIDS+=("$pid")
  "${ON_CLIENT[@]}" "$BUILD/bench/probe" slow 81 1000 12 >"$T/slow.out" &
  local slow=$!
  sleep 2
  local waits
  waits=$("${ON_CLIENT[@]}" "$BUILD/bench/probe" every 81 /page.html 100 8)
  wait "$slow" || true
  kill "$pid" && while kill -0 "$pid" 2>/dev/null; do sleep 0.02; done
  echo "1 KiB page every 100 ms while 1,000 slow clients hold on (Ostrelin under ulimit -n 256): $waits ms;" \
    "slow clients closed and back: $(awk '{print $2}' "$T/slow.out")"
}

# The 1 KiB page's answer times while a folder of 100,000 names is listed,
# four listings at a time, on each server. The page is asked for from before
# the folder's first listing on, which is the one that reads its names.
listing_stall() {
  if [ ! -d "$SITE/big" ]; then
    mkdir "$SITE/big"
    (cd "$SITE/big" && seq -w 100000 | sed 's/$/.txt/' | xargs touch)
  fi
  local s
  for s in ostrelin nginx lighttpd; do
    local port
    port=$(port_of "$s")
    "${ON_CLIENT[@]}" "$BUILD/bench/probe" every "$port" /page.html 10 5 >"$T/waits" &
    local prober=$!
    sleep 0.5
    "${ON_CLIENT[@]}" ab -q -c 4 -t 4 -n 1000000 "http://127.0.0.1:$port/big/" >"$T/big.out" 2>&1 || true
    wait "$prober"
    local waits
    waits=$(cat "$T/waits")
    echo "$s: 1 KiB page every 10 ms during 100,000-name listings (4 at a time): $waits ms;" \
      "listings: $(awk '/^Complete requests:/ {print $3}' "$T/big.out")"
  done
}

# Time from the start of the program to its listening socket, headless.
startup_time() {
  local best="" pid ms out
  for _ in 1 2 3 4 5; do
    out=$(cd "$SITE" && ostrelin_env "$BUILD/bench/probe" startup 80 -- "$BUILD/ostrelin" 2>/dev/null \
      >"$T/startup.out"; cat "$T/startup.out")
    read -r pid ms <<<"$out"
    kill "$pid" 2>/dev/null || true
    while kill -0 "$pid" 2>/dev/null; do sleep 0.02; done
    best+="$ms"$'\n'
  done
  echo "Start-up of the program to listening, headless: median $(printf '%s' "$best" | median) ms of 5"
}

# ------------------------------------------------------------------ the run
make_site
start_ostrelin
start_nginx
start_lighttpd
HAVE_BUSYBOX=1
start_busybox || HAVE_BUSYBOX=0

echo "Ostrelin ($OSTRELIN, pid $OSTRELIN_PID) on $PORT_OSTRELIN, nginx on $PORT_NGINX, lighttpd on $PORT_LIGHTTPD," \
  "busybox httpd $([ $HAVE_BUSYBOX = 1 ] && echo "on $PORT_BUSYBOX" || echo "not installed")"
echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) CPUs: $(awk -F': ' '/model name/ {print $2; exit}' /proc/cpuinfo)," \
  "${PASS:-pinned} pass: servers on CPUs ${SERVER_CPUS:-any}, load tools on CPUs ${CLIENT_CPUS:-any}"

if [ "${ONLY:-}" != memory ] && [ "${ONLY:-}" != listing ]; then
  # Round by round, every server in turn: a slow moment of the machine then
  # falls on all of them alike rather than on the rounds of one.
  for i in "${!WORKLOADS[@]}"; do
    IFS='|' read -r name path bytes servers header connections <<<"${WORKLOADS[$i]}"
    active=()
    for s in $servers; do
      [ "$s" = busybox ] && [ $HAVE_BUSYBOX = 0 ] && continue
      active+=("$s")
    done
    for _ in $(seq 1 "$ROUNDS"); do
      for s in "${active[@]}"; do
        for tool in ab wrk; do
          measure_round "$i" "$s" "$tool"
        done
      done
    done
    line="  $name:"
    for s in "${active[@]}"; do
      for tool in ab wrk; do
        summarize "$i" "$s" "$tool"
      done
      line+=" $s ab ${RESULT[$i,$s,ab]} wrk ${RESULT[$i,$s,wrk]};"
    done
    echo "$line" >&2
  done
  print_table
fi

if [ "${ONLY:-}" = listing ]; then
  listing_stall
elif [ "${ONLY:-}" != table ]; then
  echo
  memory_under_load
  memory_per_idle_connection Ostrelin "$OSTRELIN_PID" "$PORT_OSTRELIN" 10000
  memory_per_idle_connection "nginx worker" "$(pgrep -P "$(cat "$T/nginx/nginx.pid")" | head -1)" $PORT_NGINX 10000
  listing_stall
  if [ "$OSTRELIN" = program ]; then
    slow_clients_wait
    kill "$OSTRELIN_PID" && while kill -0 "$OSTRELIN_PID" 2>/dev/null; do sleep 0.02; done
    startup_time
  fi
fi
