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

# The tests of a tree that did not run, each with the reason its program gave (the line
# "quelvo-skipped: Suite.Test: why" of tests/support/ResultadoTestes.h). A test that did not run
# without such a line is an accident, not a decision: the run fails.
skipped() {
  local dir=$1 name reason bad=0
  local -a names=()
  mapfile -t names < <(sed -n '/^The following tests did not run:/,/^$/s/^[[:space:]]*[0-9]* - \(.*\) ([^)]*)$/\1/p' \
    "$dir/Testing/Temporary/ctest.log")
  if ((${#names[@]} == 0)); then
    echo "$dir: every test ran"
    return 0
  fi
  echo "$dir: ${#names[@]} tests did not run:"
  for name in "${names[@]}"; do
    reason=$(grep -F -m1 "quelvo-skipped: $name: " "$dir/Testing/Temporary/LastTest.log" | sed 's/^.*quelvo-skipped: [^:]*: //')
    if [[ -z $reason ]]; then
      echo "  $name: did not run, and no reason was given"
      bad=1
    else
      echo "  $name: $reason"
    fi
  done
  return "$bad"
}

tests() {
  local dir=$1
  shift
  rm -f "$dir/Testing/Temporary/ctest.log"
  run "$@" ctest --test-dir "$dir" -j"$jobs" --output-on-failure --no-tests=error --timeout "$timeout" \
    --output-log "$dir/Testing/Temporary/ctest.log" "${ctest_args[@]}"
}
ctest_args=("$@")

section "Tests: build/"
tests build env || failed+=(build)

if [[ $fast != 1 ]]; then
  section "Tests: build-asan/"
  tests build-asan env ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ||
    failed+=(build-asan)
else
  section "Tests: build-asan/ skipped (QUELVO_TEST_FAST=1)"
fi

section "Tests that did not run"
skipped build || failed+=("build (a test that did not run gave no reason)")
if [[ $fast != 1 ]]; then
  skipped build-asan || failed+=("build-asan (a test that did not run gave no reason)")
fi

if ((${#failed[@]} > 0)); then
  echo "test.sh: tests failed in: ${failed[*]}" >&2
  exit 1
fi
echo "test.sh: all tests passed"
