#!/usr/bin/env bash
# Builds everything and runs every test.
#   scripts/test.sh             normal build (gcc) in build/
#   scripts/test.sh --sanitize  AddressSanitizer + UndefinedBehaviorSanitizer build (clang) in
#                               build-asan/; its objects also make the fuzz targets (scripts/fuzz.sh)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/deps.sh"
source "$root/scripts/configure.sh"

mode=normal
if [ "${1:-}" = "--sanitize" ]; then mode=sanitize; fi
zv_configure "$mode"
jobs=$(nproc)
cmake --build "$ZV_BUILD_DIR" -j "$jobs"
cd "$ZV_BUILD_DIR"
# A part of a test program runs a dozen walks of a minute or two each: on a
# machine whose every core runs other busy processes, and in the sanitizer
# build, that is more than ten minutes with nothing hung. Each wait inside a
# test has its own bound against a hang; this one only ends a program that
# never ends.
ctest --output-on-failure -j "$jobs" --timeout 1800
