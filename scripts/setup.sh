#!/usr/bin/env bash
# Installs everything the build, the tests and the tools need, from Debian's packages.
# Idempotent: quiet and quick when everything is already there.
set -euo pipefail
source "$(dirname "$0")/no_arguments.sh"
take_no_arguments "$@"

packages=(
    # build
    cmake ninja-build g++ pkg-config
    libsdl1.2-compat-dev libfreetype-dev fonts-dejavu-core fonts-ebgaramond
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    # headless window, screenshots and input for the end-to-end tests
    xvfb x11-apps xdotool imagemagick
    # sound and video analysis, encoding
    sox ffmpeg
    # peers that play the same modules
    xmp openmpt123 libxmp-dev libopenmpt-dev
    # fuzzing and sanitizers
    clang-14 libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi
echo "setup: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
