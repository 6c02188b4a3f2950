#!/usr/bin/env bash
# Cross-builds the Windows release with mingw-w64 into build-windows/ and packs its zip there.
#
# SDL2 and sdl12-compat are built from third_party/ once for each version of their sources, of the toolchain
# and of the compiler, into a cache outside the clone (VESPERINE_SDL_CACHE, by default
# ~/.cache/vesperine/sdl-windows), and reused from there. The content generators run natively, in build/.
set -euo pipefail
source "$(dirname "$0")/no_arguments.sh"
take_no_arguments "$@"
cd "$(dirname "$0")/.."
root=$PWD
toolchain=$root/cmake/mingw-w64-x86_64.cmake

# SDL's own options: a shared library, Release, no tests, and none of the subsystems the demo never uses; the
# DLLs without the link's time in their headers, as the programs. SDL2 would take its revision from the git
# repository around its sources, which is ours: without git it says "SDL-2.28.5-no-vcs", the same from every
# commit of ours.
no_link_time=-DCMAKE_SHARED_LINKER_FLAGS=-Wl,--no-insert-timestamp
sdl2_options=("$no_link_time" -DCMAKE_DISABLE_FIND_PACKAGE_Git=ON -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF
    -DSDL_TESTS=OFF -DSDL2_DISABLE_SDL2MAIN=ON -DSDL2_DISABLE_UNINSTALL=ON -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF
    -DSDL_HIDAPI=OFF -DSDL_SENSOR=OFF)
sdl12_options=("$no_link_time" -DSDL12TESTS=OFF -DSDL12DEVEL=ON)

# SDL names its source files in its messages as the compiler was given them, relative to the build folder:
# each is mapped to its place in the clone, so that the DLLs keep no path of the machine that built them.
source_path_maps() {  # the build folder
    echo "-ffile-prefix-map=$(realpath --relative-to="$1" "$root")/= -ffile-prefix-map=$root/="
}

# sdl12-compat says when it was built (__DATE__, __TIME__): at the time the release's zip gives its files
# (RELEASE_TIME in windows/pack_zip.py), through the compiler's SOURCE_DATE_EPOCH.
sdl_build_time=$(date -u -d "2026-01-01 00:00:00 UTC" +%s)

# The cache key: every file of the two sources, the toolchain file, the options, how source paths are
# mapped (the function's own text), the build time, and the compiler's version.
sdl_key=$(
    {
        find third_party/SDL2 third_party/sdl12-compat -type f -print0 | sort -z | xargs -0 sha256sum
        sha256sum cmake/mingw-w64-x86_64.cmake
        echo "${sdl2_options[*]} ${sdl12_options[*]} $(type source_path_maps | tail -n +2) $sdl_build_time"
        x86_64-w64-mingw32-gcc-posix --version | head -n 1
    } | sha256sum | cut -c 1-16
)
cache=${VESPERINE_SDL_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vesperine/sdl-windows}
sdl_prefix=$cache/$sdl_key
mkdir -p "$cache"

build_sdl() {
    local work
    work=$(mktemp -d "$cache/build.XXXXXX")
    echo "build-windows: building SDL2 and sdl12-compat for Windows into $sdl_prefix (once per version)" >&2
    cmake -S third_party/SDL2 -B "$work/SDL2" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$work/prefix" "${sdl2_options[@]}" \
        -DCMAKE_C_FLAGS="$(source_path_maps "$work/SDL2")" >"$work/SDL2.log"
    cmake --build "$work/SDL2" >>"$work/SDL2.log"
    cmake --install "$work/SDL2" >>"$work/SDL2.log"
    cmake -S third_party/sdl12-compat -B "$work/sdl12-compat" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$work/prefix" -DSDL2_DIR="$work/prefix/lib/cmake/SDL2" \
        "${sdl12_options[@]}" -DCMAKE_C_FLAGS="$(source_path_maps "$work/sdl12-compat")" \
        >"$work/sdl12-compat.log"
    SOURCE_DATE_EPOCH=$sdl_build_time cmake --build "$work/sdl12-compat" >>"$work/sdl12-compat.log"
    cmake --install "$work/sdl12-compat" >>"$work/sdl12-compat.log"
    # Whole or not at all: the prefix appears under its name only once both are installed.
    mv "$work/prefix" "$sdl_prefix"
    rm -rf "$work"
}
# One build of SDL at a time for a cache; a second one waits and then finds it made.
exec 9>"$cache/lock"
flock 9
if [ ! -d "$sdl_prefix" ]; then
    build_sdl
fi
flock -u 9

# The content generators are native build-time tools: their files come from the native build in build/.
if [ ! -f build/build.ninja ]; then
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESPERINE_WERROR=ON >/dev/null
fi
cmake --build build --target vesperine_content

cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DVESPERINE_WERROR=ON -DVESPERINE_CONTENT_DIR="$root/build/content" -DVESPERINE_SDL_PREFIX="$sdl_prefix" \
    >/dev/null
cmake --build build-windows
