#!/usr/bin/env bash
# Builds the libFuzzer targets (in the sanitizer build, build-asan/, which
# scripts/test.sh --sanitize shares) and runs each for a few seconds, as many
# at once as there are cores (scripts/fuzz-run.sh).
#   scripts/fuzz.sh [seconds]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/deps.sh"
source "$root/scripts/configure.sh"
secs=${1:-5}
zv_configure sanitize
cmake --build "$ZV_BUILD_DIR" -j "$(nproc)" --target zv_fuzz

shopt -s nullglob
targets=()
for t in "$ZV_BUILD_DIR"/fuzz/fuzz_*; do [ -x "$t" ] && targets+=("$t"); done
exec bash "$root/scripts/fuzz-run.sh" "$secs" "${targets[@]}"

