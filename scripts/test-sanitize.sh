#!/usr/bin/env bash
# Builds the whole test suite with AddressSanitizer and
# UndefinedBehaviorSanitizer into build-asan/ and runs it. A sanitizer report
# fails the test that caused it.
# Usage: scripts/test-sanitize.sh [ctest arguments]
set -euo pipefail
cd "$(dirname "$0")/.."

# The ordinary build's packages and steps, into a build folder of its own;
# the end-to-end tests run the sanitized program of that folder.
BUILD_DIR=${SANITIZE_BUILD_DIR:-build-asan}
BUILD_DIR=$BUILD_DIR scripts/setup.sh -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSTRELIN_SANITIZE=ON

# Reports stop the process that made them; leaks are reported too, except
# those of the desktop libraries, which keep their caches until exit.
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan.supp:print_suppressions=0}
cd "$BUILD_DIR"
ctest --output-on-failure -j "${JOBS:-$(nproc)}" "$@"
