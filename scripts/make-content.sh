#!/usr/bin/env bash
# Makes every committed picture, sound, font and table again from its
# source, so that they stay ours and reproducible: same sources, same bytes.
#   scripts/make-content.sh          builds the content tools in build-tools/
#                                    and writes over the committed files
# Afterwards `git status` shows what a changed recipe or tool changed. The
# recipes of the content kit are tools/contentkit/recipes/*.lua; their "out"
# paths are relative to the repository root (tools/contentkit/README.md).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/deps.sh"
build="$root/build-tools"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZV_TOOLS=ON -DZV_TESTS=OFF -DZV_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target contentkit menuart clicksound mvecfont

cd "$root"
# The front end's pictures and the button's click.
"$build/menuart" assets/images
"$build/clicksound" assets/sounds/click.ogg
# The font of our content (tools/mvecfont/README.md gives the code ranges).
"$build/mvecfont" --font /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf \
  --codes 32-126,160-591,0x2C6-0x2DD,0x370-0x3CE,0x400-0x45F,0x2010-0x2044,0x20A0-0x20BF,0x2100-0x2122,0x2190-0x2195 \
  --out assets/fonts/default.mvec
# The adventure core's test location.
python3 tools/make_test_location.py --clicksound "$build/clicksound" tests/data/location
# Everything the content kit makes for the game.
shopt -s nullglob
recipes=(tools/contentkit/recipes/*.lua)
if [ ${#recipes[@]} -gt 0 ]; then
  "$build/contentkit" -o "$root" "${recipes[@]}"
fi
echo "make-content: done; git status shows what changed"
