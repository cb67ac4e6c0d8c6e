#!/usr/bin/env bash
# Runs every fuzzer briefly from the sample seeds: a quick check in CI, not a
# fuzzing campaign. Usage: fuzz/smoke.sh BUILD_DIR [SECONDS]
set -euo pipefail
build=$1
secs=${2:-5}
seeds=$build/seeds
rm -rf "$seeds" && mkdir -p "$seeds"
"$build/fuzz/velm_fuzz_seeds" "$seeds"
passed=0
failed=0
for f in "$build"/fuzz/fuzz_*; do
  fmt=${f##*/fuzz_}
  mkdir -p "$seeds/$fmt" "$build/crashes/$fmt"
  if "$f" -max_total_time="$secs" -rss_limit_mb=1024 -timeout=10 -print_final_stats=0 \
       -artifact_prefix="$build/crashes/$fmt/" "$seeds/$fmt" >"$build/fuzz_$fmt.log" 2>&1; then
    passed=$((passed + 1))
    echo "fuzz $fmt: ok ($(grep -oE '^Done [0-9]+ runs' "$build/fuzz_$fmt.log" | tail -1))"
  else
    failed=$((failed + 1))
    echo "fuzz $fmt: FAILED"
    tail -40 "$build/fuzz_$fmt.log"
  fi
done
echo "fuzz-smoke: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
