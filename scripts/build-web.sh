#!/usr/bin/env bash
# Builds the web version into build-web/ with emscripten: the page in build-web/site/, the capture for node.
set -euo pipefail
source "$(dirname "$0")/no_arguments.sh"
take_no_arguments "$@"
cd "$(dirname "$0")/.."
# The node on PATH does not look in Debian's folder of JavaScript modules, which emscripten's tools need.
export NODE_PATH=/usr/share/nodejs
# The content generators are native build-time tools: their files come from the native build in build/.
if [ ! -f build/build.ninja ]; then
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESPERINE_WERROR=ON >/dev/null
fi
cmake --build build --target vesperine_content
if [ ! -f build-web/build.ninja ]; then
    emcmake cmake -S . -B build-web -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESPERINE_WERROR=ON \
        -DVESPERINE_CONTENT_DIR="$PWD/build/content" >/dev/null
fi
cmake --build build-web
