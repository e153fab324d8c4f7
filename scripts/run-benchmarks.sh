#!/usr/bin/env bash
# Runs every benchmark program of a build folder and keeps their reports in BUILD/bench-results/.
set -euo pipefail
build="${1:-build}"
out="$build/bench-results"
mkdir -p "$out"
status=0
for exe in "$build"/bench/bench_*; do
  [ -x "$exe" ] || continue
  name=$(basename "$exe")
  echo "== $name"
  if ! "$exe" --benchmark_out="$out/$name.json" --benchmark_out_format=json | tee "$out/$name.txt"; then
    echo "benchmark $name failed" >&2
    status=1
  fi
done
echo "reports in $out"
exit $status
