#!/usr/bin/env bash
# The project's one test command: installs the dependencies, builds the normal
# tree (build/) and the AddressSanitizer+UBSan tree (build-asan/), starts
# throwaway PostgreSQL and MariaDB servers, runs ctest in both trees and stops
# the servers whatever happens.
#
#   scripts/test.sh              everything
#   scripts/test.sh -L unit      extra arguments go to both ctest runs
#   QUELVO_TEST_FAST=1 scripts/test.sh   skips the sanitizer tree
#
# QUELVO_TEST_TIMEOUT (seconds, default 900) caps each test, so one that hangs
# fails instead of eating the whole run.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
# shellcheck source=scripts/db-servers.sh
. scripts/db-servers.sh

jobs=$(nproc 2>/dev/null || echo 2)
fast=${QUELVO_TEST_FAST:-0}
timeout=${QUELVO_TEST_TIMEOUT:-900}

section() { printf '\n========== %s ==========\n' "$*"; }

step_pid=""
server_dir=""

# Runs a long step in its own session and waits for it, so that a signal to
# this script is handled at once (a trap would otherwise wait for the step to
# end) and the whole step, with its children, can be ended as one group.
run() {
  local rc=0
  setsid -w "$@" &
  step_pid=$!
  wait "$step_pid" || rc=$?
  step_pid=""
  return "$rc"
}

cleanup() {
  local rc=$?
  trap - EXIT INT TERM HUP
  if [[ -n $step_pid ]]; then
    echo "test.sh: interrupted; ending the running step" >&2
    kill -TERM -- "-$step_pid" 2>/dev/null || kill -TERM "$step_pid" 2>/dev/null || true
    wait "$step_pid" 2>/dev/null || true
  fi
  if [[ -n $server_dir ]]; then
    section "Stopping database servers"
    if ! quelvo_db_stop "$server_dir"; then
      echo "test.sh: a database server did not stop cleanly" >&2
      ((rc != 0)) || rc=1
    fi
  fi
  exit "$rc"
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# A tree configured earlier with another generator cannot switch to Ninja in
# place; its cache is regenerated, the sources are untouched.
configure() {
  local dir=$1
  shift
  if [[ -f $dir/CMakeCache.txt ]] && ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$dir/CMakeCache.txt"; then
    echo "test.sh: $dir was configured with another generator; regenerating it"
    rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles"
  fi
  run cmake -S . -B "$dir" -G Ninja "$@"
}

section "Installing dependencies"
run bash scripts/install-deps.sh

section "Building build/ (RelWithDebInfo)"
configure build -DCMAKE_BUILD_TYPE=RelWithDebInfo
run cmake --build build -j"$jobs"

if [[ $fast != 1 ]]; then
  section "Building build-asan/ (Debug, AddressSanitizer + UBSan)"
  configure build-asan -DCMAKE_BUILD_TYPE=Debug -DQUELVO_SANITIZE=ON -DQUELVO_BENCH=OFF
  run cmake --build build-asan -j"$jobs"
fi

section "Starting database servers"
# Under /tmp whatever TMPDIR says: the server users must reach the folder,
# and socket paths must stay short.
server_dir=$(mktemp -d /tmp/quelvo-test.XXXXXX)
quelvo_db_start "$server_dir"

failed=()

section "Tests: build/"
run ctest --test-dir build -j"$jobs" --output-on-failure --no-tests=error --timeout "$timeout" "$@" ||
  failed+=(build)

if [[ $fast != 1 ]]; then
  section "Tests: build-asan/"
  run env ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-asan -j"$jobs" --output-on-failure --no-tests=error --timeout "$timeout" "$@" ||
    failed+=(build-asan)
else
  section "Tests: build-asan/ skipped (QUELVO_TEST_FAST=1)"
fi

if ((${#failed[@]} > 0)); then
  echo "test.sh: tests failed in: ${failed[*]}" >&2
  exit 1
fi
echo "test.sh: all tests passed"
