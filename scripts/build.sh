#!/usr/bin/env bash
# Configures and builds the project into build/ (Release with debug information, warnings as errors).
set -euo pipefail
source "$(dirname "$0")/no_arguments.sh"
take_no_arguments "$@"
cd "$(dirname "$0")/.."
if [ ! -f build/build.ninja ]; then
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESPERINE_WERROR=ON >/dev/null
fi
cmake --build build
