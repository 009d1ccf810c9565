#!/usr/bin/env bash
# Runs every decoder fuzz target for a bounded time, seeded from the sample
# data, and fails on any finding (a crash, an exception that is not one of
# the decoder's documented failures, a leak, a sanitizer report, a hang).
#
#   fuzz/run-fuzzers.sh [build folder]        default: build-fuzz
#   BUS_FUZZ_SECONDS=5      time per target, in seconds (default 5)
#   BUS_FUZZ_TARGETS="offer seat_layouts"    only these targets
#   BUS_FUZZ_MAX_LEN=32768  largest input the fuzzer makes, in bytes
#   BUS_FUZZ_SEEDED=1       keep the seeds as they are (for runs side by side)
#   BUS_FUZZ_SUMMARY=FILE   where the per-target counts go (default <build>/fuzz/summary.txt)
#
# The inputs each target found worth keeping stay in <build>/fuzz/corpus/<target>,
# so a later run starts where this one stopped; a finding is written to
# <build>/fuzz/findings/<target>/ and its log to <build>/fuzz/logs/<target>.log.
# Replay one with: <build>/fuzz/fuzz_<target> <finding file>
set -euo pipefail
cd "$(dirname "$0")/.."

build="${1:-build-fuzz}"
seconds="${BUS_FUZZ_SECONDS:-5}"
max_len="${BUS_FUZZ_MAX_LEN:-32768}"
dir="$build/fuzz"
[ -x "$dir/fuzz_seed_corpus" ] || { echo "No fuzz build in $build (build the target fuzz_all first)" >&2; exit 2; }

targets="${BUS_FUZZ_TARGETS:-$(cat "$dir/targets.txt")}"
[ "${BUS_FUZZ_SEEDED:-0}" = "1" ] || "$dir/fuzz_seed_corpus" "$PWD" "$dir/seeds" >/dev/null
mkdir -p "$dir/corpus" "$dir/findings" "$dir/logs"

# intercept_tls_get_addr=0: as in scripts/run-tests.sh, which says why.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:allocator_may_return_null=1:intercept_tls_get_addr=0"
export LSAN_OPTIONS="suppressions=$PWD/tests/sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM=offscreen

summary="${BUS_FUZZ_SUMMARY:-$dir/summary.txt}"
: >"$summary"
failed=()
for target in $targets; do
  mkdir -p "$dir/corpus/$target" "$dir/findings/$target" "$dir/seeds/$target"
  log="$dir/logs/$target.log"
  status=0
  "$dir/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len="$max_len" \
    -dict=fuzz/service.dict -print_final_stats=1 -artifact_prefix="$dir/findings/$target/" \
    "$dir/corpus/$target" "$dir/seeds/$target" >"$log" 2>&1 || status=$?
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
  if [ "$status" -ne 0 ]; then
    failed+=("$target")
    printf '%-28s FINDING (exit %s) after %s inputs, see %s\n' "$target" "$status" "${runs:-?}" "$log" | tee -a "$summary"
    grep -m 20 -E 'ERROR|FUZZ FINDING|runtime error|Test unit written|terminate called|what\(\)' "$log" || true
  else
    printf '%-28s %10s inputs, no finding\n' "$target" "${runs:-?}" | tee -a "$summary"
  fi
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "Fuzzing found faults in: ${failed[*]}" >&2
  exit 1
fi
count=$(echo $targets | wc -w)
echo "Fuzzing: $count targets, ${seconds} s each, no finding."
