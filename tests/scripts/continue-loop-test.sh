#!/usr/bin/env bash
# scripts/continue-loop.sh with a stand-in game: its summary says which
# rasteriser threads the runs drew with, the user's LP_NUM_THREADS when the
# program keeps it (a value that starts with a number) or the program's own
# 0 when it puts that in its place (unset, empty, blank, no number).
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

# The stand-in: makes the saved place, and plays on from it.
mkdir -p "$dir/game"
cat >"$dir/game/velmora" <<'SCRIPT'
#!/usr/bin/env bash
case $ZV_HARNESS_ACTION in
  whole:sigkill) echo "reached whole" >"$ZV_HARNESS_REPORT" ;;
  check) echo "next step" >"$ZV_HARNESS_REPORT" ;;
esac
SCRIPT
chmod +x "$dir/game/velmora"

fail=0
# given: "unset", or the value in brackets; the summary's words for it.
while IFS='|' read -r given expected; do
  if [ "$given" = unset ]; then
    set_it=(env -u LP_NUM_THREADS)
  else
    value=${given#[}
    value=${value%]}
    set_it=(env LP_NUM_THREADS="$value")
  fi
  out=$("${set_it[@]}" ZV_LOOP_GAME="$dir/game" ZV_LOOP_OUT="$dir/out" \
    bash "$root/scripts/continue-loop.sh" 1 1 2>&1)
  status=$?
  line=$(grep '^jobs ' <<<"$out")
  if [ "$status" -ne 0 ] || [ "$line" != "jobs 1, busy processes 0, LP_NUM_THREADS $expected" ]; then
    echo "LP_NUM_THREADS $given: status $status, summary: $line"
    echo "$out"
    fail=1
  fi
done <<'CASES'
unset|0 (the program's own)
[]|0 (the program's own)
[ ]|0 (the program's own)
[abc]|0 (the program's own)
[-]|0 (the program's own)
[0]|'0' (the user's)
[2]|'2' (the user's)
[ 4]|' 4' (the user's)
[+3]|'+3' (the user's)
[2x]|'2x' (the user's)
[-1]|'-1' (the user's)
[0x10]|'0x10' (the user's)
CASES
exit $fail
