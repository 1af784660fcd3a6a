#!/usr/bin/env bash
# Compiler launcher of the tests' precompiled header (cmake/ZvModule.cmake).
# clang writes into a header the paths of its source, of the working folder
# and of its own folder, so a header made in one clone differs from one made
# in another, and the compiler cache's direct lookup missed for every test
# object of a fresh clone. Here the compile reads the source from standard
# input and writes to standard output, in the root folder: the header holds
# no path of the clone, and every clone makes the same bytes.
#   ZvPchCompile.sh <compiler> <flags...> -o <out> -c <header>
set -euo pipefail
here=$PWD
abs() { case $1 in /*) echo "$1" ;; *) echo "$here/$1" ;; esac; }
args=()
out=
src=
while [ $# -gt 0 ]; do
  case $1 in
    -o) out=$(abs "$2"); args+=(-o -); shift 2 ;;
    -c) src=$(abs "$2"); args+=(-c -); shift 2 ;;
    -MF) args+=(-MF "$(abs "$2")"); shift 2 ;;
    *) args+=("$1"); shift ;;
  esac
done
if [ -z "$out" ] || [ -z "$src" ]; then
  echo "ZvPchCompile.sh: expected -o <out> and -c <header>" >&2
  exit 2
fi
(cd / && "${args[@]}" <"$src") >"$out.part"
mv "$out.part" "$out"
