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
# Precompressed twins of the page's text and binaries, which the server hands to gzip
# clients; pictures, sounds and videos are compressed already. A twin is made afresh each
# time (a stale one would be served in place of its newer original) and kept only where
# it is smaller.
find "$build/site" -name '*.gz' -delete
find "$build/site" -type f \( -name '*.html' -o -name '*.js' -o -name '*.wasm' -o -name '*.data' \
    -o -name '*.json' -o -name '*.txt' -o -name '*.svg' -o -name '*.webmanifest' \) -print0 |
    while IFS= read -r -d '' file; do
        gzip -9 -n -k "$file"
        if [ "$(stat -c %s "$file.gz")" -ge "$(stat -c %s "$file")" ]; then rm "$file.gz"; fi
    done
echo "web build: $build/site"
