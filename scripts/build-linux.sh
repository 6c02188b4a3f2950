#!/usr/bin/env bash
# Builds the Linux release for x86-64 or 64-bit ARM against a Debian 11 root into build-linux-ARCH/ and packs
# its tar.gz there.
#
#   scripts/build-linux.sh x86_64 | aarch64
#
# The root comes from scripts/debian-root. SDL2 and sdl12-compat are built from third_party/ once for each
# version of their sources, of the root, of the toolchain and of the compiler, into a cache outside the clone
# (VESPERINE_SDL_CACHE, by default ~/.cache/vesperine/sdl-linux-ARCH), and reused from there. The content
# generators run natively, in build/.
set -euo pipefail
usage() {
    sed -n '2,10s/^# \{0,1\}//p' "$0"
}
case "${1-}" in
    -h | --help) usage; exit 0 ;;
    x86_64) debian_arch=amd64 compiler=gcc ;;
    aarch64) debian_arch=arm64 compiler=aarch64-linux-gnu-gcc ;;
    *) echo "build-linux: needs x86_64 or aarch64${1:+, not '$1'}" >&2; usage >&2; exit 2 ;;
esac
if [ $# -ne 1 ]; then
    echo "build-linux: one argument only" >&2
    exit 2
fi
arch=$1
cd "$(dirname "$0")/.."
root=$PWD
toolchain=$root/cmake/release-linux-$arch.cmake
sysroot=$(scripts/debian-root sysroot bullseye "$debian_arch")

# SDL's own options: shared libraries, Release, no tests (installed without symbols); the X11 and sound back ends each loaded
# at run time from the system if it is there; none of the subsystems the demo never uses, nor the services
# (D-Bus, udev) it needs none of. No Wayland back end: SDL2 takes X11 first, which Wayland desktops offer
# through XWayland, and the Wayland one's code would come from the build machine's wayland-scanner, newer
# than the root's library. No PipeWire back end: Debian 11's PipeWire is older than it asks, and PipeWire
# desktops serve PulseAudio's clients. SDL2 would take its revision from the git repository around its
# sources, which is ours: without git it says "SDL-2.28.5-no-vcs", the same from every commit of ours. Each
# library finds the other beside itself.
sdl2_options=(-DCMAKE_DISABLE_FIND_PACKAGE_Git=ON -DSDL_SHARED=ON -DSDL_STATIC=OFF
    -DSDL_TEST=OFF -DSDL_TESTS=OFF -DSDL2_DISABLE_SDL2MAIN=ON -DSDL2_DISABLE_UNINSTALL=ON -DSDL_JOYSTICK=OFF
    -DSDL_HAPTIC=OFF -DSDL_HIDAPI=OFF -DSDL_SENSOR=OFF -DSDL_RPATH=OFF -DSDL_DBUS=OFF -DSDL_IBUS=OFF
    -DSDL_LIBUDEV=OFF -DSDL_KMSDRM=OFF -DSDL_OSS=OFF -DSDL_JACK=OFF -DSDL_SNDIO=OFF -DSDL_ESD=OFF -DSDL_ARTS=OFF
    -DSDL_NAS=OFF -DSDL_DIRECTFB=OFF -DSDL_FUSIONSOUND=OFF -DSDL_LIBSAMPLERATE=OFF -DSDL_WAYLAND=OFF
    -DSDL_PIPEWIRE=OFF -DSDL_RPI=OFF -DSDL_VIVANTE=OFF)
sdl12_options=(-DSDL12TESTS=OFF -DSDL12DEVEL=ON -DCMAKE_BUILD_WITH_INSTALL_RPATH=ON
    -DCMAKE_INSTALL_RPATH=\$ORIGIN)

# SDL names its source files in its messages as the compiler was given them, relative to the build folder:
# each is mapped to its place in the clone, so that the libraries keep no path of the machine that built them.
source_path_maps() {  # the build folder
    echo "-ffile-prefix-map=$(realpath --relative-to="$1" "$root")/= -ffile-prefix-map=$root/= -ffile-prefix-map=$1/="
}

# sdl12-compat says when it was built (__DATE__, __TIME__): at the release's time (linux/pack_tar.sh), through
# the compiler's SOURCE_DATE_EPOCH.
sdl_build_time=$(date -u -d "2026-01-01 00:00:00 UTC" +%s)

# The cache key: every file of the two sources, the root's name (its own key), the toolchain files, the
# options, how source paths are mapped (the function's own text), the build time, and the compiler's version.
sdl_key=$(
    {
        find third_party/SDL2 third_party/sdl12-compat -type f -print0 | sort -z | xargs -0 sha256sum
        basename "$sysroot"
        sha256sum cmake/release-linux-sysroot.cmake "cmake/release-linux-$arch.cmake"
        echo "${sdl2_options[*]} ${sdl12_options[*]} $(type source_path_maps | tail -n +2) $sdl_build_time"
        "$compiler" --version | head -n 1
    } | sha256sum | cut -c 1-16
)
cache=${VESPERINE_SDL_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vesperine/sdl-linux-$arch}
sdl_prefix=$cache/$sdl_key
mkdir -p "$cache"

build_sdl() {
    local work
    work=$(mktemp -d "$cache/build.XXXXXX")
    echo "build-linux: building SDL2 and sdl12-compat for $arch into $sdl_prefix (once per version)" >&2
    local common=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_SYSROOT="$sysroot" -DCMAKE_BUILD_TYPE=Release
        -DCMAKE_INSTALL_PREFIX="$work/prefix")
    if ! {
        cmake -S third_party/SDL2 -B "$work/SDL2" "${common[@]}" "${sdl2_options[@]}" \
            -DCMAKE_C_FLAGS="$(source_path_maps "$work/SDL2")" &&
            cmake --build "$work/SDL2" && cmake --install "$work/SDL2" --strip &&
            cmake -S third_party/sdl12-compat -B "$work/sdl12-compat" "${common[@]}" "${sdl12_options[@]}" \
                -DSDL2_DIR="$work/prefix/lib/cmake/SDL2" -DCMAKE_C_FLAGS="$(source_path_maps "$work/sdl12-compat")" &&
            SOURCE_DATE_EPOCH=$sdl_build_time cmake --build "$work/sdl12-compat" &&
            cmake --install "$work/sdl12-compat" --strip
    } >"$work/sdl.log" 2>&1; then
        echo "build-linux: SDL's build failed:" >&2
        tail -n 30 "$work/sdl.log" >&2
        rm -rf "$work"
        exit 1
    fi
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

# The linker flags that name the root (cmake/release-linux-sysroot.cmake) are set when the build is first
# configured: a new root starts it afresh.
fresh=()
if ! grep -qF -- "_LINKER_FLAGS:STRING=-B$sysroot/" "build-linux-$arch/CMakeCache.txt" 2>/dev/null; then
    fresh=(--fresh)
fi
cmake "${fresh[@]}" -S . -B "build-linux-$arch" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_SYSROOT="$sysroot" \
    -DCMAKE_BUILD_TYPE=Release -DVESPERINE_WERROR=ON -DVESPERINE_CONTENT_DIR="$root/build/content" \
    -DVESPERINE_SDL_PREFIX="$sdl_prefix" >/dev/null
cmake --build "build-linux-$arch"
