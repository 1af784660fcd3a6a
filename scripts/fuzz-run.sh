#!/usr/bin/env bash
# Runs libFuzzer targets for a few seconds each, as many at once as there
# are cores, each with its seed corpus (fuzz/corpus/<name without fuzz_>).
# A target that fails keeps its work folder, with the input that failed it
# (libFuzzer's crash-, leak-, timeout- or oom- file), and its log; its line
# names what failed, the input and the log.
#   scripts/fuzz-run.sh seconds target...
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
secs=$1
shift
targets=("$@")

# What ended a failed run, from its log: the sanitizer's or libFuzzer's own
# words (a trap in a target's check is a deadly signal).
failure_of() {
  local log=$1 line
  line=$(grep -m1 -oE 'ERROR: (AddressSanitizer|LeakSanitizer|MemorySanitizer): [A-Za-z -]*' "$log" |
    sed 's/ on address.*//; s/ on unknown.*//' || true)
  [ -z "$line" ] && line=$(grep -m1 -oE 'runtime error: .*' "$log" | cut -c1-160 || true)
  [ -z "$line" ] && line=$(grep -m1 -oE 'ERROR: libFuzzer: [^(]*' "$log" || true)
  [ -z "$line" ] && line="exit without a sanitizer report"
  echo "${line%% }"
}

# One target: its log and work folder are kept only when it fails, with the
# input that failed (libFuzzer's crash-, leak-, timeout- or oom- file) in it.
run_one() {
  local t=$1 name work corpus
  name=$(basename "$t")
  corpus="$root/fuzz/corpus/${name#fuzz_}"
  work=$(mktemp -d)
  mkdir "$work/corpus"
  local args=(-max_total_time="$secs" -rss_limit_mb=2048 -timeout=10 -print_final_stats=0
    -artifact_prefix="$work/" "$work/corpus")
  [ -d "$corpus" ] && args+=("$corpus")
  if "$t" "${args[@]}" >"$work.log" 2>&1; then
    echo "fuzz: $name ${secs}s clean"
    rm -rf "$work" "$work.log"
  else
    tail -n 60 "$work.log"
    local inputs
    inputs=$(find "$work" -maxdepth 1 -type f -name '*-*' | sort | tr '\n' ' ')
    inputs=${inputs% }
    echo "fuzz: $name FAILED: $(failure_of "$work.log"); input: ${inputs:-none kept}; log: $work.log"
    return 1
  fi
}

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
