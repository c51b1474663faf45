#!/usr/bin/env bash
# Renders the main window, the alerts, the loading window, the tray icon of each state of the
# health and the Situação window to PNG files for a look.
#   tests/gui/render-windows.sh [BUILD_DIR] [OUTPUT_DIR]
# BUILD_DIR defaults to build/, OUTPUT_DIR to BUILD_DIR/windows. Offscreen, no display needed.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${1:-$root/build}
out=${2:-$build/windows}
cmake --build "$build" --target render_monitor_windows >/dev/null
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$build/tests/gui/render_monitor_windows" "$out"
