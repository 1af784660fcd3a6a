#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a few seconds.
#   scripts/fuzz.sh [seconds]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/deps.sh"
secs=${1:-5}
builddir="$root/build-fuzz"
CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$builddir" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZV_FUZZ=ON -DZV_TESTS=OFF -DZV_BENCH=OFF >/dev/null
cmake --build "$builddir" -j "$(nproc)"
export LSAN_OPTIONS="suppressions=$root/.ci/lsan.supp:print_suppressions=0"
# Undefined behaviour ends the run as a crash does, with its stack.
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
shopt -s nullglob
count=0
for t in "$builddir"/fuzz/fuzz_*; do
  [ -x "$t" ] || continue
  name=$(basename "$t")
  corpus="$root/fuzz/corpus/${name#fuzz_}"
  work=$(mktemp -d)
  args=(-max_total_time="$secs" -rss_limit_mb=2048 -timeout=10 -print_final_stats=0 "$work")
  [ -d "$corpus" ] && args+=("$corpus")
  echo "fuzz: $name ${secs}s"
  "$t" "${args[@]}" >"$work.log" 2>&1 || { tail -n 60 "$work.log"; echo "fuzz: $name FAILED"; exit 1; }
  rm -rf "$work" "$work.log"
  count=$((count + 1))
done
echo "fuzz: $count targets ran clean"
