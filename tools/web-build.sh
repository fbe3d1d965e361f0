#!/usr/bin/env bash
# Builds the browser app: its libraries first (tools/web-deps.sh, cached), then the app
# with emscripten into BUILD_DIR (default build-web). The folder to host is BUILD_DIR/site.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${BUILD_DIR:-build-web}"
export NODE_PATH=/usr/share/nodejs  # emscripten's JS optimiser needs Debian's acorn
bash tools/web-deps.sh
emcmake cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_WERROR=ON \
    -DVELMORA_WEB_DEPS="${WEB_DEPS_DIR:-$PWD/.web-deps}/prefix" ${CMAKE_EXTRA:-} >/dev/null
cmake --build "$build"
echo "web build: $build/site"
