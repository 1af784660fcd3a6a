#!/usr/bin/env bash
# Installs what is missing, builds the game and starts it. Arguments go to
# the game.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/deps.sh"
source "$root/scripts/configure.sh"
zv_configure normal
cmake --build "$ZV_BUILD_DIR" -j "$(nproc)" --target velmora
exec "$ZV_BUILD_DIR/game/velmora" "$@"
