#!/usr/bin/env bash
# Months unattended, in minutes: the monitor's cycle for DAYS simulated days (default 30, at most
# 57), one tick a simulated minute, on a PostgreSQL cluster and a Scanntech simulator of its own,
# while sales, cancellations and register closings arrive and a schedule of faults comes and goes.
# The store's database holds two years of history besides (about a million sales with their items
# and payments, a million logst rows). Prints the hourly table, the tally of what was delivered,
# the time of a due tick with nothing pending and the plans of the sweep's selections; exits 0 when
# every check held.
#
#   scripts/soak.sh [DAYS]
#
# SOAK_HISTORY (default 1000000) sets the sales of the history, SOAK_SALES_A_DAY (default 300) the
# sales of each simulated day; BUILD_DIR (default build) the tree it builds the program in.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
days=${1:-30}
build=${BUILD_DIR:-build}

if [[ ! -f $build/CMakeCache.txt ]]; then
  launcher=()
  if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}"
fi
cmake --build "$build" -j"$(nproc 2>/dev/null || echo 2)" --target soak_monitor

exec "$build/tests/e2e/soak_monitor" --dias "$days" --historia "${SOAK_HISTORY:-1000000}" \
  --vendas-dia "${SOAK_SALES_A_DAY:-300}" --limite 3600
