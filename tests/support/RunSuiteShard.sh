#!/bin/sh
# RunSuiteShard.sh SHARD COUNT PROGRAM [ARGS...]
# Runs the test suites of a GoogleTest program whose place in its list
# (counted from 0) is SHARD modulo COUNT, so that a suite's costly set-up
# runs in one process only. Every suite falls in exactly one part.
set -eu
shard=$1
count=$2
shift 2
list=$("$@" --gtest_list_tests) || exit $?
# Suite lines start in the first column and their first word ends with a
# dot ("Suite." or "Prefix/Suite/0.  # ..."); their cases below them are
# indented. Other lines (the runner's greeting) are not suites.
filter=$(printf '%s\n' "$list" | awk -v s="$shard" -v c="$count" '
  /^[^ ]/ && $1 ~ /\.$/ { if (n++ % c == s) f = f (f == "" ? "" : ":") $1 "*" }
  END { print f }')
if [ -z "$filter" ]; then
  echo "no suite falls in part $shard of $count"
  exit 0
fi
exec "$@" --gtest_filter="$filter"
