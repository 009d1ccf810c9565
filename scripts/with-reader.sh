#!/usr/bin/env bash
# Runs a command as a screen reader's user meets the app: in a D-Bus session of
# its own with the accessibility bus up, Qt's AT-SPI bridge on, and a listener
# registered for every object, window and focus event (as a screen reader
# registers), so that the bridge sends each event it has. A crash or a leak that
# only shows while a reader listens shows here.
#
#   scripts/with-reader.sh [--log FILE] -- COMMAND [ARGS...]
#   e.g. scripts/with-reader.sh -- xvfb-run -a ctest --test-dir build-tests -R checkout
#
# The listener writes one line an event to the log (time, type, role, name,
# details). The command sees BUS_READER_SESSION=1 and BUS_READER_LOG=FILE. Its
# exit status is returned; the listener and the buses end with it.
# Packages: dbus, at-spi2-core, python3-pyatspi (scripts/install-deps.sh).
set -u
log=""
while [ $# -gt 0 ]; do
  case "$1" in
    --log) log=$2; shift 2 ;;
    --) shift; break ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || { echo "usage: with-reader.sh [--log FILE] -- COMMAND [ARGS...]" >&2; exit 2; }
launcher=/usr/libexec/at-spi-bus-launcher
for need in dbus-run-session dbus-send /usr/bin/python3 "$launcher"; do
  command -v "$need" >/dev/null 2>&1 || [ -x "$need" ] || {
    echo "with-reader.sh: $need is missing (scripts/install-deps.sh installs it)" >&2; exit 2; }
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "with-reader.sh: python3-pyatspi is missing" >&2; exit 2; }

# The accessibility bus's socket lies in the runtime folder (or ~/.cache when
# there is none): a folder of the run's own keeps two runs at once, each with
# its own reader, from meeting on one bus.
runtime=$(mktemp -d --suffix=.reader)
[ -n "$log" ] || log=$(mktemp --suffix=.atspi.log)
inner="$runtime/inner.sh"
cat > "$inner" <<'INNER'
set -u
log=$1; shift
# Waits up to 20 s for a condition; the buses start in a moment, or not at all.
wait_for() {
  local i
  for i in $(seq 200); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}
/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
bus=$!
a11y_address() {
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
    | awk -F'"' '/string/ { print $2 }' | grep .
}
wait_for a11y_address || { echo "with-reader.sh: the accessibility bus did not start" >&2; kill "$bus"; exit 2; }
address=$(a11y_address)
/usr/bin/python3 - "$log" <<'PY' &
import sys, time, pyatspi
out = open(sys.argv[1], "a", buffering=1)
def seen(e):
    try:
        s = e.source
        out.write(f"{time.strftime('%H:%M:%S')} {e.type} role={s.getRoleName() if s else None} "
                  f"name={(s.name if s else None)!r} detail={e.detail1},{e.detail2} any={e.any_data!r}\n")
    except Exception as ex:
        out.write(f"{time.strftime('%H:%M:%S')} {e.type} (unreadable: {ex})\n")
pyatspi.Registry.registerEventListener(seen, "object", "window", "focus")
pyatspi.Registry.start()
PY
listener=$!
# The bridge sends nothing until a listener is registered with the registry.
registered() {
  dbus-send --bus="$address" --print-reply --dest=org.a11y.atspi.Registry /org/a11y/atspi/registry \
    org.a11y.atspi.Registry.GetRegisteredEvents | grep -qi 'string "object:'
}
wait_for registered || { echo "with-reader.sh: the listener did not register" >&2; kill "$listener" "$bus"; exit 2; }
BUS_READER_SESSION=1 BUS_READER_LOG="$log" QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 "$@"
rc=$?
kill "$listener" "$bus" 2>/dev/null
wait "$listener" "$bus" 2>/dev/null
exit $rc
INNER
XDG_RUNTIME_DIR="$runtime" dbus-run-session -- bash "$inner" "$log" "$@"
rc=$?
echo "with-reader.sh: $(wc -l < "$log" 2>/dev/null || echo 0) accessibility events in $log" >&2
rm -rf "$runtime"
exit $rc
