#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: unit, service and
# screen tests under ctest, all inside a virtual X display; then the same
# suite again built with AddressSanitizer and UndefinedBehaviorSanitizer.
#   BUS_SKIP_SANITIZERS=1   skip the sanitizer pass (quicker local runs)
#   BUS_SKIP_FUZZ=1         skip the fuzz stage of the reply decoders
#   BUS_FUZZ_SECONDS=N      fuzz each decoder N seconds (default 5; see the README for longer runs)
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
jobs="$(nproc)"
xvfb=(xvfb-run -a -s "-screen 0 1280x1024x24")
export QT_QUICK_CONTROLS_STYLE=Material

echo "== Build and test (g++)"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build -j "$jobs"
"${xvfb[@]}" ctest --test-dir build --output-on-failure -j "$jobs" --timeout 600

if [ "${BUS_SKIP_SANITIZERS:-0}" != "1" ]; then
  echo "== Build and test with AddressSanitizer and UndefinedBehaviorSanitizer (clang)"
  CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DBUS_SANITIZE=ON -DBUS_BUILD_BENCH=OFF >/dev/null
  cmake --build build-asan -j "$jobs"
  # Full unwinding on malloc lets the suppressions name the system
  # libraries (GL drivers, fontconfig) that keep memory until exit.
  export ASAN_OPTIONS="detect_leaks=1:fast_unwind_on_malloc=0:abort_on_error=1"
  export LSAN_OPTIONS="suppressions=$PWD/tests/sanitizers/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  # llvmpipe's JIT hangs under full malloc unwinding; the plain software
  # rasteriser draws the same screens, only slower.
  export GALLIUM_DRIVER=softpipe
  "${xvfb[@]}" ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 900
fi

# --- Fuzz stage ---------------------------------------------------------------
# Every decoder of the service's replies under libFuzzer for a few seconds,
# seeded from the sample data; any crash, sanitizer report, leak or
# undocumented exception fails the run. Its own build folder: the fuzzers
# need clang's -fsanitize=fuzzer.
if [ "${BUS_SKIP_FUZZ:-0}" != "1" ]; then
  echo "== Fuzz the reply decoders (clang, libFuzzer with AddressSanitizer and UndefinedBehaviorSanitizer)"
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DBUS_FUZZ=ON -DBUS_SANITIZE=ON -DBUS_BUILD_TESTS=OFF -DBUS_BUILD_BENCH=OFF >/dev/null
  cmake --build build-fuzz --target fuzz_all -j "$jobs"
  BUS_FUZZ_SECONDS="${BUS_FUZZ_SECONDS:-5}" ./fuzz/run-fuzzers.sh build-fuzz
fi
