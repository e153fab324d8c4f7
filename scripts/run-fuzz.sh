#!/usr/bin/env bash
# Runs every libFuzzer target of a build folder (made by `make fuzz`) for SECONDS each, several at
# once, each from its seed corpus in fuzz/corpus/NAME and a working corpus that grows across runs.
# Prints the runs and the coverage of each target; fails when any target found a crash, a leak, a
# time-out or ran out of memory (the input that did it is kept in BUILD/fuzz-artifacts/).
set -euo pipefail

usage() {
  cat <<'USAGE'
usage: scripts/run-fuzz.sh [BUILD [SECONDS [JOBS]]]
  BUILD    build folder configured with -DSHOAL_LIBFUZZER=ON (default build-fuzz)
  SECONDS  time per target (default 60)
  JOBS     targets run at once (default 4)
Only targets whose name matches $FUZZ_FILTER (a grep pattern, default all) run.
USAGE
}
case "${1:-}" in -h | --help) usage; exit 0 ;; esac
build="${1:-build-fuzz}"
seconds="${2:-60}"
jobs="${3:-4}"
filter="${FUZZ_FILTER:-.}"
src="$(cd "$(dirname "$0")/.." && pwd)"
[[ "$seconds" =~ ^[0-9]+$ && "$seconds" -gt 0 ]] || { echo "SECONDS must be a whole number above 0, got '$seconds'" >&2; exit 2; }
[[ "$jobs" =~ ^[0-9]+$ && "$jobs" -gt 0 ]] || { echo "JOBS must be a whole number above 0, got '$jobs'" >&2; exit 2; }

targets=()
for exe in "$build"/fuzz/fuzz_*; do
  [ -x "$exe" ] || continue
  basename "$exe" | grep -q -- "$filter" || continue
  targets+=("$(basename "$exe")")
done
[ ${#targets[@]} -gt 0 ] || { echo "no fuzz targets in $build/fuzz (run make fuzz)" >&2; exit 2; }

logs="$build/fuzz-logs"
mkdir -p "$logs" "$build/fuzz-artifacts"
run_one() {
  local name="$1" corpus="${1#fuzz_}"
  local work="$build/fuzz-corpus/$corpus" seeds="$src/fuzz/corpus/$corpus"
  mkdir -p "$work"
  local dirs=("$work")
  [ -d "$seeds" ] && dirs+=("$seeds")
  echo "fuzzing $name for ${seconds}s"
  # Inputs up to 1 MB (bundles, scenes); 2 GB of memory and 10 s per input at most.
  "$build/fuzz/$name" -max_total_time="$seconds" -max_len=1048576 -rss_limit_mb=2048 -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$build/fuzz-artifacts/$name-" "${dirs[@]}" \
    >"$logs/$name.log" 2>&1
}
# Undefined behaviour stops the run like a crash, except the library reports listed in ubsan.supp.
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$src/scripts/ubsan.supp"
export LSAN_OPTIONS="suppressions=$src/scripts/lsan.supp"
export -f run_one
export build seconds src logs
status=0
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one {}' || status=1

printf '\n%-24s %12s %8s %8s %7s  %s\n' target runs cov ft corpus result
for name in "${targets[@]}"; do
  log="$logs/$name.log"
  runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*$' || true)
  line=$(grep -E '^#[0-9]+.*cov: ' "$log" | tail -1 || true)
  cov=$(echo "$line" | grep -o 'cov: [0-9]*' | grep -o '[0-9]*' || true)
  ft=$(echo "$line" | grep -o 'ft: [0-9]*' | grep -o '[0-9]*' || true)
  corp=$(echo "$line" | grep -o 'corp: [0-9]*' | grep -o '[0-9]*' || true)
  result=ok
  if grep -qE '^==[0-9]+==ERROR|^SUMMARY: |deadly signal|out-of-memory|timeout after' "$log"; then
    result="FAILED (see $log)"
    status=1
  fi
  printf '%-24s %12s %8s %8s %7s  %s\n' "$name" "${runs:-?}" "${cov:-?}" "${ft:-?}" "${corp:-?}" "$result"
done
exit $status
