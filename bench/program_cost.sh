#!/usr/bin/env bash
# What one program answer costs the server's loop thread: its processor time
# (from the thread's scheduler statistics, in nanoseconds) for a shell and a
# Perl hello program, the system calls the server makes for one (strace, when
# installed), and with CALLGRIND=1 the instructions the server executes in
# user space for one (valgrind's callgrind; no processor counters are needed,
# which virtual machines often lack). The programs' own time is not counted.
#
# Usage: bench/program_cost.sh [BINARY]   (as root, or through sudo)
#   BINARY     the program to measure (default build-release/ostrelin)
#   REQUESTS=4000   answers per measurement; CONCURRENCY=8 at once
#   SERVER_CPUS=0-1 CLIENT_CPUS=2-5   pinning, as in load.sh (none on machines
#                   with fewer than 6 CPUs)
#   STRACE_REQUESTS=500   answers counted under strace (0: none), the loop
#                   thread's calls apart from the other threads'
#                   (the helpers that start programs)
#   CALLGRIND=1     also count instructions, over CALLGRIND_REQUESTS=500
#   PERF=1          also sample where the loop thread spends its time, in
#                   the kernel too (perf's software clock, which needs no
#                   processor counters), over PERF_REQUESTS=4000 shell answers
# The machine's other load moves the times; the instruction counts much less.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
source "$ROOT/bench/common.sh"

if [ "$(id -u)" -ne 0 ]; then
  exec sudo --preserve-env=REQUESTS,CONCURRENCY,SERVER_CPUS,CLIENT_CPUS,STRACE_REQUESTS,CALLGRIND,CALLGRIND_REQUESTS,PERF,PERF_REQUESTS,PERF_KEEP,PERF_PATH "$0" "$@"
fi
BINARY=${1:-$ROOT/build-release/ostrelin}
if [ "${OSTRELIN_COST_INSIDE:-}" != 1 ]; then
  "$ROOT/scripts/install-missing.sh" apache2-utils perl util-linux iproute2
  [ "${CALLGRIND:-}" = 1 ] && "$ROOT/scripts/install-missing.sh" valgrind
  build_and_isolate "$ROOT" "$0" "$BINARY"
fi

REQUESTS=${REQUESTS:-4000}
CONCURRENCY=${CONCURRENCY:-8}
STRACE_REQUESTS=${STRACE_REQUESTS:-500}
CALLGRIND_REQUESTS=${CALLGRIND_REQUESTS:-500}
pin_cpus

T=$(mktemp -d /tmp/ostrelin-cost-XXXXXX)
SERVER=""
cleanup() {
  [ -n "$SERVER" ] && kill "$SERVER" 2>/dev/null && wait "$SERVER" 2>/dev/null
  rm -rf "$T"
}
trap cleanup EXIT

mkdir -p "$T/site/cgi-bin" "$T/home"
printf '#!/bin/sh\necho "Content-type: text/plain"\necho\necho "Hello from the shell"\n' >"$T/site/cgi-bin/hello.bat"
printf '#!/usr/bin/perl\nprint "Content-type: text/plain\\r\\n\\r\\nHello from Perl\\n";\n' >"$T/site/cgi-bin/hello.pl"
chmod +x "$T/site/cgi-bin/"*
printf '[OPTIONS]\r\nhostName=default\r\nbrowser=none\r\nperlDirectory=/usr\r\n' >"$T/site/ostrelin.ini"

# Starts the server, under the command given if any, and waits until it serves.
start_server() {
  rm -f "$T/out"
  (cd "$T/site" && exec env -u DISPLAY -u WAYLAND_DISPLAY HOME="$T/home" XDG_CONFIG_HOME="$T/home" \
    OSTRELIN_REGISTRY="$T/home/registry.reg" OSTRELIN_HOSTS_FILE="$T/home/hosts" OSTRELIN_LISTEN_ADDRESS=127.0.0.1 \
    "${ON_SERVER[@]}" "$@" "$BINARY" >"$T/out" 2>"$T/err") &
  SERVER=$!
  for _ in $(seq 600); do grep -q ' serving ' "$T/out" 2>/dev/null && break; sleep 0.05; done
}
start_server
URL=http://127.0.0.1:80

# Nanoseconds the loop thread (the main thread: its id is the process's) has run.
loop_ns() { awk '{print $1}' "/proc/$SERVER/task/$SERVER/schedstat"; }
drive() { "${ON_CLIENT[@]}" ab -q -c "$CONCURRENCY" -n "$1" "$URL$2" >"$T/ab" 2>&1 || true; grep -E '^(Complete|Failed)' "$T/ab" | tr -s ' ' | tr '\n' ' '; }

echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) CPUs, load average $(cut -d' ' -f1-3 /proc/loadavg), $BINARY"
# A page that does not exist, for what any answer costs the loop.
for path in /no-such-page.html /cgi-bin/hello.bat /cgi-bin/hello.pl; do
  drive 200 "$path" >/dev/null # warm up
  before=$(loop_ns)
  result=$(drive "$REQUESTS" "$path")
  after=$(loop_ns)
  echo "$path: loop thread $(( (after - before) / REQUESTS / 1000 )) us per answer ($result)"
done

if [ "$STRACE_REQUESTS" -gt 0 ] && command -v strace >/dev/null; then
  # Every thread of the server, not the programs it starts: their lines are
  # told apart by the process id strace puts first.
  strace -f -qq -o "$T/trace" -p "$SERVER" &
  tracer=$!
  sleep 1
  drive "$STRACE_REQUESTS" /cgi-bin/hello.bat >/dev/null
  sleep 0.5
  kill "$tracer"; wait "$tracer" 2>/dev/null || true
  threads=$(ls "/proc/$SERVER/task" | tr '\n' ' ')
  # The loop thread (its id is the process's) apart from the helpers that
  # start programs; epoll_wait counts the loop's passes.
  echo "System calls of the server per shell program answer ($STRACE_REQUESTS answers, $CONCURRENCY at once): loop thread, other threads"
  awk -v threads=" $threads" -v loop="$SERVER" -v n="$STRACE_REQUESTS" '
    index(threads, " " $1 " ") && $2 !~ /^(<\.\.\.|---|\+\+\+)/ {
      call = $2; sub(/\(.*/, "", call); calls[call] = 1
      if ($1 == loop) { onLoop[call]++; loopAll++ } else { onOther[call]++; otherAll++ } }
    END {
      for (c in calls) printf "  %7.2f %7.2f %s\n", onLoop[c] / n, onOther[c] / n, c
      printf "  %7.2f %7.2f in all\n", loopAll / n, otherAll / n }' "$T/trace" | sort -rn
fi

if [ "${PERF:-}" = 1 ] && command -v perf >/dev/null; then
  perf record -q -e cpu-clock -F 20000 -g -t "$SERVER" -o "$T/perf.data" >/dev/null 2>&1 &
  sampler=$!
  sleep 1
  drive "${PERF_REQUESTS:-4000}" "${PERF_PATH:-/cgi-bin/hello.bat}" >/dev/null
  kill -INT "$sampler"; wait "$sampler" 2>/dev/null || true
  [ -n "${PERF_KEEP:-}" ] && cp "$T/perf.data" "$PERF_KEEP"
  echo "Where the loop thread spends its time (shell program answers, share of its samples):"
  perf report -i "$T/perf.data" --stdio --no-children --sort symbol -g none --percent-limit 0.7 2>/dev/null |
    grep -E "^ +[0-9]" | sed -E "s/ +-? *-? *$//" | head -60
fi

if [ "${CALLGRIND:-}" = 1 ]; then
  kill "$SERVER"; wait "$SERVER" 2>/dev/null || true
  # Counting starts after a warm-up and the counts are dumped before the
  # exit, a file for each thread. Under valgrind the system gives no process
  # descriptors, so a program's end comes by signal instead: a few hundred
  # instructions more than without it.
  start_server valgrind --tool=callgrind --separate-threads=yes --instr-atstart=no --callgrind-out-file="$T/callgrind.out"
  callgrind_control -i on "$SERVER" >/dev/null 2>&1
  for path in /cgi-bin/hello.bat /cgi-bin/hello.pl; do
    drive 80 "$path" >/dev/null # warm up
    # A dump zeroes the counts: the first leaves the warm-up out. The loop
    # thread's file is the first.
    callgrind_control -d "$SERVER" >/dev/null 2>&1
    drive "$CALLGRIND_REQUESTS" "$path" >/dev/null
    rm -f "$T"/callgrind.out.*
    callgrind_control -d "$SERVER" >/dev/null 2>&1
    for _ in $(seq 100); do ls "$T"/callgrind.out.*-01 >/dev/null 2>&1 && break; sleep 0.05; done
    ir=$(awk '/^summary:/ {print $2; exit}' "$(ls "$T"/callgrind.out.*-01 | head -1)")
    echo "$path: loop thread $((ir / CALLGRIND_REQUESTS)) instructions per answer in user space (callgrind, $CALLGRIND_REQUESTS answers)"
  done
fi
