#!/usr/bin/env bash
# A long soak of the explorer: many seeded players wander through both places
# (tests/game/play/PlayerExplorerGlTest.cpp), each seed its own run.
#   scripts/soak-explorer.sh [first] [last] [jobs]
# Seeds first..last (default 1..2000), jobs runs at once (default 2). Each
# failing seed leaves its output in soak-explorer/seed<N>.log under the
# build folder, and the summary names them; a seed is replayed with
#   ZV_EXPLORER_SEEDS=<N> ZV_EXPLORER_TRACE=1 build/test_game_play \
#     --gtest_filter='*PlaceExplorer*'
# ZV_EXPLORER_DETOURS sets the most detours before each goal.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
first=${1:-1}
last=${2:-2000}
jobs=${3:-2}
source "$root/scripts/configure.sh"
zv_configure normal >/dev/null
cmake --build "$ZV_BUILD_DIR" -j "$jobs" --target test_game_play >/dev/null || exit 1
out="$ZV_BUILD_DIR/soak-explorer"
mkdir -p "$out"
export LP_NUM_THREADS=0 SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy

run_seed() {
  local seed=$1
  if ZV_EXPLORER_SEEDS=$seed timeout 900 "$ZV_BUILD_DIR/test_game_play" \
      --gtest_filter='*PlaceExplorer*' >"$out/seed$seed.log" 2>&1; then
    rm -f "$out/seed$seed.log"
    echo "seed $seed passed"
  else
    echo "seed $seed FAILED"
  fi
}
export -f run_seed
export ZV_BUILD_DIR out

seq "$first" "$last" | xargs -P "$jobs" -I{} bash -c 'run_seed {}' | tee "$out/summary.txt"
failed=$(grep -c FAILED "$out/summary.txt" || true)
passed=$(grep -c passed "$out/summary.txt" || true)
echo "soak: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
