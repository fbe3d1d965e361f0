#!/usr/bin/env bash
# Builds the app with warnings as errors and runs every test. BUILD_DIR and CMAKE_EXTRA
# choose another build (the sanitizer job uses them).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${BUILD_DIR:-build}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_WERROR=ON ${CMAKE_EXTRA:-}
cmake --build "$build"
export SDL_VIDEODRIVER="${SDL_VIDEODRIVER:-offscreen}" SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 600
# The shipped content: every scene, template, setting and asset loads (about a second).
"$build/src/app/velmora" check .
