#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: unit, service and
# screen tests under ctest, all inside a virtual X display.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
jobs="$(nproc)"

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build -j "$jobs"

export QT_QUICK_CONTROLS_STYLE=Material
xvfb-run -a -s "-screen 0 1280x1024x24" \
  ctest --test-dir build --output-on-failure -j "$jobs" --timeout 600
