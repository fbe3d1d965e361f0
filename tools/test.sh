#!/usr/bin/env bash
# Builds the app (tools/build.sh, the set-up's own build: nothing is rebuilt after it) and
# runs every test. BUILD_DIR and CMAKE_EXTRA choose another build (the sanitizer job uses
# them).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${BUILD_DIR:-build}"
bash tools/build.sh
export SDL_VIDEODRIVER="${SDL_VIDEODRIVER:-offscreen}" SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 600
# The shipped content: every scene, template, setting and asset loads (about a second).
"$build/src/app/velmora" check .
