#!/usr/bin/env bash
# Configures and builds the project into build/ (Release with debug information, warnings as errors).
#
#   scripts/build.sh [demo]
#
#   demo  the show alone, configured without the tests and benchmarks (what scripts/setup.sh demo installs
#         is enough for it); without it, everything
# The build is configured every time, so that a new folder or file joins it; that costs a second or two when
# nothing has changed.
set -euo pipefail

usage() {
    sed -n '2s/^# //p;4,7s/^# \{0,1\}//p' "$0"
}

demo=false
case "${1-}" in
    "") ;;
    demo) demo=true ;;
    -h | --help) usage; exit 0 ;;
    *) echo "build: unknown argument '$1'" >&2; usage >&2; exit 2 ;;
esac
if [ $# -gt 1 ]; then
    echo "build: one argument at most" >&2
    usage >&2
    exit 2
fi
cd "$(dirname "$0")/.."
if $demo; then
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESPERINE_WERROR=ON \
        -DVESPERINE_TESTS=OFF -DVESPERINE_BENCH=OFF >/dev/null
    cmake --build build --target vesperine
else
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESPERINE_WERROR=ON \
        -DVESPERINE_TESTS=ON -DVESPERINE_BENCH=ON >/dev/null
    cmake --build build
fi
