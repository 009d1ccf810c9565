# Sourced by run-app.sh (and its test): starts the local booking service and
# waits until it says it is serving, so that the app is never opened against
# nothing.
#
#   start_local_service BINARY PORT [SERVICE ARGUMENTS...]
#
# On success sets local_service_pid and returns 0. When the service exits
# before it serves (its port held by another program, its database locked by
# another service, its folder not writable, ...), its own message has
# already been printed; this adds one line and returns non-zero. The line the
# service prints once it listens is the only sign taken: a port that answers
# may be another program's.
start_local_service() {
  local binary=$1 port=$2
  shift 2
  local log
  log=$(mktemp "${TMPDIR:-/tmp}/booking-demo-service.XXXXXX")
  "$binary" --port "$port" "$@" > >(tee "$log") 2> >(tee -a "$log" >&2) &
  local pid=$!
  local waited=0
  # Seeding a new database takes a moment; a minute is far beyond it.
  while [ "$waited" -lt 600 ]; do
    if grep -q '^Booking demo service at ' "$log" 2>/dev/null; then
      rm -f "$log"
      local_service_pid=$pid
      return 0
    fi
    if ! kill -0 "$pid" 2>/dev/null; then
      local rc=0
      wait "$pid" || rc=$?
      sleep 0.2 # the service's last words through tee
      rm -f "$log"
      echo "The local booking service did not start (exit status $rc); see its message above." >&2
      return 1
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
  kill "$pid" 2>/dev/null || true
  rm -f "$log"
  echo "The local booking service did not say it was serving within a minute; stopped it." >&2
  return 1
}
