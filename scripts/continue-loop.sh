#!/usr/bin/env bash
# Continue, again and again: the real program brought back from a first
# place killed mid-play (the spire whole, then SIGKILL), as a player starts
# it: the menu, "Play", "Continue", the next step played by clicks, quit
# (the save harness's "check", tests/support/game/SaveHarness.cpp). Each run
# has its own home and a random MALLOC_PERTURB_ (1..255), so that a write
# into freed memory shows.
#   scripts/continue-loop.sh [runs] [jobs] [busy]
# runs: how many (default 300); jobs: at once (default 3); busy: "busy" puts
# a busy process on every core for the loop's length. The runs draw with the
# software GL driver without a display (the offscreen video driver, as the
# end-to-end tests do). ZV_LOOP_LIMIT: seconds
# after which a run counts as hung (default 180): all its threads'
# backtraces are saved, then it is killed. The rasteriser threads are the
# program's own choice (0) unless LP_NUM_THREADS gives a count, a number as
# the program reads it (an empty or other value is no setting); the summary
# says which the runs drew with. ZV_LOOP_MINUTES: no run
# starts after that many minutes (the summary counts the runs made). ZV_LOOP_GAME: a folder
# holding another build's velmora and saveharness.so to run instead of this
# build's (an older one, to compare); with ZV_LOOP_OUT too, no build folder
# is configured or built.
# A run counts as failed when it hangs, ends with another status than 0,
# reports a wait that never ended, or does not play on; its heap lines are
# the lines of its standard error and logs that speak of free(), malloc,
# corruption or a double free. Everything of a run that did not pass stays
# in continue-loop/<n>/ under the build folder (or under ZV_LOOP_OUT), the
# figures in its summary.txt; the exit status is 0 only when every run passed.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-300}
jobs=${2:-3}
busy=${3:-}
limit=${ZV_LOOP_LIMIT:-180}

bash "$root/scripts/deps.sh"
if [ -z "${ZV_LOOP_GAME:-}" ] || [ -z "${ZV_LOOP_OUT:-}" ]; then
  source "$root/scripts/configure.sh"
  zv_configure normal >/dev/null
fi
game=${ZV_LOOP_GAME:-$ZV_BUILD_DIR/game}
if [ -z "${ZV_LOOP_GAME:-}" ]; then
  cmake --build "$ZV_BUILD_DIR" -j "$jobs" --target velmora zv_save_harness >/dev/null || exit 1
fi
out=${ZV_LOOP_OUT:-$ZV_BUILD_DIR/continue-loop}
rm -rf "$out"
mkdir -p "$out"

started=()
stop_started() {
  # Only what this script started, by its id.
  local pid
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${started[@]}"; do wait "$pid" 2>/dev/null; done
}
trap stop_started EXIT
trap 'exit 130' INT TERM

# The saved place: a new player walks the first place until the spire is
# whole, and the harness kills the program there.
seed="$out/seed"
mkdir -p "$seed/home" "$seed/data" "$seed/run"
chmod 700 "$seed/run"
run_program() {  # folder action [extra environment...]
  local dir=$1 action=$2
  shift 2
  env HOME="$dir/home" XDG_DATA_HOME="$dir/data" XDG_RUNTIME_DIR="$dir/run" \
    SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy \
    ZV_HARNESS=saveharness.so ZV_HARNESS_REPORT="$dir/report.txt" ZV_HARNESS_ACTION="$action" "$@" \
    "$game/velmora" --multiple 2>>"$dir/stderr.txt"
}
echo "making the saved place (its end by SIGKILL shows as Killed)"
run_program "$seed" whole:sigkill &
started+=($!)
wait $!
if ! grep -q "^reached whole" "$seed/report.txt" 2>/dev/null; then
  echo "the saved place could not be made: see $seed"
  exit 1
fi

busy_pids=()
if [ "$busy" = busy ]; then
  for _ in $(seq "$(nproc)"); do
    (while :; do :; done) &
    busy_pids+=($!)
    started+=($!)
  done
fi

one_run() {
  local n=$1 dir="$out/$1" perturb=$((RANDOM % 255 + 1))
  if [ -n "$stop_at" ] && [ "$(date +%s)" -ge "$stop_at" ]; then
    echo "skipped $n"
    return 0
  fi
  mkdir -p "$dir"
  cp -a "$seed/home" "$seed/data" "$dir/"
  mkdir -p "$dir/run"
  chmod 700 "$dir/run"
  run_program "$dir" check MALLOC_PERTURB_=$perturb &
  local pid=$! waited=0 status hung=0
  while kill -0 "$pid" 2>/dev/null && [ "$waited" -lt "$limit" ]; do
    sleep 1
    waited=$((waited + 1))
  done
  if kill -0 "$pid" 2>/dev/null; then
    hung=1
    # The program itself, the child of the env above.
    local program
    program=$(pgrep -P "$pid" -x velmora || echo "$pid")
    gdb -p "$program" -batch -ex "thread apply all bt" >"$dir/hang-backtrace.txt" 2>&1
    kill -9 "$program" "$pid" 2>/dev/null
  fi
  wait "$pid"
  status=$?
  local heap
  heap=$(cat "$dir/stderr.txt" $(find "$dir/data" -name '*.log' 2>/dev/null) 2>/dev/null |
    grep -Eci 'free\(\)|corrupted|malloc|double free')
  local played=0
  grep -q "^next " "$dir/report.txt" 2>/dev/null && ! grep -q "^timeout" "$dir/report.txt" && played=1
  local verdict=passed
  if [ "$hung" = 1 ] || [ "$status" != 0 ] || [ "$heap" != 0 ] || [ "$played" = 0 ]; then verdict=FAILED; fi
  echo "run $n $verdict perturb=$perturb status=$status hung=$hung heap=$heap played=$played"
  [ "$verdict" = passed ] && rm -rf "$dir"
  return 0
}
export -f one_run run_program
stop_at=
[ -n "${ZV_LOOP_MINUTES:-}" ] && stop_at=$(($(date +%s) + ZV_LOOP_MINUTES * 60))
export out seed limit game stop_at

begin=$(date +%s)
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
seq 1 "$runs" | xargs -P "$jobs" -I{} bash -c 'one_run {}' | tee "$out/runs.txt"
load_after=$(cut -d' ' -f1-3 /proc/loadavg)
wall=$(($(date +%s) - begin))

# The rasteriser threads the runs drew with: the program keeps a value that
# starts with a number (after blanks and a sign), as strtol reads one, and
# puts its own 0 in place of any other.
threads_used() {
  if [ -n "${LP_NUM_THREADS+set}" ] && [[ $LP_NUM_THREADS =~ ^[[:space:]]*[+-]?[0-9] ]]; then
    echo "'$LP_NUM_THREADS' (the user's)"
  else
    echo "0 (the program's own)"
  fi
}

total=$(grep -c '^run ' "$out/runs.txt")
failed=$(grep -c ' FAILED ' "$out/runs.txt")
hangs=$(grep -c ' hung=1 ' "$out/runs.txt")
heap=$(sed -n 's/.* heap=\([0-9]*\) .*/\1/p' "$out/runs.txt" | awk '{s += $1} END {print s + 0}')
{
  echo "runs $total of $runs, failed $failed, hangs $hangs, heap lines $heap"
  echo "jobs $jobs, busy processes ${#busy_pids[@]}, LP_NUM_THREADS $(threads_used)"
  echo "load before $load_before, after $load_after; wall time ${wall} s"
} | tee "$out/summary.txt"
[ "$failed" -eq 0 ] && [ "$total" -gt 0 ]
