#!/usr/bin/env bash
# Re-imports SDL2 or sdl12-compat into this folder from a git repository of the library, at a release tag:
# the tag's files as released, less what the Windows and Linux builds never read (tests, IDE and mobile
# projects, other systems' drivers); beside it, NAME.release names the tag and its commit.
#
#   third_party/import.sh SDL2 GIT_DIR TAG          e.g. third_party/import.sh SDL2 ~/src/SDL/.git release-2.28.5
#   third_party/import.sh sdl12-compat GIT_DIR TAG
#
# Files are removed, never edited: what stays is byte for byte the release's.
set -euo pipefail

if [ $# -ne 3 ]; then
    sed -n '2,8s/^# \{0,1\}//p' "$0" >&2
    exit 2
fi
name=$1 git_dir=$2 tag=$3
here=$(cd "$(dirname "$0")" && pwd)
case "$name" in
    SDL2)
        # Top-level files the CMake build reads, and the licence and read-me.
        keep_top=(CMakeLists.txt LICENSE.txt README-SDL.txt README.md cmake include src
            sdl2.pc.in sdl2-config.in SDL2.spec.in SDL2Config.cmake.in sdl2-config.cmake.in
            sdl2-config-version.cmake.in cmake_uninstall.cmake.in sdl2.m4)
        # Second-level folders of src/<subsystem>/ that a Windows or a Linux build compiles or includes.
        keep_platform=(windows dummy disk generic directsound wasapi winmm offscreen khronos yuv2rgb
            software opengl opengles opengles2 direct3d direct3d11 direct3d12
            linux unix pthread dlopen x11 pulseaudio alsa)
        ;;
    sdl12-compat)
        keep_top=(CMakeLists.txt LICENSE.txt README.md include src cmake sdl12_compat.pc.in sdl-config.in sdl.m4)
        keep_platform=()
        ;;
    *)
        echo "import: unknown library '$name' (SDL2 or sdl12-compat)" >&2
        exit 2
        ;;
esac

commit=$(git --git-dir="$git_dir" rev-parse --verify "$tag^{commit}")
staging=$(mktemp -d "$here/.import.XXXXXX")
trap 'rm -rf "$staging"' EXIT
git --git-dir="$git_dir" archive "$commit" | tar -x -C "$staging"

for entry in "$staging"/* "$staging"/.[!.]*; do
    [ -e "$entry" ] || continue
    base=$(basename "$entry")
    if [[ " ${keep_top[*]} " != *" $base "* ]]; then
        rm -rf "$entry"
    fi
done
if [ "$name" = SDL2 ]; then
    # hidapi, the joystick's USB layer, is turned off in our build and its sources are large.
    rm -rf "$staging"/src/hidapi/*/ "$staging"/src/test
    for dir in "$staging"/src/*/*/; do
        base=$(basename "$dir")
        if [[ " ${keep_platform[*]} " != *" $base "* ]]; then
            if [[ "$dir" == */src/core/* || "$dir" == */src/joystick/* ]]; then
                # SDL.c includes core/linux/SDL_dbus.h and the joystick code its hidapi headers on every
                # system; such headers guard themselves.
                find "$dir" -type f ! -name '*.h' -delete
            else
                rm -rf "$dir"
            fi
        fi
    done
fi
if [ "$name" = sdl12-compat ]; then
    rm -rf "$staging"/src/SDLmain/macosx "$staging"/src/*.m
fi

{
    echo "library: $name"
    echo "tag: $tag"
    echo "commit: $commit"
    echo "imported by third_party/import.sh, which lists what was left out"
} >"$here/$name.release"
rm -rf "${here:?}/$name"
mv "$staging" "$here/$name"
trap - EXIT
chmod 755 "$here/$name"
echo "import: $name $tag ($commit) into third_party/$name"
