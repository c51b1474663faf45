#!/usr/bin/env bash
# Builds the benchmarks, starts throwaway database servers and runs every program of bench/;
# each prints the ratio it measures. Extra arguments go to each benchmark program.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
. scripts/db-servers.sh

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELVO_BENCH=ON >/dev/null
cmake --build build -j"$(nproc)"

server_dir=$(mktemp -d /tmp/quelvo-bench.XXXXXX)
trap 'quelvo_db_stop "$server_dir"' EXIT
quelvo_db_start "$server_dir"

for program in build/bench/bench_*; do
  [[ -x $program ]] || continue
  printf '\n===== %s =====\n' "$program"
  "$program" --benchmark_color=false "$@"
done
