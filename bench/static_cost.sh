#!/usr/bin/env bash
# What one answer of the 1 KiB page costs the server, side by side with
# lighttpd and nginx: the server's processor time per answer (user and
# system, from /proc), the TCP segments of one exchange, both ways (the
# namespace holds nothing else), the system calls the server makes per answer
# (strace -f), and with CALLGRIND=1 the instructions Ostrelin executes in user
# space per answer (valgrind's callgrind, which needs no processor counters).
# The page is older than a few seconds, as a page of a site being visited is.
# Every server runs in a network namespace of its own, bound to 127.0.0.1, and
# is stopped by its process id at the end.
#
# Usage: bench/static_cost.sh [BINARY]   (as root, or through sudo)
#   BINARY     the program to measure (default build-release/ostrelin)
#   REQUESTS=20000   answers per measurement; CONCURRENCY=1000 at once
#   SERVER_CPUS=0-1 CLIENT_CPUS=2-5   pinning, as in load.sh (none on machines
#                   with fewer than 6 CPUs)
#   STRACE_REQUESTS=2000   answers counted under strace (0: none)
#   CALLGRIND=1     also count Ostrelin's instructions, over
#                   CALLGRIND_REQUESTS=2000 answers (KEEP_CALLGRIND=FILE keeps
#                   the profile, for callgrind_annotate)
# The machine's other load moves the times; the counts much less.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
source "$ROOT/bench/common.sh"

if [ "$(id -u)" -ne 0 ]; then
  exec sudo --preserve-env=REQUESTS,CONCURRENCY,SERVER_CPUS,CLIENT_CPUS,STRACE_REQUESTS,CALLGRIND,CALLGRIND_REQUESTS,KEEP_CALLGRIND,JOBS "$0" "$@"
fi
BINARY=${1:-$ROOT/build-release/ostrelin}
if [ "${OSTRELIN_COST_INSIDE:-}" != 1 ]; then
  NO_SERVICE_START=1 "$ROOT/scripts/install-missing.sh" apache2-utils nginx-light lighttpd strace valgrind util-linux iproute2
  build_and_isolate "$ROOT" "$0" "$BINARY"
fi

REQUESTS=${REQUESTS:-20000}
CONCURRENCY=${CONCURRENCY:-1000}
STRACE_REQUESTS=${STRACE_REQUESTS:-2000}
CALLGRIND_REQUESTS=${CALLGRIND_REQUESTS:-2000}
pin_cpus
ulimit -n 20000

T=$(mktemp -d /tmp/ostrelin-static-XXXXXX)
chmod 755 "$T" # the peers' workers read the site under their own users
PIDS=()
cleanup() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$T"
}
trap cleanup EXIT

mkdir -p "$T/site" "$T/home" "$T/lighttpd"
head -c 1024 /dev/zero | tr '\0' 'x' >"$T/site/page.html"
printf '[OPTIONS]\r\nhostName=default\r\nbrowser=none\r\n' >"$T/site/ostrelin.ini"
SITE_MADE=$(date +%s)

# Each start sets STARTED to the process that serves, and keeps it in PIDS
# for the cleanup (so it must not run in a subshell).
start_ostrelin() { # [wrapper...]
  (cd "$T/site" && exec env -u DISPLAY -u WAYLAND_DISPLAY HOME="$T/home" XDG_CONFIG_HOME="$T/home" \
    OSTRELIN_REGISTRY="$T/home/registry.reg" OSTRELIN_HOSTS_FILE="$T/home/hosts" OSTRELIN_LISTEN_ADDRESS=127.0.0.1 \
    "${ON_SERVER[@]}" "$@" "$BINARY" >"$T/ostrelin.out" 2>&1) &
  PIDS+=($!)
  wait_listening 80
  STARTED=$(server_pid 80)
  PIDS+=("$STARTED")
}

start_lighttpd() {
  cat >"$T/lighttpd/lighttpd.conf" <<EOF
server.document-root = "$T/site"
server.bind = "127.0.0.1"
server.port = 8082
server.pid-file = "$T/lighttpd/lighttpd.pid"
server.errorlog = "$T/lighttpd/error.log"
server.max-fds = 4096
server.max-connections = 1024
mimetype.assign = ( ".html" => "text/html", "" => "application/octet-stream" )
EOF
  "${ON_SERVER[@]}" lighttpd -D -f "$T/lighttpd/lighttpd.conf" >"$T/lighttpd/stdout" 2>&1 &
  STARTED=$!
  PIDS+=("$STARTED")
  wait_listening 8082
}

