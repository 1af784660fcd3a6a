#!/usr/bin/env bash
# Installs what is missing, builds the game and starts it. Arguments go to
# the game.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/deps.sh"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j "$(nproc)" --target velmora
exec "$root/build/game/velmora" "$@"
