#!/usr/bin/env bash
# Builds the fuzzers with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer into build-fuzz/ and runs each for the given
# number of seconds (default 60), several at once. The seed corpora in
# fuzz/corpus/ are read, never written: what a run finds goes to
# build-fuzz/corpus/<target>/, a crash to build-fuzz/artifacts/<target>/.
# Fails when a fuzzer finds a fault.
#
# Usage: fuzz/run.sh [seconds] [target...]
#   FUZZ_JOBS=N  fuzzers at once (default: half the processors)
#   JOBS=N       parallel compiles, as for the other scripts (default: all)
set -euo pipefail
cd "$(dirname "$0")/.."

SECONDS_EACH=${1:-60}
shift || true
BUILD_DIR=${FUZZ_BUILD_DIR:-build-fuzz}
JOBS_BUILD=${JOBS:-}
JOBS=${FUZZ_JOBS:-$(( $(nproc) > 2 ? $(nproc) / 2 : 1 ))}

PACKAGES=(clang libclang-rt-14-dev cmake ninja-build pkg-config libuv1-dev libglib2.0-dev qt6-base-dev libicu-dev)
scripts/install-missing.sh "${PACKAGES[@]}"

# The whole tree is instrumented for coverage (fuzzer-no-link); only the
# fuzz targets link libFuzzer's driver. A sanitizer report stops the run.
cmake -S . -B "$BUILD_DIR" -G Ninja \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
  -DOSTRELIN_SANITIZE=ON -DOSTRELIN_FUZZ=ON \
  -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link -fno-sanitize-recover=all" \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link -fno-sanitize-recover=all" >/dev/null

if [ $# -gt 0 ]; then
  TARGETS=("$@")
else
  mapfile -t TARGETS < <(cd fuzz && ls fuzz_*.cpp | sed 's/\.cpp$//' | grep -vx fuzz_site)
  # Targets whose code is not in this tree are not configured. The list is
  # read whole first: grep -q on the pipe would end it early, and under
  # pipefail the build tool's SIGPIPE would drop targets at random.
  configured=$(cmake --build "$BUILD_DIR" --target help)
  mapfile -t TARGETS < <(for t in "${TARGETS[@]}"; do
    grep -q "^$t:" <<<"$configured" && echo "$t"; done)
fi
cmake --build "$BUILD_DIR" ${JOBS_BUILD:+-j "$JOBS_BUILD"} --target "${TARGETS[@]}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
run_one() {
  local t=$1
  local seeds=fuzz/corpus/${t#fuzz_}
  local work=$BUILD_DIR/corpus/${t#fuzz_}
  local artifacts=$BUILD_DIR/artifacts/${t#fuzz_}/
  mkdir -p "$work" "$artifacts" "$seeds"
  local dict=()
  [ -f "fuzz/${t#fuzz_}.dict" ] && dict=(-dict="fuzz/${t#fuzz_}.dict")
  if "$BUILD_DIR/fuzz/$t" "$work" "$seeds" "${dict[@]}" -max_total_time="$SECONDS_EACH" \
      -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$artifacts" \
      >"$BUILD_DIR/$t.log" 2>&1; then
    echo "$t: clean, $(grep -o 'stat::number_of_executed_units: *[0-9]*' "$BUILD_DIR/$t.log" | grep -o '[0-9]*$') runs in ${SECONDS_EACH}s"
  else
    echo "$t: FINDING, see $BUILD_DIR/$t.log and $artifacts"
    tail -40 "$BUILD_DIR/$t.log"
    return 1
  fi
}

failed=0
running=0
for t in "${TARGETS[@]}"; do
  run_one "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$JOBS" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
exit $failed