start_nginx() {
  start_nginx_on "$T" 8081 "$T/site" "default_type text/html;" ""
  STARTED=$NGINX_WORKER
}

drive() { # port requests (ab takes no more connections than requests)
  local c=$CONCURRENCY
  [ "$2" -lt "$c" ] && c=$2
  "${ON_CLIENT[@]}" ab -r -q -c "$c" -n "$2" "http://127.0.0.1:$1/page.html" >"$T/ab" 2>&1 || true
  awk '/^(Complete|Failed) requests:/ {printf "%s %s ", $1, $3}' "$T/ab"
}
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
TICK_US=$((1000000 / $(getconf CLK_TCK)))

# Per-answer system calls of a process, all its threads, counted by strace.
syscalls() { # pid port
  strace -f -qq -o "$T/trace" -p "$1" &
  local tracer=$!
  sleep 1
  drive "$2" "$STRACE_REQUESTS" >/dev/null
  sleep 0.5
  kill "$tracer"
  wait "$tracer" 2>/dev/null || true
  awk -v n="$STRACE_REQUESTS" '
    $2 !~ /^(<\.\.\.|---|\+\+\+)/ { call = $2; sub(/\(.*/, "", call); count[call]++; all++ }
    END { line = sprintf("%.2f per answer:", all / n)
          for (c in count) if (count[c] / n >= 0.05) line = line sprintf(" %s %.2f", c, count[c] / n)
          print line }' "$T/trace"
}

echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) CPUs, load average $(cut -d' ' -f1-3 /proc/loadavg), $BINARY"
echo "The 1 KiB page, $CONCURRENCY connections at once, one request per connection:"
declare -A PID
start_ostrelin
PID[ostrelin]=$STARTED
start_lighttpd
PID[lighttpd]=$STARTED
start_nginx
PID[nginx]=$STARTED
declare -A PORT=([ostrelin]=80 [lighttpd]=8082 [nginx]=8081)
# The page of a site being visited is older than the moment it was saved.
sleep $((SITE_MADE + 3 - $(date +%s) > 0 ? SITE_MADE + 3 - $(date +%s) : 0))
for s in ostrelin lighttpd nginx; do
  drive "${PORT[$s]}" 2000 >/dev/null # warm up
  before=$(cpu_ticks "${PID[$s]}")
  nstat -n >/dev/null
  result=$(drive "${PORT[$s]}" "$REQUESTS")
  segments=$(nstat -z TcpOutSegs | awk '$1 == "TcpOutSegs" {print $2}')
  after=$(cpu_ticks "${PID[$s]}")
  printf '  %-9s CPU %3d us per answer, %s TCP segments per exchange, both ways (%s)\n' "$s" \
    $(( (after - before) * TICK_US / REQUESTS )) "$(awk -v n="$segments" -v r="$REQUESTS" 'BEGIN {printf "%.2f", n / r}')" "$result"
done
if [ "$STRACE_REQUESTS" -gt 0 ]; then
  echo "System calls of the server ($STRACE_REQUESTS answers):"
  for s in ostrelin lighttpd nginx; do
    printf '  %-9s %s\n' "$s" "$(syscalls "${PID[$s]}" "${PORT[$s]}")"
  done
fi

if [ "${CALLGRIND:-}" = 1 ]; then
  kill "${PID[ostrelin]}"
  while kill -0 "${PID[ostrelin]}" 2>/dev/null; do sleep 0.05; done
  # Counting starts after a warm-up and the counts are dumped before the exit.
  start_ostrelin valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file="$T/callgrind.out"
  pid=$STARTED
  drive 80 "$CONCURRENCY" >/dev/null # warm up
  callgrind_control -i on "$pid" >/dev/null 2>&1
  drive 80 "$CALLGRIND_REQUESTS" >/dev/null
  callgrind_control -d "$pid" >/dev/null 2>&1
  ir=$(awk '/^(summary|totals):/ {print $2; exit}' "$T/callgrind.out.1")
  [ -n "${KEEP_CALLGRIND:-}" ] && cp "$T/callgrind.out.1" "$KEEP_CALLGRIND"
  echo "Instructions of Ostrelin in user space per answer (callgrind, $CALLGRIND_REQUESTS answers): $((ir / CALLGRIND_REQUESTS))"
fi
