#!/usr/bin/env bash
# scripts/fuzz-run.sh on stand-in targets that act as libFuzzer does: one
# runs clean, one meets a sanitizer error, one a failed check (a trap), one
# undefined behaviour. The clean one leaves nothing behind; each failure
# keeps the input that failed in its work folder and says what failed.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

# A stand-in target: prints the given report, leaves a crash input where
# -artifact_prefix says, and fails; or, with no report, runs clean.
fake() {
  local name=$1 report=$2
  cat >"$dir/$name" <<SCRIPT
#!/usr/bin/env bash
prefix=./
for a in "\$@"; do case \$a in -artifact_prefix=*) prefix=\${a#-artifact_prefix=} ;; esac; done
[ -z "$report" ] && exit 0
printf '%b\n' "$report"
printf 'bytes' >"\${prefix}crash-0123abcd"
echo "artifact_prefix='\$prefix'; Test unit written to \${prefix}crash-0123abcd"
exit 1
SCRIPT
  chmod +x "$dir/$name"
}
fake fuzz_clean ""
fake fuzz_overflow "==7==ERROR: AddressSanitizer: heap-buffer-overflow on address 0x602000000011 at pc 0x1 bp 0x2 sp 0x3"
fake fuzz_check "==7== ERROR: libFuzzer: deadly signal"
fake fuzz_overflow_ub "x.cpp:3:5: runtime error: signed integer overflow: 2147483647 + 1 cannot be represented in type 'int'\n==7== ERROR: libFuzzer: deadly signal"

status=0
out=$(TMPDIR="$dir" bash "$root/scripts/fuzz-run.sh" 1 "$dir/fuzz_clean" "$dir/fuzz_overflow" "$dir/fuzz_check" \
  "$dir/fuzz_overflow_ub" 2>&1) || status=$?

fail=0
expect() {
  if ! grep -qE -- "$1" <<<"$out"; then
    echo "missing: $1"
    fail=1
  fi
}
[ "$status" -ne 0 ] || { echo "a failed target did not fail the run"; fail=1; }
expect '^fuzz: fuzz_clean 1s clean$'
expect '^fuzz: fuzz_overflow FAILED: ERROR: AddressSanitizer: heap-buffer-overflow; input: [^ ]+/crash-0123abcd; log: '
expect '^fuzz: fuzz_check FAILED: ERROR: libFuzzer: deadly signal; input: [^ ]+/crash-0123abcd; log: '
expect "^fuzz: fuzz_overflow_ub FAILED: runtime error: signed integer overflow: 2147483647 \\+ 1 cannot be represented in type 'int'; input: "
expect '^fuzz: 3 of 4 targets FAILED$'
# Each kept input lies in its target's work folder, beside its log.
for name in fuzz_overflow fuzz_check fuzz_overflow_ub; do
  input=$(grep "^fuzz: $name FAILED" <<<"$out" | sed 's/.*; input: \([^ ;]*\).*/\1/')
  log=$(grep "^fuzz: $name FAILED" <<<"$out" | sed 's/.*; log: //')
  [ -f "$input" ] && [ "$(cat "$input")" = bytes ] || { echo "$name: no input kept at $input"; fail=1; }
  [ "$(dirname "$input").log" = "$log" ] && [ -f "$log" ] || { echo "$name: no log at $log"; fail=1; }
done
# The clean target's work folder is gone: only the three failures are kept.
kept=$(find "$dir" -mindepth 1 -maxdepth 1 -name 'tmp.*' -type d | wc -l)
[ "$kept" -eq 3 ] || { echo "work folders kept: $kept, not 3"; fail=1; }
if [ "$fail" -ne 0 ]; then
  echo "$out"
  exit 1
fi
echo "fuzz-run: failures named, inputs kept"
