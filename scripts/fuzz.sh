#!/usr/bin/env bash
# Builds the libFuzzer targets (in the sanitizer build, build-asan/, which
# scripts/test.sh --sanitize shares) and runs each for a few seconds, as many
# at once as there are cores.
#   scripts/fuzz.sh [seconds]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/deps.sh"
source "$root/scripts/configure.sh"
secs=${1:-5}
zv_configure sanitize
cmake --build "$ZV_BUILD_DIR" -j "$(nproc)" --target zv_fuzz

# One target: its log is kept and shown only when it fails.
run_one() {
  local t=$1 name work corpus
  name=$(basename "$t")
  corpus="$root/fuzz/corpus/${name#fuzz_}"
  work=$(mktemp -d)
  local args=(-max_total_time="$secs" -rss_limit_mb=2048 -timeout=10 -print_final_stats=0 "$work")
  [ -d "$corpus" ] && args+=("$corpus")
  if "$t" "${args[@]}" >"$work.log" 2>&1; then
    echo "fuzz: $name ${secs}s clean"
    rm -rf "$work" "$work.log"
  else
    tail -n 60 "$work.log"
    echo "fuzz: $name FAILED (log: $work.log)"
    return 1
  fi
}

shopt -s nullglob
targets=()
for t in "$ZV_BUILD_DIR"/fuzz/fuzz_*; do [ -x "$t" ] && targets+=("$t"); done
jobs=$(nproc)
failed=0
running=0
for t in "${targets[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || failed=$((failed + 1))
    running=$((running - 1))
  fi
  run_one "$t" &
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=$((failed + 1))
  running=$((running - 1))
done
if [ "$failed" -ne 0 ]; then
  echo "fuzz: $failed of ${#targets[@]} targets FAILED"
  exit 1
fi
echo "fuzz: ${#targets[@]} targets ran clean"
