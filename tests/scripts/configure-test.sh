#!/usr/bin/env bash
# scripts/run.sh and scripts/test.sh in a stand-in clone (the real scripts,
# a project of one target and one test, no packages to install), built
# once, then moved to another folder or copied beside itself: each starts
# from the new folder as from the first, where the build folder named the
# old one and CMake refused it. The clone left in place builds as before.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

# A clone at $1: the game it starts says where it was started from.
clone() {
  mkdir -p "$1/scripts"
  cp "$root/scripts/configure.sh" "$root/scripts/run.sh" "$root/scripts/test.sh" "$1/scripts/"
  printf '#!/usr/bin/env bash\n' >"$1/scripts/deps.sh"
  cat >"$1/velmora.sh" <<'SCRIPT'
#!/usr/bin/env bash
echo "started in $(cd "$(dirname "$0")" && pwd) with $*"
SCRIPT
  chmod +x "$1/velmora.sh"
  cat >"$1/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.16)
project(standin NONE)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/game/velmora
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/game
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/velmora.sh ${CMAKE_BINARY_DIR}/game/velmora
  DEPENDS ${CMAKE_SOURCE_DIR}/velmora.sh)
add_custom_target(velmora ALL DEPENDS ${CMAKE_BINARY_DIR}/game/velmora)
enable_testing()
add_test(NAME standin COMMAND ${CMAKE_COMMAND} -E true)
CMAKE
}

fail=0
# Runs script in the clone at $2 and expects it to work (and, for run.sh,
# the game to start from that clone's build folder).
expect_runs() {
  local script=$1 at=$2 out status
  out=$(bash "$at/scripts/$script" --multiple 2>&1)
  status=$?
  if [ "$status" -ne 0 ]; then
    echo "$script in $at: status $status"
    echo "$out"
    fail=1
  elif [ "$script" = run.sh ] && ! grep -qx "started in $at/build/game with --multiple" <<<"$out"; then
    echo "$script in $at did not start its own game:"
    echo "$out"
    fail=1
  fi
}

# how: what is done to the clone once it is built.
for how in moved copied; do
  first="$dir/$how/quillane"
  clone "$first"
  expect_runs run.sh "$first"
  case $how in
    moved)
      next="$dir/$how/quillane-renamed"
      mv "$first" "$next"
      ;;
    copied)
      next="$dir/$how/quillane-copy"
      cp -a "$first" "$next"
      ;;
  esac
  expect_runs run.sh "$next"
  expect_runs test.sh "$next"
  if [ "$how" = copied ]; then
    expect_runs run.sh "$first"
    expect_runs test.sh "$first"
  fi
done
exit $fail
