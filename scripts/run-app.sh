#!/usr/bin/env bash
# Installs what is missing, builds, starts the local booking service on
# loopback and opens the app against it. Closing the app stops the service.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUS_BUILD_TESTS=OFF -DBUS_BUILD_BENCH=OFF \
  -DBUS_SHARED_CORE=OFF >/dev/null
cmake --build build

port="${BUS_DEMO_PORT:-8478}"
# The local service's card gateway serves only the merchant pair it is
# started with, read from these two (the deployment defaults stay empty):
# the sample pair, for it alone, so the first booking pays with nothing to
# set. A pair given by hand wins, for the service and the app alike.
export BUS_GATEWAY_PUBLIC_KEY="${BUS_GATEWAY_PUBLIC_KEY:-local-sample-merchant}"
export BUS_GATEWAY_API_PASSWORD="${BUS_GATEWAY_API_PASSWORD:-local-sample-password}"
. ./scripts/lib/local-service.sh
trap 'kill "${local_service_pid:-}" 2>/dev/null || true' EXIT
start_local_service ./build/demo_service/booking-demo-service "$port" || {
  echo "Not opening the app: it would have no service to talk to (README, \"If it does not start\")." >&2
  exit 1
}

export BUS_SERVICE_ORIGIN="http://127.0.0.1:$port/"
# Sample support contacts for the local run, beside the service's sample data
# (a deployment sets its own; set these to override them here).
export BUS_SUPPORT_MAIL="${BUS_SUPPORT_MAIL:-support@example.com}"
export BUS_SUPPORT_PHONE="${BUS_SUPPORT_PHONE:-+201000000000}"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: opening the app under xvfb-run (nothing will be visible)." >&2
  xvfb-run -a -s "-screen 0 1280x1024x24" ./build/src/bus-booking "$@"
else
  ./build/src/bus-booking "$@"
fi
