#!/usr/bin/env bash
# Builds the monitor in a Release tree of its own (build-pkg/, without tests' servers or
# benchmarks) and makes the Debian packages (the service, the tray module); prints their paths,
# the service package's on the last line.
#   scripts/package.sh [BUILD_DIR]
set -euo pipefail

raiz=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$raiz/build-pkg}

cmake -S "$raiz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUELVO_BENCH=OFF >&2
cmake --build "$build" -j"$(nproc)" --target QuelvoMonitorScanntech >&2
saida=$build/pacote
rm -rf "$saida"
cpack --config "$build/CPackConfig.cmake" -B "$saida" >&2
ls "$saida"/*.deb
