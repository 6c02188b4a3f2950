#!/usr/bin/env bash
# Checks that the tree is formatted and that an optimised build is free of warnings; fails on the first fault.
#
#   scripts/check.sh [format] [release]
#
#   format   every tracked C and C++ file is as clang-format (with the committed .clang-format) would write it
#   release  a Release build (-O3) of everything, tests and benchmarks included, with warnings as errors
#            (build-release/)
# With no mode, both run.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

usage() {
    sed -n '2s/^# //p;4,9s/^# \{0,1\}//p' "$0"
}

modes=()
while [ $# -gt 0 ]; do
    case "$1" in
        format | release) modes+=("$1") ;;
        -h | --help) usage; exit 0 ;;
        *) echo "check: unknown argument '$1'" >&2; usage >&2; exit 2 ;;
    esac
    shift
done
[ ${#modes[@]} -gt 0 ] || modes=(format release)

run_format() {
    command -v clang-format >/dev/null || {
        echo "check: clang-format is not installed (scripts/setup.sh installs it)" >&2
        exit 1
    }
    local files
    # Libraries in third_party/ stay as their makers released them.
    mapfile -t files < <(git -C "$root" ls-files -- '*.c' '*.cpp' '*.h' ':!:third_party/')
    echo "check: formatting of ${#files[@]} files" >&2
    if ! clang-format --dry-run --Werror "${files[@]}"; then
        echo "check: the files above differ from .clang-format; clang-format -i FILE formats one" >&2
        exit 1
    fi
}

run_release() {
    local dir=$root/build-release
    echo "check: Release build with warnings as errors in $dir" >&2
    cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESPERINE_WERROR=ON >/dev/null
    cmake --build "$dir" -j "${JOBS:-2}"
}

for mode in "${modes[@]}"; do
    "run_$mode"
done
