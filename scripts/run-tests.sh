#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: unit, service and
# screen tests under ctest, all inside a virtual X display, built with clang
# and AddressSanitizer and UndefinedBehaviorSanitizer; then the reply
# decoders' fuzz targets from that same build. One build serves both: a
# second, plain build of the same tests would double the time and find
# nothing the sanitizers miss.
#   BUS_SKIP_SANITIZERS=1   a plain g++ Debug build and run instead (quicker local runs; no fuzz stage)
#   BUS_SKIP_FUZZ=1         skip the fuzz stage of the reply decoders
#   BUS_FUZZ_SECONDS=N      fuzz each decoder N seconds (default 5; see the README for longer runs)
# Build folders: build-asan (clang, sanitizers), build-tests (g++, with
# BUS_SKIP_SANITIZERS=1); the app's own build in build/ (scripts/run-app.sh)
# is left alone.
set -euo pipefail
cd "$(dirname "$0")/.."
# Debian's own programs first: one that another installer put ahead of them
# in PATH (a pyenv shim for python3, say) is not what a fresh machine runs,
# and the dependency guard below refuses it.
export PATH="/usr/sbin:/usr/bin:/sbin:/bin${PATH:+:$PATH}"

./scripts/install-deps.sh
jobs="$(nproc)"
xvfb=(xvfb-run -a -s "-screen 0 1280x1024x24")
export QT_QUICK_CONTROLS_STYLE=Material

# Debug builds (assertions on, no optimisation) with line tables only: the
# sanitizers' reports and a crash's backtrace still name file and line, and
# full debug information would roughly double what the compiler writes.
if [ "${BUS_SKIP_SANITIZERS:-0}" = "1" ]; then
  echo "== Build and test (g++, no sanitizers)"
  cmake -S . -B build-tests -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 >/dev/null
  ./scripts/check-deps.sh build-tests
  cmake --build build-tests -j "$jobs"
  "${xvfb[@]}" ctest --test-dir build-tests --output-on-failure -j "$jobs" --timeout 600
  # The screens that search trips once more with the clock at 23:35, when
  # every sample trip of the day has left: a test that passes only earlier
  # in the day fails here whatever the hour. faketime moves every process's
  # clock by one offset, so the app, the service and the test agree, and
  # time still runs. (Not in the sanitizer build below: libfaketime's start
  # deadlocks under AddressSanitizer's interceptors.)
  late=$(printf %+d $(( $(date -d "today 23:35" +%s) - $(date +%s) )))
  FAKETIME_DONT_FAKE_MONOTONIC=1 NO_FAKE_STAT=1 "${xvfb[@]}" faketime -f "$late" \
    ctest --test-dir build-tests --output-on-failure -j "$jobs" --timeout 600 -L clock
  exit 0
fi

fuzz=1
[ "${BUS_SKIP_FUZZ:-0}" = "1" ] && fuzz=0

echo "== Build with AddressSanitizer and UndefinedBehaviorSanitizer (clang)"
CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG=-gline-tables-only -DBUS_SANITIZE=ON -DBUS_BUILD_BENCH=ON -DBUS_BUILD_TESTS=ON \
  -DBUS_FUZZ="$([ $fuzz = 1 ] && echo ON || echo OFF)" >/dev/null
# Before the long build: a package this machine happens to hold but a fresh
# one would not get fails here, by name.
echo "== Check that every package used is one install-deps.sh installs"
./scripts/check-deps.sh build-asan
cmake --build build-asan -j "$jobs"

echo "== Test with AddressSanitizer and UndefinedBehaviorSanitizer (clang)"
(
  # Mesa unloads its driver before the leak check runs; what the driver kept
  # would then be reported from an unnamed module that no suppression can
  # match. Preloaded into the tests (not the X server), it stays mapped and
  # the suppressions name it, so the quick frame-pointer unwinding on malloc
  # is enough and the screens draw with the JIT rasteriser.
  # This clang's runtime (LLVM 14) takes a dynamic TLS block whose address
  # lies 16 bytes past a page boundary for one with a pre-2.25 glibc header,
  # and reads a made-up address and size from the two words before it: the
  # leak check's tracer then dies at exit ("Tracer caught signal 11"), now
  # and then, in a test that passed. Glibc 2.36 has no such header, so the
  # interceptor that keeps track of those blocks is turned off.
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0"
  export LSAN_OPTIONS="suppressions=$PWD/tests/sanitizers/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  dri="$(ls /usr/lib/*/dri/swrast_dri.so 2>/dev/null | head -n 1)"
  run=("${xvfb[@]}" env ${dri:+LD_PRELOAD="$dri"} ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 900)
  # The tests that show the app's window run as a screen reader's user meets
  # the app: Qt's accessibility bridge on and a listener registered, so that
  # the bridge asks every control and sends every event it has (a crash, a
  # leak or a name that only a reader meets shows there). The rest run
  # without. Both halves run, whatever the first one shows.
  status=0
  "${run[@]}" -LE reader || status=$?
  echo "== Test the screens as a screen reader meets them (scripts/with-reader.sh)"
  : > build-asan/reader-events.log
  ./scripts/with-reader.sh --log build-asan/reader-events.log -- "${run[@]}" -L reader || status=$?
  exit $status
)

# --- Fuzz stage ---------------------------------------------------------------
# Every decoder of the service's replies under libFuzzer for a few seconds,
# seeded from the sample data; any crash, sanitizer report, leak or
# undocumented exception fails the run.
if [ $fuzz = 1 ]; then
  echo "== Fuzz the reply decoders (clang, libFuzzer with AddressSanitizer and UndefinedBehaviorSanitizer)"
  BUS_FUZZ_SECONDS="${BUS_FUZZ_SECONDS:-5}" ./fuzz/run-fuzzers.sh build-asan
fi
