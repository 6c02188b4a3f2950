#!/usr/bin/env bash
# Installs Debian's packages: what building and watching the demo need, or that and what the tests need.
# Idempotent: quiet and quick when everything is already there.
#
#   scripts/setup.sh [demo | web | test]
#
#   demo  the compiler, CMake, Ninja, SDL, FreeType and the caption font
#   web   the demo's packages, emscripten for the web version and python3 to serve its page
#   test  the demo's and the web version's packages and those of the tests, benchmarks, encoders, peers,
#         checks, the browser tests and the Windows release (the default)
set -euo pipefail

usage() {
    sed -n '2s/^# //p;5,10s/^# \{0,1\}//p' "$0"
}

mode=test
case "${1-}" in
    "") ;;
    demo | web | test) mode=$1 ;;
    -h | --help) usage; exit 0 ;;
    *) echo "setup: unknown argument '$1'" >&2; usage >&2; exit 2 ;;
esac
if [ $# -gt 1 ]; then
    echo "setup: one argument at most" >&2
    usage >&2
    exit 2
fi

# Building the show and watching it (Xlib's headers for a full screen without a window manager).
demo_packages=(
    cmake ninja-build g++ pkg-config
    libsdl1.2-compat-dev libx11-dev libfreetype-dev fonts-ebgaramond
)
# The web version: emscripten (its node included) builds it, python3 serves the page.
web_packages=(
    emscripten nodejs python3
)
# Everything else: the tests, the benchmarks, the tools' encoders, the checks CI runs.
test_packages=(
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    # headless window, screenshots and input for the end-to-end tests; groff to check the manual pages
    xvfb x11-apps xdotool imagemagick openbox groff-base
    # sound and video analysis, encoding; reading the captions back (bench/content/report.sh)
    sox ffmpeg tesseract-ocr
    # peers that play the same modules, and bc for bench/player/compare_peers.sh
    xmp openmpt123 libxmp-dev libopenmpt-dev bc
    # the higher-precision reference for the maths tests
    libmpfr-dev
    # the capture for 64-bit ARM, cross-compiled and run under qemu
    g++-aarch64-linux-gnu qemu-user
    # fuzzing, sanitizers and the format check
    clang-14 libclang-rt-14-dev clang-format
    # the web tests: Chromium and Firefox driven by npm's puppeteer-core, a sound server with no sound card;
    # WebKit through its WebDriver, with GStreamer's audio output to that server and Mesa's software GL
    chromium firefox-esr pulseaudio
    webkit2gtk-driver gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-pulseaudio libgl1-mesa-dri
    # the Windows release: cross-built with mingw-w64 (POSIX threads), packed by python3, tested under Wine
    # from its zip
    g++-mingw-w64-x86-64-posix python3 wine wine64 unzip
    # the Linux release: built against Debian 11 roots and tested in Debian 11 and 13 ones, made by debootstrap
    debootstrap
)

packages=("${demo_packages[@]}")
if [ "$mode" = web ] || [ "$mode" = test ]; then
    packages+=("${web_packages[@]}")
fi
if [ "$mode" = test ]; then
    packages+=("${test_packages[@]}")
    # npm comes with some builds of nodejs, and Debian's npm package conflicts with those.
    if ! command -v npm >/dev/null; then
        packages+=(npm)
    fi
fi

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
