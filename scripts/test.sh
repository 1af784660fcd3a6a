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
ctest --output-on-failure -j "$jobs" --timeout 600
