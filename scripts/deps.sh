#!/usr/bin/env bash
# Installs the Debian packages the project needs, only those that are missing.
# The one list of build and test dependencies lives here.
set -euo pipefail

PACKAGES=(
  # build and tests
  cmake ninja-build g++ lld pkg-config ccache libgtest-dev libgmock-dev libbenchmark-dev
  # fuzzing
  clang-14 libclang-rt-14-dev
  # engine libraries
  liblua5.1-0-dev lua5.1 libboost-dev libboost-context-dev zlib1g-dev
  libpng-dev libjpeg-dev libopenjp2-7-dev libogg-dev libvorbis-dev libspeex-dev libspeexdsp-dev
  libprotobuf-dev protobuf-compiler libtinyxml-dev
  libsdl2-dev libx11-dev libepoxy-dev libegl-dev libgl1-mesa-dri
  libcurl4-openssl-dev libsqlite3-dev
  # test servers and tools
  openssl
  # the X tests: a server of their own with a window manager that frames windows
  xvfb openbox
  # scripts/continue-loop.sh: the backtraces of a run that hung, its processes by parent
  gdb procps
  # the format check (.ci/check-format)
  clang-format
  # content tools (ZV_TOOLS): the font converter and its source font
  libfreetype-dev fonts-dejavu-core
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
